#pragma once
// Reading service answers. Every model is a short list of reader calls:
//   id    = json::req<json::Int>(o, "id");        // required: missing, null or other kind fails
//   count = json::get<json::NumInt>(o, "n", 0);   // default for missing/null; other kind fails
//   name  = json::opt<json::Text>(o, "name");      // optional: absent when missing/null
//   json::check<json::Bool>(o, "ok");              // read, not kept
//   ids   = json::get<json::IntList>(o, "ids", {});// lazy: elements tested when used
// Kinds: Int (a JSON number without a fraction: 3.0 fails), NumInt (any number, truncated toward
// zero), Real, Text, Bool, List, Object.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/errors.h"

namespace td::json {

using Json = nlohmann::ordered_json;

// The failure of a model's rules; fails the whole call.
class ParseError : public FormatException {
public:
  using FormatException::FormatException;
};

// The deepest nesting of lists and objects a parsed document may have.
inline constexpr std::size_t kMaxDepth = 64;

// Parses JSON text; malformed text, or a document nested deeper than kMaxDepth, is a ParseError.
// Every JSON text the application reads goes through here.
Json parse(std::string_view text);

namespace detail {
// The library's own tree builder with a nesting bound: the parser itself is iterative, but copies,
// comparisons and dumps of the tree recurse once per level.
template <typename Doc>
class BoundedTreeBuilder : public nlohmann::detail::json_sax_dom_parser<Doc> {
  using Base = nlohmann::detail::json_sax_dom_parser<Doc>;

public:
  BoundedTreeBuilder(Doc& root, std::size_t maxDepth) : Base(root, true), maxDepth_(maxDepth) {}
  bool start_object(std::size_t n) { return enter() && Base::start_object(n); }
  bool start_array(std::size_t n) { return enter() && Base::start_array(n); }
  bool end_object() {
    --depth_;
    return Base::end_object();
  }
  bool end_array() {
    --depth_;
    return Base::end_array();
  }
  bool tooDeep() const { return tooDeep_; }

private:
  bool enter() {
    if (++depth_ <= maxDepth_) return true;
    tooDeep_ = true;
    return false;
  }
  std::size_t maxDepth_;
  std::size_t depth_ = 0;
  bool tooDeep_ = false;
};
}  // namespace detail

enum class BoundedParse { ok, malformed, tooDeep };
// The tree builder of parse() for another document type (a plain nlohmann::json where the key order
// does not matter and a document has too many keys to search them in order). The library's own
// exceptions pass through: each caller words its failures.
template <typename Doc>
BoundedParse parseBounded(std::string_view text, Doc& root, std::size_t maxDepth = kMaxDepth) {
  detail::BoundedTreeBuilder<Doc> builder(root, maxDepth);
  const bool ok = Doc::sax_parse(text.begin(), text.end(), &builder);
  if (builder.tooDeep()) return BoundedParse::tooDeep;
  return ok ? BoundedParse::ok : BoundedParse::malformed;
}
// The value must be a JSON object (else ParseError naming `what`).
const Json& asObject(const Json& v, std::string_view what = "answer");
const Json& asList(const Json& v, std::string_view what = "answer");

// A list taken unchanged; each element is tested when it is used.
template <typename ElemKind>
class LazyList {
public:
  LazyList() : v_(Json::array()) {}
  explicit LazyList(Json v) : v_(std::move(v)) {}
  std::size_t size() const { return v_.size(); }
  bool empty() const { return v_.empty(); }
  typename ElemKind::type at(std::size_t i) const { return ElemKind::read(v_.at(i), "list element"); }
  const Json& raw() const { return v_; }
  bool operator==(const LazyList& o) const { return v_ == o.v_; }

private:
  Json v_;
};

struct Int {
  using type = std::int64_t;
  static bool is(const Json& v) { return v.is_number_integer(); }
  static type read(const Json& v, std::string_view key);
};
struct NumInt {
  using type = std::int64_t;
  static bool is(const Json& v) { return v.is_number(); }
  static type read(const Json& v, std::string_view key);
};
struct Real {
  using type = double;
  static bool is(const Json& v) { return v.is_number(); }
  static type read(const Json& v, std::string_view key);
};
struct Text {
  using type = std::string;
  static bool is(const Json& v) { return v.is_string(); }
  static type read(const Json& v, std::string_view key);
};
struct Bool {
  using type = bool;
  static bool is(const Json& v) { return v.is_boolean(); }
  static type read(const Json& v, std::string_view key);
};
struct List {
  using type = Json;
  static bool is(const Json& v) { return v.is_array(); }
  static type read(const Json& v, std::string_view key);
};
struct Object {
  using type = Json;
  static bool is(const Json& v) { return v.is_object(); }
  static type read(const Json& v, std::string_view key);
};
struct IntList {
  using type = LazyList<Int>;
  static bool is(const Json& v) { return v.is_array(); }
  static type read(const Json& v, std::string_view key);
};
struct TextList {
  using type = LazyList<Text>;
  static bool is(const Json& v) { return v.is_array(); }
  static type read(const Json& v, std::string_view key);
};

[[noreturn]] void fail(std::string_view key, std::string_view expected, const Json* got);

// Looks `key` up in object `o`; nullptr when missing. `o` must be an object.
const Json* find(const Json& o, std::string_view key);

template <typename K>
typename K::type req(const Json& o, std::string_view key) {
  const Json* v = find(o, key);
  if (!v || v->is_null()) fail(key, "required value", v);
  return K::read(*v, key);
}

template <typename K>
typename K::type get(const Json& o, std::string_view key, typename K::type def) {
  const Json* v = find(o, key);
  if (!v || v->is_null()) return def;
  return K::read(*v, key);
}

template <typename K>
std::optional<typename K::type> opt(const Json& o, std::string_view key) {
  const Json* v = find(o, key);
  if (!v || v->is_null()) return std::nullopt;
  return K::read(*v, key);
}

// Read, not kept: a present, non-null value of another kind fails.
template <typename K>
void check(const Json& o, std::string_view key) {
  const Json* v = find(o, key);
  if (v && !v->is_null()) (void)K::read(*v, key);
}

// Plain text form of a JSON value, as "detail" is shown: a text unchanged, numbers in decimal,
// true/false, lists "[a, b]", objects "{k: v, ...}" (texts unquoted inside them too).
std::string plainText(const Json& v);

// Writes `v` for a request body: a non-finite real becomes 0.
double finiteOrZero(double v);

// Locale-independent number text (never printf/strtod: GTK sets the locale).
std::string intText(std::int64_t v);
std::string realText(double v);

}  // namespace td::json
