// The layouts of all 604 pages, their Unicode words as glyph texts, and one font per page made from
// Debian's Amiri Quran (world_mushaf.h; the service's real fonts map each word to a private-use
// code point instead). Fonts are read from their files when asked for.
#include <fstream>
#include <sstream>
#include <string>

#include "world.h"
#include "world_mushaf.h"

using td::fake::Request;

namespace {

// "QCF2" + three digits + ".ttf" → the page, else 0.
int fontPage(const std::string& name) {
  if (name.size() != 11 || name.compare(0, 4, "QCF2") != 0 || name.compare(7, 4, ".ttf") != 0) return 0;
  int page = 0;
  for (std::size_t i = 4; i < 7; ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
    page = page * 10 + (name[i] - '0');
  }
  return page >= 1 && page <= demo::Mushaf::kPages ? page : 0;
}

}  // namespace

DEMO_WORLD_PART(pages, 50) {
  const demo::Mushaf& mushaf = demo::Mushaf::get();
  world.fake.on("GET", "/pages/:page", [&mushaf](const Request& r) {
    const auto page = demo::idOf(r, "page");
    if (page < 1 || page > demo::Mushaf::kPages) return td::fake::detail(404, "halaman tidak ada di dunia demo");
    return td::fake::text(200, mushaf.layoutJson(static_cast<int>(page)), "application/json");
  });
  world.fake.on("GET", "/fonts/*", [&mushaf](const Request& r) {
    const int page = fontPage(r.param("*"));
    if (!page) return td::fake::detail(404, "font tidak ada di dunia demo");
    std::ifstream in(mushaf.fontPath(page), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    if (bytes.str().empty()) return td::fake::detail(404, "font halaman belum dibuat: jalankan scripts/setup");
    return td::fake::bytes(200, bytes.str(), "font/ttf");
  });
}
