// Tartil mode on speech: the on-device engine with the tajwid reference, as a tartil reading
// session runs it, without a window, over recitations whose tajwid truth is known (written by
// tools/speech_model/make_tartil_cases: some words' long vowels said short). The file recorder's
// chunks (100 ms) go to the engine (OnDeviceAlignmentEngine: the worker's filter bank, the model
// through ONNX Runtime, the online aligner and its tajwid scoring) and its hits to the session's word
// marking (WordMarking in tartil mode: the best observation per word and rule, tartilColorFor's gold
// and red); "Selesai" stops the engine 3 s after the file's end, the recorder giving silence until
// then.
//
//   bench_tartil --cases DIR [--model M.onnx] [--phonemes P.json] [--tajwid T.json] [--gold 0.3]
//                [--red 0.2] [--kind K,...] [--match TEXT] [--limit N] [--jobs N] [--cpus 5,6,7]
//                [--json OUT] [--quiet]
//
// The figures, over the words of the page that have tajwid rules ("tajwid words"), against the
// truth of each case ("said right": every rule as the reference has it; "said wrong": a long vowel
// said short):
//   false: of the words said right, the share shown red (false mistakes);
//   caught: of the words said wrong, the share shown red (mistakes caught); "not gold" beside it
//     (a missed rule that is not strict can only leave a word plain);
//   gold: of the words said right, the share shown gold;
//   unscored: of the tajwid words, the share with no observation kept (not heard, or filled in);
//   score/truth: the session's tartil figure (kept observations that passed over those kept, the
//     recap's and the upload's: one per word and rule name) beside the truth (the word's rules said
//     right over all of the page's, a rule of a word said short when one of its vowels was), and
//     their difference in points;
// per kind and voice, per rule (a word counts under a rule it has; "wrong" when that rule was said
// short), and for the words whose miss is a strict rule's (madd) and those whose miss is only a
// madd tabii's.
//
// The process is pinned to one core; --jobs N forks N processes, each pinned to its own core.
#include <glib.h>
#include <poll.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "../tools/wav_pcm.h"
#include "alignment/inference.h"
#include "alignment/mushaf_tokens.h"
#include "alignment/on_device_engine.h"
#include "alignment/ort_runtime.h"
#include "alignment/tajwid_map.h"
#include "core/log.h"
#include "forked_jobs.h"
#include "mushaf/word_marking.h"
#include "support/loop.h"
#include "world_mushaf.h"

namespace {

using Json = nlohmann::json;
using td::WordId;

constexpr std::size_t kChunkBytes = 3200;  // the file recorder's 100 ms of 16 kHz s16le
constexpr double kBytesPerMs = 32.0;
constexpr double kSelesaiAfterMs = 3000;

struct Options {
  std::string caseDir, model, phonemes, tajwid;
  double gold = 0.3, red = 0.2;
  std::set<std::string> kinds;
  std::string match;
  int limit = 0;
  int jobs = 1;
  std::vector<int> cpus;
  bool quiet = false;
  std::string jsonOut;
};

struct Rule {
  WordId word = 0;
  std::string rule;
  bool strict = false;
  bool short_ = false;
};

struct Case {
  std::string name, kind, voice, wav;
  int page = 0;
  std::vector<WordId> recited;
  std::vector<Rule> truth;
};

[[noreturn]] void die(const std::string& msg) {
  std::fprintf(stderr, "bench_tartil: %s\n", msg.c_str());
  std::exit(2);
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) die("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<Case> loadCases(const Options& o) {
  const Json m = Json::parse(readAll(o.caseDir + "/cases.json"));
  std::vector<Case> out;
  std::map<std::string, int> perKind;
  for (const auto& c : m.at("cases")) {
    Case k;
    k.name = c.at("name");
    k.kind = c.at("kind");
    k.voice = c.value("voice", "");
    k.wav = o.caseDir + "/" + c.at("wav").get<std::string>();
    k.page = c.at("session_page");
    for (const auto& w : c.at("recited")) k.recited.push_back(w.at("word_id"));
    for (const auto& t : c.at("tajwid"))
      k.truth.push_back({t.at("word_id"), t.at("rule"), t.at("strict"), t.at("said") == "short"});
    if (!o.kinds.empty() && !o.kinds.count(k.kind)) continue;
    if (!o.match.empty() && k.name.find(o.match) == std::string::npos) continue;
    if (o.limit > 0 && perKind[k.kind]++ >= o.limit) continue;
    out.push_back(std::move(k));
  }
  return out;
}

// One process's engine side: the worker and the references, loaded once.
class Runner {
public:
  explicit Runner(const Options& o)
      : o_(o), tokens_(td::MushafTokens::parse(readAll(o.phonemes))), tajwid_(td::TajwidMap::parse(readAll(o.tajwid))) {
    td::test::await(inference_.load(o.model), std::chrono::seconds(120));
  }

  Json run(const Case& c) {
    const auto [first, last] = demo::Mushaf::get().wordsOf(c.page);
    if (first <= 0) die(c.name + ": no page " + std::to_string(c.page));
    std::vector<std::int64_t> ids;
    for (auto id = first; id <= last; ++id) ids.push_back(id);
    std::vector<std::uint8_t> pcm;
    std::string error;
    if (!td::tools::readWavPcm(c.wav, pcm, error)) die(c.wav + ": " + error);

    td::OnDeviceAlignmentEngine engine(o_.model, tokens_, tajwid_, inference_);
    td::test::await(engine.start(ids), std::chrono::seconds(120));
    td::WordMarking marking(true, o_.gold, o_.red);
    marking.setPageOrder(ids);
    auto sub = engine.hits().listen([&](const td::WordHit& h) { marking.markHeard(h); });
    auto feed = [&](std::vector<std::uint8_t> chunk) {
      (void)engine.feed(std::move(chunk));
      while (engine.draining() || engine.pendingBytes() > 0) g_main_context_iteration(nullptr, TRUE);
      td::test::drain();
    };
    double fedMs = 0;
    for (std::size_t at = 0; at < pcm.size(); at += kChunkBytes) {
      const std::size_t n = std::min(kChunkBytes, pcm.size() - at);
      std::vector<std::uint8_t> chunk(pcm.begin() + static_cast<std::ptrdiff_t>(at),
                                      pcm.begin() + static_cast<std::ptrdiff_t>(at + n));
      chunk.resize(kChunkBytes, 0);
      feed(std::move(chunk));
      fedMs += kChunkBytes / kBytesPerMs;
    }
    const double selesaiMs = static_cast<double>(pcm.size()) / kBytesPerMs + kSelesaiAfterMs;
    while (fedMs < selesaiMs) {
      feed(std::vector<std::uint8_t>(kChunkBytes, 0));
      fedMs += kChunkBytes / kBytesPerMs;
    }
    td::test::await(engine.stop(), std::chrono::seconds(60));
    td::test::drain();
    sub.cancel();

    // Every tajwid word of the page: its truth, what was kept of it and its colour.
    Json words = Json::array();
    std::map<WordId, std::vector<const Rule*>> byWord;
    for (const auto& r : c.truth) byWord[r.word].push_back(&r);
    const auto& best = marking.tajwidBest();
    for (const auto& [id, rules] : byWord) {
      Json w;
      w["id"] = id;
      w["colour"] = marking.gold().count(id) ? "gold" : marking.red().count(id) ? "red" : "plain";
      w["state"] = marking.heard().count(id) ? "heard" : marking.covered().count(id) ? "filled" : "none";
      Json rs = Json::array();
      const auto kept = best.find(id);
      for (const Rule* r : rules) {
        Json one = {{"rule", r->rule}, {"strict", r->strict}, {"short", r->short_}};
        if (kept != best.end())
          if (auto o = kept->second.find(r->rule); o != kept->second.end()) {
            one["ok"] = o->second.ok;
            one["score"] = o->second.score;
            one["got"] = o->second.got ? Json(*o->second.got) : Json(nullptr);
          }
        rs.push_back(std::move(one));
      }
      w["rules"] = std::move(rs);
      words.push_back(std::move(w));
    }
    Json r;
    r["name"] = c.name;
    r["kind"] = c.kind;
    r["voice"] = c.voice;
    r["page"] = c.page;
    r["tajwid_ok"] = marking.tajwidOk();
    r["tajwid_total"] = marking.tajwidTotal();
    r["heard"] = marking.heard().size();
    r["recited"] = c.recited.size();
    r["words"] = std::move(words);
    return r;
  }

private:
  const Options& o_;
  td::MushafTokens tokens_;
  td::TajwidMap tajwid_;
  td::Inference inference_;
};

// ---- Figures ----

std::string fmt(const char* f, double v) {
  if (std::isnan(v)) return "-";
  char b[64];
  std::snprintf(b, sizeof b, f, v);
  return b;
}

double share(double a, double b) { return b > 0 ? a / b : NAN; }

// Words counted one way: said right (shown red, shown gold) and said wrong (red, not gold).
struct Tally {
  double right = 0, rightRed = 0, rightGold = 0;
  double wrong = 0, wrongRed = 0, wrongNotGold = 0;
  double words = 0, unscored = 0, filled = 0;
  void add(bool wrongWord, const std::string& colour, bool scored, bool isFilled) {
    ++words;
    if (!scored) ++unscored;
    if (isFilled) ++filled;
    if (wrongWord) {
      ++wrong;
      if (colour == "red") ++wrongRed;
      if (colour != "gold") ++wrongNotGold;
    } else {
      ++right;
      if (colour == "red") ++rightRed;
      if (colour == "gold") ++rightGold;
    }
  }
};

// A word's rules as the session keeps them, one per rule name (a word may have a rule on two of its
// vowels): said short when one of them was, with the observation kept for the rule.
std::map<std::string, Json> pairsOf(const Json& word) {
  std::map<std::string, Json> out;
  for (const auto& x : word["rules"]) {
    auto [it, fresh] = out.try_emplace(x["rule"].get<std::string>(), x);
    if (!fresh && x["short"].get<bool>()) it->second["short"] = true;
  }
  return out;
}

// A group of cases: word tallies, and the tartil figure beside the truth of each session.
struct Group {
  int cases = 0;
  Tally all, strictMiss, tabiiMiss;
  double ok = 0, total = 0, truthRight = 0, truthRules = 0;
  std::vector<double> diffs;  // per session: figure − truth, in points
  void add(const Json& r) {
    ++cases;
    double right = 0, rules = 0;
    for (const auto& w : r["words"]) {
      bool wrongWord = false, strictShort = false, scored = false;
      for (const auto& [rule, x] : pairsOf(w)) {
        ++rules;
        const bool s = x["short"].get<bool>();
        if (!s) ++right;
        wrongWord |= s;
        strictShort |= s && x["strict"].get<bool>();
        scored |= x.contains("ok");
      }
      const std::string colour = w["colour"];
      const bool filled = w["state"] == "filled";
      all.add(wrongWord, colour, scored, filled);
      if (wrongWord) (strictShort ? strictMiss : tabiiMiss).add(true, colour, scored, filled);
    }
    ok += r["tajwid_ok"].get<double>();
    total += r["tajwid_total"].get<double>();
    truthRight += right;
    truthRules += rules;
    const double t = r["tajwid_total"].get<double>();
    if (t > 0 && rules > 0) diffs.push_back(100 * r["tajwid_ok"].get<double>() / t - 100 * right / rules);
  }
};

void printHeader() {
  std::printf("%-22s %4s %6s  %-7s  %-7s  %-6s %-6s  %-7s  %-8s  %-6s  %-6s  %-6s  %-7s  %s\n", "group", "n", "words",
              "false", "gold", "wrong", "caught", "notgold", "unscored", "filled", "score", "truth", "diff", "max|d|");
}

void printRow(const std::string& name, const Group& g) {
  double maxAbs = 0;
  for (double d : g.diffs) maxAbs = std::max(maxAbs, std::fabs(d));
  const double score = 100 * share(g.ok, g.total), truth = 100 * share(g.truthRight, g.truthRules);
  std::printf("%-22s %4d %6.0f  %-7s  %-7s  %-6.0f %-6s  %-7s  %-8s  %-6s  %-6s  %-6s  %-7s  %s\n", name.c_str(),
              g.cases, g.all.words, fmt("%.2f%%", 100 * share(g.all.rightRed, g.all.right)).c_str(),
              fmt("%.1f%%", 100 * share(g.all.rightGold, g.all.right)).c_str(), g.all.wrong,
              fmt("%.1f%%", 100 * share(g.all.wrongRed, g.all.wrong)).c_str(),
              fmt("%.1f%%", 100 * share(g.all.wrongNotGold, g.all.wrong)).c_str(),
              fmt("%.1f%%", 100 * share(g.all.unscored, g.all.words)).c_str(),
              fmt("%.1f%%", 100 * share(g.all.filled, g.all.words)).c_str(), fmt("%.1f", score).c_str(),
              fmt("%.1f", truth).c_str(), fmt("%+.1f", score - truth).c_str(), fmt("%.1f", maxAbs).c_str());
}

void printMissRow(const std::string& name, const Tally& t) {
  std::printf("%-22s %6.0f said wrong: caught (red) %s, not gold %s, unscored %s\n", name.c_str(), t.wrong,
              fmt("%.1f%%", 100 * share(t.wrongRed, t.wrong)).c_str(),
              fmt("%.1f%%", 100 * share(t.wrongNotGold, t.wrong)).c_str(),
              fmt("%.1f%%", 100 * share(t.unscored, t.words)).c_str());
}

// Per rule: of the words with the rule said right, red and gold; of those with it said short, red
// and not gold; and the observations kept of the rule, passed when said right and when short.
// `group` is "kind voice" or "kind all".
void printRules(const std::vector<Json>& results, const std::string& group, double gold) {
  struct PerRule {
    Tally words;
    double keptRight = 0, okRight = 0, keptShort = 0, okShort = 0, lowRight = 0;
  };
  std::map<std::string, PerRule> rules;
  for (const auto& r : results)
    for (const auto& w : r["words"]) {
      if (group != r["kind"].get<std::string>() + " " + r["voice"].get<std::string>() &&
          group != r["kind"].get<std::string>() + " all")
        break;
      std::map<std::string, bool> shortOf;
      bool scored = false;
      for (const auto& [rule, x] : pairsOf(w)) {
        shortOf[rule] = x["short"].get<bool>();
        scored |= x.contains("ok");
        auto& pr = rules[rule];
        if (!x.contains("ok")) continue;
        const bool s = x["short"].get<bool>();
        (s ? pr.keptShort : pr.keptRight) += 1;
        if (x["ok"].get<bool>()) (s ? pr.okShort : pr.okRight) += 1;
        if (!s && x["strict"].get<bool>() && x["score"].get<double>() < gold) pr.lowRight += 1;
      }
      for (const auto& [rule, s] : shortOf) rules[rule].words.add(s, w["colour"], scored, w["state"] == "filled");
    }
  std::printf("\n%s, per rule\n", group.c_str());
  std::printf("%-11s %6s %-7s %-7s %6s %-7s %-8s %-15s %-15s %s\n", "rule", "right", "red", "gold", "short", "red",
              "notgold", "obs ok right", "obs ok short", "low");
  for (const auto& [name, pr] : rules) {
    const Tally& t = pr.words;
    std::printf("%-11s %6.0f %-7s %-7s %6.0f %-7s %-8s %-15s %-15s %.0f\n", name.c_str(), t.right,
                fmt("%.2f%%", 100 * share(t.rightRed, t.right)).c_str(),
                fmt("%.1f%%", 100 * share(t.rightGold, t.right)).c_str(), t.wrong,
                fmt("%.1f%%", 100 * share(t.wrongRed, t.wrong)).c_str(),
                fmt("%.1f%%", 100 * share(t.wrongNotGold, t.wrong)).c_str(),
                (fmt("%.1f%%", 100 * share(pr.okRight, pr.keptRight)) + " of " + fmt("%.0f", pr.keptRight)).c_str(),
                (fmt("%.1f%%", 100 * share(pr.okShort, pr.keptShort)) + " of " + fmt("%.0f", pr.keptShort)).c_str(),
                pr.lowRight);
  }
}

void summarise(const std::vector<Json>& results, double gold) {
  std::map<std::string, Group> byKindVoice, byKind;
  Group all;
  for (const auto& r : results) {
    byKindVoice[r["kind"].get<std::string>() + " " + r["voice"].get<std::string>()].add(r);
    byKind[r["kind"].get<std::string>() + " all"].add(r);
    all.add(r);
  }
  std::printf("\n");
  printHeader();
  for (const auto& [k, g] : byKindVoice) printRow(k, g);
  for (const auto& [k, g] : byKind) printRow(k, g);
  printRow("all", all);
  std::printf(
      "words: tajwid words of the pages; false: said right and shown red; gold: said right and shown gold;\n"
      "wrong: said wrong (a long vowel short); caught: of them shown red; notgold: not shown gold; unscored: no\n"
      "observation kept (not heard or filled in); filled: filled in, not heard; score: the tartil figure (kept\n"
      "observations passed / kept, %%); truth: rules said right / rules of the pages (per word and rule name);\n"
      "diff: score - truth; "
      "max|d|: the largest difference in one session\n\n");
  std::printf("the words said wrong by what was said short: a madd (strict), or only a madd tabii\n");
  for (const auto* groups : {&byKindVoice, &byKind})
    for (const auto& [k, g] : *groups) {
      printMissRow(k + " madd", g.strictMiss);
      printMissRow(k + " tabii", g.tabiiMiss);
    }
  std::printf(
      "\nper rule and kind: the words with the rule, said right (shown red, gold) and said short (red, not gold);\n"
      "obs: its kept observations that passed, said right and said short; low: said right, strict, kept with a\n"
      "score below the gold threshold\n");
  for (const auto* groups : {&byKindVoice, &byKind})
    for (const auto& [k, g] : *groups) printRules(results, k, gold);
}

// ---- Processes ----

void runShare(const Options& o, const std::vector<Case>& cases, int job, int jobs, int out) {
  td::OrtRuntime::setLibraryPath(std::string(TD_TEST_BIN_DIR) + "/lib/libonnxruntime.so.1.22.0");
  td::setLogSink([](const std::string&) {});
  Runner runner(o);
  for (std::size_t i = static_cast<std::size_t>(job); i < cases.size(); i += static_cast<std::size_t>(jobs)) {
    bench::sendLine(out, runner.run(cases[i]));
  }
}

Options parse(int argc, char** argv) {
  Options o;
  o.model = TD_SPEECH_MODEL_DEFAULT;
  o.phonemes = TD_SPEECH_REFERENCES_DIR "/mushaf_phonemes.json";
  o.tajwid = TD_SPEECH_REFERENCES_DIR "/mushaf_tajwid.json";
  auto list = [](const std::string& s) {
    std::vector<std::string> v;
    std::stringstream in(s);
    for (std::string x; std::getline(in, x, ',');)
      if (!x.empty()) v.push_back(x);
    return v;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) die(a + " needs a value");
      return argv[++i];
    };
    if (a == "--cases")
      o.caseDir = next();
    else if (a == "--model")
      o.model = next();
    else if (a == "--phonemes")
      o.phonemes = next();
    else if (a == "--tajwid")
      o.tajwid = next();
    else if (a == "--gold")
      o.gold = std::stod(next());
    else if (a == "--red")
      o.red = std::stod(next());
    else if (a == "--kind")
      for (auto& k : list(next())) o.kinds.insert(k);
    else if (a == "--match")
      o.match = next();
    else if (a == "--limit")
      o.limit = std::stoi(next());
    else if (a == "--jobs")
      o.jobs = std::max(1, std::stoi(next()));
    else if (a == "--cpus")
      for (auto& c : list(next())) o.cpus.push_back(std::stoi(c));
    else if (a == "--quiet")
      o.quiet = true;
    else if (a == "--json")
      o.jsonOut = next();
    else
      die("unknown option " + a + " (see the comment at the top of bench/bench_tartil.cpp)");
  }
  if (o.caseDir.empty()) die("no --cases DIR");
  return o;
}

void printCase(const Json& r) {
  int right = 0, rightRed = 0, wrong = 0, wrongRed = 0;
  for (const auto& w : r["words"]) {
    bool s = false;
    for (const auto& x : w["rules"]) s |= x["short"].get<bool>();
    const bool red = w["colour"] == "red";
    (s ? wrong : right) += 1;
    (s ? wrongRed : rightRed) += red ? 1 : 0;
  }
  std::printf("%-24s heard %3d/%-3d  right %3d red %2d  wrong %3d red %3d  figure %d/%d\n",
              r["name"].get<std::string>().c_str(), r["heard"].get<int>(), r["recited"].get<int>(), right, rightRed,
              wrong, wrongRed, r["tajwid_ok"].get<int>(), r["tajwid_total"].get<int>());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = parse(argc, argv);
  const std::vector<Case> cases = loadCases(o);
  if (cases.empty()) die("no cases");
  const std::vector<int> cpus = bench::coresFor(o.cpus, o.jobs);
  const int jobs = std::min<int>(o.jobs, static_cast<int>(cases.size()));
  if (static_cast<int>(cpus.size()) < jobs) die("fewer cores than jobs");
  std::printf("bench_tartil: %zu cases, %d process%s, gold %.2f red %.2f\nmodel %s\nphonemes %s\ntajwid %s\n",
              cases.size(), jobs, jobs > 1 ? "es" : "", o.gold, o.red, o.model.c_str(), o.phonemes.c_str(),
              o.tajwid.c_str());
  std::fflush(stdout);

  std::vector<Json> results;
  const int failed = bench::runForked(
      jobs, cpus, true, [&](int job, int all, int out) { runShare(o, cases, job, all, out); },
      [&](Json r) {
        results.push_back(std::move(r));
        if (!o.quiet) printCase(results.back());
      });
  summarise(results, o.gold);
  if (!o.jsonOut.empty()) {
    std::ofstream out(o.jsonOut);
    out << Json(results).dump(1) << "\n";
  }
  if (failed || results.size() != cases.size()) {
    std::fprintf(stderr, "bench_tartil: %d process(es) failed, %zu of %zu cases ran\n", failed, results.size(),
                 cases.size());
    return 1;
  }
  return 0;
}
