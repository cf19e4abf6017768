// The menu tab as real widgets against the fake service: the header's level line and the totals by
// what the statistics hold, the unread pill, the statistics shown while a read runs (lastStats at
// the first build only) and what the share row passes on, the reads on every change of tab through
// the real shell, and the avatar reloading once when the profile screen closes.
#include <gdk/gdkkeysyms.h>

#include "account/account_widgets.h"
#include "account/menu_screen.h"
#include "account/profile_screen.h"
#include "api/models/reading.h"
#include "frame/main_shell.h"
#include "screens_env.h"
#include "share/share_card.h"
#include "share/share_screen.h"
#include "ui/net_image.h"

namespace td {
namespace {

namespace routes = fake::routes;
using fake::Json;
using test::runUntil;

// Runs the menu tab as a real screen and compares its header, rows, totals and pill with what the
// fake service answers. Data reaches the screen through reads started by a build, a reload or a
// change of tab, through the notifUnread signal, and through the lastStats shared in the context.
// Since lastStats outlives a screen, a test that opens the menu repeatedly has to clear it in
// between. Some reads are held open to look at the screen before the answer. The closing test
// covers the share card built from the same statistics.
class Menu : public test::ScreenTest {
protected:
  MenuScreen& show() {
    auto* m = open<MenuScreen>([this] { return std::make_unique<MenuScreen>(*context, onLogout); });
    settle();
    return *m;
  }
  // Lets the fake answer the reads under way.
  void answered() {
    // A fixed wait, because a read that fails or changes nothing leaves no condition to poll for.
    test::runFor(std::chrono::milliseconds(150));
    settle();
  }
  // Texts in the order the boxes stand; the list is empty when the menu shows no statistics at
  // all.
  static std::vector<std::string> totals(MenuScreen& m) {
    std::vector<std::string> out;
    for (auto* box : m.statBoxes()) out.push_back(box->valueLabel().get_text());
    return out;
  }
};

TEST_F(Menu, TheHeaderAndTotalsFollowTheStatistics) {
  struct Case {
    std::optional<Json> stats;  // none: the read fails
    std::string levelLine;
    std::vector<std::string> totals;
  };
  // A failed read leaves the general line and no totals. An empty level name drops the whole level
  // line but keeps the totals, while a missing rank drops just the "#5". Keys not overridden come
  // from the fake's default, hence 12, 120 and 3; 1234 is shown grouped as 1.234.
  const Case cases[] = {
      {std::nullopt, "Foto, nama, identitas", {}},
      {routes::stats({{"halaman", 1234}, {"ayat", 120}, {"tugas", 3}}),
       "Lv 2 Cahaya Fajar \u00B7 #5",
       {"1.234", "120", "3"}},
      {routes::stats({{"level_name", ""}}), "Foto, nama, identitas", {"12", "120", "3"}},
      {routes::stats({{"rank", nullptr}}), "Lv 2 Cahaya Fajar", {"12", "120", "3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.levelLine + " " + std::to_string(c.totals.size()));
    // The answer must be in place before show(), since building the menu starts the read.
    routes::on(fake, routes::kMeStats, c.stats ? fake::json(200, *c.stats) : fake::detail(500, "rusak"));
    auto& m = show();
    answered();
    EXPECT_EQ(m.titleLabel().get_text(), "Ani");
    EXPECT_EQ(m.levelLabel().get_text(), c.levelLine);
    // A search with rfind from position 0 is a test for a prefix: the emblem is expected exactly
    // when the line starts with "Lv ".
    EXPECT_EQ(m.levelEmblemShown() != nullptr, c.levelLine.rfind("Lv ", 0) == 0);
    EXPECT_EQ(totals(m), c.totals);
    // The share row depends on the statistics having arrived, not on the level line: the case with
    // an empty level name still has it.
    EXPECT_EQ(m.row("Bagikan pencapaian") != nullptr, c.stats.has_value());
    ASSERT_NE(m.row("Keluar"), nullptr);
    nav().pop();
    settle();
    // Statistics left over from this round would otherwise show at the first build of the next
    // one.
    context->lastStats->reset();
  }
}

TEST_F(Menu, NoStoredNameAndThePersonalReadingLine) {
  // A name of blanks only counts as no name: the title becomes "Profil" and the avatar's letter
  // "?".
  test::await(auth->save("tok-7", 7, "  "));
  routes::on(fake, routes::kNgaji, fake::json(200, routes::ngaji({{"cycle_number", 3}, {"khatam_selesai", 2}})));
  auto& m = show();
  answered();
  EXPECT_EQ(m.titleLabel().get_text(), "Profil");
  auto* initial = dynamic_cast<ui::TdInitialAvatar*>(m.avatar().picture());
  ASSERT_NE(initial, nullptr);
  EXPECT_EQ(initial->letter(), "?");
  ASSERT_NE(m.row("Ngaji Sendiri"), nullptr);
  EXPECT_EQ(m.row("Ngaji Sendiri")->subtitleLabel()->get_text(), "Khatam sendiri 2\u00D7 \u00B7 kini ke-3");

  routes::on(fake, routes::kNgaji, fake::detail(500, "rusak"));
  // A failed read does not keep the earlier counts; the row goes back to its general text.
  m.reload();
  answered();
  EXPECT_EQ(m.row("Ngaji Sendiri")->subtitleLabel()->get_text(), "Tilawah pribadi & khatam sendiri");
}

TEST_F(Menu, TheUnreadPill) {
  struct Case {
    std::int64_t unread;
    std::string subtitle;
    std::optional<std::string> pill;
  };
  // The cases sit on the limits: 99 is still written out, 100 becomes "99+" in the pill while the
  // subtitle keeps the exact number, and 0 has no pill and gets the chevron back.
  const Case cases[] = {
      {0, "Kabar grup & tugasmu", std::nullopt},
      {1, "1 belum dibaca", "1"},
      {99, "99 belum dibaca", "99"},
      {100, "100 belum dibaca", "99+"},
  };
  auto& m = show();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unread);
    // The same screen goes through all the cases, so it has to follow the signal without a reload.
    context->signals->notifUnread.set(c.unread);
    settle();
    // Looked up anew in each round, because a change of the count can replace the row.
    auto* row = m.row("Pemberitahuan");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->subtitleLabel()->get_text(), c.subtitle);
    EXPECT_EQ(row->end(), c.pill ? ui::RowEnd::trailing : ui::RowEnd::chevron);
    if (c.pill) {
      ASSERT_NE(m.pill(), nullptr);
      EXPECT_EQ(m.pill()->get_text(), *c.pill);
    } else {
      EXPECT_EQ(m.pill(), nullptr);
    }
  }
}

TEST_F(Menu, LastStatsShowAtTheFirstBuildAndTheShareRowPassesWhatIsShown) {
  // The 40 differs from the fake's default of 12, so a total of "40" can only have come from
  // lastStats.
  api::MyStats last = api::MyStats::fromJson(routes::stats({{"halaman", 40}, {"khatam", 2}, {"level_name", "Nur"}}));
  *context->lastStats = last;
  // Kept in order of arrival: reads[0] belongs to the first build, reads[1] to the reload further
  // down.
  std::vector<fake::Responder> reads;
  fake.onAsync("GET", routes::kMeStats.pattern, [&](const fake::Request&, fake::Responder r) { reads.push_back(r); });
  auto& m = show();
  // The read is held, so what shows until it is answered is the last statistics.
  ASSERT_TRUE(runUntil([&] { return !reads.empty(); }));
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(m.levelLabel().get_text(), "Lv 2 Nur \u00B7 #5");
  EXPECT_EQ(totals(m), (std::vector<std::string>{"40", "120", "3"}));

  ASSERT_NE(m.row("Bagikan pencapaian"), nullptr);
  test::reveal(*m.row("Bagikan pencapaian"));
  ASSERT_TRUE(test::tap(*m.row("Bagikan pencapaian")));
  settle();
  auto* share = dynamic_cast<ShareScreen*>(topRoute());
  ASSERT_NE(share, nullptr);
  // The read is still unanswered here, so the share screen must have been handed the statistics on
  // display.
  EXPECT_EQ(share->data(), ShareCardData::profile(last));
  nav().pop();
  settle();

  // A later build keeps what it showed while its read runs; a failed read leaves no statistics,
  // and a read of an earlier build answered afterwards changes nothing.
  context->lastStats->reset();
  m.reload();
  ASSERT_TRUE(runUntil([&] { return reads.size() == 2; }));
  // lastStats was emptied just before the reload, so these three totals are the ones the screen
  // itself held on to.
  EXPECT_EQ(totals(m).size(), 3u);
  reads[1](fake::detail(500, "rusak"));
  ASSERT_TRUE(runUntil([&] { return m.statBoxes().empty(); }));
  EXPECT_EQ(m.levelLabel().get_text(), "Foto, nama, identitas");
  EXPECT_EQ(m.row("Bagikan pencapaian"), nullptr);
  reads[0](fake::json(200, routes::stats()));
  // The late answer must change nothing, so it is given time to arrive before the boxes are
  // checked again.
  test::runFor(std::chrono::milliseconds(100));
  EXPECT_TRUE(m.statBoxes().empty());
}

TEST_F(Menu, EveryChangeOfTabReadsTheStatisticsAndPersonalReadingAgain) {
  MainShell* shell = open<MainShell>([this] { return std::make_unique<MainShell>(*context, onLogout); });
  ASSERT_NE(shell, nullptr);
  answered();
  // Opening the shell may read as well, so the counts at this point are the baseline and the
  // checks look at the growth.
  const auto stats = routes::count(fake, routes::kMeStats), ngaji = routes::count(fake, routes::kNgaji);
  context->signals->requestMainShellTab(1);
  context->signals->requestMainShellTab(3);
  // The wait accepts two reads or more. After some further time the exact comparison below catches
  // a surplus third one.
  ASSERT_TRUE(runUntil([&] { return routes::count(fake, routes::kMeStats) >= stats + 2; }));
  answered();
  EXPECT_EQ(routes::count(fake, routes::kMeStats), stats + 2);
  EXPECT_EQ(routes::count(fake, routes::kNgaji), ngaji + 2);
  EXPECT_NE(dynamic_cast<MenuScreen*>(shell->visibleTab()), nullptr);
}

TEST_F(Menu, TheAvatarReloadsOnceWhenTheProfileScreenCloses) {
  const std::string photo = fake.baseUrl() + "/media/ani.png";
  fake.serveBlob("/media/ani.png", test::pngBytes(), {.contentType = "image/png"});
  routes::on(fake, routes::kMe, fake::json(200, routes::profile({{"photo_url", photo}})));
  auto& m = show();
  answered();
  EXPECT_EQ(m.avatar().state().photoUrl(), photo);
  // The cast is reached only if showsPhoto holds, as the right side of && is skipped otherwise.
  ASSERT_TRUE(runUntil(
      [&] { return showsPhoto(m.avatar().picture()) && static_cast<ui::NetImage*>(m.avatar().picture())->loaded(); }));
  test::tapWidget(m.header());
  auto* profile = dynamic_cast<ProfileScreen*>(topRoute());
  ASSERT_NE(profile, nullptr);
  // The profile screen finishes loading before the answer is changed and the count taken, which
  // keeps its own reads out of the difference checked below.
  ASSERT_TRUE(runUntil([&] { return !profile->state().loading(); }));
  routes::on(fake, routes::kMe, fake::json(200, routes::profile()));
  const auto reads = routes::count(fake, routes::kMe);
  nav().pop();
  answered();
  EXPECT_EQ(routes::count(fake, routes::kMe), reads + 1);
  // The second answer has no photo, so the avatar drops the old picture and falls back to the
  // initial.
  EXPECT_FALSE(m.avatar().state().photoUrl().has_value());
  EXPECT_NE(dynamic_cast<ui::TdInitialAvatar*>(m.avatar().picture()), nullptr);
}

// By keys in a window that holds the focus: back from the notifications, the unread count read anew
// redraws the rows, and the keyboard is on the row it left from.
class MenuKeys : public Menu {
protected:
  // Set in the constructor because that runs before SetUp; the keyboard focus needs a window that
  // is not offscreen.
  MenuKeys() { hostOptions.offscreen = false; }
};

TEST_F(MenuKeys, BackFromARowsPageTheFocusIsOnThatRowAgain) {
  context->signals->notifUnread.set(3);
  auto& m = show();
  answered();
  holdFocus();
  // A function and not a stored pointer: the redraw can replace the row, and each call finds the
  // button that exists at that moment.
  auto rowButton = [&] { return test::findFirst<Gtk::Button>(m.row("Pemberitahuan")); };
  // Forty presses are the limit, so a row that Tab never reaches fails the assertion below and
  // does not loop for ever.
  for (int i = 0; i < 40 && focused() != rowButton(); ++i) test::pressKey(window(), GDK_KEY_Tab);
  ASSERT_EQ(focused(), rowButton());
  // The count falls from 3 to 0 while the other page is open, so the missing pill later proves
  // that the rows were redrawn.
  routes::on(fake, routes::kUnreadCount, fake::json(200, {{"count", 0}}));
  test::pressKey(window(), GDK_KEY_Return);
  ASSERT_TRUE(runUntil([&] { return topRoute() != &m; }));
  settle();
  test::pressKey(window(), GDK_KEY_Left, GDK_MOD1_MASK);
  ASSERT_TRUE(runUntil([&] { return m.pill() == nullptr; }));  // drawn anew
  // The first test rules out null: with no focus and no button, the comparison alone would be
  // true.
  ASSERT_TRUE(runUntil([&] { return focused() && focused() == rowButton(); }));
}

}  // namespace
}  // namespace td

namespace td {
namespace {

TEST(ShareCardProfile, TheTotalsCard) {
  api::MyStats s;
  s.halaman = 1234;
  s.ayat = 5678;
  s.tugas = 3;
  s.kebaikan = 54000;
  s.level = 4;
  s.levelName = "Cahaya Siang";
  const auto card = ShareCardData::profile(s);
  EXPECT_EQ(card.value, "1.234");  // grouped, unlike the session card's
  EXPECT_EQ(card.unit, "halaman");
  EXPECT_EQ(card.level, 4);
  using Stats = std::vector<std::pair<std::string, std::string>>;
  // The khatam count has not been set, so it has no entry, and the level name closes the list
  // under "Cahaya".
  EXPECT_EQ(card.stats, (Stats{{"Ayat", "5.678"}, {"Tugas", "3"}, {"Kebaikan", "54.000"}, {"Cahaya", "Cahaya Siang"}}));
  s.khatam = 12;
  s.levelName.clear();
  // With 12 set, the khatam entry stands between Ayat and Tugas. Clearing the name removes the
  // "Cahaya" entry although the level is still 4.
  EXPECT_EQ(ShareCardData::profile(s).stats,
            (Stats{{"Ayat", "5.678"}, {"Khatam", "12\u00D7"}, {"Tugas", "3"}, {"Kebaikan", "54.000"}}));
}

}  // namespace
}  // namespace td
