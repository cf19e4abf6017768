// The Mushaf page view: geometry, colour rules, zoom rules, the rows and word runs of a drawn page
// in its own (private-use) font, and the view's loading and error states.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/paths.h"
#include "fake_service/fake_service.h"
#include "mushaf/mushaf_page_painter.h"
#include "mushaf/mushaf_page_view.h"
#include "mushaf/page_font.h"
#include "net/net.h"
#include "support/loop.h"
#include "support/widget_fixture.h"

namespace fs = std::filesystem;

namespace td {
namespace {

using fake::Json;

// A view at least as high as it is wide gives the page its full width; the square case shows that
// equality counts as portrait. In landscape the width is 0.62 of the height: 800 gives 496,
// centred at (1000 - 496) / 2 = 252. Eleven glyphs fill a page's width.
TEST(PageGeometryRules, PortraitAndLandscape) {
  struct Case {
    double w, h, pageW, x;
  } cases[] = {{600, 1000, 600, 0}, {1000, 800, 496, 252}, {800, 800, 800, 0}};
  for (auto& c : cases) {
    auto g = pageGeometry(c.w, c.h);
    EXPECT_DOUBLE_EQ(g.width, c.pageW) << c.w << "x" << c.h;
    EXPECT_DOUBLE_EQ(g.height, c.h);
    EXPECT_DOUBLE_EQ(g.x, c.x);
    EXPECT_DOUBLE_EQ(g.glyphSize, c.pageW / 11);
  }
}

// The sets overlap on purpose, since a word in one set only would not show which rule wins. Word 2
// is read, red and coloured by a reader; word 1 is read and gold.
TEST(WordColourRules, FirstRuleThatApplies) {
  MushafWordSets sets;
  sets.covered = {1, 2, 3, 4};
  sets.gold = {1, 5};
  sets.red = {2, 6};
  sets.readerColours = {{2, Color{0xFF3366CC}}, {7, Color{0xFF3366CC}}};
  struct Case {
    std::optional<std::int64_t> id;
    Color want;
    const char* why;
  } cases[] = {
      {std::nullopt, mushaf_colour::noWordId, "no word id, even amid read words"},
      {2, Color{0xFF3366CC}, "a reader colour hides red and read"},
      {7, Color{0xFF3366CC}, "a reader colour alone"},
      {1, mushaf_colour::gold, "gold hides read"},
      {6, mushaf_colour::red, "red"},
      {3, mushaf_colour::read, "read"},
      {9, mushaf_colour::unread, "not read yet"},
  };
  for (auto& c : cases) {
    PageItem item;
    item.wordId = c.id;
    EXPECT_EQ(wordColour(item, sets).argb, c.want.argb) << c.why;
  }
}

// The callback counts rebuilds. One is due only when the state changes between whole page and
// zoomed, not for every change of the transform: a scale of 1.005 is still the whole page and
// costs none, 1.2 costs the first and the reset the second.
TEST(ZoomRules, ThresholdLimitsAndReset) {
  int rebuilds = 0;
  MushafPageViewState state(0, [&] { ++rebuilds; });  // page 0 fails at once: no request
  EXPECT_EQ(state.phase(), MushafPageViewState::Phase::failed);
  auto& z = state.zoomTransform();
  z.set(ZoomTransform{1.005, 0, 0});
  EXPECT_FALSE(state.zoomed());
  EXPECT_EQ(rebuilds, 0);
  z.set(ZoomTransform{1.2, 0, 0});
  EXPECT_TRUE(state.zoomed());
  EXPECT_EQ(rebuilds, 1);
  state.resetZoom();  // the double click
  EXPECT_EQ(z.get(), ZoomTransform{});
  EXPECT_FALSE(state.zoomed());
  EXPECT_EQ(rebuilds, 2);

  ZoomTransform t;
  // The scale is held between 1 and 4, so factors of 10 and 0.5 end at the limits.
  EXPECT_DOUBLE_EQ(t.zoomedAt(10, 50, 50, 100, 100).scale, 4.0);
  EXPECT_DOUBLE_EQ(t.zoomedAt(0.5, 50, 50, 100, 100).scale, 1.0);
  auto two = t.zoomedAt(2, 50, 50, 100, 100);  // about the centre
  // The point under the cursor stays put: 50 - 2 * 50 = -50.
  EXPECT_DOUBLE_EQ(two.tx, -50);
  EXPECT_EQ(t.pannedBy(30, 30, 100, 100), t);                  // nothing to pan at scale 1
  // At scale 2 the page is 200 wide in a view of 100, so tx may run from -100 to 0. Panning from
  // -50 by -500 would give -550 and is held at -100.
  EXPECT_DOUBLE_EQ(two.pannedBy(-500, 0, 100, 100).tx, -100);  // the page keeps covering the view
}

Json item(std::optional<int> id, int line, int surah, int ayah, const char* glyph) {
  Json o = {{"line", line}, {"surah", surah}, {"ayah", ayah}, {"glyph", glyph}};
  if (id) o["word_id"] = *id;
  return o;
}

class PageDrawing : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's directory; the
    // removal after it clears what an earlier run with the same id may have left.
    dir = fs::temp_directory_path() / ("td-mushaf-view-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    setDocumentsDirectory(dir.string());
    setBaseUrl(fake.baseUrl());
    clearLayoutCacheForTesting();
    std::ifstream in(TD_MUSHAF_TEST_FONT, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    // The handler owns a copy of the font's bytes, because the stream they were read into is gone
    // when SetUp returns. Any font path gets this same font.
    fake.on("GET", "/fonts/*", [font = s.str()](const fake::Request&) { return fake::bytes(200, font); });
  }
  void TearDown() override {
    clearLayoutCacheForTesting();
    setBaseUrl(std::nullopt);
    setDocumentsDirectory(std::nullopt);
    fs::remove_all(dir);
  }
  // Only this exact page is served, so a page a test has not set up is answered with 404.
  void servePage(int page, Json words) {
    fake.on("GET", "/pages/" + std::to_string(page),
            fake::json(200, {{"page", page}, {"font", "x"}, {"words", words}}));
  }
  fs::path dir;
  fake::FakeService fake;
};

// Line 3 ends surah 1 (glyphs F000..F002 and an ayah sign without id); surah 2 starts on line 4.
Json twoSurahs() {
  return {item(1, 3, 1, 7, "\uF000"), item(2, 3, 1, 7, "\uF001"),
          item(3, 3, 1, 7, "\uF002"), item(std::nullopt, 3, 1, 7, "\uF00F"),
          item(4, 4, 2, 1, "\uF003"), item(5, 4, 2, 1, "\uF004"),
          item(6, 4, 2, 2, "\uF005")};
}

// The set of loaded fonts is static and the fixture does not reset it, so each drawing test uses
// page numbers of its own.
TEST_F(PageDrawing, RowsRunsAndColoursOfAPageInItsPrivateUseFont) {
  servePage(31, twoSurahs());
  auto layout = test::await(MushafPageViewState::load(31));
  EXPECT_TRUE(MushafFontManager::loaded().count(31));

  MushafWordSets sets;
  sets.covered = {1, 2, 3};
  sets.gold = {2};
  sets.readerColours = {{5, Color{0xFF3366CC}}};
  PangoContext* ctx = MushafPagePainter::createContext();
  MushafPagePainter painter(ctx);
  // The painter lays out and paints after this, so it must hold its own reference to the context.
  g_object_unref(ctx);
  painter.layout(layout, 31, sets, 600, 1000);

  const auto& rows = painter.rows();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].row.kind, PageRow::Kind::line);
  EXPECT_EQ(rows[1].row.kind, PageRow::Kind::heading);
  EXPECT_EQ(rows[2].row.kind, PageRow::Kind::basmalah);
  EXPECT_EQ(rows[3].row.kind, PageRow::Kind::line);
  // Lines are exactly a glyph high (600 / 11), the column spaced evenly and the heading centred.
  EXPECT_NEAR(rows[0].height, 600.0 / 11, 0.01);
  // The space above the first row is the measure: the same gap must return between rows and below
  // the last one.
  double gap = rows[0].y;
  EXPECT_NEAR(rows[1].y - (rows[0].y + rows[0].height), gap, 0.01);
  EXPECT_NEAR(1000 - (rows[3].y + rows[3].height), gap, 0.01);
  EXPECT_NEAR(rows[1].x + rows[1].width / 2, 300, 0.01);

  // The surface has the size given to the layout, so row and run coordinates can be used directly
  // as pixel positions.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 600, 1000);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  painter.paint(cr);
  cairo_destroy(cr);
  // Cairo must finish pending drawing before the pixels are read directly.
  cairo_surface_flush(s);

  struct Want {
    std::size_t row;
    // One colour per item of the row in reading order. Row 0 holds words 1 to 3 and the sign
    // without id; word 2 is also read, but gold wins. Row 3 holds words 4 to 6, of which only word
    // 5 has a reader's colour.
    std::vector<std::uint32_t> colours;  // right to left
  } lines[] = {
      {0, {mushaf_colour::read.argb, mushaf_colour::gold.argb, mushaf_colour::read.argb, mushaf_colour::noWordId.argb}},
      {3, {mushaf_colour::unread.argb, 0xFF3366CC, mushaf_colour::unread.argb}},
  };
  for (auto& want : lines) {
    const auto& row = rows[want.row];
    auto runs = painter.runsOf(row);
    // This has to stop the test on a mismatch, since the loop uses the same index for both lists.
    ASSERT_EQ(runs.size(), want.colours.size());
    for (std::size_t k = 0; k < runs.size(); ++k) {
      // Right to left in reading order, although the glyphs are of bidi class L.
      EXPECT_EQ(runs[k].item, k) << "row " << want.row;
      EXPECT_NEAR(runs[k].width, 600.0 / 11, 0.5);
      EXPECT_EQ(runs[k].colour.argb, want.colours[k]) << "row " << want.row << " run " << k;
      // The sample is the middle of the glyph's box, so the test font needs ink there. The small
      // tolerance below allows for rounding in the drawing.
      unsigned px = test::pixelAt(s, int(runs[k].x + runs[k].width / 2), int(row.y + row.height / 2));
      EXPECT_LE(test::colorDistance(px, want.colours[k]), 2) << std::hex << px << " row " << want.row << " run " << k;
    }
    EXPECT_GT(runs.front().x, runs.back().x);
  }
  // The heading's frame: its cream fill beside the text, its gold border at the edge.
  const auto& h = rows[1];
  EXPECT_LE(test::colorDistance(test::pixelAt(s, int(h.x + 8), int(h.y + h.height / 2)),
                                mushaf_colour::headingFill.argb),
            2);
  cairo_surface_destroy(s);

  // New word sets only recolour.
  sets.covered.insert(6);
  painter.layout(layout, 31, sets, 600, 1000);
  // The last run of this row is word 6, which was checked as unread above and is now read.
  EXPECT_EQ(painter.runsOf(painter.rows()[3]).back().colour.argb, mushaf_colour::read.argb);
}

// Surahs 1 and 9 get a heading alone, surah 2 a heading and a basmalah, which makes seven rows out
// of three glyph lines.
TEST_F(PageDrawing, HeadingsWithAndWithoutBasmalahAndALongLineScaledDown) {
  Json words = {item(1, 1, 1, 1, "\uF000"), item(2, 5, 9, 1, "\uF001"), item(3, 9, 2, 1, "\uF002")};
  for (int i = 0; i < 14; ++i) words.push_back(item(10 + i, 9, 2, 1, "\uF003"));  // 15 glyphs on one line
  servePage(32, words);
  auto layout = test::await(MushafPageViewState::load(32));
  PangoContext* ctx = MushafPagePainter::createContext();
  MushafPagePainter painter(ctx);
  g_object_unref(ctx);
  painter.layout(layout, 32, {}, 1000, 800);  // landscape: a page of 496
  std::vector<PageRow::Kind> kinds;
  for (auto& r : painter.rows()) kinds.push_back(r.row.kind);
  using K = PageRow::Kind;
  EXPECT_EQ(kinds, (std::vector<K>{K::heading, K::line, K::heading, K::line, K::heading, K::basmalah, K::line}));
  const auto& longLine = painter.rows().back();
  EXPECT_NEAR(longLine.width, 496, 0.5);
  // Fifteen glyphs of 496 / 11 would be about 676 wide, so the line shrinks by 11 / 15, roughly
  // 0.73, to fit the 496 of the page.
  EXPECT_NEAR(longLine.scale, 11.0 / 15, 0.01);
  EXPECT_NEAR(longLine.x, 252, 0.5);  // centred, free space left and right
}

TEST_F(PageDrawing, ViewShowsProgressUntilTheFontIsInThenTheErrorText) {
  servePage(33, twoSurahs());
  // The font's answer never begins, which holds the view between a loaded layout and a missing
  // font for as long as the test needs.
  fake.script("GET /fonts/*", {fake::Fault::stallHead});
  auto words = std::make_shared<MushafWordSets>();
  MushafPageView view(33, words);
  test::runUntil([&] { return fake.count("GET", "/fonts/*") == 1; });
  // Lets the loop run on after the font request, so that a view which switched to the page too
  // early would be caught.
  test::runFor(std::chrono::milliseconds(50));
  EXPECT_EQ(view.get_visible_child_name(), "loading");  // the layout is in, the font is not

  // The update comes while page 33 is still waiting for its font; the view must follow the new
  // page and not stay on the old load.
  view.update(34, words);  // a page the fake does not have
  test::runUntil([&] { return view.state().phase() != MushafPageViewState::Phase::loading; });
  EXPECT_EQ(view.get_visible_child_name(), "error");
  auto* label = dynamic_cast<Gtk::Label*>(view.get_visible_child());
  ASSERT_TRUE(label);
  EXPECT_EQ(label->get_text(), "Gagal memuat halaman:\nException: GET /pages/34 → 404");

  // The zoom is set on the state directly, as a gesture would leave it. The loop does not run
  // between the update below and its check, so the reset has to happen within update itself.
  view.state().zoomTransform().set(ZoomTransform{2, 0, 0});
  EXPECT_TRUE(view.panningEnabled());
  view.update(35, words);  // another page: zoom back to the whole page
  EXPECT_FALSE(view.panningEnabled());
}

TEST_F(PageDrawing, ViewDrawsTheLoadedPage) {
  servePage(36, twoSurahs());
  auto words = std::make_shared<MushafWordSets>();
  words->covered = {1, 2, 3};
  MushafPageView view(36, words);
  test::runUntil([&] { return view.state().phase() == MushafPageViewState::Phase::ready; });
  EXPECT_EQ(view.get_visible_child_name(), "page");
  // Rendering comes before the painter is examined, so its rows have the geometry of the same 600
  // by 1000 surface that is sampled.
  cairo_surface_t* s = test::renderWidget(view, 600, 1000);
  ASSERT_TRUE(view.painter());
  const auto& row = view.painter()->rows()[0];
  auto runs = view.painter()->runsOf(row);
  ASSERT_EQ(runs.size(), 4u);
  // The first run is word 1, which is in the covered set, so its centre must show the read colour.
  unsigned px = test::pixelAt(s, int(runs[0].x + runs[0].width / 2), int(row.y + row.height / 2));
  EXPECT_LE(test::colorDistance(px, mushaf_colour::read.argb), 2) << std::hex << px;
  cairo_surface_destroy(s);
}

}  // namespace
}  // namespace td
