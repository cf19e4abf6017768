// Following a voice: the on-device engine as a reading session runs it, without a window, over
// recitations whose truth is known. The file recorder's chunks (100 ms) go to the engine
// (OnDeviceAlignmentEngine: the worker's filter bank, the model through ONNX Runtime, the online
// aligner) and its hits to the session's word marking (WordMarking: heard words and the fill of
// skipped ones); at the end "Selesai" stops the engine, whose flush brings the last words.
//
//   bench_following --cases DIR [--cases DIR2] [--model M.onnx] [--phonemes P.json] [--kind K,...]
//                   [--match TEXT] [--limit N] [--jobs N] [--cpus 5,6,7] [--selesai-after MS]
//                   [--file-silence on|off] [--json OUT] [--quiet] [--sweep [SHARES:FLOORS:CONFIDENCES:ROWS[:GAPS]]]
//
// DIR/cases.json (written by tools/following/make_tone_cases for the synthetic model's tones, and by
// tools/speech_model/make_cases for speech; the tones' model is the synthetic one, speech's the demo's
// trained model with the phoneme reference made from the same phonemes, third_party/speech):
//   {"model": "speech" | "tones", "phonemes": "phonemes.json" (optional, relative to DIR),
//    "model_file": "model.onnx" (optional), "cases": [{"name", "kind", "voice", "heldout_voice",
//    "wav", "session_page", "recited": [{"word_id", "start_ms", "end_ms"}], "not_read": [...],
//    "tail_ms"}]}
//
// Time is audio time as the session sees it: each chunk is fed when its last sample would have
// arrived and the engine is given the time it takes (each chunk waits for the previous one's answer,
// as it does in real time on a machine faster than real time), so a mark's time is the end of the
// chunk that brought it plus the processing. "Selesai" is pressed --selesai-after ms (3000) after the
// file's end; until then the recorder delivers silence (--file-silence on, as a file source does
// after its end, like a microphone) or nothing (off).
//
// The process is pinned to one core (sched_setaffinity before any thread starts, so ONNX Runtime's
// 4 intra-op threads share it); the real-time factor is the process's CPU time while the engine
// runs over the audio fed. --jobs N forks N processes, each pinned to its own core.
//
// --sweep replays every case's model output (recorded on its way out of the worker, with the audio
// time it arrived at) through aligners with other evidence rules (the share of a word's tokens heard,
// the probability a token's frame needs for it to count as heard, the word's confidence floor and
// the words in a row it needs, and the words a row may pass over: SHARES:FLOORS:CONFIDENCES:ROWS[:GAPS],
// e.g. "0,0.5:0:0,0.1:4,5,6:0,1", gaps 0 when not given) and prints the figures of each next to the
// engine's own.
#include <glib.h>
#include <poll.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "../tools/wav_pcm.h"
#include "alignment/inference.h"
#include "alignment/inference_worker.h"
#include "alignment/mushaf_tokens.h"
#include "alignment/on_device_engine.h"
#include "alignment/online_aligner.h"
#include "alignment/ort_runtime.h"
#include "mushaf/word_marking.h"
#include "support/loop.h"
#include "synth_model.h"
#include "world_mushaf.h"

namespace {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;
using td::WordId;

// What the file recorder delivers: chunks of 100 ms of 16 kHz mono s16le.
constexpr std::size_t kChunkBytes = 3200;
constexpr double kBytesPerMs = 32.0;

struct Options {
  std::vector<std::string> caseDirs;
  std::string model, phonemes;
  std::set<std::string> kinds;
  std::string match;
  int limit = 0;
  int jobs = 1;
  std::vector<int> cpus;
  double selesaiAfterMs = 3000;
  bool fileSilence = true;
  bool pin = true;
  bool quiet = false;
  std::string jsonOut;
  std::vector<td::HitEvidence> sweep;
};

std::string evidenceName(const td::HitEvidence& e) {
  char b[64];
  std::snprintf(b, sizeof b, "share>=%.2f tok>=%.2f conf>=%.2f row>=%d gap<=%d", e.tokenShare, e.tokenFloor,
                e.confidence, e.row, e.gap);
  return b;
}

// The worker's real runner, keeping a copy of every feed's answer for the sweep.
struct Recorded {
  std::mutex m;
  std::vector<std::optional<td::CtcChunk>> answers;
  std::size_t size() {
    std::lock_guard l(m);
    return answers.size();
  }
};

class RecordingRunner final : public td::ModelRunner {
public:
  explicit RecordingRunner(std::shared_ptr<Recorded> r) : r_(std::move(r)), inner_(td::makeOrtModelRunner()) {}
  void initEnvironment() override { inner_->initEnvironment(); }
  void load(const std::string& path) override { inner_->load(path); }
  void reset() override { inner_->reset(); }
  std::optional<td::CtcChunk> feed(std::span<const std::uint8_t> pcm) override {
    auto out = inner_->feed(pcm);
    std::lock_guard l(r_->m);
    r_->answers.push_back(out);
    return out;
  }

private:
  std::shared_ptr<Recorded> r_;
  std::unique_ptr<td::ModelRunner> inner_;
};

struct Word {
  WordId id;
  double startMs, endMs;
};

struct Case {
  std::string dir, name, kind, voice, wav;
  bool heldout = false;
  int page = 0;
  std::vector<Word> recited;
  std::vector<WordId> notRead;
  double tailMs = 0;
  std::string model, phonemes;  // resolved paths
};

[[noreturn]] void die(const std::string& msg) {
  std::fprintf(stderr, "bench_following: %s\n", msg.c_str());
  std::exit(2);
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) die("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::uint8_t> readWav(const std::string& path) {
  std::vector<std::uint8_t> pcm;
  std::string error;
  if (!td::tools::readWavPcm(path, pcm, error)) die(path + ": " + error);
  return pcm;
}

std::vector<Case> loadCases(const Options& o) {
  std::vector<Case> out;
  for (const auto& dir : o.caseDirs) {
    const Json m = Json::parse(readAll(dir + "/cases.json"));
    const std::string model = m.value("model", "");
    std::string modelPath = o.model, phonemes = o.phonemes;
    if (modelPath.empty() && m.contains("model_file")) modelPath = dir + "/" + m["model_file"].get<std::string>();
    if (modelPath.empty() && model == "tones") modelPath = TD_SYNTH_MODEL_PATH;
    if (modelPath.empty() && model == "speech") modelPath = TD_SPEECH_MODEL_DEFAULT;
    if (phonemes.empty() && m.contains("phonemes")) phonemes = dir + "/" + m["phonemes"].get<std::string>();
    if (phonemes.empty() && model == "speech") phonemes = TD_SPEECH_PHONEMES_DEFAULT;
    if (modelPath.empty()) die(dir + ": which model? (--model)");
    if (phonemes.empty()) die(dir + ": which phoneme reference? (--phonemes)");
    for (const auto& c : m.at("cases")) {
      Case k;
      k.dir = dir;
      k.name = c.at("name");
      k.kind = c.at("kind");
      k.voice = c.value("voice", "");
      k.heldout = c.value("heldout_voice", false);
      k.wav = dir + "/" + c.at("wav").get<std::string>();
      k.page = c.at("session_page");
      for (const auto& w : c.at("recited")) k.recited.push_back({w.at("word_id"), w.at("start_ms"), w.at("end_ms")});
      for (const auto& w : c.value("not_read", Json::array())) k.notRead.push_back(w.get<WordId>());
      k.tailMs = c.value("tail_ms", 0.0);
      k.model = modelPath;
      k.phonemes = phonemes;
      if (!o.kinds.empty() && !o.kinds.count(k.kind)) continue;
      if (!o.match.empty() && k.name.find(o.match) == std::string::npos) continue;
      out.push_back(std::move(k));
    }
  }
  if (o.limit > 0 && static_cast<int>(out.size()) > o.limit) {
    // A subset that keeps every kind: the first cases of each.
    std::map<std::string, int> per;
    std::vector<Case> kept;
    std::set<std::string> kinds;
    for (const auto& c : out) kinds.insert(c.kind);
    const int each = std::max(1, o.limit / static_cast<int>(kinds.size()));
    for (auto& c : out)
      if (per[c.kind]++ < each) kept.push_back(std::move(c));
    out = std::move(kept);
  }
  return out;
}

double cpuMs() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e3 + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e3;
}

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// One process's engine side: the worker (one per process, as in the application) and the
// references, loaded once.
class Runner {
public:
  explicit Runner(const Options& o)
      : o_(o), recorded_(std::make_shared<Recorded>()), inference_(optionsFor(o, recorded_)) {}

  Json run(const Case& c) {
    const MushafRefs& refs = refsFor(c);
    const auto [first, last] = demo::Mushaf::get().wordsOf(c.page);
    if (first <= 0) die(c.name + ": no page " + std::to_string(c.page));
    std::vector<std::int64_t> ids;
    for (auto id = first; id <= last; ++id) ids.push_back(id);
    const auto pcm = readWav(c.wav);

    td::OnDeviceAlignmentEngine engine(c.model, refs.tokens, std::nullopt, inference_);
    td::test::await(engine.start(ids), std::chrono::seconds(120));
    td::WordMarking marking(false, 0.3, 0.2);
    marking.setPageOrder(ids);

    double audioNow = 0;  // audio time of the chunk being processed
    Clock::time_point fedAt = Clock::now();
    Marks marks;
    auto sub = engine.hits().listen(
        [&](const td::WordHit& h) { marks.add(h, audioNow + msSince(fedAt), marking, ids); });
    // The answers of this case's feeds, each with the time it reached the aligner.
    std::vector<std::pair<double, std::size_t>> answerTimes;
    std::size_t answered = recorded_->size();
    auto noteAnswers = [&](double at) {
      for (const std::size_t n = recorded_->size(); answered < n; ++answered) answerTimes.emplace_back(at, answered);
    };

    const double wavMs = static_cast<double>(pcm.size()) / kBytesPerMs;
    const double selesaiMs = wavMs + o_.selesaiAfterMs;
    double fedMs = 0;
    const double cpu0 = cpuMs();
    const auto wall0 = Clock::now();
    auto feed = [&](std::vector<std::uint8_t> chunk) {
      fedMs += static_cast<double>(chunk.size()) / kBytesPerMs;
      audioNow = fedMs;
      fedAt = Clock::now();
      (void)engine.feed(std::move(chunk));
      // The next chunk comes after this one's answer, as in real time.
      while (engine.draining() || engine.pendingBytes() > 0) g_main_context_iteration(nullptr, TRUE);
      td::test::drain();
      if (!o_.sweep.empty()) noteAnswers(audioNow + msSince(fedAt));
    };
    for (std::size_t at = 0; at < pcm.size(); at += kChunkBytes) {
      const std::size_t n = std::min(kChunkBytes, pcm.size() - at);
      std::vector<std::uint8_t> chunk(pcm.begin() + static_cast<std::ptrdiff_t>(at),
                                      pcm.begin() + static_cast<std::ptrdiff_t>(at + n));
      if (o_.fileSilence) chunk.resize(kChunkBytes, 0);  // the file's end padded, then silence
      feed(std::move(chunk));
    }
    if (o_.fileSilence)
      while (fedMs + 1e-9 < selesaiMs) feed(std::vector<std::uint8_t>(kChunkBytes, 0));
    // "Selesai": the recorder stops, then the engine, whose flush reports what it still holds.
    audioNow = std::max(selesaiMs, fedMs);
    fedAt = Clock::now();
    td::test::await(engine.stop(), std::chrono::seconds(60));
    td::test::drain();
    const double cpu = cpuMs() - cpu0;
    const double wall = msSince(wall0);
    sub.cancel();
    if (!o_.sweep.empty()) noteAnswers(audioNow);

    // The truth against what was heard and what the page shows.
    const std::unordered_set<WordId> page(ids.begin(), ids.end());
    std::unordered_map<WordId, double> endOf;  // a word's first recitation
    std::vector<WordId> recitedOnPage;
    for (const auto& w : c.recited)
      if (page.count(w.id) && !endOf.count(w.id)) {
        endOf[w.id] = w.endMs;
        recitedOnPage.push_back(w.id);
      }
    const std::unordered_set<WordId> notRead(c.notRead.begin(), c.notRead.end());
    auto tally = [&](const std::unordered_map<WordId, double>& marked) {
      Json t;
      int good = 0, wrong = 0;
      std::vector<double> lat;
      for (const auto& [id, at] : marked) {
        if (endOf.count(id)) {
          ++good;
          lat.push_back(at - endOf.at(id));
        }
        if (notRead.count(id)) ++wrong;
      }
      t["marked"] = marked.size();
      std::vector<WordId> ids;
      for (const auto& [id, at] : marked) ids.push_back(id);
      std::sort(ids.begin(), ids.end());
      t["ids"] = ids;
      t["good"] = good;
      t["false"] = wrong;
      t["latency"] = lat;
      if (!recitedOnPage.empty() && marked.count(recitedOnPage.back()))
        t["last_latency"] = marked.at(recitedOnPage.back()) - endOf.at(recitedOnPage.back());
      return t;
    };
    Json r;
    r["name"] = c.name;
    r["kind"] = c.kind;
    r["voice"] = c.voice;
    r["heldout"] = c.heldout;
    r["page"] = c.page;
    r["page_words"] = ids.size();
    r["recited"] = recitedOnPage.size();
    r["not_read"] = notRead.size();
    r["hits"] = tally(marks.heardAt);
    r["hits"]["order"] = marks.order;
    r["shown"] = tally(marks.shownAt);
    r["counted_twice"] = marks.twice();
    if (!o_.sweep.empty()) {
      // The engine's own rule replayed first: it must give the engine's figures.
      std::vector<td::HitEvidence> rules{td::HitEvidence{}};
      rules.insert(rules.end(), o_.sweep.begin(), o_.sweep.end());
      Json sweep = Json::array();
      for (const auto& e : rules) {
        td::OnlineAligner aligner(td::buildGraph(refs.tokens.tokensFor(ids)), std::nullopt, std::nullopt, e);
        td::WordMarking m(false, 0.3, 0.2);
        m.setPageOrder(ids);
        Marks replay;
        std::lock_guard l(recorded_->m);
        for (const auto& [at, i] : answerTimes)
          if (const auto& a = recorded_->answers[i]; a && a->frames > 0)
            for (const auto& h : aligner.step(*a)) replay.add(h, at, m, ids);
        for (const auto& h : aligner.flush()) replay.add(h, audioNow, m, ids);
        Json one;
        one["rule"] = evidenceName(e);
        one["hits"] = tally(replay.heardAt);
        one["shown"] = tally(replay.shownAt);
        one["counted_twice"] = replay.twice();
        sweep.push_back(std::move(one));
      }
      if (sweep[0]["hits"]["marked"] != r["hits"]["marked"] || sweep[0]["hits"]["good"] != r["hits"]["good"])
        std::fprintf(stderr, "bench_following: %s: the replay differs from the engine\n", c.name.c_str());
      r["sweep"] = std::move(sweep);
      std::lock_guard l(recorded_->m);
      recorded_->answers.clear();
    }
    r["cpu_ms"] = cpu;
    r["audio_ms"] = fedMs;
    r["wall_ms"] = wall;
    return r;
  }

private:
  struct MushafRefs {
    td::MushafTokens tokens;
  };

  // When each word was heard and shown as read.
  struct Marks {
    std::unordered_map<WordId, int> hitCount;
    std::unordered_map<WordId, double> heardAt, shownAt;
    Json order = Json::array();  // every hit in the order it came: [word id, time, confidence]
    void add(const td::WordHit& h, double at, td::WordMarking& marking, const std::vector<std::int64_t>& ids) {
      order.push_back(Json::array({h.wordId, at, h.confidence}));
      if (hitCount[h.wordId]++ == 0) heardAt[h.wordId] = at;
      marking.markHeard(h);
      for (auto id : ids)
        if (!shownAt.count(id) && marking.covered().count(id)) shownAt[id] = at;
    }
    int twice() const {
      int n = 0;
      for (const auto& [id, k] : hitCount) n += k > 1 ? 1 : 0;
      return n;
    }
  };

  static td::Inference::Options optionsFor(const Options& o, std::shared_ptr<Recorded> r) {
    td::Inference::Options io;
    if (!o.sweep.empty())
      io.makeRunner = [r]() -> std::unique_ptr<td::ModelRunner> { return std::make_unique<RecordingRunner>(r); };
    return io;
  }

  const MushafRefs& refsFor(const Case& c) {
    auto it = refs_.find(c.phonemes);
    if (it == refs_.end())
      it = refs_.emplace(c.phonemes, MushafRefs{td::MushafTokens::parse(readAll(c.phonemes))}).first;
    // The worker keeps the first model it loaded, as in the application.
    if (loaded_.empty()) {
      loaded_ = c.model;
      td::test::await(inference_.load(c.model), std::chrono::seconds(120));
    } else if (loaded_ != c.model) {
      die("one model per run: " + loaded_ + " and " + c.model);
    }
    return it->second;
  }

  const Options& o_;
  std::shared_ptr<Recorded> recorded_;
  td::Inference inference_;
  std::map<std::string, MushafRefs> refs_;
  std::string loaded_;
};

// ---- Figures ----

double quantile(std::vector<double> v, double q) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  const double pos = q * static_cast<double>(v.size() - 1);
  const auto lo = static_cast<std::size_t>(std::floor(pos));
  const auto hi = std::min(lo + 1, v.size() - 1);
  return v[lo] + (v[hi] - v[lo]) * (pos - static_cast<double>(lo));
}

struct Group {
  int cases = 0;
  double recited = 0, notRead = 0, audioMs = 0, cpuMs = 0;
  int twice = 0;
  struct Side {
    double marked = 0, good = 0, wrong = 0, maxWrong = 0, maxWrongShare = 0;
    std::vector<double> lat, last;
  } hit, shown;

  void add(const Json& r) {
    ++cases;
    recited += r["recited"].get<double>();
    notRead += r["not_read"].get<double>();
    audioMs += r["audio_ms"].get<double>();
    cpuMs += r["cpu_ms"].get<double>();
    twice += r["counted_twice"].get<int>() > 0 ? 1 : 0;
    auto side = [&](Side& s, const Json& t) {
      s.marked += t["marked"].get<double>();
      s.good += t["good"].get<double>();
      const double w = t["false"].get<double>();
      s.wrong += w;
      s.maxWrong = std::max(s.maxWrong, w);
      if (r["not_read"].get<double>() > 0) s.maxWrongShare = std::max(s.maxWrongShare, w / r["not_read"].get<double>());
      for (double l : t["latency"]) s.lat.push_back(l);
      if (t.contains("last_latency")) s.last.push_back(t["last_latency"].get<double>());
    };
    side(hit, r["hits"]);
    side(shown, r["shown"]);
  }
};

std::string fmt(const char* f, double v) {
  if (std::isnan(v)) return "-";
  char b[64];
  std::snprintf(b, sizeof b, f, v);
  return b;
}

std::string pair(const char* f, double a, double b) { return fmt(f, a) + "/" + fmt(f, b); }

void printHeader() {
  std::printf("%-13s %-5s %4s  %-11s  %-11s  %-19s  %-5s  %-11s  %-11s  %-11s  %s\n", "kind", "voice", "n",
              "recall h/s", "prec h/s", "false marks h/s", "twice", "lat med h/s", "lat p95 h/s", "last p95", "rtf");
}

void printRow(const std::string& kind, const std::string& split, const Group& g) {
  auto recall = [&](const Group::Side& s) { return g.recited > 0 ? s.good / g.recited : NAN; };
  auto prec = [&](const Group::Side& s) { return s.marked > 0 ? s.good / s.marked : NAN; };
  std::string falseMarks = "-";
  if (g.notRead > 0) {
    // A skipped line: words marked, most in one case; a page not read: its share.
    if (kind == "wrong_page")
      falseMarks = fmt("%.1f%%", 100 * g.hit.wrong / g.notRead) + "/" + fmt("%.1f%%", 100 * g.shown.wrong / g.notRead) +
                   " max " + fmt("%.0f%%", 100 * g.hit.maxWrongShare);
    else
      falseMarks = pair("%.0f", g.hit.wrong, g.shown.wrong) + " max " + pair("%.0f", g.hit.maxWrong, g.shown.maxWrong);
  }
  std::printf("%-13s %-5s %4d  %-11s  %-11s  %-19s  %-5d  %-11s  %-11s  %-11s  %s\n", kind.c_str(), split.c_str(),
              g.cases, pair("%.3f", recall(g.hit), recall(g.shown)).c_str(),
              pair("%.3f", prec(g.hit), prec(g.shown)).c_str(), falseMarks.c_str(), g.twice,
              pair("%.2f", quantile(g.hit.lat, 0.5) / 1e3, quantile(g.shown.lat, 0.5) / 1e3).c_str(),
              pair("%.2f", quantile(g.hit.lat, 0.95) / 1e3, quantile(g.shown.lat, 0.95) / 1e3).c_str(),
              pair("%.2f", quantile(g.hit.last, 0.95) / 1e3, quantile(g.shown.last, 0.95) / 1e3).c_str(),
              fmt("%.4f", g.audioMs > 0 ? g.cpuMs / g.audioMs : NAN).c_str());
}

void printCase(const Json& r) {
  const auto& h = r["hits"];
  const auto& s = r["shown"];
  const double rec = r["recited"].get<double>();
  auto lat = [](const Json& t) {
    std::vector<double> v = t["latency"];
    return quantile(v, 0.95) / 1e3;
  };
  std::printf("%-34s recall %s  marked %s  false %s  twice %d  p95 %s  rtf %s\n", r["name"].get<std::string>().c_str(),
              pair("%.3f", rec > 0 ? h["good"].get<double>() / rec : NAN, rec > 0 ? s["good"].get<double>() / rec : NAN)
                  .c_str(),
              pair("%.0f", h["marked"].get<double>(), s["marked"].get<double>()).c_str(),
              pair("%.0f", h["false"].get<double>(), s["false"].get<double>()).c_str(), r["counted_twice"].get<int>(),
              pair("%.2f", lat(h), lat(s)).c_str(),
              fmt("%.4f", r["cpu_ms"].get<double>() / r["audio_ms"].get<double>()).c_str());
  std::fflush(stdout);
}

void summarise(const std::vector<Json>& results) {
  static const std::vector<std::string> order = {"straight", "skip_line", "repeat_verse", "wrong_page", "pause",
                                                 "fast",     "slow",      "noise20",      "noise10",    "no_tail"};
  std::map<std::pair<std::string, std::string>, Group> groups;
  std::map<std::string, Group> splits;
  Group all;
  std::set<std::string> kinds;
  for (const auto& r : results) {
    const std::string split = r["heldout"].get<bool>() ? "held" : "train";
    groups[{r["kind"], split}].add(r);
    splits[split].add(r);
    all.add(r);
    kinds.insert(r["kind"]);
  }
  std::printf("\n");
  printHeader();
  auto rows = [&](const std::string& kind) {
    for (const char* split : {"train", "held"})
      if (auto it = groups.find({kind, split}); it != groups.end()) printRow(kind, split, it->second);
  };
  for (const auto& k : order)
    if (kinds.count(k)) rows(k);
  for (const auto& k : kinds)
    if (std::find(order.begin(), order.end(), k) == order.end()) rows(k);
  for (const auto& [split, g] : splits) printRow("all", split, g);
  printRow("all", "all", all);
  std::printf(
      "recall: recited words of the shown page marked / recited; prec: marked that were recited / marked;\n"
      "h = heard (the engine's hits), s = shown as read (after the fill of skipped words); false marks:\n"
      "words of not_read marked (a skipped line: in all and most in one case; a page not read: share);\n"
      "twice: cases with a word hit more than once; latency in s from a word's last sound to its mark;\n"
      "last: the last recited word; rtf: CPU time over audio fed, on one core\n");
}

void summariseSweep(const std::vector<Json>& results) {
  if (results.empty() || !results.front().contains("sweep")) return;
  const std::size_t rules = results.front()["sweep"].size();
  std::printf(
      "\nEvidence rules replayed over the same model output (h = heard, s = shown; the first row is the\n"
      "engine's own rule):\n");
  std::printf("%-26s  %-11s  %-11s  %-11s  %-11s  %-11s  %-15s  %-9s  %-11s\n", "rule", "str recall", "str held",
              "str prec", "n10 recall", "n10 prec", "skip h/s (max)", "wrong h/s", "all recall");
  for (std::size_t k = 0; k < rules; ++k) {
    std::map<std::string, Group> by;
    Group all;
    for (const auto& r : results) {
      Json one = r;
      const auto& s = r["sweep"][k];
      one["hits"] = s["hits"];
      one["shown"] = s["shown"];
      one["counted_twice"] = s["counted_twice"];
      const std::string split = r["heldout"].get<bool>() ? "held" : "train";
      by[r["kind"].get<std::string>() + "/" + split].add(one);
      by[r["kind"].get<std::string>()].add(one);
      all.add(one);
    }
    auto recall = [](const Group& g) { return g.recited > 0 ? g.hit.good / g.recited : NAN; };
    auto prec = [](const Group& g) { return g.hit.marked > 0 ? g.hit.good / g.hit.marked : NAN; };
    const Group& st = by["straight/train"];
    const Group& sh = by["straight/held"];
    const Group& n10 = by["noise10"];
    const Group& sk = by["skip_line"];
    const Group& wp = by["wrong_page"];
    std::printf("%-26s  %-11s  %-11s  %-11s  %-11s  %-11s  %-15s  %-9s  %-11s\n",
                results.front()["sweep"][k]["rule"].get<std::string>().c_str(), fmt("%.3f", recall(st)).c_str(),
                fmt("%.3f", recall(sh)).c_str(), fmt("%.3f", prec(st)).c_str(), fmt("%.3f", recall(n10)).c_str(),
                fmt("%.3f", prec(n10)).c_str(),
                (pair("%.0f", sk.hit.wrong, sk.shown.wrong) + " (" + fmt("%.0f", sk.hit.maxWrong) + ")").c_str(),
                (wp.notRead > 0 ? fmt("%.1f", 100 * wp.hit.wrong / wp.notRead) + "/" +
                                      fmt("%.1f%%", 100 * wp.shown.wrong / wp.notRead)
                                : std::string("-"))
                    .c_str(),
                pair("%.3f", recall(all), all.recited > 0 ? all.shown.good / all.recited : NAN).c_str());
  }
}

// ---- Processes ----

std::vector<int> allowedCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> out;
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    for (int i = 0; i < CPU_SETSIZE; ++i)
      if (CPU_ISSET(i, &set)) out.push_back(i);
  return out;
}

void pinTo(int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  if (sched_setaffinity(0, sizeof set, &set) != 0) die("cannot pin to cpu " + std::to_string(cpu));
}

void runShare(const Options& o, const std::vector<Case>& cases, int job, int jobs, int out) {
  td::OrtRuntime::setLibraryPath(std::string(TD_TEST_BIN_DIR) + "/lib/libonnxruntime.so.1.22.0");
  Runner runner(o);
  for (std::size_t i = static_cast<std::size_t>(job); i < cases.size(); i += static_cast<std::size_t>(jobs)) {
    const std::string line = runner.run(cases[i]).dump() + "\n";
    for (std::size_t done = 0; done < line.size();) {
      const ssize_t n = write(out, line.data() + done, line.size() - done);
      if (n <= 0) die("lost the parent");
      done += static_cast<std::size_t>(n);
    }
  }
}

Options parse(int argc, char** argv) {
  Options o;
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
      o.caseDirs.push_back(next());
    else if (a == "--model")
      o.model = next();
    else if (a == "--phonemes")
      o.phonemes = next();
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
    else if (a == "--selesai-after")
      o.selesaiAfterMs = std::stod(next());
    else if (a == "--file-silence")
      o.fileSilence = next() == "on";
    else if (a == "--no-pin")
      o.pin = false;
    else if (a == "--quiet")
      o.quiet = true;
    else if (a == "--json")
      o.jsonOut = next();
    else if (a == "--sweep") {
      // SHARES:TOKEN_FLOORS:CONFIDENCES:ROWS[:GAPS], each a comma-separated list.
      std::string grid = "0,0.5:0:0,0.1:4,5,6:0,1";
      if (i + 1 < argc && std::string(argv[i + 1]).find(':') != std::string::npos) grid = next();
      std::vector<std::vector<double>> axes;
      std::stringstream in(grid);
      for (std::string part; std::getline(in, part, ':');) {
        axes.emplace_back();
        for (const auto& v : list(part)) axes.back().push_back(std::stod(v));
      }
      if (axes.size() == 4) axes.push_back({0});
      if (axes.size() != 5) die("--sweep SHARES:TOKEN_FLOORS:CONFIDENCES:ROWS[:GAPS]");
      for (double sh : axes[0])
        for (double tf : axes[1])
          for (double cf : axes[2])
            for (double rw : axes[3])
              for (double gp : axes[4]) o.sweep.push_back({sh, tf, cf, static_cast<int>(rw), static_cast<int>(gp)});
    } else
      die("unknown option " + a + " (see the comment at the top of bench/bench_following.cpp)");
  }
  if (o.caseDirs.empty()) die("no --cases DIR");
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = parse(argc, argv);
  const std::vector<Case> cases = loadCases(o);
  if (cases.empty()) die("no cases");
  std::vector<int> cpus = o.cpus;
  if (cpus.empty()) {
    // The last allowed cores, one per process.
    auto allowed = allowedCpus();
    for (int k = 0; k < o.jobs && k < static_cast<int>(allowed.size()); ++k)
      cpus.push_back(allowed[allowed.size() - 1 - k]);
  }
  const int jobs = std::min<int>(o.jobs, static_cast<int>(cases.size()));
  if (o.pin && static_cast<int>(cpus.size()) < jobs) die("fewer cores than jobs");
  std::printf("bench_following: %zu cases, %d process%s%s, Selesai %.0f ms after the file's end, %s after it\n",
              cases.size(), jobs, jobs > 1 ? "es" : "", o.pin ? " each pinned to one core" : "", o.selesaiAfterMs,
              o.fileSilence ? "silence" : "nothing");
  std::printf("model %s\nphonemes %s\n", cases.front().model.c_str(), cases.front().phonemes.c_str());
  std::fflush(stdout);

  // Every process is forked before anything starts a thread.
  std::vector<int> fds;
  std::vector<pid_t> pids;
  for (int k = 0; k < jobs; ++k) {
    int p[2];
    if (pipe(p) != 0) die("pipe");
    const pid_t pid = fork();
    if (pid < 0) die("fork");
    if (pid == 0) {
      close(p[0]);
      if (o.pin) pinTo(cpus[static_cast<std::size_t>(k)]);
      runShare(o, cases, k, jobs, p[1]);
      close(p[1]);
      _exit(0);
    }
    close(p[1]);
    fds.push_back(p[0]);
    pids.push_back(pid);
  }
  std::vector<Json> results;
  std::vector<std::string> partial(fds.size());
  std::vector<bool> open(fds.size(), true);
  for (std::size_t left = fds.size(); left > 0;) {
    std::vector<pollfd> pf;
    std::vector<std::size_t> which;
    for (std::size_t k = 0; k < fds.size(); ++k)
      if (open[k]) {
        pf.push_back({fds[k], POLLIN, 0});
        which.push_back(k);
      }
    if (poll(pf.data(), pf.size(), -1) < 0) die("poll");
    for (std::size_t j = 0; j < pf.size(); ++j) {
      if (!(pf[j].revents & (POLLIN | POLLHUP))) continue;
      const std::size_t k = which[j];
      char buf[65536];
      const ssize_t n = read(fds[k], buf, sizeof buf);
      if (n <= 0) {
        open[k] = false;
        close(fds[k]);
        --left;
        continue;
      }
      partial[k].append(buf, static_cast<std::size_t>(n));
      for (std::size_t nl; (nl = partial[k].find('\n')) != std::string::npos;) {
        results.push_back(Json::parse(partial[k].substr(0, nl)));
        partial[k].erase(0, nl + 1);
        if (!o.quiet) printCase(results.back());
      }
    }
  }
  int failed = 0;
  for (pid_t pid : pids) {
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
  }
  summarise(results);
  summariseSweep(results);
  if (!o.jsonOut.empty()) {
    std::ofstream out(o.jsonOut);
    out << Json(results).dump(1) << "\n";
  }
  if (failed || results.size() != cases.size()) {
    std::fprintf(stderr, "bench_following: %d process(es) failed, %zu of %zu cases ran\n", failed, results.size(),
                 cases.size());
    return 1;
  }
  return 0;
}
