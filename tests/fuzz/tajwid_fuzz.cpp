// The tajwid reference file: parsed or refused with a FormatException; its positions looked up.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "alignment/tajwid_map.h"
#include "core/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const td::TajwidMap map = td::TajwidMap::parse(text);
    std::vector<std::int64_t> ids;
    for (const auto& entry : map.words) ids.push_back(entry.first);
    ids.push_back(0);
    (void)map.forGraph(ids);
    (void)map.wordCount();
  } catch (const td::FormatException&) {
  }
  return 0;
}
