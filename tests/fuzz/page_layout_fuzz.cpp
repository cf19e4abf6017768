// A page layout answer: read as the page view reads it, and its derived views computed.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/json.h"
#include "mushaf/page_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const td::PageLayout layout = td::PageLayout::fromJson(td::json::parse(text));
    (void)layout.byLine();
    (void)layout.surahStartLines();
    (void)layout.ayahRangeLatin();
  } catch (const td::json::ParseError&) {
  }
  return 0;
}
