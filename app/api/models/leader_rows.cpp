// The leaderboard answer is the one large answer of the service (100,000 rows, about 22 MB): it is
// read with simdjson's on-demand reader, several times faster than the tree of nlohmann, under the
// same depth limit and the same rules as every other model. The on-demand reader checks only what
// is read, so every value is read: the rows' fields by their types, anything else walked to its
// end; and nothing may follow the answer. Its buffers are a third of simdjson's DOM reader's, and
// a fresh parser per answer pays for each of their pages in faults.
#include <simdjson.h>

#include <cmath>

#include "api/models/assignments.h"

namespace td::api {

using namespace json;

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

namespace od = simdjson::ondemand;
using od::json_type;

// The most rows a ranking gives: the number the leaderboard asks for.
constexpr std::size_t kMaxLeaderRows = 100000;

[[noreturn]] void fail(std::string_view key, std::string_view expected, const char* got) {
  throw ParseError("\"" + std::string(key) + "\": expected " + std::string(expected) + ", got " + got);
}

// Text that is not UTF-8, which the caller may decode and read again.
struct NotUtf8 {};

[[noreturn]] void invalid(simdjson::error_code err) {
  if (err == simdjson::UTF8_ERROR) throw NotUtf8{};
  throw ParseError(std::string("invalid JSON: ") + simdjson::error_message(err));
}

// Unwraps a reader's result; a malformed value is invalid JSON.
template <typename T>
T take(simdjson::simdjson_result<T>&& r) {
  if (r.error()) invalid(r.error());
  return std::move(r).value_unsafe();
}

const char* kindName(od::value& v) {
  switch (take(v.type())) {
    case json_type::null: return "null";
    case json_type::boolean: return "boolean";
    case json_type::number:
      return take(v.get_number_type()) == od::number_type::floating_point_number ? "real" : "integer";
    case json_type::string: return "text";
    case json_type::array: return "list";
    case json_type::object: return "object";
  }
  return "value";
}

// A null read as such ("nul" is not one).
bool readNull(od::value& v) {
  if (take(v.type()) != json_type::null) return false;
  if (!take(v.is_null())) invalid(simdjson::INCORRECT_TYPE);
  return true;
}

// Reads a value nobody asked for to its end, so that it is checked as the tree reader checks it;
// `depth` is the level its lists or objects would open.
void walk(od::value v, std::size_t depth) {
  switch (take(v.type())) {
    case json_type::array:
    case json_type::object:
      if (depth > kMaxDepth)
        throw ParseError("invalid JSON: nested deeper than " + std::to_string(kMaxDepth) + " levels");
      if (take(v.type()) == json_type::array) {
        for (auto e : take(v.get_array())) walk(take(std::move(e)), depth + 1);
      } else {
        for (auto f : take(v.get_object())) {
          od::field field = take(std::move(f));
          (void)take(field.unescaped_key());
          walk(field.value(), depth + 1);
        }
      }
      return;
    case json_type::number: (void)take(v.get_number()); return;
    case json_type::string: (void)take(v.get_string()); return;
    case json_type::boolean: (void)take(v.get_bool()); return;
    case json_type::null: readNull(v); return;
  }
}

// A JSON number without a fraction (3.0 fails).
std::int64_t readInt(od::value& v, std::string_view key) {
  if (take(v.type()) != json_type::number) fail(key, "integer", kindName(v));
  switch (take(v.get_number_type())) {
    case od::number_type::signed_integer: return take(v.get_int64());
    case od::number_type::unsigned_integer: fail(key, "integer", "integer");  // above INT64_MAX
    default: fail(key, "integer", "real");
  }
}

// Any number, truncated toward zero; null takes the default.
std::int64_t readNumInt(od::value& v, std::string_view key, std::int64_t fallback) {
  if (readNull(v)) return fallback;
  if (take(v.type()) != json_type::number) fail(key, "number", kindName(v));
  switch (take(v.get_number_type())) {
    case od::number_type::signed_integer: return take(v.get_int64());
    case od::number_type::floating_point_number: {
      const double d = std::trunc(take(v.get_double()));
      if (!std::isfinite(d) || d >= 9.2233720368547758e18 || d < -9.2233720368547758e18) fail(key, "number", "real");
      return static_cast<std::int64_t>(d);
    }
    default: fail(key, "number", "integer");
  }
}

// Text, or nothing for null.
std::optional<std::string> readText(od::value& v, std::string_view key) {
  if (readNull(v)) return std::nullopt;
  if (take(v.type()) != json_type::string) fail(key, "text", kindName(v));
  return std::string(take(v.get_string()));
}

LeaderRow readRow(od::value e) {
  if (take(e.type()) != json_type::object) fail("list element", "object", kindName(e));
  LeaderRow r;
  bool hasId = false;
  // One pass over the keys; a key given twice counts by its last value, as in every other answer.
  for (auto f : take(e.get_object())) {
    od::field field = take(std::move(f));
    const std::string_view k = take(field.unescaped_key());
    od::value v = field.value();
    if (k == "id") {
      if (readNull(v)) fail(k, "integer", "null");
      r.id = readInt(v, k);
      hasId = true;
    } else if (k == "name") {
      r.name = readText(v, k).value_or("");
    } else if (k == "photo_url") {
      r.photoUrl = readText(v, k);
    } else if (k == "ayat") {
      r.ayat = readNumInt(v, k, 0);
    } else if (k == "tugas") {
      r.tugas = readNumInt(v, k, 0);
    } else if (k == "kebaikan") {
      r.kebaikan = readNumInt(v, k, 0);
    } else if (k == "level") {
      r.level = readNumInt(v, k, 1);
    } else if (k == "level_name") {
      r.levelName = readText(v, k).value_or("");
    } else if (k == "khatam") {
      r.khatam = readNumInt(v, k, 0);
    } else if (k == "tartil") {
      r.tartil = readNumInt(v, k, 0);
    } else if (k == "tartil_level") {
      (void)readNumInt(v, k, 0);
    } else if (k == "tartil_level_name") {
      r.tartilLevelName = readText(v, k).value_or("");
    } else {
      walk(v, 4);  // the root, the list and the row are three levels
    }
  }
  if (!hasId) fail("id", "integer", "missing");
  return r;
}

std::vector<LeaderRow> readRows(od::value list, std::size_t textSize) {
  if (take(list.type()) != json_type::array) fail("peringkat", "list", kindName(list));
  std::vector<LeaderRow> out;
  // A row takes 8 bytes at the least: room for all of them, never more than are kept.
  out.reserve(std::min(kMaxLeaderRows, textSize / 8 + 1));
  for (auto e : take(list.get_array())) {
    // Rows past the most that was asked for are not kept (each is still checked).
    LeaderRow r = readRow(take(std::move(e)));
    if (out.size() < kMaxLeaderRows) out.push_back(std::move(r));
  }
  return out;
}

bool jsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Parses `text` (`padding` readable bytes past its end: none copied when that is simdjson's padding)
// into rows; nothing when the text is not UTF-8 and `utf8OrNothing` says so.
std::optional<std::vector<LeaderRow>> parseRows(std::string_view text, std::size_t padding, bool utf8OrNothing) {
  std::optional<simdjson::padded_string> copy;
  const char* data = text.data();
  if (padding < simdjson::SIMDJSON_PADDING) {
    copy.emplace(text);
    data = copy->data();
  }
  // A parser of its own for each answer: its buffers (as large as the answer) go with it, rather
  // than staying with a worker thread for the rest of the run.
  od::parser parser;
  std::optional<std::vector<LeaderRow>> rows;
  try {
    od::document doc = take(parser.iterate(data, text.size(), text.size() + simdjson::SIMDJSON_PADDING));
    if (take(doc.type()) != json_type::object) {
      od::value root = take(doc.get_value());
      fail("answer", "object", kindName(root));
    }
    for (auto f : take(doc.get_object())) {
      od::field field = take(std::move(f));
      if (take(field.unescaped_key()) == "peringkat")
        rows = readRows(field.value(), text.size());  // a key given twice counts by its last value
      else
        walk(field.value(), 2);
    }
    // The answer ends with its object: asked for once more, the document gives where reading
    // stopped, and only white space may follow.
    const std::string_view read = take(doc.raw_json());
    for (const char* c = read.data() + read.size(); c < data + text.size(); ++c)
      if (!jsonSpace(*c)) invalid(simdjson::TRAILING_CONTENT);
  } catch (const NotUtf8&) {
    if (utf8OrNothing) return std::nullopt;
    throw ParseError(std::string("invalid JSON: ") + simdjson::error_message(simdjson::UTF8_ERROR));
  }
  if (!rows) fail("peringkat", "list", "missing");
  return rows;
}

}  // namespace

std::vector<LeaderRow> parseLeaderRows(std::string_view answerText) { return *parseRows(answerText, 0, false); }

std::optional<std::vector<LeaderRow>> parseLeaderRowsInPlace(std::string_view answerText, std::size_t padding) {
  return parseRows(answerText, padding, true);
}

}  // namespace td::api
