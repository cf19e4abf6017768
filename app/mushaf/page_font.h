#pragma once
// The per-page Mushaf fonts: downloaded once per installation into the documents directory
// ("mushaf_fonts/QCF2007.ttf"), registered once per process under the page's own family ("QCF2P7"),
// whatever family the file itself declares.
#include <cstdint>
#include <set>
#include <string>

#include "core/task.h"

namespace td {

class MushafFontManager {
public:
  MushafFontManager() = delete;

  // Pages whose font is registered in this process.
  static const std::set<int>& loaded();

  static std::string familyFor(std::int64_t page);  // "QCF2P" + page
  // documentsDirectory() + "/mushaf_fonts/QCF2" + page padded to three digits + ".ttf"; the file
  // need not exist. Raises ArgumentError for a page outside 1..604.
  static std::string fileFor(std::int64_t page);

  // Makes sure the font file is stored: an existing file is used as it is; otherwise
  // GET /fonts/QCF2<ppp>.ttf on pageAssetClient() (no session headers, no retry, the layouts' I/O
  // limit) and the body written under a temporary name, then renamed into place. A status other than 200 fails with
  // "Exception: font halaman <page> → <status>" and writes nothing.
  static Task<void> downloadPageFont(std::int64_t page);

  // downloadPageFont, then registers the file under familyFor(page) and refreshes Pango's font map.
  // A stored file that fontconfig rejects is deleted (the next call fetches it again) and fails
  // with "Exception: font halaman <page> tidak dapat dimuat"; the page then stays out of loaded().
  static Task<void> ensurePageFont(std::int64_t page);
};

}  // namespace td
