/*
 * Checks the coroutine layer: the eager start of a Task and the way its exceptions travel, attempt
 * and spawn as two ways of taking a failure, Completer with several waiters, the worker behind
 * runOffMain, and timers. Tasks that suspend on nextIdle need a running main loop, which
 * test::await and test::runUntil supply. Two of the timer tests install a FakeScheduler instead
 * and move time by hand; the setting is global, so they end with setScheduler(nullptr).
 */
#include <gtest/gtest.h>

#include <atomic>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/attempt.h"
#include "core/completer.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/off_main.h"
#include "core/scheduler.h"
#include "core/task.h"
#include "support/loop.h"

using namespace td;
using namespace std::chrono_literals;

namespace {

// trace is used again after the suspension, so the caller's vector must outlive the task; v is
// copied into the coroutine's frame.
Task<int> answerAfterIdle(std::vector<std::string>& trace, int v) {
  trace.push_back("start " + std::to_string(v));
  co_await nextIdle();
  trace.push_back("resumed " + std::to_string(v));
  co_return v;
}

// message is taken by value because the caller's temporary string is gone by the time the loop
// resumes the body.
Task<int> failAfterIdle(std::string message) {
  co_await nextIdle();
  throw Exception(message);
}

}  // namespace

TEST(Task, StartsEagerlyAndRunsToFirstSuspension) {
  std::vector<std::string> trace;
  auto a = answerAfterIdle(trace, 1);
  auto b = answerAfterIdle(trace, 2);
  // Both started synchronously, in the order they were called.
  EXPECT_EQ(trace, (std::vector<std::string>{"start 1", "start 2"}));
  EXPECT_FALSE(a.done());
  EXPECT_EQ(test::await(a), 1);
  EXPECT_EQ(test::await(b), 2);
  // Two entries for each of the two tasks: "start" and "resumed".
  EXPECT_EQ(trace.size(), 4u);
}

TEST(Task, ExceptionsTravelThroughCoAwait) {
  auto outer = []() -> Task<std::string> {
    try {
      co_await failAfterIdle("boom");
    } catch (const Exception& e) {
      co_return std::string(e.what());
    }
    co_return std::string("no failure");
  }();
  EXPECT_EQ(test::await(outer), "Exception: boom");

  auto direct = failAfterIdle("direct");
  EXPECT_THROW(test::await(direct), Exception);
}

TEST(Task, AttemptGivesTheFailureInsteadOfThrowingIt) {
  std::vector<std::string> trace;
  std::optional<int> kept;
  auto ok = attempt(answerAfterIdle(trace, 5), kept);
  // A null result means success; the value itself arrives in kept.
  EXPECT_EQ(test::await(ok), nullptr);
  EXPECT_EQ(kept, 5);

  std::optional<int> none;
  auto failed = attempt(failAfterIdle("boom"), none);
  const auto failure = test::await(failed);
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(errorText(failure), "Exception: boom");
  EXPECT_FALSE(none);
  // Without a place for it the value is dropped.
  auto dropped = attempt(answerAfterIdle(trace, 6));
  EXPECT_EQ(test::await(dropped), nullptr);
}

TEST(Task, SynchronousCompletionNeedsNoLoop) {
  // The body has no suspension point, so it reaches co_return within the call. Awaiting a finished
  // task goes straight on as well, which gives 1 + 7 = 8 without a loop.
  auto t = []() -> Task<int> { co_return 7; }();
  EXPECT_TRUE(t.done());
  auto chained = [](Task<int> inner) -> Task<int> { co_return 1 + co_await inner; }(std::move(t));
  EXPECT_TRUE(chained.done());
  EXPECT_EQ(chained.result(), 8);
}

TEST(Task, DroppedTaskStillRunsToItsEnd) {
  bool finished = false;
  {
    // The handle t dies at the end of this block while the body still waits at nextIdle. The flag
    // is declared outside the block, so the late write has somewhere to go.
    auto t = [](bool& f) -> Task<void> {
      co_await nextIdle();
      f = true;
    }(finished);
  }
  EXPECT_TRUE(test::runUntil([&] { return finished; }));
}

TEST(Spawn, LogsFailureAndTheLoopGoesOn) {
  std::vector<std::string> lines;
  // The sink holds lines by reference, so it is taken out again before the vector goes away.
  setLogSink([&](const std::string& l) { lines.push_back(l); });
  spawn(failAfterIdle("background"), "[test]");
  bool later = false;
  // Waits one idle turn more than the failing task spawned before it, so the failure has been
  // logged when the flag turns true.
  spawn([](bool& f) -> Task<void> {
    co_await nextIdle();
    co_await nextIdle();
    f = true;
  }(later));
  EXPECT_TRUE(test::runUntil([&] { return later; }));
  setLogSink(nullptr);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "[test] failed: Exception: background");
}

TEST(Completer, ResumesEveryWaiterInOrder) {
  Completer<int> c;
  std::vector<int> order;
  // Each entry tells both who was resumed and with what: waiter 1 given 5 records 1 * 100 + 5 =
  // 105.
  auto waiter = [](Future<int> f, std::vector<int>& o, int id) -> Task<void> {
    int v = co_await f;
    o.push_back(id * 100 + v);
  };
  auto w1 = waiter(c.future(), order, 1);
  auto w2 = waiter(c.future(), order, 2);
  EXPECT_TRUE(order.empty());
  // The waiters resume inside this call, which is why the order can be checked without running the
  // loop.
  c.complete(5);
  c.complete(6);  // a second completion is ignored
  EXPECT_EQ(order, (std::vector<int>{105, 205}));
  // A waiter arriving after completion gets the value at once.
  auto w3 = waiter(c.future(), order, 3);
  EXPECT_EQ(order.back(), 305);
}

// The result comes back moved (a result that cannot be copied works), and what the job holds is
// released on the worker, not where the result is awaited: a large answer is freed off the UI thread
// (after the result has been handed back, so the release may come later).
TEST(OffMain, MovesTheResultAndReleasesTheJobOnTheWorker) {
  // The destructor notes the thread it runs on. The id is atomic because the worker stores it
  // while the main thread polls it.
  struct Held {
    std::atomic<std::thread::id>* releasedOn;
    ~Held() { releasedOn->store(std::this_thread::get_id()); }
  };
  std::atomic<std::thread::id> releasedOn{};
  auto held = std::make_shared<Held>(&releasedOn);
  // The shared pointer is moved into the job, so the test keeps no reference that could put off
  // the release or bring it to this thread.
  auto result = test::await(
      runOffMain<std::unique_ptr<int>>([held = std::move(held)] { return std::make_unique<int>(5); }));
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(*result, 5);
  // A default-constructed id stands for no thread, which here means "not released yet".
  ASSERT_TRUE(test::runUntil([&] { return releasedOn.load() != std::thread::id(); }));
  EXPECT_NE(releasedOn.load(), std::this_thread::get_id());

  // A failure travels the same way.
  EXPECT_THROW(test::await(runOffMain<int>([]() -> int { throw Exception("nope"); })), Exception);
}

TEST(Timers, FakeSchedulerRunsTimeLimitsInVirtualTime) {
  FakeScheduler fake;
  setScheduler(&fake);
  Completer<int> never;
  auto limited = withTimeout([](Future<int> f) -> Task<int> { co_return co_await f; }(never.future()), 6000ms);
  bool slept = false;
  auto sleeper = [](bool& s) -> Task<void> {
    co_await sleepFor(250ms);
    s = true;
  }(slept);
  // 249 + 1 ms reaches the sleeper's 250 ms exactly, and 5750 ms more brings the total to the 6000
  // ms limit. Both sides of the first deadline are checked.
  fake.advance(249ms);
  EXPECT_FALSE(slept);
  fake.advance(1ms);
  EXPECT_TRUE(slept);
  EXPECT_FALSE(limited.done());
  fake.advance(5750ms);
  ASSERT_TRUE(limited.done());
  try {
    limited.result();
    FAIL() << "expected a time-out";
  } catch (const TimeoutException& e) {
    EXPECT_STREQ(e.what(), "TimeoutException after 0:00:06.000000: Future not completed");
  }
  // A late completion changes nothing.
  never.complete(1);
  setScheduler(nullptr);
}

TEST(Timers, RaiiTimerCancelsOnDestruction) {
  FakeScheduler fake;
  setScheduler(&fake);
  int fired = 0;
  {
    // Destroyed before time moves, so only the timer declared after the block can raise the count.
    // That one fires once in the 200 ms and is then no longer active.
    Timer t(100ms, [&] { ++fired; });
  }
  Timer kept(100ms, [&] { ++fired; });
  fake.advance(200ms);
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(kept.active());
  setScheduler(nullptr);
}

TEST(Timers, RealSleepOnTheMainLoop) {
  auto t = []() -> Task<int> {
    co_await sleepFor(20ms);
    co_return 3;
  }();
  EXPECT_EQ(test::await(t), 3);
}
