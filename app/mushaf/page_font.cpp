#include "mushaf/page_font.h"

#include <glib/gstdio.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/atomic_file.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/paths.h"
#include "mushaf/page_layout.h"
#include "net/net.h"
#include "ui/fonts.h"

namespace fs = std::filesystem;

namespace td {

namespace {

std::set<int>& loadedPages() {
  static std::set<int> pages;
  return pages;
}

std::string padded(int page) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%03d", page);
  return buf;
}

}  // namespace

const std::set<int>& MushafFontManager::loaded() { return loadedPages(); }

std::string MushafFontManager::familyFor(std::int64_t page) { return "QCF2P" + std::to_string(page); }

std::string MushafFontManager::fileFor(std::int64_t page) {
  return documentsDirectory() + "/mushaf_fonts/QCF2" + padded(checkedPage(page)) + ".ttf";
}

Task<void> MushafFontManager::downloadPageFont(std::int64_t page) {
  const std::string path = fileFor(page);
  std::error_code ec;
  if (fs::exists(path, ec)) co_return;

  HttpRequest request;
  request.url = serviceUrl("/fonts/QCF2" + padded(static_cast<int>(page)) + ".ttf");
  // Awaited tasks are named: GCC 12 may destroy temporaries of a co_await expression twice.
  // The layouts' I/O limit: a font that stalls fails the page (which offers a retry) instead of
  // leaving it waiting for ever.
  auto sent = pageAssetClient().fetch(std::move(request));
  HttpResponse answer = co_await sent;
  if (answer.status != 200)
    throw Exception("font halaman " + std::to_string(page) + " → " + std::to_string(answer.status));
  // The transport takes a connection closed early as the end of the body: a font cut short must not
  // be stored, as a file under the final name is never checked again.
  if (auto stated = answer.header("Content-Length"); !stated.empty() && stated != std::to_string(answer.body.size()))
    throw ConnectionError("font halaman " + std::to_string(page) + ": " + std::to_string(answer.body.size()) + " of " +
                          stated + " bytes received");
  // Written aside and renamed: a file under the final name is complete by construction.
  auto written = writeFileAtomicallyAsync(path, std::move(answer.body), 0644);
  co_await written;
}

Task<void> MushafFontManager::ensurePageFont(std::int64_t page) {
  if (loadedPages().count(static_cast<int>(page))) co_return;
  auto stored = downloadPageFont(page);
  co_await stored;
  const std::string path = fileFor(page);
  if (!ui::registerFontFile(path, familyFor(page))) {
    // A stored file that cannot be loaded would fail this page for good: drop it so the next visit
    // fetches it again.
    if (g_unlink(path.c_str()) != 0 && errno != ENOENT)
      logLine("[mushaf]", "cannot remove " + path + ": " + std::strerror(errno));
    throw Exception("font halaman " + std::to_string(page) + " tidak dapat dimuat");
  }
  // Pango keeps its cached fallback for an unknown family until told the font set changed.
  ui::refreshFontMap();
  loadedPages().insert(static_cast<int>(page));
}

}  // namespace td
