// Following a voice: the on-device engine as a reading session runs it, without a window, over
// recitations whose truth is known. The file recorder's chunks (100 ms) go to the engine
// (OnDeviceAlignmentEngine: the worker's filter bank, the model through ONNX Runtime, the online
// aligner) and its hits to the session's word marking (WordMarking: heard words and the fill of
// skipped ones); at the end "Selesai" stops the engine, whose flush brings the last words.
//
//   bench_following --cases DIR [--cases DIR2] [--model M.onnx] [--phonemes P.json] [--kind K,...]
//                   [--match TEXT] [--limit N] [--jobs N] [--cpus 5,6,7] [--selesai-after MS]
//                   [--file-silence on|off] [--json OUT] [--quiet] [--rule AXIS=V:...] [--sweep AXIS=V,V:AXIS=V,...]
//
// DIR/cases.json (written by tools/following/make_tone_cases for the synthetic model's tones, and by
// tools/speech_model/make_cases for speech; the tones' model is the synthetic one, speech's the demo's
// trained model with the phoneme reference made from the same phonemes, third_party/speech):
//   {"model": "speech" | "tones", "phonemes": "phonemes.json" (optional, relative to DIR),
//    "model_file": "model.onnx" (optional), "cases": [{"name", "kind", "voice", "heldout_voice",
//    "wav", "session_page", "recited": [{"word_id", "start_ms", "end_ms"}], "not_read": [...],
//    "tail_ms", "turns": [{"at_ms", "page"}] (optional: the page shown from then on), "last_line":
//    [...] (optional: the first page's last line, for a turn)}]}
//
// Time is audio time as the session sees it: each chunk is fed when its last sample would have
// arrived and the engine is given the time it takes (each chunk waits for the previous one's answer,
// as it does in real time on a machine faster than real time), so a mark's time is the end of the
// chunk that brought it plus the processing. A turn re-anchors the engine on the next page once the
// audio fed reaches it, as the reading screen does, and the marking takes the new page's order. A
// mark before the word's sound starts counts as false. "Selesai" is pressed --selesai-after ms
// (3000) after the file's end; until then the recorder delivers silence (--file-silence on, as a
// file source does after its end, like a microphone) or nothing (off).
//
// The process is pinned to one core (sched_setaffinity before any thread starts, so ONNX Runtime's
// 4 intra-op threads share it); the real-time factor is the process's CPU time while the engine
// runs over the audio fed. --jobs N forks N processes, each pinned to its own core.
//
// --sweep replays every case's model output (recorded on its way out of the worker, with the audio
// time it arrived at, and the turns) through the engine's pages of aligners with other evidence
// rules (HitEvidence), every combination of the values given; an axis not given keeps the engine's
// value: share (of a word's tokens heard), floor (the probability a token's frame needs for it to
// count as heard), conf (the word's confidence floor), row (the words in a row), gap (the words a
// row may pass over), distinct (the words of a run of the row that stand nowhere else), ahead (0 or
// 1: the row may go on along the undecided path), dshare, dconf, drel and dtok (the share,
// confidence, confidence over the channel's and tokens a word needs to count as one that stands
// nowhere else), e.g. "floor=0.1,0.3:row=2,3:distinct=1,2,3".
// It prints the figures of each next to the engine's own. --rule gives the engine itself another
// rule, one value an axis (before --sweep, whose rules start from it).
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
#include "alignment/page_aligners.h"
#include "alignment/phrase_index.h"
#include "forked_jobs.h"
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
  td::HitEvidence rule;
};

std::string evidenceName(const td::HitEvidence& e) {
  char b[160];
  std::snprintf(b, sizeof b, "floor %.2f share %.2f conf %.2f row %d gap %d distinct %d (%.2f %.2f %.2f %d)%s",
                e.tokenFloor, e.tokenShare, e.confidence, e.row, e.gap, e.distinct, e.distinctShare,
                e.distinctConfidence, e.distinctRelative, e.distinctTokens, e.ahead ? " ahead" : "");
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

struct Turn {
  double atMs = 0;
  int page = 0;
};

struct Case {
  std::string dir, name, kind, voice, wav;
  bool heldout = false;
  int page = 0;
  std::vector<Turn> turns;
  std::vector<WordId> lastLine;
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
      for (const auto& t : c.value("turns", Json::array())) k.turns.push_back({t.at("at_ms"), t.at("page")});
      for (const auto& w : c.value("last_line", Json::array())) k.lastLine.push_back(w.get<WordId>());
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

  static std::vector<std::int64_t> pageIds(const Case& c, int page) {
    const auto [first, last] = demo::Mushaf::get().wordsOf(page);
    if (first <= 0) die(c.name + ": no page " + std::to_string(page));
    std::vector<std::int64_t> ids;
    for (auto id = first; id <= last; ++id) ids.push_back(id);
    return ids;
  }

  Json run(const Case& c) {
    const MushafRefs& refs = refsFor(c);
    const std::vector<std::int64_t> firstIds = pageIds(c, c.page);
    std::vector<std::int64_t> ids = firstIds;  // the words of the page shown
    std::vector<std::int64_t> shownIds = ids;  // of every page shown in the session
    const auto pcm = readWav(c.wav);

    td::OnDeviceAlignmentEngine engine(c.model, refs.tokens, std::nullopt, inference_, o_.rule);
    td::test::await(engine.start(ids), std::chrono::seconds(120));
    td::WordMarking marking(false, 0.3, 0.2);
    marking.setPageOrder(ids);

    double audioNow = 0;  // audio time of the chunk being processed
    Clock::time_point fedAt = Clock::now();
    Marks marks;
    auto sub = engine.hits().listen(
        [&](const td::WordHit& h) { marks.add(h, audioNow + msSince(fedAt), marking, shownIds); });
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
    std::size_t turned = 0;
    struct TurnMark {
      std::size_t answer;  // before this answer
      std::int64_t frame;
      std::vector<std::int64_t> ids;
      double at;
    };
    std::vector<TurnMark> turnMarks;
    auto turnIfDue = [&] {
      for (; turned < c.turns.size() && fedMs + 1e-9 >= c.turns[turned].atMs; ++turned) {
        ids = pageIds(c, c.turns[turned].page);
        shownIds.insert(shownIds.end(), ids.begin(), ids.end());
        audioNow = fedMs;
        fedAt = Clock::now();
        turnMarks.push_back({recorded_->size(),
                             static_cast<std::int64_t>(fedMs * kBytesPerMs) /
                                 static_cast<std::int64_t>(td::PageAligners::kBytesPerFrame),
                             ids, audioNow});
        td::test::await(engine.anchor(ids), std::chrono::seconds(60));
        marking.setPageOrder(ids);
        td::test::drain();
      }
    };
    auto feed = [&](std::vector<std::uint8_t> chunk) {
      turnIfDue();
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
    const std::unordered_set<WordId> page(shownIds.begin(), shownIds.end());
    std::unordered_map<WordId, double> startOf, endOf;  // a word's first recitation
    std::vector<WordId> recitedOnPage;
    for (const auto& w : c.recited)
      if (page.count(w.id) && !endOf.count(w.id)) {
        startOf[w.id] = w.startMs;
        endOf[w.id] = w.endMs;
        recitedOnPage.push_back(w.id);
      }
    const std::unordered_set<WordId> notRead(c.notRead.begin(), c.notRead.end());
    auto tally = [&](const std::unordered_map<WordId, double>& marked) {
      Json t;
      int good = 0, wrong = 0, early = 0, lastLine = 0;
      std::vector<double> lat;
      std::optional<double> firstAt;
      for (const auto& [id, at] : marked) {
        if (endOf.count(id)) {
          // Marked before its sound began: not heard, whatever the page says.
          if (at < startOf.at(id)) {
            ++early;
            ++wrong;
            continue;
          }
          ++good;
          lat.push_back(at - endOf.at(id));
          if (!firstAt || at < *firstAt) firstAt = at;
        }
        if (notRead.count(id)) ++wrong;
      }
      for (auto id : c.lastLine)
        if (auto it = marked.find(id); it != marked.end() && endOf.count(id) && it->second >= startOf.at(id))
          ++lastLine;
      t["early"] = early;
      if (!c.lastLine.empty()) t["last_line"] = static_cast<double>(lastLine) / static_cast<double>(c.lastLine.size());
      // From the end of the first word recited on the page to the first mark of a recited word.
      if (firstAt && !recitedOnPage.empty()) t["first_mark"] = *firstAt - endOf.at(recitedOnPage.front());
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
    r["page_words"] = firstIds.size();
    r["recited"] = recitedOnPage.size();
    r["not_read"] = notRead.size();
    r["hits"] = tally(marks.heardAt);
    r["hits"]["order"] = marks.order;
    r["shown"] = tally(marks.shownAt);
    r["counted_twice"] = marks.twice();
    if (!o_.sweep.empty()) {
      // The engine's own rule replayed first: it must give the engine's figures.
      std::vector<td::HitEvidence> rules{o_.rule};
      rules.insert(rules.end(), o_.sweep.begin(), o_.sweep.end());
      Json sweep = Json::array();
      for (const auto& e : rules) {
        // As the engine does: a page's aligner on each anchor, the previous page heard to its end.
        auto alignerFor = [&](const std::vector<std::int64_t>& pageIds) {
          const auto entries = refs.tokens.tokensFor(pageIds);
          std::vector<std::int64_t> graphIds;
          for (const auto& en : entries) graphIds.push_back(en.wordId);
          return std::make_unique<td::OnlineAligner>(td::buildGraph(entries), std::nullopt, std::nullopt, e,
                                                     refs.phrases->forPage(graphIds));
        };
        td::PageAligners pages;
        td::WordMarking m(false, 0.3, 0.2);
        (void)pages.turn(alignerFor(firstIds), 0);
        m.setPageOrder(firstIds);
        Marks replay;
        std::size_t nextTurn = 0;
        std::lock_guard l(recorded_->m);
        for (const auto& [at, i] : answerTimes) {
          for (; nextTurn < turnMarks.size() && turnMarks[nextTurn].answer <= i; ++nextTurn) {
            const auto& t = turnMarks[nextTurn];
            auto held = pages.turn(alignerFor(t.ids), t.frame);
            m.setPageOrder(t.ids);
            for (const auto& h : held) replay.add(h, t.at, m, shownIds);
          }
          if (const auto& a = recorded_->answers[i]; a && a->frames > 0)
            for (const auto& h : pages.step(*a)) replay.add(h, at, m, shownIds);
        }
        for (const auto& h : pages.flush()) replay.add(h, audioNow, m, shownIds);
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
    std::shared_ptr<const td::PhraseIndex> phrases;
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
    if (it == refs_.end()) {
      auto tokens = td::MushafTokens::parse(readAll(c.phonemes));
      auto phrases = std::make_shared<const td::PhraseIndex>(tokens);
      it = refs_.emplace(c.phonemes, MushafRefs{std::move(tokens), std::move(phrases)}).first;
    }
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
    double marked = 0, good = 0, wrong = 0, maxWrong = 0, maxWrongShare = 0, early = 0;
    double lastLine = 0, lastLines = 0;  // the first page's last line of a turn: recall summed, cases
    std::vector<double> lat, last, firstMark;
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
      s.early += t.value("early", 0.0);
      if (t.contains("first_mark")) s.firstMark.push_back(t["first_mark"].get<double>());
      if (t.contains("last_line")) {
        s.lastLine += t["last_line"].get<double>();
        s.lastLines += 1;
      }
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
  std::printf("%-13s %-5s %4s  %-11s  %-11s  %-26s  %-7s  %-5s  %-11s  %-11s  %-11s  %-11s  %-11s  %s\n", "kind",
              "voice", "n", "recall h/s", "prec h/s", "false marks h/s", "early", "twice", "lat med h/s", "lat p95 h/s",
              "last p95", "first md/max", "line h/s", "rtf");
}

void printRow(const std::string& kind, const std::string& split, const Group& g) {
  auto recall = [&](const Group::Side& s) { return g.recited > 0 ? s.good / g.recited : NAN; };
  auto prec = [&](const Group::Side& s) { return s.marked > 0 ? s.good / s.marked : NAN; };
  std::string falseMarks = "-";
  if (g.notRead > 0) {
    // Words of not_read marked: the share of them, then the most in one session.
    falseMarks = fmt("%.1f%%", 100 * g.hit.wrong / g.notRead) + "/" + fmt("%.1f%%", 100 * g.shown.wrong / g.notRead) +
                 " max " + pair("%.0f", g.hit.maxWrong, g.shown.maxWrong);
  }
  auto line = [](const Group::Side& s) { return s.lastLines > 0 ? s.lastLine / s.lastLines : NAN; };
  std::printf("%-13s %-5s %4d  %-11s  %-11s  %-26s  %-7s  %-5d  %-11s  %-11s  %-11s  %-11s  %-11s  %s\n", kind.c_str(),
              split.c_str(), g.cases, pair("%.3f", recall(g.hit), recall(g.shown)).c_str(),
              pair("%.3f", prec(g.hit), prec(g.shown)).c_str(), falseMarks.c_str(),
              pair("%.0f", g.hit.early, g.shown.early).c_str(), g.twice,
              pair("%.2f", quantile(g.hit.lat, 0.5) / 1e3, quantile(g.shown.lat, 0.5) / 1e3).c_str(),
              pair("%.2f", quantile(g.hit.lat, 0.95) / 1e3, quantile(g.shown.lat, 0.95) / 1e3).c_str(),
              pair("%.2f", quantile(g.hit.last, 0.95) / 1e3, quantile(g.shown.last, 0.95) / 1e3).c_str(),
              pair("%.2f", quantile(g.hit.firstMark, 0.5) / 1e3, quantile(g.hit.firstMark, 1.0) / 1e3).c_str(),
              pair("%.3f", line(g.hit), line(g.shown)).c_str(),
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

// A page not read at all, the straight and noise kinds, and the conditions readers have, each summed up.
const std::set<std::string> kNotReadKinds = {"wrong_page", "next_page", "refrain", "next_hall", "next_phone"};
const std::set<std::string> kPlainKinds = {"straight", "noise20", "noise10"};
const std::set<std::string> kConditionKinds = {"hall", "room", "phone", "cheap_mic", "voice8"};

// Training voices together, each held-out voice on its own (its name without the "ar+").
std::string splitOf(const Json& r) {
  if (!r["heldout"].get<bool>()) return "train";
  const std::string v = r["voice"];
  return v.rfind("ar+", 0) == 0 ? v.substr(3) : v;
}

void summarise(const std::vector<Json>& results) {
  static const std::vector<std::string> order = {"straight",  "skip_line", "repeat_verse", "wrong_page", "pause",
                                                 "fast",      "slow",      "noise20",      "noise10",    "no_tail",
                                                 "next_page", "mid_start", "substitute",   "refrain",    "half_refrain",
                                                 "turn",      "hall",      "room",         "phone",      "cheap_mic",
                                                 "voice8",    "next_hall", "next_phone"};
  std::map<std::pair<std::string, std::string>, Group> groups;
  std::map<std::string, Group> splits, pages, conditions;
  Group all, notRead, plain;
  std::set<std::string> kinds, splitNames;
  for (const auto& r : results) {
    const std::string split = splitOf(r);
    splitNames.insert(split);
    groups[{r["kind"], split}].add(r);
    splits[split].add(r);
    all.add(r);
    kinds.insert(r["kind"]);
    if (kNotReadKinds.count(r["kind"])) notRead.add(r);
    if (kPlainKinds.count(r["kind"])) plain.add(r);
    if (kConditionKinds.count(r["kind"])) {
      conditions[split].add(r);
      conditions["all"].add(r);
    }
    if (r["page"].get<int>() == 1) pages["page 1"].add(r);
  }
  std::printf("\n");
  printHeader();
  auto rows = [&](const std::string& kind) {
    for (const auto& split : splitNames)
      if (auto it = groups.find({kind, split}); it != groups.end()) printRow(kind, split, it->second);
  };
  for (const auto& k : order)
    if (kinds.count(k)) rows(k);
  for (const auto& k : kinds)
    if (std::find(order.begin(), order.end(), k) == order.end()) rows(k);
  if (notRead.cases) printRow("not read", "all", notRead);
  if (plain.cases) printRow("str+noise", "all", plain);
  for (const auto& [split, g] : conditions) printRow("conditions", split, g);
  for (const auto& [name, g] : pages) printRow(name, "all", g);
  for (const auto& [split, g] : splits) printRow("all", split, g);
  printRow("all", "all", all);
  std::printf(
      "recall: recited words of the shown pages marked / recited; prec: marked that were recited / marked;\n"
      "h = heard (the engine's hits), s = shown as read (after the fill of skipped words); false marks:\n"
      "words of not_read marked, their share and the most in one session (not read: next page, refrain\n"
      "and wrong page); early: recited words marked before their sound began (false); twice: cases with\n"
      "a word hit more than once; latency in s from a word's last sound to its mark; last: the last\n"
      "recited word; first: the first mark after the end of the first word recited on the page (median and\n"
      "largest); conditions: hall, room, phone, cheap_mic and voice8; voice: train (the training voices), else\n"
      "the held-out voice;\n"
      "line: a turn's first page's last line recalled; rtf: CPU time over audio fed, on one core\n");
}

void summariseSweep(const std::vector<Json>& results) {
  if (results.empty() || !results.front().contains("sweep")) return;
  const std::size_t rules = results.front()["sweep"].size();
  std::printf(
      "\nEvidence rules replayed over the same model output (the first row is the engine's own rule). recall:\n"
      "shown, straight and noise kinds; prec: heard, the same; not read: shown share and most in a session\n"
      "(next page, refrain, wrong page); half: most shown in a half refrain page's unread half; early:\n"
      "heard before their sound; p95: latency heard/shown; first: median first mark; line: a turn's last\n"
      "line shown; p1: page 1's p95 shown; cond: shown recall under the conditions, by held-out voice, and\n"
      "the worst condition and voice; cprec: heard precision under them; first: median/largest first mark:\n");
  std::printf("%-64s  %-6s  %-6s  %-13s  %-4s  %-5s  %-10s  %-10s  %-5s  %-5s  %-17s  %-6s\n", "rule", "recall", "prec",
              "not read", "half", "early", "p95 h/s", "first", "line", "p1", "cond m7/f4 worst", "cprec");
  for (std::size_t k = 0; k < rules; ++k) {
    Group all, plain, notRead, half, turn, page1, cond;
    std::map<std::string, Group> condBy, condVoice;
    for (const auto& r : results) {
      Json one = r;
      const auto& sw = r["sweep"][k];
      one["hits"] = sw["hits"];
      one["shown"] = sw["shown"];
      one["counted_twice"] = sw["counted_twice"];
      const std::string kind = r["kind"];
      all.add(one);
      if (kPlainKinds.count(kind)) plain.add(one);
      if (kNotReadKinds.count(kind)) notRead.add(one);
      if (kConditionKinds.count(kind)) {
        cond.add(one);
        condVoice[splitOf(r)].add(one);
        condBy[kind + " " + splitOf(r)].add(one);
      }
      if (kind == "half_refrain") half.add(one);
      if (kind == "turn") turn.add(one);
      if (r["page"].get<int>() == 1) page1.add(one);
    }
    auto share = [](const Group& g) { return g.notRead > 0 ? 100 * g.shown.wrong / g.notRead : NAN; };
    auto recall = [](const Group& g) { return g.recited > 0 ? g.shown.good / g.recited : NAN; };
    double worst = NAN;
    for (const auto& [name, g] : condBy)
      if (std::isnan(worst) || recall(g) < worst) worst = recall(g);
    auto voiceRecall = [&](const char* v) {
      const auto it = condVoice.find(v);
      return it == condVoice.end() ? NAN : recall(it->second);
    };
    std::printf(
        "%-64s  %-6s  %-6s  %-13s  %-4s  %-5s  %-10s  %-10s  %-5s  %-5s  %-17s  %-6s\n",
        results.front()["sweep"][k]["rule"].get<std::string>().c_str(),
        fmt("%.3f", plain.recited > 0 ? plain.shown.good / plain.recited : NAN).c_str(),
        fmt("%.3f", plain.hit.marked > 0 ? plain.hit.good / plain.hit.marked : NAN).c_str(),
        (fmt("%.2f%%", share(notRead)) + " " + fmt("%.0f", notRead.cases ? notRead.shown.maxWrong : NAN)).c_str(),
        fmt("%.0f", half.cases ? half.shown.maxWrong : NAN).c_str(), fmt("%.0f", all.hit.early).c_str(),
        pair("%.2f", quantile(all.hit.lat, 0.95) / 1e3, quantile(all.shown.lat, 0.95) / 1e3).c_str(),
        pair("%.2f", quantile(all.hit.firstMark, 0.5) / 1e3, quantile(all.hit.firstMark, 1.0) / 1e3).c_str(),
        fmt("%.3f", turn.shown.lastLines > 0 ? turn.shown.lastLine / turn.shown.lastLines : NAN).c_str(),
        fmt("%.2f", quantile(page1.shown.lat, 0.95) / 1e3).c_str(),
        (pair("%.3f", voiceRecall("m7"), voiceRecall("f4")) + " " + fmt("%.3f", worst)).c_str(),
        fmt("%.4f", cond.hit.marked > 0 ? cond.hit.good / cond.hit.marked : NAN).c_str());
  }
}

// ---- Processes ----

void runShare(const Options& o, const std::vector<Case>& cases, int job, int jobs, int out) {
  td::OrtRuntime::setLibraryPath(std::string(TD_TEST_BIN_DIR) + "/lib/libonnxruntime.so.1.22.0");
  Runner runner(o);
  for (std::size_t i = static_cast<std::size_t>(job); i < cases.size(); i += static_cast<std::size_t>(jobs)) {
    bench::sendLine(out, runner.run(cases[i]));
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
    else if (a == "--sweep" || a == "--rule") {
      // AXIS=V,V:AXIS=V,...: every combination, the engine's value on an axis not given.
      const td::HitEvidence own = o.rule;
      std::map<std::string, std::vector<double>> axes = {{"share", {own.tokenShare}},
                                                         {"floor", {own.tokenFloor}},
                                                         {"conf", {own.confidence}},
                                                         {"row", {double(own.row)}},
                                                         {"gap", {double(own.gap)}},
                                                         {"distinct", {double(own.distinct)}},
                                                         {"ahead", {own.ahead ? 1.0 : 0.0}},
                                                         {"dshare", {own.distinctShare}},
                                                         {"dconf", {own.distinctConfidence}},
                                                         {"drel", {own.distinctRelative}},
                                                         {"dtok", {double(own.distinctTokens)}}};
      std::stringstream in(next());
      for (std::string part; std::getline(in, part, ':');) {
        const auto eq = part.find('=');
        if (eq == std::string::npos || !axes.count(part.substr(0, eq)))
          die(a + " AXIS=V,V:... with axes share, floor, conf, row, gap, distinct, ahead, dshare, dconf, drel, dtok");
        auto& values = axes[part.substr(0, eq)];
        values.clear();
        for (const auto& v : list(part.substr(eq + 1))) values.push_back(std::stod(v));
      }
      std::vector<td::HitEvidence> grid;
      for (double sh : axes["share"])
        for (double tf : axes["floor"])
          for (double cf : axes["conf"])
            for (double rw : axes["row"])
              for (double gp : axes["gap"])
                for (double ds : axes["distinct"])
                  for (double ah : axes["ahead"])
                    for (double dsh : axes["dshare"])
                      for (double dcf : axes["dconf"])
                        for (double drl : axes["drel"])
                          for (double dtk : axes["dtok"])
                            grid.push_back({sh, tf, cf, static_cast<int>(rw), static_cast<int>(gp),
                                            static_cast<int>(ds), ah != 0, dsh, dcf, drl, static_cast<int>(dtk)});
      if (a == "--rule") {
        if (grid.size() != 1) die("--rule takes one value an axis");
        o.rule = grid.front();
      } else {
        o.sweep.insert(o.sweep.end(), grid.begin(), grid.end());
      }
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
  const std::vector<int> cpus = bench::coresFor(o.cpus, o.jobs);
  const int jobs = std::min<int>(o.jobs, static_cast<int>(cases.size()));
  if (o.pin && static_cast<int>(cpus.size()) < jobs) die("fewer cores than jobs");
  std::printf("bench_following: %zu cases, %d process%s%s, Selesai %.0f ms after the file's end, %s after it\n",
              cases.size(), jobs, jobs > 1 ? "es" : "", o.pin ? " each pinned to one core" : "", o.selesaiAfterMs,
              o.fileSilence ? "silence" : "nothing");
  std::printf("model %s\nphonemes %s\n", cases.front().model.c_str(), cases.front().phonemes.c_str());
  std::fflush(stdout);

  std::vector<Json> results;
  const int failed = bench::runForked(
      jobs, cpus, o.pin, [&](int job, int all, int out) { runShare(o, cases, job, all, out); },
      [&](Json r) {
        results.push_back(std::move(r));
        if (!o.quiet) printCase(results.back());
      });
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
