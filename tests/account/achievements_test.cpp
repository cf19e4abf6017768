// Public profiles, badges and levels: the summary and totals as tables, the badge pictures (only a
// code of [A-Za-z0-9_-] names a file; "nope" has none, "../x" and "sub/x" never reach the file
// system), the grey filter, the levels header as a table (with "lagi menuju" never below 0), and the
// screens as real widgets against the fake service.
#include <glib.h>

#include <filesystem>
#include <fstream>

#include "account/badge_art.h"
#include "account/badges_screen.h"
#include "account/levels_screen.h"
#include "account/public_profile_screen.h"
#include "groups/group_detail_screen.h"
#include "screens_env.h"
#include "social/chat_screen.h"

namespace td {
namespace {

namespace routes = fake::routes;
using fake::Json;
using test::runUntil;

// Parses the fake's public user 16 with the fields of `extra` laid over its defaults. The cases
// below lean on those defaults: "Lv 2 Cahaya Fajar" comes from them when a case names no level.
api::PublicProfile publicOf(const Json& extra) {
  return api::PublicProfile::fromJson(routes::publicUser(16, "Nur", extra));
}

TEST(PublicProfileLogic, SummaryTotalsAndTheMessageButton) {
  struct Case {
    Json extra;
    std::string summary;
  };
  // The parts drop out one by one. An empty level name removes the whole "Lv" part even though a
  // level number is still there, so the third case, which has no rank either, leaves an empty
  // string rather than stray separators.
  const Case cases[] = {
      {{{"level", 3}, {"level_name", "Cahaya Dhuha"}, {"rank", 5}, {"kebaikan", 212000}},
       "Lv 3 Cahaya Dhuha \u00B7 #5 \u00B7 212.000 kebaikan"},
      {{{"rank", 0}, {"kebaikan", 9000}}, "Lv 2 Cahaya Fajar"},  // no rank: no points either
      {{{"rank", 0}, {"level_name", ""}}, ""},
      {{{"level_name", ""}, {"rank", 1}, {"kebaikan", 5}}, "#1 \u00B7 5 kebaikan"},
  };
  for (const auto& c : cases) EXPECT_EQ(publicSummary(publicOf(c.extra)), c.summary) << c.extra.dump();

  // Values at the edges of the formatting: pages get a thousands dot (12345 becomes "12.345")
  // while khatam and tasks stay plain ("1234", "1000"), and a juz count above 30 is shown as it
  // came, "31/30".
  const auto totals = publicTotals(
      publicOf({{"total_pages", 12345}, {"juz", 31}, {"khatam_count", 1234}, {"tasks_done", 1000}}));
  EXPECT_EQ(totals, (std::vector<std::pair<std::string, std::string>>{{"12.345", "halaman terbaca"},
                                                                      {"31/30", "juz tersentuh"},
                                                                      {"1234", "khatam"},
                                                                      {"1000", "tugas selesai"}}));

  // The first id is the viewer's and the second the profile's. The button needs a known viewer who
  // is someone else, so both an equal id and an absent one refuse it.
  EXPECT_TRUE(offersMessage(7, 16));
  EXPECT_FALSE(offersMessage(16, 16));
  EXPECT_FALSE(offersMessage(std::nullopt, 16));
}

TEST(LevelsLogic, TheHeaderCard) {
  // Builds the "levels" array from (level, name, threshold) steps, keeping their order. The order
  // matters for the case below that lists level 2 twice.
  auto ladder = [](std::vector<std::tuple<int, std::string, int>> steps) {
    Json out = Json::array();
    for (auto& [level, name, threshold] : steps)
      out.push_back({{"level", level}, {"name", name}, {"threshold", threshold}});
    return out;
  };
  const Json three = ladder({{1, "Fajar", 0}, {2, "Dhuha", 500}, {3, "Senja", 2000}});
  struct Case {
    Json achievements;
    std::string words;
    std::optional<double> progress;
  };
  // Progress is (total_words - base) / (next_threshold - base), where base is the threshold of the
  // current level. The first case gives (1250 - 500) / (2000 - 500) = 0.5 and the second 750 /
  // 2000 = 0.375. The result is held within 0 and 1: 2005 words would give 1505 / 1500, shown as
  // 1.0. With level 2 listed twice the base is 1100, so 900 words fall below it and give 0.0; the
  // first entry's 500 would have given 0.5.
  const Case cases[] = {
      {{{"level", 2}, {"total_words", 1250}, {"next_threshold", 2000}, {"levels", three}},
       "1.250 kata terbaca \u00B7 750 lagi menuju Senja",
       0.5},
      // What is left is counted with the thousands too.
      {{{"level", 2}, {"total_words", 1250}, {"next_threshold", 2500}, {"levels", three}},
       "1.250 kata terbaca \u00B7 1.250 lagi menuju Senja",
       0.375},
      // The top of the ladder: no next threshold, no bar.
      {{{"level", 3}, {"total_words", 2600}, {"levels", three}}, "2.600 kata terbaca (kumulatif)", std::nullopt},
      // Past the threshold: nothing left, not a negative count.
      {{{"level", 2}, {"total_words", 2005}, {"next_threshold", 2000}, {"levels", three}},
       "2.005 kata terbaca \u00B7 0 lagi menuju Senja",
       1.0},
      // No named next level; the base is the threshold of the last entry of the current level.
      {{{"level", 2},
        {"total_words", 900},
        {"next_threshold", 1300},
        {"levels", ladder({{2, "Dhuha", 500}, {2, "Dhuha", 1100}, {3, "", 1300}})}},
       "900 kata terbaca \u00B7 400 lagi menuju level berikutnya",
       0.0},
      // A base at or above the next threshold: the bar is full.
      {{{"level", 2}, {"total_words", 10}, {"next_threshold", 400}, {"levels", ladder({{2, "Dhuha", 500}})}},
       "10 kata terbaca \u00B7 390 lagi menuju level berikutnya",
       1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    const auto h = levelsHeader(api::Achievements::fromJson(c.achievements));
    EXPECT_EQ(h.words, c.words);
    // Exact comparison of doubles works here because 0, 0.375, 0.5 and 1 all have exact binary
    // forms. A new case with a value such as 0.1 would need a tolerance.
    EXPECT_EQ(h.progress, c.progress);
  }
  // The title is taken from the answer's own level_name, so it needs no ladder.
  EXPECT_EQ(levelsHeader(api::Achievements::fromJson({{"level", 4}, {"level_name", "Siang"}})).title,
            "Level 4 \u00B7 Siang");
  // Zero words decide the status before the name does: "Pemula" is in the answer and still does
  // not appear.
  EXPECT_EQ(tartilStatus(api::Achievements::fromJson({{"tartil_words", 0}, {"tartil_level_name", "Pemula"}})),
            "Belum dimulai");
  EXPECT_EQ(tartilStatus(api::Achievements::fromJson({{"tartil_words", 1200}, {"tartil_level_name", "Fasih"}})),
            "Fasih \u00B7 1.200 kata");
}

TEST(BadgeArt, GreyByLuminanceKeepsAlpha) {
  // An ARGB32 pixel is one native-endian 32-bit word with alpha in the top byte, so the hex values
  // below read as AARRGGBB on every platform. The colour channels are premultiplied by alpha.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2, 1);
  auto* px = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s));
  px[0] = 0xFFFF0000;  // opaque red
  px[1] = 0x80008000;  // half-transparent green (premultiplied)
  // The pixels were written straight into the surface's memory, so cairo has to be told before the
  // surface is used again. `px` stays valid until the surface is destroyed, which is why the
  // results can be read through it.
  cairo_surface_mark_dirty(s);
  greyByLuminance(s);
  // 54 is 0x36, repeated in the three colour channels, and the alpha byte is unchanged.
  EXPECT_EQ(px[0], 0xFF363636u);  // 0.2126 × 255 = 54
  // 91.5 rounds up to 92, which is 0x5C. The weights are applied to the premultiplied channel as
  // stored, so the grey comes out premultiplied as well and stays below the alpha of 0x80.
  EXPECT_EQ(px[1], 0x805C5C5Cu);  // 0.7152 × 128 = 92
  cairo_surface_destroy(s);
}

// ---- Widgets ----

class Achievements : public test::ScreenTest {
protected:
  // A skip in the base SetUp returns from that function alone, so this one has to ask for it
  // before it writes files. `assets_` then stays empty, and that tells TearDown there is nothing
  // to undo.
  void SetUp() override {
    ScreenTest::SetUp();
    if (!::testing::Test::IsSkipped()) makeAssets();
  }
  // GoogleTest runs TearDown after a skipped SetUp too, hence the check. The variable belongs to
  // the whole process and would otherwise point later tests at a deleted folder. The error_code
  // overload keeps a failed removal from throwing.
  void TearDown() override {
    if (!assets_.empty()) {
      g_unsetenv("TADARIMA_ASSET_ROOT");
      std::error_code ec;
      std::filesystem::remove_all(assets_, ec);
    }
    ScreenTest::TearDown();
  }
  // An asset folder with pictures for "ok" and for names that a careless lookup would reach.
  void makeAssets() {
    assets_ = dir + "/assets-root";
    const std::string svg =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="10" height="10" fill="#f00"/></svg>)";
    // "assets/x.svg" is what "../x" reaches from the badges folder, and "sub/x.svg" is there for
    // "sub/x". Because both files exist, a fallback for those codes shows that the code was
    // refused, not that a file was missing.
    for (const char* rel :
         {"assets/badges/ok.svg", "assets/badges/tartil_ok.svg", "assets/badges/sub/x.svg", "assets/x.svg"}) {
      const auto path = std::filesystem::path(assets_) / rel;
      std::filesystem::create_directories(path.parent_path());
      std::ofstream(path) << svg;
    }
    // TRUE replaces a value already set in the environment, so the test does not depend on the
    // shell it was started from.
    g_setenv("TADARIMA_ASSET_ROOT", assets_.c_str(), TRUE);
  }
  // One entry of the "badges" array. The Arabic text and the description are empty unless `extra`
  // replaces them, and the tests on missing texts rely on that.
  static Json badge(const std::string& code, bool earned, const Json& extra = Json::object()) {
    return routes::merged({{"code", code}, {"name", "Badge " + code}, {"arab", ""}, {"desc", ""}, {"earned", earned}},
                          extra);
  }
  std::string assets_;
};

TEST_F(Achievements, OnlyASafeCodeNamesAPicture) {
  struct Case {
    std::string code;
    bool picture;
  };
  // "nope" is well formed but has no file, while the codes after it are refused for their
  // characters or for being empty. Both kinds end in the fallback, so the two checks below are
  // separate: one on the name, one on the picture.
  const Case cases[] = {{"ok", true}, {"nope", false}, {"../x", false}, {"sub/x", false}, {"", false}, {"ok ", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE("[" + c.code + "]");
    EXPECT_EQ(badgeAssetName(c.code).has_value(), badgeCodeNamesPicture(c.code));
    BadgePicture p(c.code, 60, 60, badgeTileFallback(c.code));
    EXPECT_EQ(p.showsFallback(), !c.picture);
  }
  EXPECT_EQ(badgeAssetName("juz_1-b"), "assets/badges/juz_1-b.png");
  // The fallback follows from the code alone: a "tartil_" code gets the sparkle in gold, and an
  // ordinary one gets the award icon.
  EXPECT_EQ(badgeTileFallback("tartil_200").icon, ui::icons::sparkle);
  EXPECT_EQ(badgeTileFallback("tartil_200").color, palette::tartilGold);
  EXPECT_EQ(badgeTileFallback("nope").icon, ui::Icon{"award"});
}

TEST_F(Achievements, BadgesCountTheEarnedOnesAndShowEachOnATap) {
  routes::on(fake, routes::kAchievements,
             fake::json(200, routes::achievements(
                                 {{"badges", Json::array({badge("ok", true, {{"arab", "\u062E\u062A\u0645"}}),
                                                          badge("tartil_x", false), badge("nope", false)})}})));
  auto* s = open<BadgesScreen>([this] { return std::make_unique<BadgesScreen>(*auth); });
  // The label stays null until the answer has been shown, so waiting for it also waits for the
  // tiles.
  ASSERT_TRUE(runUntil([&] { return s->countLabel() != nullptr; }));
  settle();
  EXPECT_EQ(s->countLabel()->get_text(), "1 dari 3 badge diraih \u00B7 ketuk badge untuk keterangan");
  ASSERT_EQ(s->tiles().size(), 3u);
  // Whether there is a picture and whether it is grey are independent. "ok" has a file and is
  // earned; "tartil_x" has no file (the folder holds "tartil_ok") and is not earned, so it gets
  // the sparkle, grey and faded.
  auto& earned = s->tiles()[0]->picture();
  EXPECT_FALSE(earned.showsFallback());
  EXPECT_FALSE(earned.grey());
  auto& tartil = s->tiles()[1]->picture();
  EXPECT_TRUE(tartil.showsFallback());
  EXPECT_EQ(tartil.fallback().icon, ui::icons::sparkle);
  EXPECT_TRUE(tartil.grey());
  EXPECT_DOUBLE_EQ(tartil.opacity(), 0.45);
  // Sizes are allocated in whole pixels, so the ratio can only hold to within a rounding error.
  // The earlier settle() matters, since there is no allocation to measure before layout.
  const int w = s->tiles()[0]->get_allocated_width();
  EXPECT_NEAR(s->tiles()[0]->get_allocated_height(), w / BadgeTile::kWidthToHeight, 1.5);

  ASSERT_TRUE(test::tap(*s->tiles()[0]));
  settle();
  EXPECT_TRUE(test::hasText(topRoute(), "Badge ok"));
  EXPECT_TRUE(test::hasText(topRoute(), "\u062E\u062A\u0645"));
  EXPECT_TRUE(test::hasText(topRoute(), kBadgeEarned));
  // The sheet has to be closed before the next tap, or the texts looked up on the top route would
  // still be those of the first badge.
  press("Tutup");
  ASSERT_TRUE(test::tap(*s->tiles()[2]));
  settle();
  EXPECT_TRUE(test::hasText(topRoute(), kBadgeNotEarned));
  // No Arabic line; the empty description keeps its place.
  EXPECT_NE(test::findNamed(GTK_WIDGET(topRoute()->gobj()), "td-badge-desc"), nullptr);
  // Counting the labels shows that no Arabic label was made, even an empty one: it would be the
  // fifth. The empty description is among the four.
  std::size_t labels = test::labelTexts(GTK_WIDGET(topRoute()->gobj())).size();
  EXPECT_EQ(labels, 4u);  // name, description, pill, "Tutup"
}

TEST_F(Achievements, FailedReadsShowTheirFullText) {
  routes::on(fake, routes::kAchievements, fake::detail(500, "rusak"));
  auto* b = open<BadgesScreen>([this] { return std::make_unique<BadgesScreen>(*auth); });
  ASSERT_TRUE(runUntil([&] { return b->errorLabel() != nullptr; }));
  EXPECT_EQ(b->errorLabel()->get_text(), "Gagal memuat.\nException: rusak");
  // Both screens read the same endpoint, so the failure set above serves this one too.
  auto* l = open<LevelsScreen>([this] { return std::make_unique<LevelsScreen>(*auth); });
  ASSERT_TRUE(runUntil([&] { return l->errorLabel() != nullptr; }));
  EXPECT_EQ(l->errorLabel()->get_text(), "Gagal memuat.\nException: rusak");
  routes::on(fake, routes::kPublicUser, fake::detail(401, "Sesi berakhir"));
  auto* p = open<PublicProfileScreen>([this] { return std::make_unique<PublicProfileScreen>(*context, 16); });
  ASSERT_TRUE(runUntil([&] { return p->errorLabel() != nullptr; }));
  EXPECT_EQ(p->errorLabel()->get_text(), "Gagal memuat profil.\nException: Sesi berakhir");
  // A 401 on a profile read is shown like any other failure and does not end the session.
  EXPECT_TRUE(logouts.empty());
}

TEST_F(Achievements, LevelsShowBothLaddersAndTheirNotes) {
  Json levels = Json::array(
      {{{"level", 1}, {"name", "Fajar"}, {"threshold", 0}, {"obtained", true}},
       {{"level", 2}, {"name", "Dhuha"}, {"threshold", 500}, {"obtained", true}, {"cara", "Baca 500 kata"}},
       {{"level", 3}, {"name", "Senja"}, {"threshold", 2000}}});
  // "Senja" carries no "obtained" key, which is read as not obtained. The empty "tartil_levels"
  // replaces the fake's default ladder and so takes the whole Tartil section away.
  routes::on(fake, routes::kAchievements,
             fake::json(200, routes::achievements({{"level", 2},
                                                   {"level_name", "Dhuha"},
                                                   {"total_words", 1250},
                                                   {"next_threshold", 2000},
                                                   {"levels", levels},
                                                   {"tartil_levels", Json::array()}})));
  auto* l = open<LevelsScreen>([this] { return std::make_unique<LevelsScreen>(*auth); });
  ASSERT_TRUE(runUntil([&] { return l->headerTitle() != nullptr; }));
  EXPECT_EQ(l->headerTitle()->get_text(), "Level 2 \u00B7 Dhuha");
  EXPECT_EQ(l->wordsLabel()->get_text(), "1.250 kata terbaca \u00B7 750 lagi menuju Senja");
  EXPECT_NE(l->progressBar(), nullptr);
  ASSERT_EQ(l->rowViews().size(), 3u);
  EXPECT_TRUE(l->rowViews()[1].current);
  EXPECT_FALSE(l->rowViews()[2].obtained);
  EXPECT_EQ(l->rowViews()[2].title->get_text(), "Lv 3 \u00B7 Senja");
  // No Tartil ladder: the screen ends with the reading ladder's default note.
  EXPECT_EQ(l->tartilStatusLabel(), nullptr);
  ASSERT_EQ(l->notes().size(), 1u);
  EXPECT_EQ(l->notes()[0]->get_text(), LevelsScreen::kDefaultNote);
  nav().pop();

  // This answer leaves "tartil_levels" alone, so the fake's default ladder is back and brings the
  // status line and a second note with it.
  routes::on(fake, routes::kAchievements,
             fake::json(200, routes::achievements({{"level_disclaimer", "Catatan"}, {"tartil_words", 0}})));
  l = open<LevelsScreen>([this] { return std::make_unique<LevelsScreen>(*auth); });
  ASSERT_TRUE(runUntil([&] { return l->headerTitle() != nullptr; }));
  ASSERT_NE(l->tartilStatusLabel(), nullptr);
  EXPECT_EQ(l->tartilStatusLabel()->get_text(), "Belum dimulai");
  ASSERT_EQ(l->notes().size(), 2u);
  EXPECT_EQ(l->notes()[0]->get_text(), "Catatan");
  EXPECT_EQ(l->notes()[1]->get_text(), "");  // an empty Tartil note has no default
}

TEST_F(Achievements, APublicProfileShowsItsSectionsAndOpensChatAndGroups) {
  // The second badge has a code that may not name a file, to show that a refused code costs the
  // badge its picture but not its place in the list or the count.
  routes::on(fake, routes::kPublicUser,
             fake::json(200, routes::publicUser(16, "Nur Azizah",
                                                {{"rank", 2},
                                                 {"kebaikan", 1880000},
                                                 {"badges", Json::array({{{"code", "ok"}, {"name", "Oke"}},
                                                                         {{"code", "../x"}, {"name", "Jalan"}}})},
                                                 {"groups", Json::array({{{"id", 21}, {"name", "Halaqah Subuh"}}})}})));
  auto* p = open<PublicProfileScreen>([this] { return std::make_unique<PublicProfileScreen>(*context, 16); });
  ASSERT_TRUE(runUntil([&] { return p->nameLabel() != nullptr; }));
  settle();
  EXPECT_EQ(p->nameLabel()->get_text(), "Nur Azizah");
  ASSERT_NE(p->summaryLabel(), nullptr);
  EXPECT_EQ(p->summaryLabel()->get_text(), "Lv 2 Cahaya Fajar \u00B7 #2 \u00B7 1.880.000 kebaikan");
  ASSERT_NE(p->badgeHeading(), nullptr);
  EXPECT_EQ(p->badgeHeading()->get_text(), "Badge (2)");
  ASSERT_EQ(p->badgeButtons().size(), 2u);
  auto pictureOf = [](Gtk::Button* b) { return dynamic_cast<BadgePicture*>(b->get_child()); };
  EXPECT_FALSE(pictureOf(p->badgeButtons()[0])->showsFallback());
  EXPECT_TRUE(pictureOf(p->badgeButtons()[1])->showsFallback());
  // The fallback here has a tile of its own behind the icon, as there is no badge tile around it.
  EXPECT_TRUE(pictureOf(p->badgeButtons()[1])->fallback().tile.has_value());
  EXPECT_FALSE(pictureOf(p->badgeButtons()[1])->grey());  // public badges are always in colour

  test::tapWidget(*p->badgeButtons()[1]);
  settle();
  EXPECT_TRUE(test::hasText(topRoute(), "Jalan"));
  EXPECT_EQ(test::findNamed(GTK_WIDGET(topRoute()->gobj()), "td-badge-desc"), nullptr);  // an empty one is left out
  press("Tutup");

  ASSERT_NE(p->messageButton(), nullptr);
  test::tapWidget(*p->messageButton());
  // The route is checked without waiting, so the chat has to be pushed within the tap itself. The
  // cast gives null for any other screen.
  auto* chat = dynamic_cast<ChatScreen*>(topRoute());
  ASSERT_NE(chat, nullptr);
  EXPECT_EQ(chat->peerId(), 16);
  EXPECT_EQ(chat->peerName(), "Nur Azizah");
  EXPECT_FALSE(chat->peerPhoto());
  // The profile must be on top again before its group tile can be tapped; `p` is still the same
  // screen underneath.
  nav().pop();
  settle();

  ASSERT_EQ(p->groupTiles().size(), 1u);
  test::tapWidget(*p->groupTiles()[0]);
  auto* group = dynamic_cast<GroupDetailScreen*>(topRoute());
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->groupId(), 21);
  nav().pop();
  settle();

  // One's own profile, and one without badges or groups: no message button, no sections.
  routes::on(fake, routes::kPublicUser,
             fake::json(200, routes::publicUser(7, "Ani", {{"badges", Json::array()}, {"groups", Json::array()}})));
  p = open<PublicProfileScreen>([this] { return std::make_unique<PublicProfileScreen>(*context, 7); });
  ASSERT_TRUE(runUntil([&] { return p->nameLabel() != nullptr; }));
  // The screen is for user 7, the signed-in one, so the button is withheld by the rule in
  // offersMessage and not for lack of data.
  EXPECT_EQ(p->messageButton(), nullptr);
  EXPECT_EQ(p->badgeHeading(), nullptr);
  EXPECT_TRUE(p->groupTiles().empty());
}

}  // namespace
}  // namespace td
