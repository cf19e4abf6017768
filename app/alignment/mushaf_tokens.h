#pragma once
// The phoneme tokens of every Mushaf word (model output classes in spoken order), downloaded from
// the service and kept in the application-support directory. Every load parses the file again.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "alignment/align_graph.h"
#include "core/task.h"

namespace td {

class MushafTokens {
public:
  static constexpr const char* kFileName = "mushaf_phonemes_v2.json";
  static constexpr const char* kUrlPath = "/model/zipformer-v3/mushaf_phonemes.json";

  // The stored file, or nothing when there is none; a file that cannot be read or parsed is deleted.
  static Task<std::optional<MushafTokens>> loadCached();
  // Downloads (120 s), stores and parses the file. `baseUrl` is the service's configured base URL.
  static Task<MushafTokens> download(std::string baseUrl);
  // Parses the file's text; FormatException on anything but an object of arrays of integers.
  static MushafTokens parse(std::string_view text);

  std::size_t wordCount() const { return words.size(); }
  // The words that have tokens, in the given order (duplicates kept).
  std::vector<WordEntry> tokensFor(const std::vector<std::int64_t>& wordIds) const;

  std::unordered_map<std::int64_t, std::vector<std::int32_t>> words;
};

}  // namespace td
