// The phoneme reference file: parsed (streamed) or refused with a FormatException.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "alignment/mushaf_tokens.h"
#include "core/errors.h"

// Parses the raw input, then looks up the id of each parsed word; an exception other than
// FormatException escapes and counts as a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const td::MushafTokens tokens = td::MushafTokens::parse(text);
    std::vector<std::int64_t> ids;
    for (const auto& [id, list] : tokens.words) ids.push_back(id);
    // Keeps the lookup list non-empty even when the parse yields no words.
    ids.push_back(-1);
    (void)tokens.tokensFor(ids);
    (void)tokens.wordCount();
  } catch (const td::FormatException&) {
  }
  return 0;
}
