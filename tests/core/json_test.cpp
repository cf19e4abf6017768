#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/charset.h"
#include "core/json.h"

using namespace td;
using json::Json;

namespace {

// Outcome of one reader on one JSON value: the value read, "default", "absent" or "fail".
template <typename K>
std::string readAs(const char* text, const char* mode) {
  Json o = json::parse(std::string("{\"k\": ") + text + "}");
  if (std::string(text) == "MISSING") o = Json::object();
  try {
    std::string m = mode;
    if (m == "req") return json::plainText(Json(json::req<K>(o, "k")));
    if (m == "get") return json::plainText(Json(json::get<K>(o, "k", typename K::type{})));
    if (m == "opt") {
      auto v = json::opt<K>(o, "k");
      return v ? json::plainText(Json(*v)) : "absent";
    }
    json::check<K>(o, "k");
    return "ok";
  } catch (const json::ParseError&) {
    return "fail";
  }
}

std::string missing(const char* mode, bool isInt) {
  Json o = Json::object();
  try {
    std::string m = mode;
    if (m == "req") return isInt ? std::to_string(json::req<json::Int>(o, "k")) : json::req<json::Text>(o, "k");
    if (m == "get") return isInt ? std::to_string(json::get<json::Int>(o, "k", 9)) : json::get<json::Text>(o, "k", "d");
    if (m == "opt") return json::opt<json::Int>(o, "k") ? "present" : "absent";
    json::check<json::Int>(o, "k");
    return "ok";
  } catch (const json::ParseError&) {
    return "fail";
  }
}

}  // namespace

TEST(JsonReaders, KindsTable) {
  struct Row {
    const char* value;
    const char* mode;
    std::string intKind, numInt, real, text, boolean;
  };
  const Row rows[] = {
      {"3", "req", "3", "3", "3.0", "fail", "fail"},
      {"3.0", "req", "fail", "3", "3.0", "fail", "fail"},
      {"2.7", "req", "fail", "2", "2.7", "fail", "fail"},
      {"-2.7", "req", "fail", "-2", "-2.7", "fail", "fail"},
      {"null", "req", "fail", "fail", "fail", "fail", "fail"},
      {"null", "get", "0", "0", "0.0", "", "false"},
      {"null", "opt", "absent", "absent", "absent", "absent", "absent"},
      {"\"5\"", "get", "fail", "fail", "fail", "5", "fail"},
      {"\"5\"", "opt", "fail", "fail", "fail", "5", "fail"},
      {"true", "req", "fail", "fail", "fail", "fail", "true"},
      {"true", "check", "fail", "fail", "fail", "fail", "ok"},
      {"null", "check", "ok", "ok", "ok", "ok", "ok"},
      // Past every integer: a count fails its call, a real is kept for the texts to bound.
      {"1e308", "req", "fail", "fail", "1e+308", "fail", "fail"},
      {"-1e308", "req", "fail", "fail", "-1e+308", "fail", "fail"},
      {"9.3e18", "req", "fail", "fail", "9.3e+18", "fail", "fail"},
      {"-9.2233720368547758e18", "req", "fail", "-9223372036854775808", "-9223372036854775808.0", "fail", "fail"},
      {"9.2233720368547758e18", "req", "fail", "fail", "9223372036854775808.0", "fail", "fail"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.value) + " " + r.mode);
    EXPECT_EQ(readAs<json::Int>(r.value, r.mode), r.intKind);
    EXPECT_EQ(readAs<json::NumInt>(r.value, r.mode), r.numInt);
    EXPECT_EQ(readAs<json::Real>(r.value, r.mode), r.real);
    EXPECT_EQ(readAs<json::Text>(r.value, r.mode), r.text);
    EXPECT_EQ(readAs<json::Bool>(r.value, r.mode), r.boolean);
  }
  EXPECT_EQ(missing("req", true), "fail");
  EXPECT_EQ(missing("get", true), "9");
  EXPECT_EQ(missing("get", false), "d");
  EXPECT_EQ(missing("opt", true), "absent");
  EXPECT_EQ(missing("check", true), "ok");
}

// JSON has no NaN nor infinity, and a number past every double is refused with the text: no model
// ever holds a non-finite real from the service.
TEST(JsonReaders, NoNonFiniteNumberGetsThrough) {
  for (const char* text : {"1e400", "-1e400", "NaN", "Infinity", "-Infinity", "1e99999999999"})
    EXPECT_THROW((void)json::parse(std::string("{\"k\": ") + text + "}"), json::ParseError) << text;
  EXPECT_EQ(json::parse(R"({"k": 1e-400})").at("k").get<double>(), 0.0);
}

TEST(JsonReaders, LazyListsFailOnlyAtTheBadElement) {
  Json o = json::parse(R"({"ids": [1, 2, "x", 4.5]})");
  auto ids = json::get<json::IntList>(o, "ids", {});
  ASSERT_EQ(ids.size(), 4u);
  EXPECT_EQ(ids.at(0), 1);
  EXPECT_EQ(ids.at(1), 2);
  EXPECT_THROW(ids.at(2), json::ParseError);
  EXPECT_THROW(ids.at(3), json::ParseError);
  EXPECT_THROW(json::get<json::IntList>(json::parse(R"({"ids": 3})"), "ids", {}), json::ParseError);
}

TEST(JsonReaders, PlainTextForms) {
  EXPECT_EQ(json::plainText(json::parse(R"("teks")")), "teks");
  EXPECT_EQ(json::plainText(json::parse(R"(["a", 1, true, null])")), "[a, 1, true, null]");
  EXPECT_EQ(json::plainText(json::parse(R"({"msg": "x", "n": [1, 2]})")), "{msg: x, n: [1, 2]}");
  EXPECT_EQ(json::plainText(json::parse("12")), "12");
  EXPECT_EQ(json::plainText(json::parse("1.5")), "1.5");
  EXPECT_THROW(json::parse("{not json"), json::ParseError);
}

// Copies, comparisons and dumps of a tree recurse once per level: the parse refuses deep documents.
TEST(JsonParse, NestingDeeperThanSixtyFourLevelsIsRefused) {
  auto nested = [](std::size_t depth, char open, char close) {
    return std::string(depth, open) + std::string(depth, close);
  };
  EXPECT_NO_THROW((void)json::parse(nested(64, '[', ']')));
  EXPECT_THROW((void)json::parse(nested(65, '[', ']')), json::ParseError);
  std::string objects;
  for (int i = 0; i < 65; ++i) objects += "{\"a\":";
  objects += "1" + std::string(65, '}');
  EXPECT_THROW((void)json::parse(objects), json::ParseError);
  // Mixed lists and objects count alike; a closed level frees its depth for the next sibling.
  EXPECT_NO_THROW((void)json::parse("[" + nested(63, '[', ']') + "," + nested(63, '[', ']') + "]"));
  // A closed object frees its level too: a list of a hundred objects, each holding one.
  std::string siblings = "[";
  for (int i = 0; i < 100; ++i) siblings += std::string(i ? "," : "") + R"({"a":{"b":1}})";
  EXPECT_NO_THROW((void)json::parse(siblings + "]"));
  try {
    (void)json::parse(nested(200000, '[', ']'));
    ADD_FAILURE() << "a document 200,000 levels deep was accepted";
  } catch (const json::ParseError& e) {
    EXPECT_NE(std::string(e.what()).find("deeper than 64"), std::string::npos) << e.what();
  }
}

// The same builder for a plain (unordered) document, as the tajwid reference reads it.
TEST(JsonParse, BoundedBuilderCountsLevelsForAnyDocumentType) {
  struct Case {
    const char* text;
    std::size_t maxDepth;
    json::BoundedParse outcome;
  } cases[] = {
      {"[[1]]", 2, json::BoundedParse::ok},
      {"[[[1]]]", 2, json::BoundedParse::tooDeep},
      {"{\"a\": {\"b\": []}}", 2, json::BoundedParse::tooDeep},
      {"[[], {\"a\": 1}, [[]]]", 3, json::BoundedParse::ok},  // a closed level frees its depth
      {"7", 0, json::BoundedParse::ok},
  };
  for (const auto& c : cases) {
    nlohmann::json doc;
    EXPECT_EQ(json::parseBounded(c.text, doc, c.maxDepth), c.outcome) << c.text;
    if (c.outcome == json::BoundedParse::ok) EXPECT_EQ(doc, nlohmann::json::parse(c.text)) << c.text;
  }
  nlohmann::json doc;
  EXPECT_THROW((void)json::parseBounded("[1,", doc), nlohmann::json::parse_error);
}

TEST(Charset, BodyDecodingRule) {
  const std::string latin = "caf\xE9";
  const std::string utf8 = "caf\xC3\xA9";
  struct Row {
    std::string bytes, contentType, expected;
  } rows[] = {
      {utf8, "application/json", utf8},
      {utf8, "application/json; charset=utf-8", utf8},
      {latin, "text/plain", utf8},  // no charset, not JSON: Latin-1
      {latin, "application/json; charset=ISO-8859-1", utf8},
      {latin, "", utf8},
      {utf8, "text/html; charset=\"UTF-8\"", utf8},
      {"\xFF", "application/json", "\xEF\xBF\xBD"},  // malformed UTF-8 is replaced, not lost
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.contentType);
    EXPECT_EQ(decodeBody(r.bytes, r.contentType), r.expected);
  }
}

TEST(Charset, Utf16LengthCountsCodeUnits) {
  struct Row {
    std::string text;
    std::size_t units;
  } rows[] = {
      {"", 0},
      {"abc", 3},
      {"\u0633\u0644\u0627\u0645", 4},  // Arabic: one unit a letter, two bytes each in UTF-8
      {"\U0001F600", 2},                // an emoji beyond U+FFFF: a surrogate pair
      {"e\u0301", 2},                   // a combining mark counts on its own
      {"\U0001F600a", 3},
      {"a\xFF\xFE", 3},  // each malformed byte as the U+FFFD that replaces it
      {std::string("a\0b", 3), 3},
  };
  for (const auto& r : rows) EXPECT_EQ(utf16Length(r.text), r.units) << r.text;
}
