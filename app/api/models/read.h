#pragma once
// Shared reader calls of the answer models: lists of objects and ISO date-times.
#include <optional>
#include <string_view>
#include <vector>

#include "api/date_time.h"
#include "core/json.h"

namespace td::api {

using Json = json::Json;

// Every element must be an object, parsed by M::fromJson; one bad element fails the list.
template <typename M>
std::vector<M> objectList(const Json& list, std::string_view what) {
  json::asList(list, what);
  std::vector<M> out;
  out.reserve(list.size());
  for (const auto& e : list) out.push_back(M::fromJson(json::asObject(e, what)));
  return out;
}

// A required list of objects.
template <typename M>
std::vector<M> reqObjects(const Json& o, std::string_view key) {
  // Read in place: a list of 100,000 leaderboard rows is not copied first.
  const Json* v = json::find(o, key);
  if (!v || v->is_null()) json::fail(key, "required value", v);
  return objectList<M>(*v, key);
}

// A list of objects that may be missing or null (then empty).
template <typename M>
std::vector<M> objectsOr(const Json& o, std::string_view key) {
  const Json* v = json::find(o, key);
  if (!v || v->is_null()) return {};
  return objectList<M>(*v, key);
}

// A list of integers tested element by element now.
std::vector<std::int64_t> intList(const Json& list, std::string_view what);

// Optional date: a text that does not parse gives none (another kind still fails).
std::optional<DateTime> optDate(const Json& o, std::string_view key);
// Required date-time: missing, null, another kind or a text that does not parse fails.
DateTime reqDate(const Json& o, std::string_view key);
// Optional date-time that must parse when present.
std::optional<DateTime> optStrictDate(const Json& o, std::string_view key);

}  // namespace td::api
