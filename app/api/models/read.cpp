/*
 * Reads integer lists and ISO date-times on top of the json reader. The three date readers differ
 * in whether an absent value or a text that does not parse gives none or fails.
 */
#include "api/models/read.h"

namespace td::api {

std::vector<std::int64_t> intList(const Json& list, std::string_view what) {
  json::asList(list, what);
  std::vector<std::int64_t> out;
  out.reserve(list.size());
  for (const auto& e : list) out.push_back(json::Int::read(e, what));
  return out;
}

std::optional<DateTime> optDate(const Json& o, std::string_view key) {
  auto text = json::opt<json::Text>(o, key);
  if (!text) return std::nullopt;
  return DateTime::parseIso(*text);
}

DateTime reqDate(const Json& o, std::string_view key) {
  auto text = json::req<json::Text>(o, key);
  auto t = DateTime::parseIso(text);
  // Looks the key up again so that the error can report the value that did not parse.
  if (!t) json::fail(key, "ISO-8601 date-time", json::find(o, key));
  return *t;
}

std::optional<DateTime> optStrictDate(const Json& o, std::string_view key) {
  // Missing and null end here; anything else must pass reqDate, so "abc" fails where optDate gives
  // none.
  const Json* v = json::find(o, key);
  if (!v || v->is_null()) return std::nullopt;
  return reqDate(o, key);
}

}  // namespace td::api
