// The leaderboard and the group ranking as real widgets in a window, pressed and keyed through
// GTK's event path, against the fake service.
#include <gdk/gdkkeysyms.h>
#include <gtkmm/button.h>
#include <gtkmm/togglebutton.h>

#include <cmath>
#include <memory>
#include <vector>

#include "account/public_profile_screen.h"
#include "social/group_ranking_screen.h"
#include "social/leaderboard_screen.h"
#include "social/medal_view.h"
#include "support/focus_ring.h"
#include "support/gtk_events.h"
#include "support/loop.h"
#include "support/widget_fixture.h"
#include "ui/app_context.h"
#include "ui/keys.h"
#include "ui/kit.h"
#include "ui/level_emblem.h"

// After gtkmm's headers, whose names X11's macros would take.
#include <gdk/gdkx.h>

namespace td {
namespace {

using test::Json;
using test::runUntil;
namespace routes = test::routes;

// `photoBase`: every row has a photo under it ("/pic/<place>.png").
Json board(std::size_t n, std::int64_t ownAt = 0, std::optional<std::string> photoBase = std::nullopt) {
  Json list = Json::array();
  for (std::size_t i = 1; i <= n; ++i) {
    const std::int64_t id = static_cast<std::int64_t>(i) == ownAt ? 7 : 1000 + static_cast<std::int64_t>(i);
    Json extra = Json::object();
    if (photoBase) extra["photo_url"] = *photoBase + "/pic/" + std::to_string(i) + ".png";
    list.push_back(routes::leaderRow(id, "Pembaca " + std::to_string(i), 100000 - static_cast<std::int64_t>(i), extra));
  }
  return {{"peringkat", list}};
}

// A small picture of one colour, as PNG.
std::string png(guint32 rgba) {
  GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 16, 16);
  gdk_pixbuf_fill(pb, rgba);
  gchar* buf = nullptr;
  gsize size = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pb, &buf, &size, "png", nullptr, nullptr));
  std::string out(buf, size);
  g_free(buf);
  g_object_unref(pb);
  return out;
}

// Paints `widget` with only the band (0, y, width, h) of it in the clip, as a widget that paints
// what lies under it does (the main shell's glass bar); gives the band's pixels.
std::shared_ptr<cairo_surface_t> paintBand(Gtk::Widget& widget, int y, int h) {
  std::shared_ptr<cairo_surface_t> surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, widget.get_allocated_width(),
                                                                      h),
                                           cairo_surface_destroy);
  cairo_t* cr = cairo_create(surface.get());
  cairo_translate(cr, 0, -y);
  cairo_rectangle(cr, 0, y, widget.get_allocated_width(), h);
  cairo_clip(cr);
  gtk_widget_draw(GTK_WIDGET(widget.gobj()), cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface.get());
  return surface;
}

// Whether the leaderboard row `index` shows something in its avatar's circle (a photo or an
// initial), not the bare sand.
bool avatarShows(RankList& list, std::size_t index) {
  auto band = paintBand(list, list.rowArea(index).get_y(), list.rowHeight());
  const auto* data = cairo_image_surface_get_data(band.get());
  const int stride = cairo_image_surface_get_stride(band.get());
  // The circle's middle: 40 px at x 60, centred in the row.
  const int cx = 80, cy = list.rowHeight() / 2;
  for (int y = cy - 10; y < cy + 10; ++y)
    for (int x = cx - 10; x < cx + 10; ++x) {
      const auto px = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4) & 0xFFFFFF;
      if (px != (palette::cream.argb & 0xFFFFFF)) return true;
    }
  return false;
}

bool hasText(Gtk::Widget* root, const std::string& text) {
  for (const auto& t : test::labelTexts(GTK_WIDGET(root->gobj())))
    if (t == text) return true;
  return false;
}

class Screens : public test::ScreensOn<> {
protected:
  void SetUp() override {
    ScreensOn::SetUp();
    if (!HasFatalFailure()) context.emplace(*auth);
  }
  void TearDown() override {
    ScreensOn::TearDown();
    context.reset();
  }
  std::optional<AppContext> context;
  LeaderboardScreen* openBoard() {
    auto* s = push<LeaderboardScreen>(*context, std::function<void()>([this] { ++logouts; }));
    EXPECT_TRUE(runUntil([&] { return !s->spinnerShown(); }));
    settle();
    return s;
  }
  // A press on row `index` of `list` where it is drawn.
  void tapRow(RankList& list, std::size_t index) {
    list.moveCursor(index);  // in view first, as a user scrolls to it
    settle();
    auto a = list.rowArea(index);
    ASSERT_TRUE(
        test::tapAt(GTK_WIDGET(list.gobj()), a.get_x() + a.get_width() / 2.0, a.get_y() + a.get_height() / 2.0));
    test::drain();
  }
  PublicProfileScreen* profileShown() {
    runUntil([&] { return top<PublicProfileScreen>() != nullptr; }, std::chrono::seconds(5));
    return top<PublicProfileScreen>();
  }
  int logouts = 0;
};

TEST_F(Screens, LeaderboardOwnCardRowsAndTheProfileBack) {
  routes::on(fake, routes::kLeaderboard, fake::json(200, board(5000, 1)));
  auto* s = openBoard();
  ASSERT_NE(s->ownCard(), nullptr);
  auto* medal = dynamic_cast<MedalView*>(s->ownMedal());
  ASSERT_NE(medal, nullptr);
  EXPECT_EQ(medal->medal(), 1);
  EXPECT_EQ(medal->size(), 44);
  EXPECT_EQ(s->list().count(), 5000u);
  // Only what is in view is painted.
  auto painted = s->list().painted();
  EXPECT_LT(painted.second - painted.first, 20u);

  // A row opens its reader's profile; back, the list is where it was.
  auto adj = s->scroller().get_vadjustment();
  adj->set_value(3 * s->list().rowHeight());
  settle();
  const double kept = adj->get_value();
  tapRow(s->list(), 6);
  auto* profile = profileShown();
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(profile->userId(), 1007);
  nav().pop();
  settle();
  EXPECT_EQ(adj->get_value(), kept);

  // The own row opens the own profile too.
  adj->set_value(0);
  tapRow(s->list(), 0);
  ASSERT_NE(profileShown(), nullptr);
  EXPECT_EQ(profileShown()->userId(), 7);
  nav().pop();
  settle();
}

TEST_F(Screens, LeaderboardKeysReachTheEndAndOpenTheRow) {
  routes::on(fake, routes::kLeaderboard, fake::json(200, board(20000, 0, fake.baseUrl())));
  // The pictures never answer: their loads stay under way until their rows leave the view.
  std::vector<fake::Responder> held;
  fake.onAsync("GET", "/pic/*", [&held](const fake::Request&, fake::Responder r) { held.push_back(r); });
  auto* s = openBoard();
  EXPECT_EQ(s->ownCard(), nullptr) << "the user is not ranked";
  auto& list = s->list();
  // Pictures are asked for the rows painted only.
  EXPECT_GT(list.pictureRequests(), 0u);
  EXPECT_LT(list.pictureRequests(), 20u);
  list.grab_focus();
  test::pressKey(list, GDK_KEY_Down);
  EXPECT_EQ(list.cursor(), 1u);
  test::pressKey(list, GDK_KEY_End);
  settle();
  EXPECT_EQ(list.cursor(), 19999u);
  auto adj = s->scroller().get_vadjustment();
  EXPECT_NEAR(adj->get_value(), adj->get_upper() - adj->get_page_size(), 1.0);
  // The rows painted now are the last ones, and the loads of the first have gone with them.
  EXPECT_EQ(list.painted().second, 20000u);
  EXPECT_LT(list.pictureRequests(), 20u);
  test::pressKey(list, GDK_KEY_Page_Up);
  EXPECT_LT(list.cursor(), 19999u);
  test::pressKey(list, GDK_KEY_End);
  test::pressKey(list, GDK_KEY_Return);
  ASSERT_NE(profileShown(), nullptr);
  EXPECT_EQ(profileShown()->userId(), 1000 + 20000);
  const double atEnd = adj->get_value();
  nav().pop();
  // Back on the list, which has the focus again, on the row it opened, where it was.
  ASSERT_TRUE(runUntil([&] { return list.has_focus(); }));
  settle();
  EXPECT_EQ(list.cursor(), 19999u);
  EXPECT_EQ(adj->get_value(), atEnd);
  test::pressKey(list, GDK_KEY_Up);
  EXPECT_EQ(list.cursor(), 19998u);
  EXPECT_EQ(adj->get_value(), atEnd);
  test::pressKey(list, GDK_KEY_Home);
  EXPECT_EQ(adj->get_value(), 0);
  EXPECT_NE(std::string(list.get_accessible()->get_name()).find("Pembaca 1"), std::string::npos);
}

TEST_F(Screens, LeaderboardRowsInViewShowTheirPhotoOrInitialThroughAPaintOfAFewRows) {
  routes::on(fake, routes::kLeaderboard, fake::json(200, board(40, 0, fake.baseUrl())));
  // The pictures answer once the rows have been painted, twice over: in full, then only the bottom
  // band, as the main shell's bar paints what lies under it each frame.
  // Shared with the handlers: a picture asked for while the screen closes still finds it.
  auto kept = std::make_shared<std::vector<std::pair<int, fake::Responder>>>();
  auto& held = *kept;
  // Once the held ones are answered, a request that reached the fake only after them is answered
  // at once: the rows' requests go out together but arrive one by one.
  auto released = std::make_shared<bool>(false);
  auto answer = [](int i, fake::Responder& r) {
    r(i == 2 ? fake::text(404, "none") : fake::text(200, png(0x1F6B4AFF), "image/png"));
  };
  for (int i = 1; i <= 40; ++i)
    fake.onAsync("GET", "/pic/" + std::to_string(i) + ".png",
                 [kept, released, answer, i](const fake::Request&, fake::Responder r) {
                   if (*released) return answer(i, r);
                   kept->emplace_back(i, r);
                 });
  auto* s = openBoard();
  auto& list = s->list();
  ASSERT_TRUE(runUntil([&] { return held.size() >= 3; }));
  paintBand(*s, s->get_allocated_height() - 80, 80);
  test::drain();
  EXPECT_GE(list.pictureRequests(), 3u) << "the rows above the band still wait for their pictures";
  // Row 2's picture fails: its initial shows instead.
  *released = true;
  for (auto& [i, r] : held) answer(i, r);
  for (std::size_t row = 0; row < 3; ++row) {
    SCOPED_TRACE(row);
    EXPECT_TRUE(runUntil([&] { return avatarShows(list, row); }));
  }
  EXPECT_TRUE(ui::NetImageLoader::i().cached(fake.baseUrl() + "/pic/1.png"));
  EXPECT_FALSE(ui::NetImageLoader::i().cached(fake.baseUrl() + "/pic/2.png"));
}

TEST_F(Screens, LeaderboardKindsTheirEmptyStatesAndTheSelectedKindAgain) {
  routes::on(fake, routes::kLeaderboard, [](const fake::Request& r) {
    if (r.queryParam("by") == "tartil") return fake::json(200, {{"peringkat", Json::array()}});
    return fake::detail(500, "rusak");
  });
  auto* s = openBoard();
  ASSERT_NE(s->emptyState(), nullptr);
  EXPECT_TRUE(hasText(s, "Belum ada yang menyelesaikan halaman."));
  auto tartil = [&] { return Glib::wrap(test::findButton(GTK_WIDGET(s->gobj()), "Tartil")); };
  tap(tartil());
  ASSERT_TRUE(runUntil([&] { return !s->spinnerShown(); }));
  settle();
  EXPECT_TRUE(hasText(s, "Belum ada yang membaca dengan Mode Tartil.\nNyalakan saklarnya di kartu tugas."));
  // The switch is built anew with the answer; the choice keeps the focus, here from the keyboard.
  EXPECT_TRUE(tartil()->is_focus());
  const auto asked = fake.count("GET", "/leaderboard");
  test::pressKey(*tartil(), GDK_KEY_space);
  ASSERT_TRUE(runUntil([&] { return fake.count("GET", "/leaderboard") == asked + 1 && !s->spinnerShown(); }));
  settle();
  EXPECT_TRUE(tartil()->is_focus());
  EXPECT_EQ(logouts, 0);
}

// The cursor row's ring shows once the keyboard is in use, as GTK's own rings do: none after the
// pointer's press (back from the profile it opened, the list has the focus again), one after a key,
// standing out from the row and the card at least 3:1 (the own row's mint too), and rounded with the
// card at its first row. Read from the window.
TEST_F(Screens, LeaderboardRingOnlyOnceTheKeyboardIsUsed) {
  routes::on(fake, routes::kLeaderboard, fake::json(200, board(30, 3)));
  auto* s = openBoard();
  holdFocus();
  auto& list = s->list();
  window().unset_focus();
  const auto firstUnfocused = test::drawnAround(list, 0, list.rowArea(0));
  const auto unfocused = test::drawnAround(list, 0, list.rowArea(1));
  const auto ownUnfocused = test::drawnAround(list, 0, list.rowArea(2));
  tapRow(list, 1);
  ASSERT_NE(profileShown(), nullptr);
  nav().pop();
  ASSERT_TRUE(runUntil([&] { return list.has_focus(); }));
  EXPECT_EQ(test::ringBetween(unfocused, test::drawnAround(list, 0, list.rowArea(1))).pixels, 0)
      << "a ring after the pointer's press";

  test::pressKey(window(), GDK_KEY_Down);
  test::pressKey(window(), GDK_KEY_Up);
  ASSERT_EQ(list.cursor(), 1u);
  auto ring = test::ringBetween(unfocused, test::drawnAround(list, 0, list.rowArea(1)));
  EXPECT_GT(ring.pixels, 0);
  EXPECT_GE(ring.contrast, 3.0) << ring.describe();
  test::pressKey(window(), GDK_KEY_Down);
  ring = test::ringBetween(ownUnfocused, test::drawnAround(list, 0, list.rowArea(2)));
  EXPECT_GT(ring.pixels, 0);
  EXPECT_GE(ring.contrast, 3.0) << "own row: " << ring.describe();

  test::pressKey(window(), GDK_KEY_Up);
  test::pressKey(window(), GDK_KEY_Up);
  ASSERT_EQ(list.cursor(), 0u);
  const Gdk::Rectangle first = list.rowArea(0);
  int x = 0, y = 0;
  ASSERT_TRUE(list.translate_coordinates(window(), first.get_x(), first.get_y(), x, y));
  const test::Outline card{Gdk::Rectangle(x, y, first.get_width(), first.get_height()), {20, 20, 0, 0}};
  const auto fit = test::fitRing(firstUnfocused, test::drawnAround(list, 0, first), card);
  EXPECT_EQ(fit.width, 2) << fit.describe();
  for (std::size_t corner : {0u, 1u}) {
    EXPECT_GE(fit.onBandAt[corner], 0.9) << "corner " << corner << ": " << fit.describe();
    EXPECT_GE(fit.coveredAt[corner], 0.9) << "corner " << corner << ": " << fit.describe();
  }
}

// F5 loads the ranking again and the keyboard stays where it was: on the list at its row (in view),
// or on the kind it was on.
TEST_F(Screens, LeaderboardF5KeepsTheFocusWhereItWas) {
  routes::on(fake, routes::kLeaderboard, fake::json(200, board(300)));
  auto* s = openBoard();
  holdFocus();
  auto& list = s->list();
  list.grab_focus();
  for (int i = 0; i < 40; ++i) test::pressKey(window(), GDK_KEY_Down);
  ASSERT_EQ(list.cursor(), 40u);
  auto reload = [&] {
    const auto asked = fake.count("GET", "/leaderboard");
    test::pressKey(window(), GDK_KEY_F5);
    ASSERT_TRUE(runUntil([&] { return fake.count("GET", "/leaderboard") == asked + 1 && !s->spinnerShown(); }));
    test::drain();
  };
  reload();
  ASSERT_TRUE(runUntil([&] { return list.has_focus(); }));
  EXPECT_EQ(list.cursor(), 40u);
  int top = 0, x = 0;  // in the scrolled window's view
  ASSERT_TRUE(list.translate_coordinates(*s->scroller().get_child(), 0, list.rowArea(40).get_y(), x, top));
  EXPECT_GE(top, 0);
  EXPECT_LE(top + list.rowHeight(), s->scroller().get_vadjustment()->get_page_size());

  auto tartil = [&] { return test::findButton(GTK_WIDGET(s->gobj()), "Tartil"); };
  gtk_widget_grab_focus(tartil());
  reload();
  EXPECT_TRUE(runUntil([&] { return tartil() && gtk_widget_is_focus(tartil()); }));
}

// Tab into the kind switch shows it, at the top of the column; Tab back into the list finds the list
// where it was left, on the row it was on. Scrolled by the pointer meanwhile, the cursor comes to
// the rows in view instead.
TEST_F(Screens, LeaderboardKeepsItsPlaceWhileTheKindSwitchHasTheFocus) {
  routes::on(fake, routes::kLeaderboard, fake::json(200, board(300)));
  auto* s = openBoard();
  holdFocus();
  auto& list = s->list();
  auto adj = s->scroller().get_vadjustment();
  list.grab_focus();
  for (int i = 0; i < 40; ++i) test::pressKey(window(), GDK_KEY_Down);
  const double place = adj->get_value();
  ASSERT_GT(place, 1000);
  test::pressKey(window(), GDK_KEY_Tab, GDK_SHIFT_MASK);
  ASSERT_NE(dynamic_cast<Gtk::ToggleButton*>(focused()), nullptr);
  EXPECT_LT(adj->get_value(), 100) << "the focused switch is shown";
  test::pressKey(window(), GDK_KEY_Tab);
  ASSERT_TRUE(list.has_focus());
  EXPECT_EQ(list.cursor(), 40u);
  EXPECT_EQ(adj->get_value(), place);

  test::pressKey(window(), GDK_KEY_Tab, GDK_SHIFT_MASK);
  ASSERT_TRUE(test::scrollAt(GTK_WIDGET(s->scroller().gobj()), GDK_SCROLL_DOWN));
  test::drain();
  const double scrolled = adj->get_value();
  test::pressKey(window(), GDK_KEY_Tab);
  ASSERT_TRUE(list.has_focus());
  EXPECT_EQ(adj->get_value(), scrolled);
  EXPECT_LT(list.cursor(), 5u);
}

// On a screen of device scale 2 a reader's photo is scaled to the device's pixels, as the medals
// are: a photo of one-pixel stripes keeps its stripes where a picture scaled for scale 1 and
// stretched would show an even grey.
TEST_F(Screens, LeaderboardPhotosAtDeviceScaleTwoKeepTheirPixels) {
  GdkPixbuf* stripes = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 80, 80);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 80; ++x) {
      guint8* p = gdk_pixbuf_get_pixels(stripes) + y * gdk_pixbuf_get_rowstride(stripes) + x * 3;
      p[0] = p[1] = p[2] = x % 2 ? 255 : 0;
    }
  gchar* buf = nullptr;
  gsize size = 0;
  ASSERT_TRUE(gdk_pixbuf_save_to_buffer(stripes, &buf, &size, "png", nullptr, nullptr));
  const std::string picture(buf, size);
  g_free(buf);
  g_object_unref(stripes);
  fake.on("GET", "/pic/*", [picture](const fake::Request&) { return fake::text(200, picture, "image/png"); });
  routes::on(fake, routes::kLeaderboard, fake::json(200, board(12, 0, fake.baseUrl())));

  GdkDisplay* display = gdk_display_get_default();
  ASSERT_TRUE(GDK_IS_X11_DISPLAY(display));
  struct Scale {
    GdkDisplay* display;
    ~Scale() { gdk_x11_display_set_window_scale(display, 1); }
  } scaled{display};
  gdk_x11_display_set_window_scale(display, 2);
  close();
  open(hostOptions);
  auto* s = openBoard();
  auto& list = s->list();
  ASSERT_EQ(list.get_scale_factor(), 2);
  ASSERT_TRUE(
      runUntil([&] { return static_cast<bool>(ui::NetImageLoader::i().cached(fake.baseUrl() + "/pic/1.png")); }));
  test::waitOneFrame(GTK_WIDGET(list.gobj()));
  test::settle();
  // The middle of row 0's photo (40 px at x 60), in device pixels.
  int x = 0, y = 0;
  ASSERT_TRUE(list.translate_coordinates(window(), 80 - 8, list.rowHeight() / 2 - 8, x, y));
  cairo_surface_t* shot = test::drawnWindow(window(), Gdk::Rectangle(x, y, 16, 16), 2);
  int sharpest = 0;
  const unsigned char* px = cairo_image_surface_get_data(shot);
  const int stride = cairo_image_surface_get_stride(shot);
  for (int j = 0; j < 32; ++j)
    for (int i = 0; i + 1 < 32; ++i)
      sharpest = std::max(sharpest, std::abs(int(px[j * stride + (i + 1) * 4]) - int(px[j * stride + i * 4])));
  cairo_surface_destroy(shot);
  EXPECT_GT(sharpest, 150) << "the photo's stripes are gone";
}

TEST_F(Screens, GroupRankingPodiumAndListBySize) {
  const struct {
    std::size_t members;
    std::array<bool, 3> columns;
    std::size_t listed;
  } cases[] = {{1, {false, true, false}, 0},
               {2, {true, true, false}, 0},
               {3, {true, true, true}, 0},
               {4, {true, true, true}, 1},
               {12, {true, true, true}, 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.members);
    routes::on(fake, routes::kGroupLeaderboard, fake::json(200, board(c.members, 2)));
    auto* s = push<GroupRankingScreen>(*context, std::int64_t{21}, std::string("Halaqah Subuh"));
    ASSERT_TRUE(runUntil([&] { return s->shownView() == "content"; }));
    EXPECT_TRUE(hasText(s, "Peringkat · Halaqah Subuh"));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s->podium()[i] != nullptr, c.columns[i]) << "column " << i;
    EXPECT_EQ(s->list().count(), c.listed);
    EXPECT_EQ(s->list().get_visible(), c.listed > 0);
    if (c.members == 12) {
      // Place 1 on the podium opens its member, a row from the fourth place its own.
      tap(s->podium()[1]);
      ASSERT_NE(profileShown(), nullptr);
      EXPECT_EQ(profileShown()->userId(), 1001);
      nav().pop();
      settle();
      tapRow(s->list(), 8);  // place 12
      ASSERT_NE(profileShown(), nullptr);
      EXPECT_EQ(profileShown()->userId(), 1012);
      nav().pop();
      settle();
    }
    nav().pop();
    settle();
  }
}

// Each answer is what the list and the podium hold: after a failed or empty one, none of the rows
// before it.
TEST_F(Screens, GroupRankingLetsGoOfTheRowsOfAnEarlierAnswer) {
  const struct {
    const char* what;
    fake::Response answer;
    std::string view;
  } cases[] = {{"failed", fake::detail(500, "rusak"), "error"},
               {"empty", fake::json(200, {{"peringkat", Json::array()}}), "empty"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    routes::on(fake, routes::kGroupLeaderboard, fake::json(200, board(12)));
    auto* s = push<GroupRankingScreen>(*context, std::int64_t{21}, std::string("Halaqah Subuh"));
    ASSERT_TRUE(runUntil([&] { return s->shownView() == "content"; }));
    ASSERT_EQ(s->list().count(), 9u);
    routes::on(fake, routes::kGroupLeaderboard, c.answer);
    test::pressKey(window(), GDK_KEY_F5);
    ASSERT_TRUE(runUntil([&] { return s->shownView() == c.view; }));
    EXPECT_EQ(s->list().count(), 0u);
    for (auto* place : s->podium()) EXPECT_EQ(place, nullptr);
    // Rows again: the new ones only.
    routes::on(fake, routes::kGroupLeaderboard, fake::json(200, board(5)));
    test::pressKey(window(), GDK_KEY_F5);
    ASSERT_TRUE(runUntil([&] { return s->shownView() == "content"; }));
    EXPECT_EQ(s->list().count(), 2u);
    nav().pop();
    settle();
  }
}

// The level name of a podium place: its emblem shows it on a hover, as the rows' emblems do (it
// took a click), and when tapped; assistive technology reads it with the place.
TEST_F(Screens, GroupRankingPodiumEmblemShowsItsLevelName) {
  Json list = board(3)["peringkat"];
  list[0]["level"] = 4;
  list[0]["level_name"] = "Penjaga Subuh";
  routes::on(fake, routes::kGroupLeaderboard, fake::json(200, {{"peringkat", list}}));
  auto* s = push<GroupRankingScreen>(*context, std::int64_t{21}, std::string("Halaqah Subuh"));
  ASSERT_TRUE(runUntil([&] { return s->shownView() == "content"; }));
  settle();
  Gtk::Widget* place = s->podium()[1];
  ASSERT_NE(place, nullptr);
  auto* emblem = test::findFirst<LevelEmblemView>(place);
  ASSERT_NE(emblem, nullptr);
  EXPECT_EQ(emblem->level(), 4);
  Gtk::Widget* holder = emblem->get_parent();
  Gtk::Popover* tip = ui::tapTooltipOf(holder);
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(ui::accessibleName(*holder), "Penjaga Subuh");
  EXPECT_NE(std::string(place->get_accessible()->get_description()).find("Penjaga Subuh"), std::string::npos);

  ASSERT_TRUE(test::hover(*holder));
  EXPECT_TRUE(runUntil([&] { return tip->get_visible(); })) << "no name on a hover";
  EXPECT_TRUE(hasText(tip, "Penjaga Subuh"));
  tip->popdown();
  settle();
  tap(holder);
  EXPECT_TRUE(runUntil([&] { return tip->get_visible(); }));
  EXPECT_TRUE(hasText(tip, "Penjaga Subuh"));
  EXPECT_EQ(top<PublicProfileScreen>(), nullptr) << "the emblem's tap shows its name";
  tip->popdown();
  settle();
  // The rest of the place opens the member's profile.
  tap(place);
  ASSERT_NE(profileShown(), nullptr);
  EXPECT_EQ(profileShown()->userId(), 1001);
  nav().pop();
  settle();
}

// A podium place under the pointer takes the kit's hover highlight (the rows' ink wash, rounded),
// not the toolkit's grey button frame; under the keyboard a ring that stands out from the page, also
// around the first place's dark green pedestal.
TEST_F(Screens, GroupRankingPodiumPlacesLookLikeTheKitsTiles) {
  routes::on(fake, routes::kGroupLeaderboard, fake::json(200, board(3)));
  auto* s = push<GroupRankingScreen>(*context, std::int64_t{21}, std::string("Halaqah Subuh"));
  ASSERT_TRUE(runUntil([&] { return s->shownView() == "content"; }));
  settle();
  holdFocus();
  window().unset_focus();
  Gtk::Widget& place = *s->podium()[0];
  // Beside the avatar, clear of the rounded corners: the edge and a point inside.
  const int y = 30;
  const auto idle = test::drawnAround(place, 0);
  ASSERT_TRUE(test::hover(place));
  settle();
  const auto hovered = test::drawnAround(place, 0);
  const unsigned edge = hovered.at(hovered.area.get_x(), hovered.area.get_y() + y);
  const unsigned inside = hovered.at(hovered.area.get_x() + 8, hovered.area.get_y() + y);
  // The page under ink at 4 %, as the rows' highlight.
  unsigned wash = 0;
  for (int shift = 0; shift < 24; shift += 8)
    wash |= static_cast<unsigned>(
                std::lround(0.96 * (palette::page.argb >> shift & 0xFF) + 0.04 * (palette::ink.argb >> shift & 0xFF)))
            << shift;
  EXPECT_NE(idle.at(idle.area.get_x() + 8, idle.area.get_y() + y), inside) << "no highlight";
  EXPECT_LE(test::colorDistance(inside, wash), 2) << std::hex << inside;
  EXPECT_LE(test::colorDistance(edge, inside), 2) << "a frame: " << std::hex << edge;

  for (Gtk::Widget* p : {s->podium()[0], s->podium()[1]}) {
    EXPECT_TRUE(test::ringFollows(test::focusRingAlong(*p, test::outlineOf(*p, 16))));
  }
}

TEST_F(Screens, GroupRankingRefusedSessionIsAFailureNotASignOut) {
  routes::on(fake, routes::kGroupLeaderboard, fake::detail(401, "no"));
  auto* s = push<GroupRankingScreen>(*context, std::int64_t{21}, std::string("Halaqah Subuh"));
  ASSERT_TRUE(runUntil([&] { return s->shownView() == "error"; }));
  EXPECT_TRUE(hasText(s, "Gagal memuat peringkat."));
  EXPECT_EQ(s->errorLabel().get_text(), "Sesi berakhir (401)");
  EXPECT_TRUE(auth->isLoggedIn());
}

}  // namespace
}  // namespace td
