// The personal reading screen's state against the fake service, with a host that records what the
// view would do: the reminder's saves (one at a time, with stalled answers), the reads and their
// errors, the target's save; and the archive's and the report's loads.
#include <gtest/gtest.h>

#include <deque>

#include "api/personal.h"
#include "personal/ngaji_sendiri_state.h"
#include "personal/rapor_state.h"
#include "personal/session_archive_state.h"
#include "personal_env.h"

namespace td {
namespace {

using test::await;
using test::Json;
using test::runUntil;
namespace routes = test::routes;

class Host : public NgajiSendiriHost {
public:
  bool shown() const override { return isMounted; }
  void rebuild() override { ++rebuilds; }
  void reminderChanged() override { ++reminderChanges; }
  Task<void> openReading(api::NgajiSendiri) override {
    ++readings;
    co_await reading.future();
  }
  Task<std::optional<api::NgajiTarget>> pickTarget(api::NgajiTarget) override { co_return nextTarget; }
  Task<std::optional<std::string>> pickTime(std::string initial) override {
    timeAskedAt = initial;
    co_return nextTime;
  }
  void showMessage(std::string text) override { snacks.push_back(std::move(text)); }
  void loaded(const api::NgajiSendiri&) override { ++loads; }

  bool isMounted = true;
  int rebuilds = 0, reminderChanges = 0, readings = 0, loads = 0;
  Completer<void> reading;
  std::optional<api::NgajiTarget> nextTarget;
  std::optional<std::string> nextTime;
  std::string timeAskedAt;
  std::vector<std::string> snacks;
};

class NgajiState : public test::SessionFixture {
protected:
  std::unique_ptr<NgajiSendiriScreenState> started() {
    auto s = std::make_unique<NgajiSendiriScreenState>(*auth, host);
    s->start();
    EXPECT_TRUE(runUntil([&] { return s->load() != NgajiSendiriScreenState::Load::pending && s->reminder(); }));
    return s;
  }
  // PUT /me/ngaji/reminder answered by the test, one Responder per request, in order.
  void stallReminderSaves() {
    fake.onAsync("PUT", "/me/ngaji/reminder", [this](const fake::Request& r, fake::Responder answer) {
      bodies.push_back(r.json());
      pending.push_back(answer);
    });
  }
  void answerNext(fake::Response response) {
    ASSERT_TRUE(runUntil([&] { return !pending.empty(); }));
    auto next = pending.front();
    pending.pop_front();
    next(std::move(response));
  }

  Host host;
  std::vector<Json> bodies;
  std::deque<fake::Responder> pending;
};

Json slots(std::initializer_list<const char*> s) {
  Json out = Json::array();
  for (const char* t : s) out.push_back(t);
  return out;
}

// Edits show at once; one save runs at a time; the newest waiting edit goes when it ends (the ones
// between are never sent); a failure with nothing newer waiting shows the last accepted reminder.
TEST_F(NgajiState, ReminderSavesOneAtATime) {
  routes::on(fake, routes::kNgajiReminderGet, fake::json(200, {{"enabled", true}, {"slots", slots({"05:30"})}}));
  stallReminderSaves();
  auto s = started();

  s->addPreset("18:30");  // A: sent at once, stalled
  ASSERT_TRUE(runUntil([&] { return bodies.size() == 1; }));
  s->removeSlot("05:30");  // B: shown, waits
  host.nextTime = "07:05";
  auto other = s->addOtherTime();  // C: shown, replaces B as the one waiting
  await(other);
  EXPECT_EQ(host.timeAskedAt, "20:00");
  EXPECT_EQ(s->reminder()->slots, (std::vector<std::string>{"07:05", "18:30"}));
  test::runFor(std::chrono::milliseconds(50));
  EXPECT_EQ(bodies.size(), 1u) << "a second save went out while the first was running";

  answerNext(fake::json(200, {{"ok", true}}));
  ASSERT_TRUE(runUntil([&] { return bodies.size() == 2; }));
  EXPECT_EQ(bodies[0], Json({{"enabled", true}, {"slots", slots({"05:30", "18:30"})}}));
  EXPECT_EQ(bodies[1], Json({{"enabled", true}, {"slots", slots({"07:05", "18:30"})}}));

  // The newest fails with nothing behind it: the last accepted one (A) is shown again.
  answerNext(fake::detail(500, "Server sibuk"));
  ASSERT_TRUE(runUntil([&] { return !host.snacks.empty(); }));
  EXPECT_EQ(host.snacks, std::vector<std::string>{"Pengingat gagal disimpan: Exception: Server sibuk"});
  EXPECT_EQ(s->reminder()->slots, (std::vector<std::string>{"05:30", "18:30"}));
  EXPECT_TRUE(s->reminder()->enabled);

  // A failure with a newer edit waiting shows nothing: the newer one is sent and stands.
  s->setReminderEnabled(false);  // D
  ASSERT_TRUE(runUntil([&] { return bodies.size() == 3; }));
  host.nextTime = "18:30";  // already a slot: nothing
  await(s->addOtherTime());
  s->removeSlot("18:30");  // E waits
  answerNext(fake::detail(500, "x"));
  ASSERT_TRUE(runUntil([&] { return bodies.size() == 4; }));
  EXPECT_EQ(bodies[3], Json({{"enabled", true}, {"slots", slots({"05:30"})}}));
  answerNext(fake::json(200, {{"ok", true}}));
  test::runFor(std::chrono::milliseconds(50));
  EXPECT_EQ(host.snacks.size(), 1u);
  EXPECT_EQ(s->reminder()->slots, std::vector<std::string>{"05:30"});
  EXPECT_EQ(bodies.size(), 4u);
}

// The screen goes while an edit waits behind a running save: the edit is still sent, and its failure
// reaches nothing.
TEST_F(NgajiState, ReminderEditOutlivesTheScreen) {
  routes::on(fake, routes::kNgajiReminderGet, fake::json(200, {{"enabled", false}, {"slots", Json::array()}}));
  stallReminderSaves();
  auto s = started();
  s->setReminderEnabled(true);
  ASSERT_TRUE(runUntil([&] { return bodies.size() == 1; }));
  EXPECT_EQ(bodies[0], Json({{"enabled", true}, {"slots", slots({"05:30", "18:30"})}}));
  s->removeSlot("18:30");
  s.reset();
  answerNext(fake::json(200, {{"ok", true}}));
  ASSERT_TRUE(runUntil([&] { return bodies.size() == 2; }));
  EXPECT_EQ(bodies[1], Json({{"enabled", true}, {"slots", slots({"05:30"})}}));
  answerNext(fake::detail(500, "x"));
  test::runFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(host.snacks.empty());
}

// A failed first read of the reminder is read again by the next reload, and only while it is absent.
TEST_F(NgajiState, ReminderReadAgainWhileAbsent) {
  fake.script(routes::kNgajiReminderGet.key(), {fake::Fault::status(500)});
  auto s = std::make_unique<NgajiSendiriScreenState>(*auth, host);
  s->start();
  ASSERT_TRUE(runUntil([&] { return s->load() == NgajiSendiriScreenState::Load::done; }));
  // The failed read has ended (a reload while it runs starts no second one).
  ASSERT_TRUE(runUntil([&] { return routes::count(fake, routes::kNgajiReminderGet) == 1 && !s->readingReminder(); }));
  EXPECT_FALSE(s->reminder().has_value());
  s->reload();
  ASSERT_TRUE(runUntil([&] { return s->reminder().has_value(); }));
  s->reload();
  ASSERT_TRUE(runUntil([&] { return s->load() == NgajiSendiriScreenState::Load::done; }));
  EXPECT_EQ(routes::count(fake, routes::kNgajiReminderGet), 2u);
  EXPECT_EQ(routes::count(fake, routes::kNgaji), 3u);
  EXPECT_EQ(host.loads, 3);
}

// The load error and both snack bars keep the "Exception: " prefix.
TEST_F(NgajiState, ErrorsKeepTheirPrefix) {
  fake.script(routes::kNgaji.key(), {fake::Fault::status(503, {{"detail", "Sedang perawatan"}}),
                                     fake::Fault::status(503, {{"detail", "Sedang perawatan"}}),
                                     fake::Fault::status(503, {{"detail", "Sedang perawatan"}})});
  auto s = std::make_unique<NgajiSendiriScreenState>(*auth, host);
  s->start();
  ASSERT_TRUE(runUntil([&] { return s->load() == NgajiSendiriScreenState::Load::failed; }));
  EXPECT_EQ(s->error(), "Exception: Sedang perawatan");
  EXPECT_EQ(host.loads, 0);

  s->reload();
  ASSERT_TRUE(runUntil([&] { return s->load() == NgajiSendiriScreenState::Load::done; }));
  routes::on(fake, routes::kNgajiTarget, fake::detail(422, "Tanggal sudah lewat"));
  api::NgajiTarget t;
  t.kind = "harian";
  t.pagesPerDay = 5;
  host.nextTarget = t;
  const auto readsBefore = routes::count(fake, routes::kNgaji);
  await(s->changeTarget());
  EXPECT_EQ(host.snacks, std::vector<std::string>{"Target gagal disimpan: Exception: Tanggal sudah lewat"});
  EXPECT_EQ(routes::count(fake, routes::kNgaji), readsBefore) << "a failed save reloads nothing";
  EXPECT_EQ(routes::last(fake, routes::kNgajiTarget)->json(), Json({{"kind", "harian"}, {"pages_per_day", 5}}));
}

// A saved target reloads; a dismissed sheet sends nothing; the reading session reloads once closed.
TEST_F(NgajiState, TargetAndReadingReload) {
  routes::NgajiStore store(fake);
  auto s = started();
  host.nextTarget.reset();
  await(s->changeTarget());
  EXPECT_EQ(routes::count(fake, routes::kNgajiTarget), 0u);

  api::NgajiTarget t;
  t.kind = "none";
  host.nextTarget = t;
  await(s->changeTarget());
  EXPECT_EQ(s->load(), NgajiSendiriScreenState::Load::pending);
  ASSERT_TRUE(runUntil([&] { return s->load() == NgajiSendiriScreenState::Load::done; }));
  EXPECT_EQ(routes::count(fake, routes::kNgaji), 2u);

  auto reading = s->continueReading();
  EXPECT_EQ(host.readings, 1);
  test::runFor(std::chrono::milliseconds(30));
  EXPECT_EQ(routes::count(fake, routes::kNgaji), 2u);
  host.reading.complete();
  await(reading);
  ASSERT_TRUE(runUntil([&] { return routes::count(fake, routes::kNgaji) == 3u; }));

  // Closed after the screen went: nothing more.
  host.reading = Completer<void>();
  auto late = s->continueReading();
  host.isMounted = false;
  host.reading.complete();
  await(late);
  test::runFor(std::chrono::milliseconds(30));
  EXPECT_EQ(routes::count(fake, routes::kNgaji), 3u);
}

TEST_F(NgajiState, ArchiveLoadNeverFails) {
  routes::on(fake, routes::kSessions, fake::json(200, {{"sesi", Json::array({routes::sessionRecap(5)})}}));
  routes::on(fake, routes::kMeStats, fake::json(200, routes::stats({{"level", 4}, {"level_name", "Nur"}})));
  auto ok = await(loadArchive(*context));
  ASSERT_EQ(ok.sessions.size(), 1u);
  EXPECT_EQ(ok.stats.level, 4);
  EXPECT_EQ(context->lastStats->value().level, 4);  // what the service sent, kept for the run

  routes::on(fake, routes::kSessions, fake::detail(500, "x"));
  routes::on(fake, routes::kMeStats, fake::json(200, {{"ayat", "not a number"}}));
  auto failed = await(loadArchive(*context));
  EXPECT_TRUE(failed.sessions.empty());
  EXPECT_EQ(failed.stats, archiveFallbackStats());
  EXPECT_EQ(context->lastStats->value().level, 4);  // the fallback is not the service's
  // Sessions first, then the statistics.
  const auto& log = fake.requests();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2].path, "/me/sessions");
  EXPECT_EQ(log.back().path, "/me/stats");
}

TEST_F(NgajiState, RaporErrorsLoseTheirPrefix) {
  routes::on(fake, routes::kRapor, fake::detail(404, "Rapor tidak ditemukan"));
  struct Host : RaporHost {
    int rebuilds = 0;
    bool shown() const override { return true; }
    void rebuild() override { ++rebuilds; }
    void showMessage(std::string) override {}
  } host;
  RaporScreenState s(*auth, 42, host);
  s.start();
  ASSERT_TRUE(runUntil([&] { return host.rebuilds == 1; }));
  EXPECT_EQ(s.load(), RaporScreenState::Load::failed);
  EXPECT_EQ(s.error(), "Rapor tidak ditemukan");
  EXPECT_EQ(routes::last(fake, routes::kRapor)->path, "/me/sessions/42/rapor");
}

}  // namespace
}  // namespace td
