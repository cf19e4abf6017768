// The JSON readers on any text: a document parses (at most 64 levels deep) or is a ParseError, and
// every reader of every member either reads its kind or raises ParseError.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/charset.h"
#include "core/json.h"

namespace {

using td::json::Json;
namespace json = td::json;

template <typename K>
void readEveryWay(const Json& o, const std::string& key) {
  try {
    (void)json::req<K>(o, key);
  } catch (const json::ParseError&) {
  }
  try {
    (void)json::get<K>(o, key, typename K::type{});
  } catch (const json::ParseError&) {
  }
  try {
    (void)json::opt<K>(o, key);
  } catch (const json::ParseError&) {
  }
  try {
    json::check<K>(o, key);
  } catch (const json::ParseError&) {
  }
}

template <typename L>
void readLazily(const L& list) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    try {
      (void)list.at(i);
    } catch (const json::ParseError&) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Answers reach the parse decoded by their charset: UTF-8 for JSON, Latin-1 otherwise.
  for (const char* type : {"application/json", "text/plain"}) {
    Json v;
    try {
      v = json::parse(td::decodeBody(bytes, type));
    } catch (const json::ParseError&) {
      continue;
    }
    (void)json::plainText(v);
    (void)v.dump();
    if (!v.is_object()) continue;
    for (auto it = v.begin(); it != v.end(); ++it) {
      const std::string key = it.key();
      readEveryWay<json::Int>(v, key);
      readEveryWay<json::NumInt>(v, key);
      readEveryWay<json::Real>(v, key);
      readEveryWay<json::Text>(v, key);
      readEveryWay<json::Bool>(v, key);
      readEveryWay<json::List>(v, key);
      readEveryWay<json::Object>(v, key);
      try {
        readLazily(json::req<json::IntList>(v, key));
        readLazily(json::req<json::TextList>(v, key));
      } catch (const json::ParseError&) {
      }
    }
  }
  return 0;
}
