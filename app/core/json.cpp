#include "core/json.h"

#include <charconv>
#include <cmath>

namespace td::json {

namespace {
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

void fail(std::string_view key, std::string_view expected, const Json* got) {
  throw ParseError("\"" + std::string(key) + "\": expected " + std::string(expected) + ", got " + kindName(got));
}

Json parse(std::string_view text) {
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    throw ParseError(std::string("invalid JSON: ") + e.what());
  }
}

const Json& asObject(const Json& v, std::string_view what) {
  if (!v.is_object()) fail(what, "object", &v);
  return v;
}

const Json& asList(const Json& v, std::string_view what) {
  if (!v.is_array()) fail(what, "list", &v);
  return v;
}

const Json* find(const Json& o, std::string_view key) {
  if (!o.is_object()) fail("object", "object", &o);
  auto it = o.find(key);
  if (it == o.end()) return nullptr;
  return &*it;
}

std::int64_t Int::read(const Json& v, std::string_view key) {
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(INT64_MAX)) fail(key, "integer", &v);
    return static_cast<std::int64_t>(u);
  }
  if (!v.is_number_integer()) fail(key, "integer", &v);
  return v.get<std::int64_t>();
}

std::int64_t NumInt::read(const Json& v, std::string_view key) {
  if (v.is_number_integer()) return Int::read(v, key);
  if (!v.is_number_float()) fail(key, "number", &v);
  double d = std::trunc(v.get<double>());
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

LazyList<Int> IntList::read(const Json& v, std::string_view key) {
  if (!v.is_array()) fail(key, "list", &v);
  return LazyList<Int>(v);
}

LazyList<Text> TextList::read(const Json& v, std::string_view key) {
  if (!v.is_array()) fail(key, "list", &v);
  return LazyList<Text>(v);
}

std::string intText(std::int64_t v) {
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
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}

double finiteOrZero(double v) { return std::isfinite(v) ? v : 0.0; }

std::string plainText(const Json& v) {
  switch (v.type()) {
    case Json::value_t::string: return v.get<std::string>();
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return v.get<bool>() ? "true" : "false";
    case Json::value_t::number_integer: return intText(v.get<std::int64_t>());
    case Json::value_t::number_unsigned: return std::to_string(v.get<std::uint64_t>());
    case Json::value_t::number_float: return realText(v.get<double>());
    case Json::value_t::array: {
      std::string s = "[";
      bool first = true;
      for (const auto& e : v) {
        if (!first) s += ", ";
        first = false;
        s += plainText(e);
      }
      return s + "]";
    }
    case Json::value_t::object: {
      std::string s = "{";
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) s += ", ";
        first = false;
        s += it.key() + ": " + plainText(it.value());
      }
      return s + "}";
    }
    default: return v.dump();
  }
}

}  // namespace td::json
