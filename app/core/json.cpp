/*
 * Parses JSON under a depth bound, reads values by strict kind, and writes numbers and whole
 * values back as text. The header's req, get, opt and check find a key first and then call the
 * kind's read, which either returns the converted value or ends in fail. That makes fail the
 * single source of the wording for a wrong kind, and a ParseError the one type callers handle.
 */
#include "core/json.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace td::json {

namespace {
// Names only the kind, so the content of an answer does not reach the error text. A null pointer
// stands for an absent key, unlike a JSON null.
std::string kindName(const Json* v) {
  if (!v) return "missing";
  switch (v->type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer";
    case Json::value_t::number_float: return "real";
    case Json::value_t::string: return "text";
    case Json::value_t::array: return "list";
    case Json::value_t::object: return "object";
    default: return "value";
  }
}
}  // namespace

// Reading the text "7" under "id" as Int gives: "id": expected integer, got text.
void fail(std::string_view key, std::string_view expected, const Json* got) {
  throw ParseError("\"" + std::string(key) + "\": expected " + std::string(expected) + ", got " + kindName(got));
}

Json parse(std::string_view text) {
  Json root;
  BoundedParse outcome;
  try {
    outcome = parseBounded(text, root);
  } catch (const nlohmann::json::exception& e) {
    throw ParseError(std::string("invalid JSON: ") + e.what());
  }
  // Depth 64 is still accepted; opening a 65th level stops the parse.
  if (outcome == BoundedParse::tooDeep)
    throw ParseError("invalid JSON: nested deeper than " + std::to_string(kMaxDepth) + " levels");
  if (outcome != BoundedParse::ok) throw ParseError("invalid JSON");
  return root;
}

const Json& asObject(const Json& v, std::string_view what) {
  if (!v.is_object()) fail(what, "object", &v);
  return v;
}

const Json& asList(const Json& v, std::string_view what) {
  if (!v.is_array()) fail(what, "list", &v);
  return v;
}

// The pointer leads into `o`, so it is valid only while `o` lives and is not changed.
const Json* find(const Json& o, std::string_view key) {
  if (!o.is_object()) fail("object", "object", &o);
  auto it = o.find(key);
  if (it == o.end()) return nullptr;
  return &*it;
}

std::int64_t Int::read(const Json& v, std::string_view key) {
  // The parser stores non-negative integers as unsigned. One above INT64_MAX, such as
  // 9223372036854775808, would turn negative in the cast, so it fails instead.
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(INT64_MAX)) fail(key, "integer", &v);
    return static_cast<std::int64_t>(u);
  }
  if (!v.is_number_integer()) fail(key, "integer", &v);
  return v.get<std::int64_t>();
}

// Integers keep their full precision through Int; only reals are truncated, so 2.9 gives 2 and
// -2.9 gives -2.
std::int64_t NumInt::read(const Json& v, std::string_view key) {
  if (v.is_number_integer()) return Int::read(v, key);
  if (!v.is_number_float()) fail(key, "number", &v);
  double d = std::trunc(v.get<double>());
  // The bound is 2^63, which a double holds exactly, unlike INT64_MAX. It does not fit itself,
  // hence >=, while -2^63 does fit, hence <. Casting a value outside the range would be undefined.
  if (!std::isfinite(d) || d >= 9.2233720368547758e18 || d < -9.2233720368547758e18) fail(key, "number", &v);
  return static_cast<std::int64_t>(d);
}

double Real::read(const Json& v, std::string_view key) {
  if (!v.is_number()) fail(key, "number", &v);
  return v.get<double>();
}

std::string Text::read(const Json& v, std::string_view key) {
  if (!v.is_string()) fail(key, "text", &v);
  return v.get<std::string>();
}

bool Bool::read(const Json& v, std::string_view key) {
  if (!v.is_boolean()) fail(key, "boolean", &v);
  return v.get<bool>();
}

Json List::read(const Json& v, std::string_view key) {
  if (!v.is_array()) fail(key, "list", &v);
  return v;
}

Json Object::read(const Json& v, std::string_view key) {
  if (!v.is_object()) fail(key, "object", &v);
  return v;
}

// Checks only that this is a list: [1, "x"] passes here and fails when element 1 is read.
LazyList<Int> IntList::read(const Json& v, std::string_view key) {
  if (!v.is_array()) fail(key, "list", &v);
  return LazyList<Int>(v);
}

LazyList<Text> TextList::read(const Json& v, std::string_view key) {
  if (!v.is_array()) fail(key, "list", &v);
  return LazyList<Text>(v);
}

std::string intText(std::int64_t v) {
  // The longest 64-bit value takes 20 characters with its sign, so the buffer cannot run out.
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string realText(double v) {
  if (!std::isfinite(v)) return "0";
  // Shortest form that reads back the same; integral values keep a ".0" like the service's JSON.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  std::string s(buf, r.ptr);
  // 3.0 is written as "3" and becomes "3.0"; "0.5" and "1e+30" already show that they are reals
  // and stay.
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}

double finiteOrZero(double v) { return std::isfinite(v) ? v : 0.0; }

namespace {
// A scalar's plain text; false for a list or an object.
bool scalarText(const Json& v, std::string& out) {
  switch (v.type()) {
    case Json::value_t::string: out += v.get_ref<const std::string&>(); return true;
    case Json::value_t::null: out += "null"; return true;
    case Json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; return true;
    case Json::value_t::number_integer: out += intText(v.get<std::int64_t>()); return true;
    // Not passed to intText, whose signed parameter cannot hold values above INT64_MAX.
    case Json::value_t::number_unsigned: out += std::to_string(v.get<std::uint64_t>()); return true;
    case Json::value_t::number_float: out += realText(v.get<double>()); return true;
    case Json::value_t::array:
    case Json::value_t::object: return false;
    default: out += v.dump(); return true;
  }
}
}  // namespace

// Scalars are appended directly; a list or object is pushed and its elements are taken one per
// turn of the loop. {"a": [1, "x"]} gives {a: [1, x]}.
std::string plainText(const Json& v) {
  // An explicit stack rather than recursion: the text form never depends on the stack's depth.
  struct Open {
    const Json* node;
    Json::const_iterator next;
    bool first;
  };
  std::string out;
  std::vector<Open> open;
  auto visit = [&](const Json& x) {
    if (scalarText(x, out)) return;
    out += x.is_array() ? '[' : '{';
    open.push_back({&x, x.cbegin(), true});
  };
  visit(v);
  while (!open.empty()) {
    Open& top = open.back();
    if (top.next == top.node->cend()) {
      out += top.node->is_array() ? ']' : '}';
      open.pop_back();
      continue;
    }
    if (!top.first) out += ", ";
    top.first = false;
    // Advanced before the visit, so the loop resumes at the next element once a nested value is
    // closed.
    auto it = top.next++;
    if (top.node->is_object()) out += it.key() + ": ";
    visit(*it);  // may grow `open`: `top` is not used after this
  }
  return out;
}

}  // namespace td::json
