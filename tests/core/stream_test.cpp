/*
 * Pins down the delivery rules of Stream and Observable. Stream events are queued and reach their
 * listeners once test::drain() runs the main loop, so those tests add, cancel or close first and
 * compare what arrived afterwards. Observable calls its listeners from inside set(), so its tests
 * need no loop.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/observable.h"
#include "core/stream.h"
#include "core/task.h"
#include "support/loop.h"

using namespace td;

TEST(Stream, SubscriberSeesOnlyLaterEventsDeliveredOnIdle) {
  Stream<int> s;
  std::vector<std::string> a, b;
  s.add(0);  // nobody listens yet
  auto subA = s.listen([&](int v) { a.push_back(std::to_string(v)); }, [&] { a.push_back("done"); });
  s.add(1);
  EXPECT_TRUE(a.empty());  // not synchronous
  auto subB = s.listen([&](int v) { b.push_back(std::to_string(v)); }, [&] { b.push_back("done"); });
  s.add(2);
  s.close();
  s.close();
  s.add(3);  // after close: dropped
  test::drain();
  EXPECT_EQ(a, (std::vector<std::string>{"1", "2", "done"}));
  EXPECT_EQ(b, (std::vector<std::string>{"2", "done"}));
}

TEST(Stream, CancelStopsQueuedDelivery) {
  Stream<int> s;
  std::vector<int> got;
  auto sub = s.listen([&](int v) { got.push_back(v); });
  s.add(1);
  sub.cancel();
  s.add(2);
  test::drain();
  EXPECT_TRUE(got.empty());
  EXPECT_FALSE(s.hasListener());
}

TEST(Stream, CancelAfterDeliveredLosesNothingAddedBefore) {
  Stream<int> s;
  std::vector<int> got;
  auto sub = s.listen([&](int v) { got.push_back(v); });
  // The stream comes in by value and the subscription by reference. Parameters live on in the
  // coroutine's frame, while captures would be gone with a temporary lambda.
  auto run = [](Stream<int> s, Subscription& sub) -> Task<void> {
    s.add(1);
    s.add(2);
    auto delivered = s.delivered();
    co_await delivered;
    sub.cancel();
  }(s, sub);
  s.add(3);  // added after the call: the cancel still stops it
  test::await(run);
  test::drain();
  EXPECT_EQ(got, (std::vector<int>{1, 2}));
}

TEST(Observable, NotifiesOnlyOnChangeAndRaiiUnsubscribes) {
  Observable<int> o(0);
  std::vector<int> seen;
  {
    auto sub = o.listen([&](int v) { seen.push_back(v); });
    // Equal to the initial 0, so nobody is called; of these four sets only 0 to 1 and 1 to 2 are
    // changes.
    o.set(0);
    o.set(1);
    o.set(1);
    o.set(2);
    EXPECT_EQ(o.listenerCount(), 1u);
  }
  o.set(3);
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
  EXPECT_EQ(o.listenerCount(), 0u);
  EXPECT_EQ(o.get(), 3);
}

TEST(Observable, ListenerMayUnsubscribeDuringNotification) {
  Observable<int> o(0);
  int calls = 0;
  Subscription sub;
  // Cancels the very subscription whose callback is running; set(2) must then find no listener.
  sub = o.listen([&](int) {
    ++calls;
    sub.cancel();
  });
  o.set(1);
  o.set(2);
  EXPECT_EQ(calls, 1);
}
