/*
 * Turns the reference JSON into spec lists per word and a token-length table, then picks out the
 * lists for a given run of words. parse reads the rules into a temporary table first, because a
 * word's entries name their rule by id and take its name, strictness and accepted classes from
 * there. Structural checks fail through bad as a FormatException, so a caller gets a finished map
 * or none. download stores the fetched text before parsing it, while loadCached hands the same
 * parse to the stored-file reader.
 */
#include "alignment/tajwid_map.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "alignment/reference_files.h"
#include "core/errors.h"
#include "core/json.h"

namespace td {
namespace {

// A plain (std::map) document: the reference has tens of thousands of keys, and the insertion-
// ordered variant would search them linearly on every insert.
using Doc = nlohmann::json;

// Being noreturn, it lets callers use the checked value straight after the test with no else
// branch.
[[noreturn]] void bad(const std::string& what) { throw FormatException("acuan tajwid tidak sah: " + what); }

// A JSON null counts as absent. The result refers into the document, so it must not outlive it.
const Doc& member(const Doc& o, const char* key, const std::string& where) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) bad(where + "." + key + " tidak ada");
  return *it;
}

// The stored JSON type decides, so 3.0 is refused although it is whole. Reading through long long
// lets 2147483648 fail the range check instead of being cut to a negative int.
int intValue(const Doc& v, const std::string& where) {
  if (!v.is_number_integer()) bad(where + " bukan bilangan bulat");
  const auto x = v.get<long long>();
  if (x < std::numeric_limits<int>::min() || x > std::numeric_limits<int>::max()) bad(where + " di luar jangkauan");
  return static_cast<int>(x);
}

// JSON object keys are text. Word ids use this wide form directly, while rule and token ids go
// through intKeyOf.
long long keyOf(const std::string& k, const std::string& where) {
  auto v = reference::parseDecimalKey(k);
  if (!v) bad(where + " kunci bukan bilangan: " + k);
  return *v;
}

// Rule and token ids are int: a wider key would be cut onto another id.
int intKeyOf(const std::string& k, const std::string& where) {
  const long long v = keyOf(k, where);
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
    bad(where + " kunci di luar jangkauan: " + k);
  return static_cast<int>(v);
}

// What the specs of one rule have in common, held only while parse runs; the accepted list
// outlives it through the shared pointer.
struct Rule {
  std::string name;
  std::shared_ptr<const std::vector<int>> accepted;
  bool strict = false;
};

}  // namespace

TajwidMap TajwidMap::parse(std::string_view text) {
  Doc doc;
  json::BoundedParse outcome;
  // Parser exceptions are rewrapped so that callers have one type to catch. The outcome is tested
  // outside the try, otherwise the exceptions bad throws would be wrapped a second time.
  try {
    outcome = json::parseBounded(text, doc);
  } catch (const std::exception& e) {
    throw FormatException(std::string("acuan tajwid tidak sah: ") + e.what());
  }
  if (outcome == json::BoundedParse::tooDeep)
    bad("bersarang lebih dari " + json::intText(json::kMaxDepth) + " tingkat");
  if (outcome != json::BoundedParse::ok) bad("bukan JSON");
  if (!doc.is_object()) bad("bukan objek JSON");
  const Doc& rules = member(doc, "rules", "");
  const Doc& tokenLen = member(doc, "token_len", "");
  const Doc& words = member(doc, "words", "");
  if (!rules.is_object()) bad("rules bukan objek");
  if (!tokenLen.is_object()) bad("token_len bukan objek");
  if (!words.is_object()) bad("words bukan objek");

  // Must be complete before the words are read, since an id not found here makes a word's entry be
  // dropped without an error.
  std::unordered_map<int, Rule> ruleTable;
  for (auto it = rules.begin(); it != rules.end(); ++it) {
    const int id = intKeyOf(it.key(), "rules");
    const std::string where = "rules." + it.key();
    const Doc& r = it.value();
    if (!r.is_object()) bad(where + " bukan objek");
    const Doc& name = member(r, "name", where);
    const Doc& expect = member(r, "expect", where);
    const Doc& strict = member(r, "strict", where);
    if (!name.is_string()) bad(where + ".name bukan teks");
    if (!expect.is_array()) bad(where + ".expect bukan daftar");
    if (!strict.is_boolean()) bad(where + ".strict bukan boolean");
    auto accepted = std::make_shared<std::vector<int>>();
    for (const auto& e : expect) accepted->push_back(intValue(e, where + ".expect"));
    ruleTable[id] = Rule{name.get<std::string>(), std::move(accepted), strict.get<bool>()};
  }

  TajwidMap map;
  for (auto it = tokenLen.begin(); it != tokenLen.end(); ++it) {
    map.tokenLen[intKeyOf(it.key(), "token_len")] = intValue(it.value(), "token_len." + it.key());
  }

  for (auto it = words.begin(); it != words.end(); ++it) {
    const std::string where = "words." + it.key();
    if (!it.value().is_array()) bad(where + " bukan daftar");
    auto specs = std::make_shared<std::vector<TajwidSpec>>();
    for (const auto& triple : it.value()) {
      if (!triple.is_array() || triple.size() < 2) bad(where + " berisi unsur yang bukan tripel");
      // The rule id first, whatever the length: a triple of an unknown rule is skipped unread.
      const int ruleId = intValue(triple[1], where + "[1]");
      auto rule = ruleTable.find(ruleId);
      if (rule == ruleTable.end()) continue;
      // With rule 7 known, [4, 7, 2] becomes tokIdx 4 and expect 2, and [4, 7] throws here. With
      // rule 7 unknown, both are skipped above.
      if (triple.size() < 3) bad(where + " berisi unsur yang bukan tripel");
      TajwidSpec spec;
      spec.tokIdx = intValue(triple[0], where + "[0]");
      spec.name = rule->second.name;
      // Copies the pointer, not the list: every spec of a rule shares one vector.
      spec.accepted = rule->second.accepted;
      spec.strict = rule->second.strict;
      spec.expect = intValue(triple[2], where + "[2]");
      specs->push_back(std::move(spec));
    }
    // A word whose entries were all skipped gets no map entry, and its key is not parsed. So
    // wordCount() on a parsed map counts just the words that have something to check.
    if (!specs->empty()) map.words[keyOf(it.key(), "words")] = std::move(specs);
  }
  return map;
}

// Keyed by position, not id, so a repeated word keeps each occurrence. For ids {10, 11, 10} with
// specs for 10 alone, the result has positions 0 and 2, both sharing the same list.
TajwidByPosition TajwidMap::forGraph(const std::vector<std::int64_t>& wordIds) const {
  TajwidByPosition out;
  for (std::size_t i = 0; i < wordIds.size(); ++i) {
    auto it = words.find(wordIds[i]);
    if (it != words.end()) out[static_cast<int>(i)] = it->second;
  }
  return out;
}

Task<std::optional<TajwidMap>> TajwidMap::loadCached() {
  co_return co_await reference::loadStored<TajwidMap>(kFileName, &TajwidMap::parse);
}

Task<TajwidMap> TajwidMap::download(std::string baseUrl) {
  // std::function needs a copyable callable; with the text behind a shared pointer, copying the
  // lambda does not copy the document, and the text lives as long as the work does.
  auto text = std::make_shared<const std::string>(
      co_await reference::fetchText(baseUrl + kUrlPath, "gagal unduh acuan tajwid"));
  // The flush to disk and the parse run off the UI thread; a parse failure leaves the file stored.
  std::function<TajwidMap()> work = [text] {
    reference::writeStored(reference::storedPath(kFileName), *text);
    return parse(*text);
  };
  co_return co_await reference::offMain<TajwidMap>(std::move(work));
}

}  // namespace td
