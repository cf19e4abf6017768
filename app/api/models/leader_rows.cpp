// The leaderboard answer is the one large answer of the service (100,000 rows, about 22 MB): it is
// read with simdjson, several times faster than the tree of nlohmann, under the same depth limit and
// the same rules as every other model.
#include <simdjson.h>

#include <cmath>

#include "api/models/assignments.h"

namespace td::api {

using namespace json;
namespace dom = simdjson::dom;

LeaderRow LeaderRow::fromJson(const Json& o) {
  LeaderRow r;
  r.id = req<Int>(o, "id");
  r.name = get<Text>(o, "name", "");
  r.photoUrl = opt<Text>(o, "photo_url");
  r.ayat = get<NumInt>(o, "ayat", 0);
  r.tugas = get<NumInt>(o, "tugas", 0);
  r.kebaikan = get<NumInt>(o, "kebaikan", 0);
  r.level = get<NumInt>(o, "level", 1);
  r.levelName = get<Text>(o, "level_name", "");
  r.khatam = get<NumInt>(o, "khatam", 0);
  r.tartil = get<NumInt>(o, "tartil", 0);
  check<NumInt>(o, "tartil_level");
  r.tartilLevelName = get<Text>(o, "tartil_level_name", "");
  return r;
}

namespace {

// The most rows a ranking gives: the number the leaderboard asks for.
constexpr std::size_t kMaxLeaderRows = 100000;

const char* kindName(dom::element_type t) {
  switch (t) {
    case dom::element_type::NULL_VALUE: return "null";
    case dom::element_type::BOOL: return "boolean";
    case dom::element_type::INT64:
    case dom::element_type::UINT64: return "integer";
    case dom::element_type::DOUBLE: return "real";
    case dom::element_type::STRING: return "text";
    case dom::element_type::ARRAY: return "list";
    case dom::element_type::OBJECT: return "object";
  }
  return "value";
}

[[noreturn]] void fail(std::string_view key, std::string_view expected, const char* got) {
  throw ParseError("\"" + std::string(key) + "\": expected " + std::string(expected) + ", got " + got);
}

// A JSON number without a fraction (3.0 fails).
std::int64_t readInt(dom::element v, std::string_view key) {
  switch (v.type()) {
    case dom::element_type::INT64: return v.get_int64().value_unsafe();
    case dom::element_type::UINT64: fail(key, "integer", "integer");  // above INT64_MAX
    default: fail(key, "integer", kindName(v.type()));
  }
}

// Any number, truncated toward zero; null takes the default.
std::int64_t readNumInt(dom::element v, std::string_view key, std::int64_t fallback) {
  switch (v.type()) {
    case dom::element_type::NULL_VALUE: return fallback;
    case dom::element_type::INT64: return v.get_int64().value_unsafe();
    case dom::element_type::DOUBLE: {
      const double d = std::trunc(v.get_double().value_unsafe());
      if (!std::isfinite(d) || d >= 9.2233720368547758e18 || d < -9.2233720368547758e18) fail(key, "number", "real");
      return static_cast<std::int64_t>(d);
    }
    default: fail(key, "number", kindName(v.type()));
  }
}

// Text, or nothing for null.
std::optional<std::string_view> readText(dom::element v, std::string_view key) {
  if (v.type() == dom::element_type::NULL_VALUE) return std::nullopt;
  if (v.type() != dom::element_type::STRING) fail(key, "text", kindName(v.type()));
  return v.get_string().value_unsafe();
}

std::string textOr(dom::element v, std::string_view key) {
  auto t = readText(v, key);
  return t ? std::string(*t) : std::string();
}

LeaderRow readRow(dom::element e) {
  if (e.type() != dom::element_type::OBJECT) fail("list element", "object", kindName(e.type()));
  LeaderRow r;
  bool hasId = false;
  // One pass over the keys; a key given twice counts by its last value, as in every other answer.
  for (dom::key_value_pair field : e.get_object().value_unsafe()) {
    const std::string_view k = field.key;
    const dom::element v = field.value;
    if (k == "id") {
      if (v.type() == dom::element_type::NULL_VALUE) fail(k, "integer", "null");
      r.id = readInt(v, k);
      hasId = true;
    } else if (k == "name") {
      r.name = textOr(v, k);
    } else if (k == "photo_url") {
      auto t = readText(v, k);
      r.photoUrl = t ? std::optional<std::string>(std::string(*t)) : std::nullopt;
    } else if (k == "ayat") {
      r.ayat = readNumInt(v, k, 0);
    } else if (k == "tugas") {
      r.tugas = readNumInt(v, k, 0);
    } else if (k == "kebaikan") {
      r.kebaikan = readNumInt(v, k, 0);
    } else if (k == "level") {
      r.level = readNumInt(v, k, 1);
    } else if (k == "level_name") {
      r.levelName = textOr(v, k);
    } else if (k == "khatam") {
      r.khatam = readNumInt(v, k, 0);
    } else if (k == "tartil") {
      r.tartil = readNumInt(v, k, 0);
    } else if (k == "tartil_level") {
      (void)readNumInt(v, k, 0);
    } else if (k == "tartil_level_name") {
      r.tartilLevelName = textOr(v, k);
    }
  }
  if (!hasId) fail("id", "integer", "missing");
  return r;
}

}  // namespace

namespace {

// Parses `text` (`padding` readable bytes past its end: none copied when that is simdjson's padding)
// into rows; nothing when the text is not UTF-8 and `utf8OrNothing` says so.
std::optional<std::vector<LeaderRow>> parseRows(std::string_view text, std::size_t padding, bool utf8OrNothing) {
  // A parser of its own for each answer: its buffers (several times the answer) go with it, rather
  // than staying with a worker thread for the rest of the run.
  dom::parser parser;
  // simdjson counts the root as the first level, as parse() does.
  if (parser.allocate(text.size(), kMaxDepth) != simdjson::SUCCESS) throw ParseError("invalid JSON: out of memory");
  dom::element root;
  const bool inPlace = padding >= simdjson::SIMDJSON_PADDING;
  if (auto err = parser.parse(text.data(), text.size(), !inPlace).get(root)) {
    if (err == simdjson::UTF8_ERROR && utf8OrNothing) return std::nullopt;
    if (err == simdjson::DEPTH_ERROR)
      throw ParseError("invalid JSON: nested deeper than " + std::to_string(kMaxDepth) + " levels");
    throw ParseError(std::string("invalid JSON: ") + simdjson::error_message(err));
  }
  if (root.type() != dom::element_type::OBJECT) fail("answer", "object", kindName(root.type()));
  dom::element list;
  bool found = false;
  for (dom::key_value_pair field : root.get_object().value_unsafe())
    if (field.key == "peringkat") {
      list = field.value;
      found = true;
    }
  if (!found) fail("peringkat", "list", "missing");
  if (list.type() != dom::element_type::ARRAY) fail("peringkat", "list", kindName(list.type()));
  dom::array rows = list.get_array().value_unsafe();
  std::vector<LeaderRow> out;
  out.reserve(std::min<std::size_t>(rows.size(), kMaxLeaderRows));
  for (dom::element e : rows) {
    // Rows past the most that was asked for are not kept (each is still checked).
    LeaderRow r = readRow(e);
    if (out.size() < kMaxLeaderRows) out.push_back(std::move(r));
  }
  return out;
}

}  // namespace

std::vector<LeaderRow> parseLeaderRows(std::string_view answerText) { return *parseRows(answerText, 0, false); }

std::optional<std::vector<LeaderRow>> parseLeaderRowsInPlace(std::string_view answerText, std::size_t padding) {
  return parseRows(answerText, padding, true);
}

}  // namespace td::api
