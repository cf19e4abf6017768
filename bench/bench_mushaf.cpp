// One Mushaf page drawn after its font is registered (target: under 16 ms), and the redraw after a
// change of the word sets alone (a hit turning one word read). drawDemoPage draws real pages of the
// demo's whole Mushaf in turn, each in its own page font, with a fresh context and layout each
// time, as a page view opening does.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <glib.h>

#include <cstdio>
#include <filesystem>
#include <utility>
#include <vector>

#include "core/paths.h"
#include "fake_service/fake_service.h"
#include "mushaf/mushaf_page_painter.h"
#include "mushaf/page_font.h"
#include "net/net.h"
#include "support/loop.h"
#include "world_mushaf.h"

namespace {

using td::fake::Json;

// A full page: 15 lines of 9 words and an ayah sign, Amiri standing in for the page's font.
struct PageFixture {
  td::fake::FakeService fake;
  std::string docs;
  td::PageLayoutPtr layout;

  PageFixture() {
    char tmpl[] = "/tmp/td-bench-mushaf-XXXXXX";
    docs = g_mkdtemp(tmpl);
    td::setDocumentsDirectory(docs);
    td::setBaseUrl(fake.baseUrl());
    std::filesystem::create_directories(docs + "/mushaf_fonts");
    std::filesystem::copy_file("/usr/share/fonts/opentype/fonts-hosny-amiri/Amiri-Regular.ttf",
                               docs + "/mushaf_fonts/QCF2100.ttf");
    Json words = Json::array();
    int id = 1;
    for (int line = 1; line <= 15; ++line) {
      for (int w = 0; w < 9; ++w)
        words.push_back({{"word_id", id++}, {"line", line}, {"glyph", "ٱلرَّحْمَٰنِ "}, {"surah", 2}, {"ayah", line + 1}});
      words.push_back({{"line", line}, {"glyph", "۝١ "}, {"surah", 2}, {"ayah", line + 1}});
    }
    fake.on("GET", "/pages/100", td::fake::json(200, {{"page", 100}, {"font", "QCF2100"}, {"words", words}}));
    layout = td::test::await(td::MushafPageViewState::load(100));
  }
  ~PageFixture() { std::filesystem::remove_all(docs); }
};

PageFixture& fixture() {
  static PageFixture f;
  return f;
}

// A page drawn whole by a new painter (nothing laid out yet) onto a 600 x 1000 surface.
void drawWhole(PangoContext* ctx, const td::PageLayoutPtr& layout, int page, const td::MushafWordSets& sets,
               cairo_surface_t* s) {
  td::MushafPagePainter painter(ctx);
  painter.layout(layout, page, sets, 600, 1000);
  cairo_t* cr = cairo_create(s);
  painter.paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(s);
}

void drawPage(benchmark::State& state) {
  auto& f = fixture();
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 600, 1000);
  td::MushafWordSets sets;
  for (int i = 1; i < 60; ++i) sets.covered.insert(i);
  PangoContext* ctx = td::MushafPagePainter::createContext();
  for (auto _ : state) drawWhole(ctx, f.layout, 100, sets, s);
  g_object_unref(ctx);
  cairo_surface_destroy(s);
}
BENCHMARK(drawPage)->Unit(benchmark::kMillisecond);

// Pages from the start, the middle and the end of the demo's Mushaf (short and long lines, a
// surah's opening, the last page), each with its page font.
constexpr int kDemoPages[] = {1, 2, 3, 50, 187, 300, 449, 582, 603, 604};

struct DemoPagesFixture {
  td::fake::FakeService fake;
  std::string docs;
  std::vector<std::pair<int, td::PageLayoutPtr>> pages;

  DemoPagesFixture() {
    const auto& mushaf = demo::Mushaf::get();
    char tmpl[] = "/tmp/td-bench-mushaf-demo-XXXXXX";
    docs = g_mkdtemp(tmpl);
    td::setDocumentsDirectory(docs);
    td::setBaseUrl(fake.baseUrl());
    std::filesystem::create_directories(docs + "/mushaf_fonts");
    for (int page : kDemoPages) {
      char font[32];
      std::snprintf(font, sizeof font, "/mushaf_fonts/QCF2%03d.ttf", page);
      std::filesystem::copy_file(mushaf.fontPath(page), docs + font);
      fake.on("GET", "/pages/" + std::to_string(page),
              td::fake::text(200, mushaf.layoutJson(page), "application/json"));
      pages.emplace_back(page, td::test::await(td::MushafPageViewState::load(page)));
    }
  }
  ~DemoPagesFixture() { std::filesystem::remove_all(docs); }
};

void drawDemoPage(benchmark::State& state) {
  static DemoPagesFixture f;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 600, 1000);
  td::MushafWordSets sets;
  std::size_t next = 0;
  for (auto _ : state) {
    const auto& [page, layout] = f.pages[next++ % f.pages.size()];
    PangoContext* ctx = td::MushafPagePainter::createContext();
    drawWhole(ctx, layout, page, sets, s);
    g_object_unref(ctx);
  }
  cairo_surface_destroy(s);
}
BENCHMARK(drawDemoPage)->Iterations(100)->Unit(benchmark::kMillisecond);

void redrawAfterAHit(benchmark::State& state) {
  auto& f = fixture();
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 600, 1000);
  td::MushafWordSets sets;
  PangoContext* ctx = td::MushafPagePainter::createContext();
  td::MushafPagePainter painter(ctx);
  painter.layout(f.layout, 100, sets, 600, 1000);
  std::int64_t next = 1;
  for (auto _ : state) {
    sets.covered.insert(next++ % 135 + 1);
    painter.layout(f.layout, 100, sets, 600, 1000);
    cairo_t* cr = cairo_create(s);
    painter.paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(s);
  }
  g_object_unref(ctx);
  cairo_surface_destroy(s);
}
BENCHMARK(redrawAfterAHit)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
