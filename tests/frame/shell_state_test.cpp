// The shell's and the home tab's logic without widgets, against the fake service.
#include <gtest/gtest.h>

#include <cairo.h>

#include <numeric>

#include "api/app_config.h"
#include "frame/deep_link_service.h"
#include "frame/home_state.h"
#include "frame/main_shell_state.h"
#include "mushaf/surah_names.h"
#include "notifications/notif_unread.h"
#include "shell_env.h"
#include "support/loop.h"
#include "ui/nav_bar.h"
#include "ui/settings.h"

namespace td {
namespace {

using fake::Json;
using test::routes::tugasGroup;
using test::routes::tugasItem;
namespace routes = test::routes;

// Surah numbers count from 1, in the Arabic table too. A number outside 1 to 114 gives "Surah N"
// instead of failing. A range shortens as far as it can: one verse is written once, verses of one
// surah share its name, and only a range across surahs names both.
TEST(SurahNames, LatinArabicAndRanges) {
  EXPECT_EQ(surahLatin(1), "Al-Fatihah");
  EXPECT_EQ(surahLatin(3), "Ali 'Imran");
  EXPECT_EQ(surahLatin(111), "Al-Lahab");
  EXPECT_EQ(surahLatin(114), "An-Nas");
  EXPECT_EQ(surahLatin(0), "Surah 0");
  EXPECT_EQ(surahLatin(115), "Surah 115");
  EXPECT_EQ(surahArabic.size(), 114u);
  EXPECT_EQ(surahArabic.at(111), "المسد");
  EXPECT_EQ(surahArabic.at(1), "الفاتحة");
  EXPECT_EQ(surahAyahLatin(2, 255, 2, 255), "Al-Baqarah 255");
  EXPECT_EQ(surahAyahLatin(2, 1, 2, 5), "Al-Baqarah 1\u20135");
  EXPECT_EQ(surahAyahLatin(1, 1, 2, 5), "Al-Fatihah 1 \u2013 Al-Baqarah 5");
}

// Builds a task on the single page 12, unfinished and "berjalan" unless told otherwise, so a test
// spells out only what it is about. The verse fields are left alone; a test that needs them sets
// them itself.
api::TugasItem task(std::int64_t id, bool selesai = false, std::string status = "berjalan", double persen = 0) {
  api::TugasItem t;
  t.id = id;
  t.pageStart = 12;
  t.pageEnd = 12;
  t.selesai = selesai;
  t.status = std::move(status);
  t.persen = persen;
  return t;
}

// The hero is the first unfinished task that is not "gagal", and failing that the first unfinished
// one. Finished tasks are passed over, so with nothing unfinished there is no hero.
TEST(HomeLogic, HeroChoice) {
  struct Case {
    const char* what;
    std::vector<api::TugasItem> tasks;
    std::optional<std::size_t> hero;
  };
  // In the third case the ongoing task at index 1 wins over the "gagal" one before it; in the
  // fourth, index 0 is finished and no task is ongoing, so the earlier of the two "gagal" tasks is
  // taken.
  const std::vector<Case> cases = {
      {"none", {}, std::nullopt},
      {"all finished", {task(1, true), task(2, true)}, std::nullopt},
      {"gagal before ongoing", {task(1, false, "gagal"), task(2)}, 1},
      {"only gagal", {task(1, true), task(2, false, "gagal"), task(3, false, "gagal")}, 1},
      {"finished then ongoing", {task(1, true), task(2)}, 1},
      {"single", {task(1)}, 0},
  };
  for (const auto& c : cases) {
    std::vector<HomePair> pairs;
    for (const auto& t : c.tasks) pairs.push_back({"G", t});
    EXPECT_EQ(heroIndex(pairs), c.hero) << c.what;
  }
}

TEST(HomeLogic, FlattenLabelsAndProgress) {
  api::TugasGroup a{"A", {task(1), task(2)}}, empty{"E", {}}, b{"B", {task(3)}};
  // The empty group adds no pair, so B's task follows A's two at index 2 and keeps its own group's
  // name.
  auto pairs = flattenTasks({a, empty, b});
  ASSERT_EQ(pairs.size(), 3u);
  EXPECT_EQ(pairs[2].grup, "B");
  EXPECT_EQ(pairs[2].task.id, 3);

  auto t = task(1);
  EXPECT_EQ(pageLabel(t), "Halaman 12");
  t.pageEnd = 14;
  EXPECT_EQ(pageLabel(t), "Halaman 12\u201314");
  // The input is a percentage and the result a fraction held to 0..1: 50 gives 0.5, 150 would give
  // 1.5 and is cut to 1, and -5 is raised to 0.
  EXPECT_EQ(progressFraction(0), 0);
  EXPECT_EQ(progressFraction(50), 0.5);
  EXPECT_EQ(progressFraction(150), 1);
  EXPECT_EQ(progressFraction(-5), 0);
}

TEST(NavBarLogic, BadgePillAndGeometry) {
  EXPECT_EQ(ui::rankBadgeText(1), "#1");
  EXPECT_EQ(ui::rankBadgeText(999), "#999");
  EXPECT_EQ(ui::rankBadgeText(1000), "999+");
  // Alignment runs from -1 at the left to 1 at the right, so four tabs lie 2/3 apart: tab 1 is at
  // -1 + 2/3 = -1/3. The thirds are not exact in binary, hence the tolerance.
  for (auto [tab, a] : {std::pair{0, -1.0}, {1, -1.0 / 3}, {2, 1.0 / 3}, {3, 1.0}})
    EXPECT_NEAR(ui::pillAlignment(tab), a, 1e-9);
  EXPECT_EQ(ui::easeOutCubic(0), 0);
  EXPECT_EQ(ui::easeOutCubic(1), 1);
  EXPECT_GT(ui::easeOutCubic(0.5), 0.5);  // fast start, slow end

  ui::GlassNavGeometry g(1280, 14);
  // The bar leaves 16 at each side, so a width of 1280 gives 1280 - 32 = 1248, and it ends 12
  // above the bottom of the widget's fixed height.
  EXPECT_EQ(g.bar.x, 16);
  EXPECT_EQ(g.bar.w, 1280 - 32);
  EXPECT_EQ(g.bar.y + g.bar.h + 12, ui::GlassNavGeometry::kHeight);
  EXPECT_EQ(g.inner.h, 52);
  // The pill spans a quarter and sits under the item of its tab.
  for (int tab = 0; tab < 4; ++tab) {
    auto p = g.pill(tab);
    EXPECT_NEAR(p.x, g.items[tab].x, 1e-9);
    EXPECT_NEAR(p.w, g.inner.w / 4, 1e-9);
  }
  // Hits are tested just inside an item's left and right edges; a point above the bar belongs to
  // no item and gives -1.
  EXPECT_EQ(g.itemAt(g.items[2].x + 5, g.bar.y + 30), 2);
  EXPECT_EQ(g.itemAt(g.items[3].x + g.items[3].w - 1, g.bar.y + 30), 3);
  EXPECT_EQ(g.itemAt(g.items[0].x, g.bar.y - 5), -1);  // the shadow room takes no taps
  // The badge hangs on the icon of tab 2 and the dot on that of tab 3. Both are checked by their
  // right edge, measured from the right edge of the icon.
  auto badge = g.badge(10, 9.9);
  EXPECT_EQ(badge.w, 20);
  EXPECT_EQ(badge.y, g.icons[2].y - 6);
  EXPECT_EQ(badge.x + badge.w, g.icons[2].x + g.icons[2].w + 14);
  EXPECT_EQ(g.badge(2, 9.9).w, 16);  // at least 16 wide
  auto dot = g.dot();
  EXPECT_EQ(dot.y, g.icons[3].y - 1);
  EXPECT_EQ(dot.x + dot.w, g.icons[3].x + g.icons[3].w + 3);
}

// A white 5x5 square covers pixels 18 to 22, so its centre is pixel 20, the middle of the 41. The
// wide empty margin keeps the blur from losing anything over the edge, which the check of the
// total relies on.
TEST(NavBarLogic, BlurSpreadsSymmetricallyAndKeepsTheTotal) {
  const int n = 41;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, n, n);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgba(cr, 1, 1, 1, 1);
  cairo_rectangle(cr, 18, 18, 5, 5);
  cairo_fill(cr);
  cairo_destroy(cr);
  ui::blurImageSurface(s, 3);
  const auto* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  // ARGB32 pixels are native 32-bit words with alpha in the top byte, which is byte 3 on a
  // little-endian machine. Rows are stepped by the stride, as cairo may pad them.
  auto alpha = [&](int x, int y) { return data[y * stride + x * 4 + 3]; };
  long total = 0;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) total += alpha(x, y);
  // The square starts with 25 opaque pixels, 25 * 255 = 6375 in all. Rounding may shift the sum by
  // 5 percent, about 319.
  EXPECT_NEAR(total, 25 * 255, 25 * 255 * 0.05);
  EXPECT_EQ(alpha(20 - 6, 20), alpha(20 + 6, 20));
  EXPECT_EQ(alpha(20, 20 - 6), alpha(20, 20 + 6));
  EXPECT_LT(alpha(20, 20), 255);
  // Pixel 26 is four beyond the square's edge at 22. A single box pass of radius 3 would end at
  // 25, so some alpha here shows a wider, softer spread.
  EXPECT_GT(alpha(20 + 6, 20), 0);
  EXPECT_GT(alpha(20, 20), alpha(20 + 6, 20));
  cairo_surface_destroy(s);
}

// Records what the tab asks of its view; answers are set per test.
class RecordingHost : public HomeHost {
public:
  // A test clears presentNow to play a tab that has gone away while a question was open.
  bool shown() const override { return presentNow; }
  void rebuild() override { ++rebuilds; }
  Task<std::optional<std::string>> openTaskDetail(const api::TugasItem& t, const std::string&, bool tartilOn,
                                                  std::function<void(bool)> onTartilChanged) override {
    detailTartil = tartilOn;
    // Kept so that a test can work the switch after the page has closed. Each opening overwrites
    // it, so an empty callback here means that the latest opening passed none.
    tartilCallback = std::move(onTartilChanged);
    detailOpened = t.id;
    co_return detailResult;
  }
  Task<void> openReading(ReadingArgs r) override {
    readings.push_back(r);
    co_return;
  }
  Task<std::optional<bool>> confirmGiveBack(std::string title, std::string body) override {
    // Title and text are joined by "|" so that one comparison covers the whole question.
    asked.push_back(title + "|" + body);
    co_return confirmAnswer;
  }
  void showMessage(std::string text) override { snacks.push_back(std::move(text)); }
  void ngajiArrived(const api::NgajiSendiri&) override { ++ngajis; }

  bool presentNow = true;
  int rebuilds = 0, ngajis = 0;
  // Empty stands for leaving the page without a choice; "read" asks for the reading screen.
  std::optional<std::string> detailResult;
  std::optional<bool> detailTartil;
  std::function<void(bool)> tartilCallback;
  std::int64_t detailOpened = 0;
  std::vector<ReadingArgs> readings;
  std::vector<std::string> asked;
  // Three answers are possible: true agrees, false cancels, and empty is a dialog dismissed
  // without an answer.
  std::optional<bool> confirmAnswer;
  std::vector<std::string> snacks;
};

class HomeStateTest : public test::SessionTest {
protected:
  // Replaces the answer for assignments with one group holding these tasks. It holds for later
  // requests, so a test can call it again before a reload.
  void serveTasks(Json items) {
    routes::on(fake, routes::kAssignments,
               fake::json(200, {{"grup", Json::array({tugasGroup("Tadarus Pagi", std::move(items))})}}));
  }
  // Starts a tab and waits for both the tasks and the personal reading, so that neither first
  // answer arrives in the middle of a test. It fits only tests where the personal reading
  // succeeds, as ngajiArrived is what ends the wait.
  std::unique_ptr<HomeScreenState> startTab() {
    auto s = std::make_unique<HomeScreenState>(
        *context, [this] { ++logouts; }, host);
    s->start();
    test::runUntil([&] { return s->load() != HomeScreenState::Load::pending && host.ngajis > 0; });
    return s;
  }
  std::size_t assignmentRequests() { return routes::count(fake, routes::kAssignments); }

  // The state works with this host and counts into logouts. As fixture members they outlive the
  // state, which each test holds in a local.
  RecordingHost host;
  int logouts = 0;
};

TEST_F(HomeStateTest, LoadsTasksAndPersonalReadingAndReloadsOnDataRevision) {
  serveTasks(Json::array({tugasItem(11, 2, 3), tugasItem(12, 4, 4)}));
  auto s = startTab();
  ASSERT_EQ(s->load(), HomeScreenState::Load::done);
  EXPECT_EQ(s->pairs().size(), 2u);
  EXPECT_TRUE(s->ngaji().has_value());
  EXPECT_EQ(assignmentRequests(), 1u);

  context->signals->bumpDataRevision();
  // The bump marks the tab as pending at once, before any answer, so the wait below cannot be met
  // by the first load's result.
  EXPECT_EQ(s->load(), HomeScreenState::Load::pending);
  test::runUntil([&] { return s->load() == HomeScreenState::Load::done; });
  EXPECT_EQ(assignmentRequests(), 2u);

  s.reset();  // disposed: the counter no longer reaches it
  context->signals->bumpDataRevision();
  // Gives a reload that was wrongly started the chance to run and be counted.
  test::drain();
  EXPECT_EQ(assignmentRequests(), 2u);
}

TEST_F(HomeStateTest, FailureShowsTheMessageAndUnauthorizedLogsOutAfterTheFrame) {
  routes::on(fake, routes::kAssignments, fake::detail(500, "Server sibuk"));
  routes::on(fake, routes::kNgaji, fake::detail(500, "x"));  // ignored
  // Built by hand because startTab would wait for a personal reading that fails here.
  auto s = std::make_unique<HomeScreenState>(
      *context, [this] { ++logouts; }, host);
  s->start();
  test::runUntil([&] { return s->load() != HomeScreenState::Load::pending; });
  EXPECT_EQ(s->load(), HomeScreenState::Load::failed);
  EXPECT_EQ(s->error(), "GET /me/assignments \u2192 500");  // "Exception: " removed
  EXPECT_FALSE(s->ngaji().has_value());

  routes::on(fake, routes::kAssignments, fake::detail(401, "expired"));
  s->reload();
  test::runUntil([&] { return s->load() != HomeScreenState::Load::pending; });
  EXPECT_EQ(s->load(), HomeScreenState::Load::done);  // an empty list until the logout
  EXPECT_TRUE(s->pairs().empty());
  // The load has ended but the logout is still queued for the frame; only draining the loop lets
  // it run.
  EXPECT_EQ(logouts, 0);
  test::drain();
  EXPECT_EQ(logouts, 1);
  // A tab gone before its frame (the shell replaced by another logout) asks for none.
  s->reload();
  test::runUntil([&] { return s->load() != HomeScreenState::Load::pending; });
  // This reload met the 401 as well, so a logout is queued again; destroying the state before the
  // drain must cancel it.
  s.reset();
  test::drain();
  EXPECT_EQ(logouts, 1);
}

TEST_F(HomeStateTest, LatestReloadWins) {
  serveTasks(Json::array({tugasItem(11, 2, 3)}));
  auto s = startTab();
  // The next answer stalls; a newer reload answers first with other tasks.
  std::vector<fake::Responder> held;
  fake.onAsync("GET", "/me/assignments", [&](const fake::Request&, fake::Responder r) { held.push_back(r); });
  s->reload();
  // The older request has to reach the holding handler before serveTasks replaces that handler, or
  // it would get the new answer and nothing would be stale.
  test::runUntil([&] { return held.size() == 1; });
  serveTasks(Json::array({tugasItem(21, 5, 5), tugasItem(22, 6, 6)}));
  s->reload();
  test::runUntil([&] { return s->load() == HomeScreenState::Load::done; });
  ASSERT_EQ(s->pairs().size(), 2u);
  // The older request is answered last, with task 99 alone. Were it accepted, the list would
  // shrink to one pair; it has to stay at 21 and 22.
  held[0](fake::json(200, {{"grup", Json::array({tugasGroup("Lama", Json::array({tugasItem(99, 1, 1)}))})}}));
  test::runFor(std::chrono::milliseconds(200));
  ASSERT_EQ(s->pairs().size(), 2u);
  EXPECT_EQ(s->pairs()[0].task.id, 21);
}

TEST_F(HomeStateTest, TartilTaskWithTheServerEngineOpensNothing) {
  auto s = startTab();
  auto t = task(11);
  t.tartilRequired = true;
  context->settings->engine = EngineMode::server;
  // The refusal comes as a message, and the reading screen is not asked for.
  test::await(s->readTask(t));
  EXPECT_TRUE(host.readings.empty());
  EXPECT_EQ(host.snacks, std::vector<std::string>{kTartilNeedsModel});

  context->settings->engine = EngineMode::onDevice;
  // Counted before the call, because the reload that follows the reading may already be sent when
  // readTask returns.
  const auto before = assignmentRequests();
  test::await(s->readTask(t));
  ASSERT_EQ(host.readings.size(), 1u);
  EXPECT_EQ(host.readings[0], (ReadingArgs{12, 12, 11, true, 0.3, 0.2, false, std::nullopt}));
  // Back from reading: the tab reloads.
  test::runUntil([&] { return assignmentRequests() == before + 1; });
  EXPECT_EQ(assignmentRequests(), before + 1);
}

TEST_F(HomeStateTest, DetailPageChoicesAndTheTartilOverride) {
  auto s = startTab();
  AppConfig config;
  // Set apart from each other and from the scores in the test above, so the values found in the
  // reading arguments can only come from the current config.
  config.tajwidGoldScore = 0.5;
  config.tajwidRedScore = 0.25;
  context->config->current = config;
  auto t = task(11);

  // Back without a choice: nothing, no reload; the switch callback stores the override.
  auto before = assignmentRequests();
  test::await(s->openTask(t, "G"));
  EXPECT_EQ(host.detailTartil, false);
  ASSERT_TRUE(host.tartilCallback);
  host.tartilCallback(true);
  // The override is held by the state: the task itself still has tartilRequired unset, and a
  // second opening of it starts with the switch on.
  EXPECT_TRUE(s->tartilOn(t));
  test::drain();
  EXPECT_EQ(assignmentRequests(), before);

  host.detailResult = "read";
  test::await(s->openTask(t, "G"));
  EXPECT_EQ(host.detailTartil, true);
  ASSERT_EQ(host.readings.size(), 1u);
  EXPECT_TRUE(host.readings[0].tartil);
  EXPECT_EQ(host.readings[0].goldScore, 0.5);
  EXPECT_EQ(host.readings[0].redScore, 0.25);

  // A task that requires tartil gets no switch callback.
  t.tartilRequired = true;
  // Cleared so that this opening ends without a choice and starts no reading.
  host.detailResult.reset();
  test::await(s->openTask(t, "G"));
  EXPECT_FALSE(host.tartilCallback);
}

TEST_F(HomeStateTest, GiveBack) {
  auto s = startTab();
  auto t = task(11);
  // With verses set, the question names them rather than the page: surah 2, verses 1 to 5.
  t.surahStart = 2, t.ayahStart = 1, t.surahEnd = 2, t.ayahEnd = 5;

  // Cancelled, or the dialog dismissed: nothing is sent.
  for (std::optional<bool> answer : {std::optional<bool>(false), std::optional<bool>()}) {
    host.confirmAnswer = answer;
    test::await(s->deleteTask(t));
  }
  EXPECT_EQ(routes::count(fake, routes::kUnclaim), 0u);
  EXPECT_EQ(host.asked.at(0),
            "Hapus tugas ini?|Al-Baqarah 1\u20135 keluar dari daftarmu dan bisa diambil anggota lain. Bacaan yang "
            "sudah tercatat tetap tersimpan.");

  host.confirmAnswer = true;
  const auto before = assignmentRequests();
  test::await(s->deleteTask(t));
  ASSERT_EQ(routes::count(fake, routes::kUnclaim), 1u);
  EXPECT_EQ(routes::last(fake, routes::kUnclaim)->path, "/tasks/11/claim");
  // A successful release reloads the list, so the task leaves it.
  test::runUntil([&] { return assignmentRequests() == before + 1; });

  routes::on(fake, routes::kUnclaim, fake::detail(409, "Sudah dibaca"));
  test::await(s->deleteTask(t));
  // The whole list is compared, so this also shows that the successful release before it gave no
  // message.
  EXPECT_EQ(host.snacks, std::vector<std::string>{"Gagal menghapus tugas: Sudah dibaca"});

  // Answered after the tab went away: nothing is sent.
  host.presentNow = false;
  test::await(s->deleteTask(t));
  // confirmAnswer is still true, so only presentNow holds the request back. The two counted are
  // the successful one and the one refused with 409.
  EXPECT_EQ(routes::count(fake, routes::kUnclaim), 2u);
}

class ShellStateTest : public test::SessionTest {};

// Counts the shell's redraws and invitation openings.
class ShellHost : public MainShellHost {
public:
  bool shown() const override { return true; }
  void rebuild() override { ++changes; }
  void showMessage(std::string) override {}
  void openInvitations() override { invites = true; }
  int changes = 0;
  bool invites = false;
};

// Follows one shell through its life. Showing tab 2 fetches the rank, tab 3 fetches the unread
// count, and returning to tab 0 raises the data revision, which is what makes the home tab reload.
TEST_F(ShellStateTest, TabRequestsRankAndUnread) {
  routes::on(fake, routes::kMeStats, fake::json(200, routes::stats({{"rank", 1000}})));
  routes::on(fake, routes::kUnreadCount, fake::json(200, {{"count", 3}}));
  context->signals->mainShellTabRequest.set(2);  // left over from an earlier shell
  ShellHost host;
  int& changes = host.changes;
  MainShellState s(*context, host);
  EXPECT_FALSE(s.rank().has_value());
  s.initState();
  // The leftover request is cleared rather than obeyed, so a new shell starts on tab 0.
  EXPECT_EQ(context->signals->mainShellTabRequest.get(), 0);
  EXPECT_EQ(s.tab(), 0);
  test::runUntil([&] { return s.rank().has_value() && context->signals->notifUnread.get() == 3; });
  EXPECT_EQ(s.rank(), 1000);

  // Taken once the first loads have been answered, so each later step can be checked as exactly
  // one more request.
  const auto stats = routes::count(fake, routes::kMeStats), unread = routes::count(fake, routes::kUnreadCount);
  const auto revision = context->signals->dataRevision.get();
  context->signals->requestMainShellTab(2);
  EXPECT_EQ(s.tab(), 2);
  test::runUntil([&] { return routes::count(fake, routes::kMeStats) == stats + 1; });
  context->signals->requestMainShellTab(3);
  test::runUntil([&] { return routes::count(fake, routes::kUnreadCount) == unread + 1; });
  // Neither tab 2 nor tab 3 touches the revision; only the return to tab 0 below does.
  EXPECT_EQ(context->signals->dataRevision.get(), revision);
  context->signals->requestMainShellTab(0);
  EXPECT_EQ(context->signals->dataRevision.get(), revision + 1);
  const int changesBefore = changes;
  context->signals->requestMainShellTab(0);  // the tab already shown: nothing
  // Called directly, past the signal, to reach the range check itself.
  s.onTabRequest(7);                         // out of range
  EXPECT_EQ(changes, changesBefore);
  EXPECT_EQ(context->signals->dataRevision.get(), revision + 1);

  // A failed load keeps the rank; a rank of none removes it.
  routes::on(fake, routes::kMeStats, fake::detail(500, "x"));
  test::await(s.loadRank());
  EXPECT_EQ(s.rank(), 1000);
  routes::on(fake, routes::kMeStats, fake::json(200, routes::stats({{"rank", nullptr}})));
  test::await(s.loadRank());
  EXPECT_FALSE(s.rank().has_value());

  s.dispose();
  context->signals->requestMainShellTab(2);
  // The shell no longer listens after dispose, so the request for tab 2 leaves it on tab 0.
  EXPECT_EQ(s.tab(), 0);
}

TEST_F(ShellStateTest, LinksWaitForTheFirstFrameAndForTheNextShell) {
  ShellHost host;
  auto s = std::make_unique<MainShellState>(*context, host);
  s->initState();
  EXPECT_FALSE(DeepLinkService::shellReady());
  // initState alone is not enough: links are taken, and the invitations opened, only once a frame
  // has been drawn.
  s->firstFrameDrawn();
  EXPECT_TRUE(DeepLinkService::shellReady());
  EXPECT_TRUE(host.invites);
  // Destroyed without a call to dispose, so the destructor by itself has to withdraw the
  // readiness.
  s.reset();
  EXPECT_FALSE(DeepLinkService::shellReady());
}

TEST_F(ShellStateTest, UnreadCountFailsToZeroAndAResetDropsARefreshUnderWay) {
  routes::on(fake, routes::kUnreadCount, fake::json(200, {{"count", 4}}));
  test::await(refreshNotifUnread(*auth, context->signals));
  EXPECT_EQ(context->signals->notifUnread.get(), 4);
  routes::on(fake, routes::kUnreadCount, fake::detail(500, "x"));
  test::await(refreshNotifUnread(*auth, context->signals));
  EXPECT_EQ(context->signals->notifUnread.get(), 0);

  routes::on(fake, routes::kUnreadCount, fake::json(200, {{"count", 2}}));
  // The counter is already 0 from the failure above. The answer of 2 arrives after the reset, and
  // a final 0 shows that it was dropped instead of stored.
  auto pending = refreshNotifUnread(*auth, context->signals);
  resetNotifUnread(*context->signals);  // a logout while the count is on its way
  test::await(pending);
  EXPECT_EQ(context->signals->notifUnread.get(), 0);
}

}  // namespace
}  // namespace td
