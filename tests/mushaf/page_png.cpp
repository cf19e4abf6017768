// Not a test: draws a page of the demo world into a PNG to look at.
//   mushaf_page_png OUT.png [PAGE=1] [WIDTH=600] [HEIGHT=1000]
// A few words are marked to show the colours: read, gold, red and another reader's.
#include <cairo.h>
#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "../../tools/demo_service/world.h"
#include "core/paths.h"
#include "fake_service/fake_service.h"
#include "mushaf/mushaf_page_painter.h"
#include "net/net.h"
#include "support/loop.h"

// Exit codes are 2 for a missing output path, 1 when loading or drawing throws, and 0 otherwise.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: mushaf_page_png OUT.png [PAGE] [WIDTH] [HEIGHT]\n");
    return 2;
  }
  int page = argc > 2 ? std::atoi(argv[2]) : 1;
  int width = argc > 3 ? std::atoi(argv[3]) : 600;
  int height = argc > 4 ? std::atoi(argv[4]) : 1000;

  td::fake::FakeService fake;
  demo::World world{fake};
  demo::installAll(world);
  td::setBaseUrl(fake.baseUrl());
  // g_mkdtemp replaces the X's in place, so the template has to be a writable array, not a string
  // literal.
  char tmpl[] = "/tmp/td-page-png-XXXXXX";
  std::string docs = g_mkdtemp(tmpl);
  td::setDocumentsDirectory(docs);

  try {
    auto layout = td::test::await(td::MushafPageViewState::load(page));
    td::MushafWordSets sets;
    int n = 0;
    for (const auto& item : layout->words) {
      // Ayah signs and other items without an id are not counted, so n numbers the words that can
      // be marked. Word 3 is both read and gold and shows gold; word 10 lies beyond the eight read
      // ones.
      if (!item.wordId) continue;
      ++n;
      if (n <= 8) sets.covered.insert(*item.wordId);
      if (n == 3) sets.gold.insert(*item.wordId);
      if (n == 5) sets.red.insert(*item.wordId);
      if (n == 10) sets.readerColours[*item.wordId] = td::Color{0xFF3366CC};
    }
    PangoContext* ctx = td::MushafPagePainter::createContext();
    td::MushafPagePainter painter(ctx);
    // The painter is used after this, so it has to hold a reference of its own to the context.
    g_object_unref(ctx);
    painter.layout(layout, page, sets, width, height);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(s);
    // A new ARGB32 surface is transparent, so the page colour goes down before the rows.
    td::palette::page.setSource(cr);
    cairo_paint(cr);
    painter.paint(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(s, argv[1]);
    cairo_surface_destroy(s);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mushaf_page_png: %s\n", e.what());
    std::filesystem::remove_all(docs);
    return 1;
  }
  std::filesystem::remove_all(docs);
  return 0;
}
