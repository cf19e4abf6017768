#pragma once
// The tajwid reference: which rules are checked on which token of which word, and the length class
// of every token. Downloaded from the service and kept in the application-support directory.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "alignment/tajwid_rule.h"
#include "core/task.h"

namespace td {

class TajwidMap {
public:
  static constexpr const char* kFileName = "mushaf_tajwid_v1.json";
  static constexpr const char* kUrlPath = "/model/zipformer-v3/mushaf_tajwid.json";

  static Task<std::optional<TajwidMap>> loadCached();
  static Task<TajwidMap> download(std::string baseUrl);
  // FormatException when a required member is missing or of the wrong kind.
  static TajwidMap parse(std::string_view text);

  std::size_t wordCount() const { return words.size(); }
  // The specs of the given words by their position in the run (positions without specs left out).
  TajwidByPosition forGraph(const std::vector<std::int64_t>& wordIds) const;

  std::unordered_map<std::int64_t, TajwidSpecList> words;
  TokenLenTable tokenLen;
};

}  // namespace td
