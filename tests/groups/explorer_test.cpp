// The explorer: its search (the latest answer wins), the meta line, the create sheet's rules, the
// creation with its photo and its failures, the list/grid choice on disk; then the real screen
// pressed through GTK's event path.
#include <gdk/gdkkeysyms.h>
#include <gtkmm/offscreenwindow.h>

#include <filesystem>
#include <fstream>
#include <set>

#include <sys/stat.h>

#include "core/errors.h"
#include "fake_service/fake_service.h"
#include "frame/main_shell.h"
#include "groups/explorer_screen.h"
#include "groups/group_detail_screen.h"
#include "groups_env.h"
#include "support/focus_ring.h"
#include "support/gtk_events.h"
#include "support/loop.h"
#include "ui/nav_bar.h"

namespace td {
namespace {

using test::Json;
using test::runUntil;
namespace routes = test::routes;

// A host without a display: records what the state asks of it.
class RecordingExplorerHost : public ExplorerHost {
public:
  bool shown() const override { return true; }
  void rebuild() override { ++rebuilds; }
  void showMessage(std::string text) override { messages.push_back(std::move(text)); }
  Task<void> openGroupPage(std::int64_t groupId) override {
    opened.push_back(groupId);
    co_return;
  }
  Task<std::optional<NewGroup>> showCreateSheet() override { co_return sheetAnswer; }

  int rebuilds = 0;
  std::vector<std::string> messages;
  std::vector<std::int64_t> opened;
  std::optional<NewGroup> sheetAnswer;
};

class Explorer : public test::SessionFixture {
protected:
  void serveSearch(Json groups) {
    routes::on(fake, routes::kGroupSearch, fake::json(200, {{"groups", std::move(groups)}}));
  }
  std::optional<std::string> lastQuery() {
    auto r = routes::last(fake, routes::kGroupSearch);
    return r ? r->queryParam("q") : std::nullopt;
  }
  RecordingExplorerHost host;
};

TEST_F(Explorer, SearchesTheTrimmedTextAndShowsOnlyTheLatestAnswer) {
  ExplorerScreenState state(*context, host);
  state.start();
  ASSERT_TRUE(runUntil([&] { return !state.pending(); }));
  EXPECT_EQ(lastQuery(), "");
  EXPECT_EQ(state.results().size(), 1u);

  // The texts of an empty answer, by the raw text.
  serveSearch(Json::array());
  const struct {
    std::string typed, sent, empty;
    bool offersCreate;
  } cases[] = {
      {"  ngaji ramadhan ", "ngaji ramadhan", "Grup tak ditemukan.", false},
      {"   ", "", "Grup tak ditemukan.", false},
      {"", "", "Belum ada grup. Buat yang pertama!", true},
  };
  for (const auto& c : cases) {
    state.setText(c.typed);
    EXPECT_TRUE(state.pending());
    ASSERT_TRUE(runUntil([&] { return !state.pending(); })) << c.typed;
    EXPECT_EQ(lastQuery(), c.sent) << c.typed;
    EXPECT_TRUE(state.results().empty());
    EXPECT_EQ(state.emptyText(), c.empty) << c.typed;
    EXPECT_EQ(state.emptyOffersCreate(), c.offersCreate) << c.typed;
  }

  // The first answer comes after the second: it is dropped.
  std::vector<fake::Responder> held;
  fake.onAsync("GET", routes::kGroupSearch.pattern, [&](const fake::Request& r, fake::Responder answer) {
    if (r.queryParam("q") == "a")
      held.push_back(answer);
    else
      answer(fake::json(200, {{"groups", Json::array({routes::groupSummary(2, "Ab")})}}));
  });
  state.setText("a");
  ASSERT_TRUE(runUntil([&] { return held.size() == 1; }));
  state.setText("ab");
  ASSERT_TRUE(runUntil([&] { return !state.pending(); }));
  held[0](fake::json(200, {{"groups", Json::array({routes::groupSummary(1, "A")})}}));
  test::runFor(std::chrono::milliseconds(100));
  ASSERT_EQ(state.results().size(), 1u);
  EXPECT_EQ(state.results()[0].id, 2);

  // A failed search looks like an empty answer.
  routes::on(fake, routes::kGroupSearch, fake::detail(500, "Rusak"));
  state.reload();
  ASSERT_TRUE(runUntil([&] { return !state.pending(); }));
  EXPECT_TRUE(state.results().empty());
  EXPECT_TRUE(host.messages.empty());
}

TEST(ExplorerLogic, MetaLineAndCreateButtonRules) {
  auto group = [](std::int64_t tugas, double persen) {
    api::GroupSummary g;
    g.anggota = 12;
    g.tugas = tugas;
    g.khatamPersen = persen;
    return g;
  };
  EXPECT_EQ(groupMetaLine(group(0, 80)), "12 anggota");
  EXPECT_EQ(groupMetaLine(group(3, 49.5)), "12 anggota \u00B7 50% khatam");
  EXPECT_EQ(groupMetaLine(group(1, 49.4)), "12 anggota \u00B7 49% khatam");

  const struct {
    std::string name;
    bool enabled;
  } names[] = {{"ab", false}, {" ab ", false},           {" abc ", true},
               {"abc", true}, {"\u00A0ab\u3000", false}, {"a\U0001F600", true}};  // an emoji is two UTF-16 units
  for (const auto& n : names) {
    CreateGroupSheetState s;
    s.setName(n.name);
    EXPECT_EQ(s.canCreate(), n.enabled) << n.name;
    EXPECT_EQ(s.result().has_value(), n.enabled) << n.name;
  }
  CreateGroupSheetState s;
  s.setName(" abc ");
  s.setDescription("  ");
  ASSERT_TRUE(s.result());
  EXPECT_EQ(s.result()->name, "abc");
  EXPECT_EQ(s.result()->description, "");
  EXPECT_FALSE(s.result()->photoBytes);
}

TEST_F(Explorer, CreatesTheGroupUploadsItsPhotoAndOpensItsPage) {
  ExplorerScreenState state(*context, host);
  NewGroup made{"Khataman Ramadhan", "", std::string("JPEGDATA"), std::string("image/jpeg"), std::string("a.jpg")};
  host.sheetAnswer = made;
  routes::on(fake, routes::kGroupCreate, fake::json(200, {{"id", 101}}));
  routes::on(fake, routes::kGroupPhoto, fake::json(200, {{"photo_url", "http://x/p.jpg"}}));
  test::await(state.createGroup());
  auto sent = routes::last(fake, routes::kGroupCreate);
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->json(), Json({{"name", "Khataman Ramadhan"}, {"description", ""}}));
  ASSERT_EQ(routes::count(fake, routes::kGroupPhoto), 1u);
  EXPECT_EQ(routes::last(fake, routes::kGroupPhoto)->path, "/groups/101/photo");
  EXPECT_EQ(host.opened, std::vector<std::int64_t>{101});

  // A failed upload is silent: the page opens all the same.
  routes::on(fake, routes::kGroupPhoto, fake::detail(413, "Terlalu besar"));
  test::await(state.createGroup());
  EXPECT_EQ(host.opened.size(), 2u);
  EXPECT_TRUE(host.messages.empty());

  // A dismissed sheet sends nothing.
  fake.clearLog();
  host.sheetAnswer.reset();
  test::await(state.createGroup());
  EXPECT_EQ(routes::count(fake, routes::kGroupCreate), 0u);

  // A failed creation: its text, and nothing else (no new search).
  host.sheetAnswer = NewGroup{"Abc", "", std::nullopt, std::nullopt, std::nullopt};
  const struct {
    fake::Response answer;
    std::string message;
  } failures[] = {{fake::detail(409, "Nama grup sudah dipakai"), "Nama grup sudah dipakai"},
                  {fake::json(500, Json::object()), "Gagal (500)"}};
  // The search after the last page closed has been answered.
  ASSERT_TRUE(runUntil([&] { return !state.pending(); }));
  for (const auto& f : failures) {
    routes::on(fake, routes::kGroupCreate, f.answer);
    const auto searches = routes::count(fake, routes::kGroupSearch);
    test::await(state.createGroup());
    EXPECT_EQ(host.messages.back(), f.message);
    EXPECT_EQ(routes::count(fake, routes::kGroupPhoto), 0u);
    test::runFor(std::chrono::milliseconds(100));
    EXPECT_EQ(routes::count(fake, routes::kGroupSearch), searches);
  }
  EXPECT_EQ(host.opened.size(), 2u);
}

TEST_F(Explorer, TwoQuickToggles) {
  ExplorerScreenState state(*context, host);
  const bool before = state.grid();
  state.toggleView();
  state.toggleView();
  EXPECT_EQ(state.grid(), before);
  const std::string file = context->settings->file();
  // Both saves land, the second last.
  ASSERT_TRUE(runUntil([&] {
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    return text.find(std::string("\"exploreGrid\":") + (before ? "true" : "false")) != std::string::npos;
  }));
  test::runFor(std::chrono::milliseconds(200));
  auto reread = std::make_shared<Settings>(file);
  test::await(reread->load());
  EXPECT_EQ(reread->exploreGrid, before);
  state.toggleView();
  ASSERT_TRUE(runUntil([&] {
    auto again = std::make_shared<Settings>(file);
    test::await(again->load());
    return again->exploreGrid == !before;
  }));
}

// ---- The screen ----

class ExplorerWidgets : public test::ScreenFixture {
protected:
  ExplorerScreen* open() {
    auto* screen = push<ExplorerScreen>(*context);
    EXPECT_TRUE(runUntil([&] { return !screen->state().pending(); }));
    settle();
    return screen;
  }
};

TEST_F(ExplorerWidgets, TypesSwitchesViewsAndOpensAGroup) {
  Json groups = Json::array({routes::groupSummary(21, "Halaqah Subuh", {{"khatam_count", 3}}),
                             routes::groupSummary(24, " ", {{"tugas", 0}, {"photo_url", fake.baseUrl() + "/p.png"}}),
                             routes::groupSummary(25, "Tadarus Karyawan")});
  routes::on(fake, routes::kGroupSearch, fake::json(200, {{"groups", groups}}));
  auto* screen = open();
  ASSERT_EQ(screen->entries().size(), 3u);
  auto* first = screen->entries()[0];
  EXPECT_EQ(first->nameLabel().get_text(), "Halaqah Subuh");
  EXPECT_EQ(first->metaLabel().get_text(), "5 anggota \u00B7 10% khatam");
  EXPECT_EQ(first->avatar().badge(), "3\u00D7");
  EXPECT_EQ(first->avatar().letter(), "H");
  // The badge reaches 6 px beyond the 48 px square, and the row is laid out around the square
  // alone: its texts start where a row without a badge has them.
  EXPECT_EQ(first->avatar().get_allocated_width(), 48);
  EXPECT_EQ(first->avatar().get_allocated_height(), 48);
  ASSERT_NE(first->avatar().pill(), nullptr);
  int pillRight = 0, pillBottom = 0;
  auto* pill = first->avatar().pill();
  ASSERT_TRUE(pill->translate_coordinates(first->avatar(), pill->get_allocated_width(), pill->get_allocated_height(),
                                          pillRight, pillBottom));
  EXPECT_EQ(pillRight, 54);
  EXPECT_EQ(pillBottom, 54);
  int badgedX = 0, plainX = 0, y = 0;
  ASSERT_TRUE(first->nameLabel().translate_coordinates(*first, 0, 0, badgedX, y));
  ASSERT_TRUE(screen->entries()[2]->nameLabel().translate_coordinates(*screen->entries()[2], 0, 0, plainX, y));
  EXPECT_EQ(badgedX, plainX);
  EXPECT_EQ(first->get_allocated_height(), screen->entries()[2]->get_allocated_height());
  auto* second = screen->entries()[1];
  EXPECT_EQ(second->metaLabel().get_text(), "5 anggota");
  EXPECT_EQ(second->avatar().badge(), "");
  EXPECT_EQ(second->avatar().letter(), "?");
  EXPECT_TRUE(second->avatar().image()->started());  // in view: its picture loads

  // Typing searches at every key.
  fake.clearLog();
  ASSERT_TRUE(test::tap(screen->searchEntry()));
  test::typeText(screen->searchEntry(), " ha");
  ASSERT_TRUE(runUntil([&] { return routes::count(fake, routes::kGroupSearch) == 3; }));
  std::set<std::string> sent;
  for (const auto& r : fake.requests()) sent.insert(r.queryParam("q").value_or("-"));
  EXPECT_EQ(sent, (std::set<std::string>{"", "h", "ha"}));
  ASSERT_TRUE(runUntil([&] { return !screen->state().pending(); }));
  EXPECT_EQ(screen->state().text(), " ha");

  // The switch: grid cards (as tall as 0.95 of their width), then the list again.
  ASSERT_TRUE(runUntil([&] { return !screen->state().pending(); }));
  settle();
  EXPECT_EQ(screen->viewButton().get_tooltip_text(), "Tampilan kartu");
  ASSERT_TRUE(test::tap(screen->viewButton()));
  settle();
  EXPECT_TRUE(context->settings->exploreGrid);
  EXPECT_EQ(screen->viewButton().get_tooltip_text(), "Tampilan daftar");
  ASSERT_EQ(screen->entries().size(), 3u);
  auto* card = screen->entries()[0];
  // The cards are laid out on a frame after the switch, a loaded machine's frames apart.
  ASSERT_TRUE(runUntil([&] {
    return card->get_allocated_width() > 1 && card->avatar().image()->get_allocated_width() > 1 &&
           screen->entries()[2]->get_allocated_width() > 1;
  }));
  settle();
  EXPECT_NEAR(card->get_allocated_height(), 0.95 * card->get_allocated_width(), 2);
  // The badge hangs over the corner; the square itself stands in the card's middle.
  int squareX = 0, squareY = 0;
  ASSERT_TRUE(card->avatar().image()->translate_coordinates(*card, 0, 0, squareX, squareY));
  EXPECT_NEAR(squareX + 32, card->get_allocated_width() / 2.0, 1);
  EXPECT_EQ(screen->entries()[2]->get_allocated_width(), card->get_allocated_width());

  // A card opens its group; closing the page searches again.
  const auto searches = routes::count(fake, routes::kGroupSearch);
  ASSERT_TRUE(test::tap(*screen->entries()[2]));
  ASSERT_NE(top<GroupDetailScreen>(), nullptr);
  EXPECT_EQ(top<GroupDetailScreen>()->groupId(), 25);
  nav().pop();
  EXPECT_TRUE(runUntil([&] { return routes::count(fake, routes::kGroupSearch) == searches + 1; }));
  ASSERT_TRUE(runUntil([&] { return !screen->state().pending(); }));
  settle();
  ASSERT_TRUE(test::tap(screen->viewButton()));
  EXPECT_FALSE(context->settings->exploreGrid);
}

TEST_F(ExplorerWidgets, EmptyViewsAndCreatingThroughTheSheet) {
  routes::on(fake, routes::kGroupSearch, fake::json(200, {{"groups", Json::array()}}));
  auto* screen = open();
  ASSERT_NE(screen->emptyLabel(), nullptr);
  EXPECT_EQ(screen->emptyLabel()->get_text(), "Belum ada grup. Buat yang pertama!");
  ASSERT_NE(screen->emptyCreateButton(), nullptr);

  // The sheet: the name takes the focus; two letters leave "Buat grup" off, three turn it on.
  ASSERT_TRUE(test::tap(*screen->emptyCreateButton()));
  settle();
  auto* sheet = test::findFirst<CreateGroupSheet>(topRoute());
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(runUntil([&] { return sheet->nameEntry().has_focus(); }));
  test::typeText(sheet->nameEntry(), " ab ");
  EXPECT_FALSE(sheet->createButton().get_sensitive());
  test::pressKey(sheet->nameEntry(), GDK_KEY_BackSpace);
  test::typeText(sheet->nameEntry(), "c ");
  EXPECT_TRUE(sheet->createButton().get_sensitive());
  ASSERT_TRUE(test::tap(sheet->descriptionView()));
  test::typeText(sheet->descriptionView(), "Tiap subuh");

  // A photo from the picker shows in the circle and goes up after the creation.
  const auto picture = std::filesystem::path(dir) / "foto.PNG";
  auto pixbuf = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, 40, 40);
  pixbuf->fill(0x3366aaff);
  pixbuf->save(picture.string(), "png");
  ui::setFakeImageChooserForTests([&]() -> std::optional<std::string> { return picture.string(); });
  ASSERT_TRUE(test::tap(sheet->photoButton()));
  ASSERT_TRUE(runUntil([&] { return static_cast<bool>(sheet->photoShown()); }));
  ui::setFakeImageChooserForTests(nullptr);

  routes::on(fake, routes::kGroupCreate, fake::json(200, {{"id", 101}}));
  routes::on(fake, routes::kGroupPhoto, fake::json(200, {{"photo_url", "http://x/p.jpg"}}));
  ASSERT_TRUE(test::tap(sheet->createButton()));
  ASSERT_TRUE(runUntil([&] { return top<GroupDetailScreen>() != nullptr; }));
  EXPECT_EQ(top<GroupDetailScreen>()->groupId(), 101);
  EXPECT_EQ(routes::last(fake, routes::kGroupCreate)->json(), Json({{"name", "abc"}, {"description", "Tiap subuh"}}));
  ASSERT_TRUE(runUntil([&] { return routes::count(fake, routes::kGroupPhoto) == 1; }));
  const auto parts = routes::last(fake, routes::kGroupPhoto)->multipart();
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].contentType, "image/jpeg");

  // Closing the page searches again; a spaces-only text finds nothing and offers no button.
  nav().pop();
  settle();
  ASSERT_TRUE(test::tap(screen->searchEntry()));
  test::typeText(screen->searchEntry(), "  ");
  ASSERT_TRUE(runUntil([&] { return !screen->state().pending() && screen->emptyLabel(); }));
  EXPECT_EQ(screen->emptyLabel()->get_text(), "Grup tak ditemukan.");
  EXPECT_EQ(screen->emptyCreateButton(), nullptr);

  // A failed creation shows the service's text in the snack bar.
  routes::on(fake, routes::kGroupCreate, fake::detail(409, "Nama grup sudah dipakai"));
  ASSERT_TRUE(test::tap(screen->createButton()));
  settle();
  sheet = test::findFirst<CreateGroupSheet>(topRoute());
  ASSERT_NE(sheet, nullptr);
  test::typeText(sheet->nameEntry(), "Halaqah");
  test::pressKey(sheet->nameEntry(), GDK_KEY_Escape);  // dismissed: nothing sent
  settle();
  EXPECT_EQ(test::findFirst<CreateGroupSheet>(topRoute()), nullptr);
  EXPECT_EQ(routes::count(fake, routes::kGroupCreate), 1u);
  ASSERT_TRUE(test::tap(screen->createButton()));
  settle();
  sheet = test::findFirst<CreateGroupSheet>(topRoute());
  ASSERT_NE(sheet, nullptr);
  test::typeText(sheet->nameEntry(), "Halaqah");
  ASSERT_TRUE(test::tap(sheet->createButton()));
  ASSERT_TRUE(runUntil([&] { return snackText() == "Nama grup sudah dipakai"; }));
}

// A failed creation changes nothing but the message: the list stays, where it was scrolled.
TEST_F(ExplorerWidgets, AFailedCreationLeavesTheListWhereItWas) {
  Json groups = Json::array();
  for (int i = 1; i <= 60; ++i) groups.push_back(routes::groupSummary(i, "Halaqah " + std::to_string(i)));
  routes::on(fake, routes::kGroupSearch, fake::json(200, {{"groups", groups}}));
  routes::on(fake, routes::kGroupCreate, fake::json(500, Json::object()));
  auto* screen = open();
  auto adj = screen->scroller().get_vadjustment();
  adj->set_value(600);
  settle();
  const double kept = adj->get_value();
  ASSERT_GT(kept, 0);
  const auto searches = routes::count(fake, routes::kGroupSearch);
  ASSERT_TRUE(test::tap(screen->createButton()));
  settle();
  auto* sheet = test::findFirst<CreateGroupSheet>(topRoute());
  ASSERT_NE(sheet, nullptr);
  test::typeText(sheet->nameEntry(), "Halaqah Baru");
  ASSERT_TRUE(test::tap(sheet->createButton()));
  ASSERT_TRUE(runUntil([&] { return snackText() == "Gagal (500)"; }));
  test::runFor(std::chrono::milliseconds(100));
  EXPECT_EQ(routes::count(fake, routes::kGroupSearch), searches);
  EXPECT_FALSE(screen->spinnerShown());
  EXPECT_EQ(adj->get_value(), kept);
}

// A photo still being read when the sheet is dismissed goes nowhere: the sheet is gone with it.
TEST_F(ExplorerWidgets, APhotoReadAfterTheSheetWasDismissedGoesNowhere) {
  routes::on(fake, routes::kGroupSearch, fake::json(200, {{"groups", Json::array()}}));
  auto* screen = open();
  // The picked file is a pipe: the reading waits until the test writes the picture into it.
  const auto pipe = std::filesystem::path(dir) / "foto.png";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  auto pixbuf = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, 40, 40);
  pixbuf->fill(0x3366aaff);
  gchar* png = nullptr;
  gsize pngSize = 0;
  pixbuf->save_to_buffer(png, pngSize, "png");
  std::string bytes(png, pngSize);
  g_free(png);
  bool asked = false;
  ui::setFakeImageChooserForTests([&]() -> std::optional<std::string> {
    asked = true;
    return pipe.string();
  });
  ASSERT_TRUE(test::tap(screen->createButton()));
  settle();
  auto* sheet = test::findFirst<CreateGroupSheet>(topRoute());
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(test::tap(sheet->photoButton()));
  const bool picking = asked;
  ui::setFakeImageChooserForTests(nullptr);
  if (picking) {
    test::pressKey(window(), GDK_KEY_Escape);
    settle();
  }
  const bool dismissed = test::findFirst<CreateGroupSheet>(topRoute()) == nullptr;
  // The reading ends whenever it began (a worker left waiting on the pipe would hold the program).
  if (picking) std::ofstream(pipe, std::ios::binary) << bytes;
  ASSERT_TRUE(picking);
  ASSERT_TRUE(dismissed);
  test::runFor(std::chrono::milliseconds(500));
  EXPECT_EQ(routes::count(fake, routes::kGroupCreate), 0u);
  // The explorer works on: a new sheet starts without a photo.
  ASSERT_TRUE(test::tap(screen->createButton()));
  settle();
  sheet = test::findFirst<CreateGroupSheet>(topRoute());
  ASSERT_NE(sheet, nullptr);
  EXPECT_FALSE(sheet->photoShown());
  EXPECT_FALSE(sheet->state().photo());
}

// Opening the tab, as by the keyboard on the shell's tab bar, puts the keyboard in the search field.
TEST_F(ExplorerWidgets, OpeningItsTabFocusesTheSearch) {
  AppContext a = *context;
  auto* shell = push<MainShell>(a, std::function<void()>([] {}));
  ASSERT_NE(shell, nullptr);
  auto* tabs = dynamic_cast<ui::GlassNavTabs*>(shell->nav().get_parent());
  auto* explorer = test::findFirst<ExplorerScreen>(shell);
  ASSERT_TRUE(tabs && explorer);
  holdFocus();
  for (int again = 0; again < 2; ++again) {
    tabs->tabButton(1).grab_focus();
    test::pressKey(window(), GDK_KEY_space);
    ASSERT_TRUE(runUntil([&] { return focused() == &explorer->searchEntry(); })) << again;
    test::typeText(window(), "ha");
    EXPECT_EQ(explorer->searchEntry().get_text(), again ? "haha" : "ha");
    tabs->tabButton(0).grab_focus();
    test::pressKey(window(), GDK_KEY_space);
    ASSERT_TRUE(runUntil([&] { return shell->nav().tab() == 0; }));
  }
}

// Back from a group's page (its search done again) the keyboard is on that group's row or card,
// in view, in either view, also for a group far down the list.
TEST_F(ExplorerWidgets, BackFromAGroupTheKeyboardIsOnItAgain) {
  Json groups = Json::array();
  for (int i = 0; i < 40; ++i) groups.push_back(routes::groupSummary(300 + i, "Halaqah " + std::to_string(i)));
  routes::on(fake, routes::kGroupSearch, fake::json(200, {{"groups", groups}}));
  auto* screen = open();
  holdFocus();
  for (bool grid : {false, true}) {
    if (grid != context->settings->exploreGrid) {
      ASSERT_TRUE(test::tap(screen->viewButton()));
      settle();
    }
    for (int index : {1, 27}) {
      SCOPED_TRACE(std::string(grid ? "grid, " : "list, ") + std::to_string(index));
      const std::int64_t id = 300 + index;
      auto* list = screen->list();
      ASSERT_NE(list, nullptr);
      list->scrollTo(static_cast<std::size_t>(grid ? index / 2 : index));
      settle();
      GroupEntry* entry = nullptr;
      for (auto* e : screen->entries())
        if (e->groupId() == id) entry = e;
      ASSERT_NE(entry, nullptr);
      entry->grab_focus();
      test::pressKey(window(), GDK_KEY_Return);
      ASSERT_TRUE(runUntil([&] { return top<GroupDetailScreen>() != nullptr; }));
      test::pressKey(window(), GDK_KEY_Left, GDK_MOD1_MASK);
      ASSERT_TRUE(runUntil([&] { return top<GroupDetailScreen>() == nullptr && !screen->state().pending(); }));
      ASSERT_TRUE(runUntil([&] {
        auto* back = dynamic_cast<GroupEntry*>(focused());
        return back && back->groupId() == id;
      }));
      auto* back = focused();
      int x = 0, y = 0;  // in the scrolled window's view
      ASSERT_TRUE(back->translate_coordinates(*screen->scroller().get_child(), 0, 0, x, y));
      EXPECT_GE(y, 0);
      EXPECT_LE(y + back->get_allocated_height(), screen->scroller().get_vadjustment()->get_page_size());
    }
  }
}

// The bar's and the results' controls show rings that stand out at least 3:1 from their fill and
// the page, 2 px wide in the control's shape: among them the dark green "+", on which the ring was a
// thin inner line, and the grid's tiles, whose ring had square corners over the rounded tile.
TEST_F(ExplorerWidgets, FocusRingsOfItsControlsStandOut) {
  routes::on(fake, routes::kGroupSearch,
             fake::json(200, {{"groups", Json::array({routes::groupSummary(21, "Halaqah Subuh"),
                                                      routes::groupSummary(22, "Tadarus Karyawan")})}}));
  auto* screen = open();
  holdFocus();
  for (bool grid : {false, true}) {
    if (grid != context->settings->exploreGrid) {
      ASSERT_TRUE(test::tap(screen->viewButton()));
      settle();
    }
    ASSERT_FALSE(screen->entries().empty());
    const double round = screen->createButton().get_allocated_width() / 2.0;
    const double view = screen->viewButton().get_allocated_width() / 2.0;
    const struct {
      const char* name;
      Gtk::Widget* control;
      std::optional<double> radius;  // of the shape its ring follows
    } cases[] = {{"+", &screen->createButton(), round},
                 {"view", &screen->viewButton(), view},
                 {"search", &screen->searchEntry(), std::nullopt},
                 {grid ? "card" : "row", screen->entries()[0], grid ? 20.0 : 0.0}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_TRUE(test::focusRingHolds(*c.control, c.radius));
    }
  }
}

// The description field is filled as the name field is, not with the toolkit's white.
TEST_F(ExplorerWidgets, TheSheetsDescriptionLooksLikeItsNameField) {
  CreateGroupSheet sheet([](NewGroup) {});
  Gtk::OffscreenWindow window;
  window.add(sheet);
  window.show_all();
  window.resize(420, 640);
  settle();
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, window.get_allocated_width(),
                                                        window.get_allocated_height());
  cairo_t* cr = cairo_create(surface);
  gtk_widget_draw(GTK_WIDGET(window.gobj()), cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  // Inside each field, right of its text and hint.
  auto inside = [&](Gtk::Widget& field) {
    int x = 0, y = 0;
    EXPECT_TRUE(
        field.translate_coordinates(window, field.get_allocated_width() - 12, field.get_allocated_height() / 2, x, y));
    return test::pixelAt(surface, x, y);
  };
  const unsigned name = inside(sheet.nameEntry());
  const unsigned description = inside(sheet.descriptionView());
  cairo_surface_destroy(surface);
  EXPECT_LE(test::colorDistance(name, palette::paper.argb), 3) << std::hex << name;
  EXPECT_LE(test::colorDistance(description, name), 3) << std::hex << description << " against " << name;
  window.remove();
}

}  // namespace
}  // namespace td
