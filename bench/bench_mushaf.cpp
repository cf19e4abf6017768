// One Mushaf page drawn after its font is registered (target: under 16 ms), and the redraw after a
// change of the word sets alone (a hit turning one word read).
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <glib.h>

#include <filesystem>

#include "core/paths.h"
#include "fake_service/fake_service.h"
#include "mushaf/mushaf_page_painter.h"
#include "mushaf/page_font.h"
#include "net/net.h"
#include "support/loop.h"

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

void drawPage(benchmark::State& state) {
  auto& f = fixture();
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 600, 1000);
  td::MushafWordSets sets;
  for (int i = 1; i < 60; ++i) sets.covered.insert(i);
  PangoContext* ctx = td::MushafPagePainter::createContext();
  for (auto _ : state) {
    td::MushafPagePainter painter(ctx);  // nothing laid out yet: the whole page
    painter.layout(f.layout, 100, sets, 600, 1000);
    cairo_t* cr = cairo_create(s);
    painter.paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(s);
  }
  g_object_unref(ctx);
  cairo_surface_destroy(s);
}
BENCHMARK(drawPage)->Unit(benchmark::kMillisecond);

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
