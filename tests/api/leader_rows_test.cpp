// The leaderboard rows are read with simdjson, every other answer with nlohmann: the two must agree
// on every answer, rows and failures alike.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "api/models/assignments.h"
#include "api/models/read.h"
#include "api_fixture.h"
#include "core/json.h"

namespace td::api {
namespace {

using json::Json;

// The rows as the tree reader of every other model makes them, or nothing when it fails.
std::optional<std::vector<LeaderRow>> reference(const std::string& text) {
  try {
    Json root = json::parse(text);
    // The result is dropped. The call is here for the error it raises when the root is not an
    // object, as in "answer a list".
    json::asObject(root);
    return reqObjects<LeaderRow>(root, "peringkat");
  } catch (const json::ParseError&) {
    // Only a ParseError counts as a refused answer. An exception of another type passes through
    // and fails the test.
    return std::nullopt;
  }
}

std::optional<std::vector<LeaderRow>> fast(const std::string& text) {
  try {
    return parseLeaderRows(text);
  } catch (const json::ParseError&) {
    return std::nullopt;
  }
}

// Compares field by field, so a field added to LeaderRow goes unchecked by these tests until it is
// added here too.
bool same(const LeaderRow& a, const LeaderRow& b) {
  return a.id == b.id && a.name == b.name && a.photoUrl == b.photoUrl && a.ayat == b.ayat && a.tugas == b.tugas &&
         a.kebaikan == b.kebaikan && a.level == b.level && a.levelName == b.levelName && a.khatam == b.khatam &&
         a.tartil == b.tartil && a.tartilLevelName == b.tartilLevelName;
}

// Puts lists inside each other with the innermost one empty, so nested(2) is "[[]]" and adds
// exactly two levels to the place it is put in.
std::string nested(int levels) {
  std::string s;
  for (int i = 0; i < levels; ++i) s += "[";
  for (int i = 0; i < levels; ++i) s += "]";
  return s;
}

// With three levels above them, 61 lists reach depth 64, which passes, and 62 reach 65, which
// fails. Beside "peringkat" only the root object is above, so there 63 and 64 lists mark the same
// border.
TEST(LeaderRows, SimdjsonAgreesWithTheTreeReaderOnEveryCase) {
  // The root object and "peringkat" are two levels, a row a third.
  const std::string row = R"({"id":1,"x":)";
  // Ids have to be written as integers, so 3.0 fails, while counts may be reals and lose their
  // fraction: 3.7 gives 3 and -2.5 gives -2. A count must still fit int64: 9.3e18 is above the
  // maximum of about 9.22e18 and fails, while the double nearest to -9.2233720368547758e18 is
  // exactly -2^63, the minimum, and passes.
  const struct {
    const char* what;
    std::string text;
    // The verdict both readers have to reach. Without it, two readers that are wrong in the same
    // way would still agree.
    bool ok;
  } cases[] = {
      {"full row", R"({"peringkat":[{"id":3,"name":"Ani","photo_url":"http://h/p.jpg","ayat":12,"tugas":2,
        "kebaikan":5400,"level":4,"level_name":"Penjaga","khatam":2,"tartil":90,"tartil_level":3,
        "tartil_level_name":"Mahir","extra":{"a":[1,2,{"b":null}]}}]})",
       true},
      {"nulls take the defaults", R"({"peringkat":[{"id":3,"name":null,"photo_url":null,"ayat":null,"level":null,
        "level_name":null,"tartil_level":null,"tartil_level_name":null}]})",
       true},
      {"only an id", R"({"peringkat":[{"id":3}]})", true},
      {"empty photo text kept", R"({"peringkat":[{"id":3,"photo_url":""}]})", true},
      {"counts as reals are truncated", R"({"peringkat":[{"id":3,"ayat":3.7,"kebaikan":-2.5,"level":2.0}]})", true},
      {"a key twice counts by its last value", R"({"peringkat":[{"id":3,"name":"A","name":"B"}]})", true},
      {"escapes and non-ASCII names", R"({"peringkat":[{"id":3,"name":"\u00e9\ud83d\ude00 Ani \"q\" عائشة"}]})", true},
      {"empty list", R"({"peringkat":[]})", true},
      {"depth 64", R"({"peringkat":[)" + row + nested(61) + "}]}", true},
      {"depth 65", R"({"peringkat":[)" + row + nested(62) + "}]}", false},
      {"id as a real", R"({"peringkat":[{"id":3.0}]})", false},
      {"id as text", R"({"peringkat":[{"id":"3"}]})", false},
      {"id null", R"({"peringkat":[{"id":null}]})", false},
      {"id missing", R"({"peringkat":[{"name":"A"}]})", false},
      {"id past int64", R"({"peringkat":[{"id":9223372036854775808}]})", false},
      {"count past int64", R"({"peringkat":[{"id":1,"ayat":1e19}]})", false},
      {"count of 1e308", R"({"peringkat":[{"id":1,"kebaikan":1e308}]})", false},
      {"count of -1e308", R"({"peringkat":[{"id":1,"tartil":-1e308}]})", false},
      {"count of 9.3e18", R"({"peringkat":[{"id":1,"level":9.3e18}]})", false},
      {"count past every double", R"({"peringkat":[{"id":1,"ayat":1e400}]})", false},
      {"count as large as int64 goes", R"({"peringkat":[{"id":1,"ayat":-9.2233720368547758e18}]})", true},
      {"count as text", R"({"peringkat":[{"id":1,"tugas":"2"}]})", false},
      {"count as boolean", R"({"peringkat":[{"id":1,"khatam":true}]})", false},
      {"name as a number", R"({"peringkat":[{"id":1,"name":5}]})", false},
      {"tartil_level as text", R"({"peringkat":[{"id":1,"tartil_level":"x"}]})", false},
      {"row not an object", R"({"peringkat":[3]})", false},
      {"peringkat missing", R"({"rows":[]})", false},
      {"peringkat not a list", R"({"peringkat":{}})", false},
      {"answer a list", R"([{"id":1}])", false},
      {"truncated", R"({"peringkat":[{"id":1})", false},
      {"trailing garbage", R"({"peringkat":[]} x)", false},
      {"bad UTF-8", "{\"peringkat\":[{\"id\":1,\"name\":\"\xff\"}]}", false},
      {"empty", "", false},
      // What the rows do not read is checked all the same.
      {"a list without its comma, unread", R"({"peringkat":[{"id":1,"x":[1 2]}]})", false},
      {"a list with a comma too many, unread", R"({"peringkat":[{"id":1,"x":[1,]}]})", false},
      {"a broken word, unread", R"({"peringkat":[{"id":1,"x":tru}]})", false},
      {"a broken null beside the list", R"({"y":{"a":nul},"peringkat":[]})", false},
      {"a broken escape, unread", R"({"peringkat":[{"id":1,"x":"\q"}]})", false},
      {"depth 64 beside the list", R"({"y":)" + nested(63) + R"(,"peringkat":[]})", true},
      {"depth 65 beside the list", R"({"y":)" + nested(64) + R"(,"peringkat":[]})", false},
      {"peringkat twice, the last counts", R"({"peringkat":[{"id":1}],"peringkat":[{"id":2},{"id":3}]})", true},
      {"white space after the answer", "{\"peringkat\":[]} \n\t", true},
      {"a brace after the answer", R"({"peringkat":[]}})", false},
      {"a second answer after it", R"({"peringkat":[]} {"peringkat":[]})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto want = reference(c.text);
    auto got = fast(c.text);
    ASSERT_EQ(want.has_value(), c.ok) << "the tree reader";
    // Both verdicts are settled with ASSERT before any row is touched, since dereferencing an
    // empty optional below would be undefined.
    ASSERT_EQ(got.has_value(), c.ok) << "simdjson";
    if (!c.ok) continue;
    // The sizes must match first: the loop runs over got and indexes want with the same i.
    ASSERT_EQ(got->size(), want->size());
    for (std::size_t i = 0; i < got->size(); ++i) EXPECT_TRUE(same((*got)[i], (*want)[i])) << "row " << i;
  }
}

TEST(LeaderRows, KeepsAtMostTheRowsAskedForAndChecksTheRest) {
  constexpr std::size_t kMaxLeaderRows = 100000;
  std::string text = R"({"peringkat":[)";
  // Ids run from 0 to 100001, two rows more than are kept. The list is left open so that each
  // check below can end it in its own way.
  for (std::size_t i = 0; i < kMaxLeaderRows + 2; ++i) text += (i ? ",{\"id\":" : "{\"id\":") + std::to_string(i) + "}";
  EXPECT_EQ(parseLeaderRows(text + "]}").size(), kMaxLeaderRows);
  // The row with the text id lies past the limit and still fails the whole answer, so surplus rows
  // are read and checked before they are left out.
  EXPECT_THROW(parseLeaderRows(text + R"(,{"id":"x"}]})"), json::ParseError);
}

// The answer is read in place when it is UTF-8 as it came, else decoded by its charset first, as
// every other answer is: the rows are the same either way.
using LeaderAnswer = test::ApiTest;
namespace routes = fake::routes;
using td::test::await;
TEST_F(LeaderAnswer, IsReadByItsCharsetInPlaceOrDecodedFirst) {
  const struct {
    const char* what;
    // `name` holds the raw bytes put into the body, `want` the text expected back. The byte e9
    // alone is U+00E9 in Latin-1, which UTF-8 writes as c3 a9. The byte ff cannot occur in UTF-8:
    // parseLeaderRows refuses it when given the text directly, but through fetchLeaderboard it
    // comes back as U+FFFD.
    std::string contentType, name, want;
  } cases[] = {
      {"UTF-8 JSON, in place", "application/json", "Ani \xc3\xa9 \xd8\xb9", "Ani \u00e9 \u0639"},
      {"bad UTF-8 becomes U+FFFD", "application/json", "A\xff", "A\ufffd"},
      {"a Latin-1 charset", "application/json; charset=iso-8859-1", "Jos\xe9", "Jos\u00e9"},
      {"UTF-8 by its charset", "text/plain; charset=utf-8", "Jos\xc3\xa9", "Jos\u00e9"},
      {"no charset, not JSON: Latin-1", "text/plain", "Jos\xe9", "Jos\u00e9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The body is joined as text and not built as Json, so that the bytes of the name arrive as
    // they are, under the chosen content type.
    routes::on(fake, routes::kLeaderboard,
               fake::text(200, R"({"peringkat":[{"id":3,"name":")" + c.name + R"("},{"id":4}]})", c.contentType));
    auto rows = await(fetchLeaderboard(*auth, false));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, c.want);
    EXPECT_EQ(rows[1].id, 4);
  }
}

}  // namespace
}  // namespace td::api
