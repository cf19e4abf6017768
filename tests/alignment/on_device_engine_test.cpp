// The on-device engine over a worker with a steered runner: one feed request in flight, audio that
// arrives meanwhile goes out together, anchors wait for the request, stop flushes and closes once.
#include <gtest/gtest.h>

#include "alignment/on_device_engine.h"
#include "core/log.h"
#include "support/loop.h"
#include "test_runner.h"

namespace td {
namespace {

using test::RunnerControl;

// These pages are of two and three words: every word the path gives a frame is reported (what a word
// needs is the aligner's own table).
const HitEvidence anyFrame = HitEvidence::anyFrame();

MushafTokens pageTokens() {
  return MushafTokens::parse(R"({"11": [1, 2], "12": [3], "13": [4], "21": [5], "22": [6, 7]})");
}

struct Listener {
  std::vector<std::string> hits;
  int done = 0;
  Subscription sub;
  explicit Listener(Stream<WordHit> s)
      : sub(s.listen([this](const WordHit& h) { hits.push_back(h.toString()); }, [this] { ++done; })) {}
};

class OnDeviceEngineTest : public ::testing::Test {
protected:
  OnDeviceEngineTest() : inference(test::testOptions(control)) {}
  void SetUp() override { setScheduler(&clock); }
  void TearDown() override {
    control->setGate(true);
    setScheduler(nullptr);
  }
  void startOn(OnDeviceAlignmentEngine& e, std::vector<std::int64_t> ids) {
    auto t = e.start(std::move(ids));
    test::await(t);
  }
  // Answers feeds with these frames, one answer per call, then none.
  void answerWith(std::vector<CtcChunk> chunks) {
    auto queue = std::make_shared<std::vector<CtcChunk>>(std::move(chunks));
    std::lock_guard l(control->m);
    control->answer = [queue](std::size_t) -> std::optional<CtcChunk> {
      if (queue->empty()) return std::nullopt;
      auto c = queue->front();
      queue->erase(queue->begin());
      return c;
    };
  }
  bool waitAtGate(int n) {
    return test::runUntil([&] { return control->locked([&] { return control->atGate == n; }); });
  }
  // Runs virtual time forward in small steps while the loop turns.
  void advance(Millis total, Millis step = Millis(5)) {
    for (Millis t{0}; t < total; t += step) {
      clock.advance(step);
      test::drain();
    }
  }

  FakeScheduler clock;
  std::shared_ptr<RunnerControl> control = std::make_shared<RunnerControl>();
  Inference inference;
};

TEST_F(OnDeviceEngineTest, StartLoadsResetsAndAnchors) {
  OnDeviceAlignmentEngine broken("/missing.onnx", pageTokens(), std::nullopt, inference);
  auto t = broken.start({11});
  test::runUntil([&] { return t.done(); });
  ASSERT_TRUE(t.error());
  EXPECT_EQ(errorText(t.error()).rfind("Bad state: Exception: model tak ada: /missing.onnx\n", 0), 0u);
  EXPECT_EQ(control->read(control->resets), 0);

  OnDeviceAlignmentEngine engine("/m.onnx", pageTokens(), std::nullopt, inference, anyFrame);
  startOn(engine, {11, 12, 13});
  EXPECT_EQ(control->read(control->loads), (std::vector<std::string>{"/missing.onnx", "/m.onnx"}));
  EXPECT_EQ(control->read(control->resets), 1);

  OnDeviceAlignmentEngine noTokens("/m.onnx", MushafTokens{}, std::nullopt, inference);
  auto u = noTokens.start({11, 12});
  test::runUntil([&] { return u.done(); });
  try {
    u.result();
    FAIL();
  } catch (const StateError& e) {
    EXPECT_STREQ(e.what(), "Bad state: mushaf belum diunduh atau rentang kata kosong");
  }
}

TEST_F(OnDeviceEngineTest, OneRequestInFlightAndWhatArrivesMeanwhileGoesOutTogether) {
  OnDeviceAlignmentEngine engine("/m.onnx", pageTokens(), std::nullopt, inference, anyFrame);
  startOn(engine, {11, 12, 13});
  Listener fromFeed(engine.hits());
  control->setGate(false);
  Listener viaFeed(engine.feed(std::vector<std::uint8_t>(3200)));  // the hit stream, at once
  ASSERT_TRUE(waitAtGate(1));
  EXPECT_TRUE(engine.draining());
  (void)engine.feed(std::vector<std::uint8_t>(3200));
  (void)engine.feed(std::vector<std::uint8_t>(1600));
  EXPECT_EQ(engine.pendingBytes(), 4800u);
  std::vector<int> seq;
  test::say(seq, {1, 2});
  answerWith({test::certainFrames(seq)});
  control->setGate(true);
  ASSERT_TRUE(test::runUntil([&] { return !engine.draining(); }));
  EXPECT_EQ(control->read(control->feedSizes), (std::vector<std::size_t>{3200, 4800}));
  auto stop = engine.stop();
  test::await(stop);
  EXPECT_EQ(viaFeed.hits, (std::vector<std::string>{"WordHit(11 @0ms 1.00)"}));
  EXPECT_EQ(fromFeed.hits, viaFeed.hits);
}

// A stop lets the engine finish what it holds before the flush: the answer outstanding at the stop
// is stepped, then silence pushes the worker's last frames through, and the flushed words reach the
// listeners before stop returns. A second stop does nothing; audio after the stop is not sent.
TEST_F(OnDeviceEngineTest, StopStepsWhatTheEngineHoldsFlushesAndClosesOnce) {
  OnDeviceAlignmentEngine engine("/m.onnx", pageTokens(), std::nullopt, inference, anyFrame);
  startOn(engine, {11, 12, 13});
  Listener l(engine.hits());
  std::vector<int> first(4, kBlankClass), late;
  test::say(first, {1, 2});
  test::say(first, {3});
  test::say(late, {4});
  answerWith({test::certainFrames(first), test::certainFrames(late)});
  (void)engine.feed(std::vector<std::uint8_t>(3200));
  ASSERT_TRUE(test::runUntil([&] { return !engine.draining(); }));
  EXPECT_TRUE(l.hits.empty());  // within the aligner's lag: nothing decided yet

  control->setGate(false);
  (void)engine.feed(std::vector<std::uint8_t>(3200));
  ASSERT_TRUE(waitAtGate(1));
  auto stop = engine.stop();
  (void)engine.feed(std::vector<std::uint8_t>(1600));  // after the stop: dropped
  advance(Millis(200));
  EXPECT_FALSE(stop.done());
  control->setGate(true);  // the answer of word 13 comes while the stop waits
  ASSERT_TRUE(test::runUntil([&] {
    advance(OnDeviceAlignmentEngine::stopWait);
    return stop.done();
  }));
  stop.result();
  EXPECT_EQ(l.hits, (std::vector<std::string>{"WordHit(11 @160ms 1.00)", "WordHit(12 @520ms 1.00)",
                                              "WordHit(13 @760ms 1.00)"}));
  EXPECT_EQ(l.done, 1);
  EXPECT_EQ(control->read(control->feedSizes),
            (std::vector<std::size_t>{3200, 3200, OnDeviceAlignmentEngine::tailSilenceBytes}));

  auto again = engine.stop();
  test::await(again);
  (void)engine.feed(std::vector<std::uint8_t>(3200));
  test::runFor(Millis(20));
  EXPECT_EQ(l.hits.size(), 3u);
  EXPECT_EQ(l.done, 1);
  EXPECT_EQ(control->read(control->feedSizes).size(), 3u);
}

// A worker that does not answer within the stop's wait: the stop flushes what the aligner has and
// closes; the late answer is dropped.
TEST_F(OnDeviceEngineTest, AStopThatGivesUpWaitingDropsTheLateAnswer) {
  OnDeviceAlignmentEngine engine("/m.onnx", pageTokens(), std::nullopt, inference, anyFrame);
  startOn(engine, {11, 12, 13});
  Listener l(engine.hits());
  std::vector<int> first(4, kBlankClass), late;
  test::say(first, {1, 2});
  test::say(late, {3});
  answerWith({test::certainFrames(first), test::certainFrames(late)});
  (void)engine.feed(std::vector<std::uint8_t>(3200));
  ASSERT_TRUE(test::runUntil([&] { return !engine.draining(); }));
  control->setGate(false);
  (void)engine.feed(std::vector<std::uint8_t>(3200));
  ASSERT_TRUE(waitAtGate(1));
  auto stop = engine.stop();
  advance(Millis(OnDeviceAlignmentEngine::stopWaits * 50));  // gives up waiting after 5 s
  ASSERT_TRUE(test::runUntil([&] { return stop.done(); }));
  stop.result();
  EXPECT_EQ(l.hits, (std::vector<std::string>{"WordHit(11 @160ms 1.00)"}));
  EXPECT_EQ(l.done, 1);
  control->setGate(true);
  ASSERT_TRUE(test::runUntil([&] { return !engine.draining(); }));
  test::runFor(Millis(20));
  EXPECT_EQ(l.hits.size(), 1u);
  EXPECT_EQ(control->read(control->feedSizes).size(), 2u);
}

TEST_F(OnDeviceEngineTest, AnchorWaitsForTheRequestAndStartsTheNewPageAtZero) {
  OnDeviceAlignmentEngine engine("/m.onnx", pageTokens(), std::nullopt, inference, anyFrame);
  startOn(engine, {11, 12, 13});
  Listener l(engine.hits());
  std::vector<int> oldPage(4, kBlankClass), newPage(2, kBlankClass);
  test::say(oldPage, {1, 2});
  test::say(newPage, {5});
  test::say(newPage, {6, 7});
  answerWith({test::certainFrames(oldPage), test::certainFrames(newPage)});

  control->setGate(false);
  (void)engine.feed(std::vector<std::uint8_t>(3200));
  ASSERT_TRUE(waitAtGate(1));
  auto anchor = engine.anchor({21, 22});
  advance(Millis(500));
  EXPECT_FALSE(anchor.done());  // still waiting for the request in flight
  control->setGate(true);
  ASSERT_TRUE(test::runUntil([&] { return !engine.draining(); }));
  advance(Millis(25));
  ASSERT_TRUE(test::runUntil([&] { return anchor.done(); }));
  anchor.result();

  // The page without tokens is refused, and the new page goes on.
  auto refused = engine.anchor({99});
  test::runUntil([&] { return refused.done(); });
  EXPECT_TRUE(refused.error());

  (void)engine.feed(std::vector<std::uint8_t>(3200));
  ASSERT_TRUE(test::runUntil([&] { return control->read(control->feedSizes).size() == 2; }));
  ASSERT_TRUE(test::runUntil([&] { return !engine.draining(); }));
  auto stop = engine.stop();
  test::await(stop);
  // Word 11, undecided when the page turned, is reported by the old page's aligner, which had heard
  // all the audio before the turn; the new page's count starts at 0.
  EXPECT_EQ(l.hits,
            (std::vector<std::string>{"WordHit(11 @160ms 1.00)", "WordHit(21 @80ms 1.00)", "WordHit(22 @320ms 1.00)"}));
}

// A turn right after the page's last word: the worker still holds that word's audio and answers it
// after the anchor. The old page's aligner hears it (up to the turn's audio and a little more), then
// reports what it holds; the new page's aligner hears everything after the anchor.
TEST_F(OnDeviceEngineTest, ATurnKeepsTheLastWordsTheWorkerStillHeld) {
  OnDeviceAlignmentEngine engine("/m.onnx", pageTokens(), std::nullopt, inference, anyFrame);
  startOn(engine, {11, 12, 13});
  Listener l(engine.hits());
  std::vector<int> first(4, kBlankClass), held, next(16, kBlankClass);
  test::say(first, {1, 2});  // word 11
  test::say(held, {3});      // word 12, said before the turn, answered after it
  test::say(next, {5});
  test::say(next, {6, 7});
  answerWith({test::certainFrames(first), test::certainFrames(held), test::certainFrames(next)});
  // 1 s of audio before the turn: 25 frames, of which the worker has answered 13.
  (void)engine.feed(std::vector<std::uint8_t>(32000));
  ASSERT_TRUE(test::runUntil([&] { return !engine.draining(); }));
  auto anchor = engine.anchor({21, 22});
  test::await(anchor);
  EXPECT_TRUE(l.hits.empty());
  for (int i = 0; i < 2; ++i) {
    (void)engine.feed(std::vector<std::uint8_t>(3200));
    ASSERT_TRUE(test::runUntil([&] { return !engine.draining(); }));
  }
  // The old page has heard past the turn: its words are out before the stop.
  test::drain();
  EXPECT_EQ(l.hits, (std::vector<std::string>{"WordHit(11 @160ms 1.00)", "WordHit(12 @520ms 1.00)"}));
  auto stop = engine.stop();
  test::await(stop);
  EXPECT_EQ(l.hits, (std::vector<std::string>{"WordHit(11 @160ms 1.00)", "WordHit(12 @520ms 1.00)",
                                              "WordHit(21 @880ms 1.00)", "WordHit(22 @1120ms 1.00)"}));
}

TEST_F(OnDeviceEngineTest, ModelOutputThatDoesNotFitThePageIsLoggedOncePerAligner) {
  std::vector<std::string> logs;
  setLogSink([&](const std::string& line) {
    if (line.rfind("[reading]", 0) == 0) logs.push_back(line);
  });
  OnDeviceAlignmentEngine engine("/m.onnx", pageTokens(), std::nullopt, inference, anyFrame);
  startOn(engine, {11, 12, 13});
  {
    std::lock_guard lk(control->m);
    control->answer = [](std::size_t) { return std::optional(test::certainFrames({0, 1, 2}, 3)); };
  }
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 2; ++i) {
      (void)engine.feed(std::vector<std::uint8_t>(3200));
      ASSERT_TRUE(test::runUntil([&] { return !engine.draining(); }));
    }
    auto a = engine.anchor({11, 12});
    test::await(a);
  }
  setLogSink(nullptr);
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_EQ(logs[0].rfind("[reading] aligner menolak keluaran model: ", 0), 0u) << logs[0];
  auto stop = engine.stop();
  test::await(stop);
}

}  // namespace
}  // namespace td
