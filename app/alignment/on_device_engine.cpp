#include "alignment/on_device_engine.h"

#include <deque>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "alignment/online_aligner.h"
#include "alignment/page_aligners.h"
#include "alignment/phrase_index.h"
#include "alignment/reference_files.h"
#include "core/completer.h"
#include "core/errors.h"
#include "core/log.h"

namespace td {

struct OnDeviceAlignmentEngine::State {
  std::shared_ptr<const MushafTokens> tokens;
  std::string modelPath;
  std::optional<TajwidMap> tajwid;
  Inference* inference = nullptr;
  HitEvidence evidence;
  Stream<WordHit> hits;
  // Where the page's runs of words stand elsewhere; made once, at the start or the first anchor.
  std::shared_ptr<const PhraseIndex> phrases;
  PageAligners aligners;
  bool alignerErrorLogged = false;  // once per aligner
  std::deque<std::vector<std::uint8_t>> pending;
  std::size_t pendingBytes = 0;
  std::size_t receivedBytes = 0;  // since the worker's reset: the audio the reader has said
  bool stopped = false;
  bool draining = false;
  bool flushed = false;

  std::vector<std::uint8_t> takePending() {
    std::vector<std::uint8_t> out;
    if (pending.size() == 1) {
      out = std::move(pending.front());
    } else {
      out.reserve(pendingBytes);
      for (auto& c : pending) out.insert(out.end(), c.begin(), c.end());
    }
    pending.clear();
    pendingBytes = 0;
    return out;
  }

  // Steps the current aligner; false when the model's classes do not fit its graph (said once).
  bool step(const CtcChunk& answer) {
    std::vector<WordHit> words;
    try {
      words = aligners.step(answer);
    } catch (const std::exception& e) {
      if (!alignerErrorLogged) {
        alignerErrorLogged = true;
        logLine("[reading]", std::string("aligner menolak keluaran model: ") + e.what());
      }
      return false;
    }
    emit(words);
    return true;
  }

  void emit(const std::vector<WordHit>& words) {
    for (const auto& h : words)
      if (!hits.isClosed()) hits.add(h);
  }
};

namespace {

Task<void> drain(std::shared_ptr<OnDeviceAlignmentEngine::State> s) {
  s->draining = true;
  // A stop lets the loop finish: every byte received and every answer reaches the aligner before
  // its flush. Only an answer after the flush (a stop that gave up waiting) is dropped.
  while (s->pendingBytes > 0 && !s->flushed) {
    try {
      auto answer = co_await s->inference->feed(s->takePending());
      if (s->flushed) break;
      if (!answer || answer->frames == 0) continue;
      if (s->aligners.empty()) {
        (void)s->aligners.step(*answer);  // counted, so the frames keep pace with the audio
        break;                            // audio before the first anchor: its output has nowhere to go
      }
      if (!s->step(*answer)) break;
    } catch (const std::exception&) {
      // A worker failure or time-out: the request's audio is lost; the next feed starts again.
      break;
    }
  }
  s->draining = false;
}

// Resolves once every hit event queued before it has reached the listeners (same idle queue).
Task<void> delivered() {
  Completer<void> c;
  postIdle([c]() mutable { c.complete(); });
  co_await c.future();
}

}  // namespace

OnDeviceAlignmentEngine::OnDeviceAlignmentEngine(std::string modelPath, MushafTokens tokens,
                                                 std::optional<TajwidMap> tajwid, Inference& inference,
                                                 HitEvidence evidence)
    : s_(std::make_shared<State>()) {
  s_->evidence = evidence;
  s_->tokens = std::make_shared<const MushafTokens>(std::move(tokens));
  s_->modelPath = std::move(modelPath);
  s_->tajwid = std::move(tajwid);
  s_->inference = &inference;
}

OnDeviceAlignmentEngine::~OnDeviceAlignmentEngine() = default;

Task<void> OnDeviceAlignmentEngine::start(std::vector<std::int64_t> wordIds) {
  auto s = s_;
  co_await s->inference->load(s->modelPath);
  s->pending.clear();
  s->pendingBytes = 0;
  s->receivedBytes = 0;
  co_await s->inference->reset();
  if (!s->phrases) {
    // A pass over all words of the Mushaf: off the UI thread.
    std::function<std::shared_ptr<const PhraseIndex>()> index = [tokens = s->tokens] {
      auto built = std::make_shared<const PhraseIndex>(*tokens);
#ifdef __GLIBC__
      // The build's working lists (5 MB for the whole Mushaf, three times the index) are freed in
      // this thread's arena, which would otherwise keep them for the rest of the process.
      malloc_trim(0);
#endif
      return built;
    };
    s->phrases = co_await reference::offMain<std::shared_ptr<const PhraseIndex>>(std::move(index));
  }
  co_await anchor(std::move(wordIds));
}

Stream<WordHit> OnDeviceAlignmentEngine::feed(std::vector<std::uint8_t> pcm) {
  auto s = s_;
  if (!pcm.empty() && !s->stopped) {
    s->receivedBytes += pcm.size();
    s->pendingBytes += pcm.size();
    s->pending.push_back(std::move(pcm));
  }
  if (!s->draining && !s->stopped && s->pendingBytes > 0) spawn(drain(s), "[reading]");
  return s->hits;
}

Task<void> OnDeviceAlignmentEngine::anchor(std::vector<std::int64_t> wordIds) {
  auto s = s_;
  auto entries = s->tokens->tokensFor(wordIds);
  if (entries.empty()) throw StateError("mushaf belum diunduh atau rentang kata kosong");
  for (int i = 0; i < anchorWaits && s->draining; ++i) co_await sleepFor(anchorWait);
  AlignGraph graph = buildGraph(entries);
  std::vector<std::int64_t> ids;
  ids.reserve(entries.size());
  for (const auto& e : entries) ids.push_back(e.wordId);
  std::optional<TajwidByPosition> specs;
  std::optional<TokenLenTable> tokenLen;
  if (s->tajwid) {
    specs = s->tajwid->forGraph(ids);
    tokenLen = s->tajwid->tokenLen;
  }
  if (!s->phrases) s->phrases = std::make_shared<const PhraseIndex>(*s->tokens);
  auto next = std::make_unique<OnlineAligner>(std::move(graph), std::move(specs), std::move(tokenLen), s->evidence,
                                              s->phrases->forPage(ids));
  // The old page's aligner hears what came before the turn, then reports what it holds.
  s->emit(
      s->aligners.turn(std::move(next), static_cast<std::int64_t>(s->receivedBytes / PageAligners::kBytesPerFrame)));
  s->alignerErrorLogged = false;
}

Task<void> OnDeviceAlignmentEngine::stop() {
  auto s = s_;
  if (s->stopped) co_return;
  s->stopped = true;
  for (int i = 0; i < stopWaits && s->draining; ++i) co_await sleepFor(stopWait);
  // The worker holds the last frames of the audio until a chunk of 61 is full: silence after the
  // last bytes pushes them, and whatever the loop did not send, through the model.
  if (!s->aligners.empty() && !s->draining) {
    auto tail = s->takePending();
    tail.resize(tail.size() + tailSilenceBytes, 0);
    s->draining = true;
    try {
      auto answer = co_await s->inference->feed(std::move(tail));
      if (answer && answer->frames > 0) s->step(*answer);
    } catch (const std::exception&) {
    }
    s->draining = false;
  }
  try {
    s->emit(s->aligners.flush());
  } catch (const std::exception&) {
  }
  s->flushed = true;
  s->hits.close();
  // Back to the caller only once the last words and the close have reached every listener.
  co_await delivered();
}

Stream<WordHit> OnDeviceAlignmentEngine::hits() { return s_->hits; }
bool OnDeviceAlignmentEngine::draining() const { return s_->draining; }
bool OnDeviceAlignmentEngine::stopped() const { return s_->stopped; }
std::size_t OnDeviceAlignmentEngine::pendingBytes() const { return s_->pendingBytes; }

}  // namespace td
