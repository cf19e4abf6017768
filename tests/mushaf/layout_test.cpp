// Page layouts: the answer's reading rules, the derived views, and the once-per-page cache.
#include <gtest/gtest.h>

#include "core/errors.h"
#include "core/scheduler.h"
#include "fake_service/fake_service.h"
#include "mushaf/headings.h"
#include "mushaf/page_layout.h"
#include "net/net.h"
#include "support/loop.h"

namespace td {
namespace {

using fake::Json;

// With no id the "word_id" key is left out altogether, not set to null, so the parser meets an
// absent key. A null glyph does go in as JSON null, which is a different input from a missing
// "glyph".
Json item(std::optional<int> id, int line, int surah, int ayah, Json glyph = "\uF000") {
  Json o = {{"line", line}, {"surah", surah}, {"ayah", ayah}, {"glyph", glyph}};
  if (id) o["word_id"] = *id;
  return o;
}

// The page number and font are valid here, so a parse failure in a test using this helper comes
// from the words it passed.
PageLayout layoutOf(Json words) { return PageLayout::fromJson({{"page", 5}, {"font", "QCF2005"}, {"words", words}}); }

TEST(PageLayoutParse, ReadingRules) {
  // This word has neither "word_id" nor "glyph". Together with the null glyph in the third word
  // below, it shows that an absent and a null glyph both read as an empty string.
  Json noGlyph = {{"line", 1}, {"surah", 1}, {"ayah", 1}};
  auto l = layoutOf({item(7, 1, 1, 1), noGlyph, item(std::nullopt, 2, 1, 1, nullptr)});
  ASSERT_EQ(l.words.size(), 3u);
  EXPECT_EQ(l.words[0].wordId, 7);
  EXPECT_EQ(l.words[0].glyph, "\uF000");
  EXPECT_EQ(l.words[1].glyph, "");
  EXPECT_FALSE(l.words[2].wordId);
  EXPECT_EQ(l.words[2].glyph, "");

  // A missing or mistyped required key fails the whole layout.
  struct Case {
    const char* name;
    Json body;
  } bad[] = {
      {"page 3.0", {{"page", 3.0}, {"font", "f"}, {"words", Json::array()}}},
      {"no font", {{"page", 3}, {"words", Json::array()}}},
      {"line 3.0", {{"page", 3}, {"font", "f"}, {"words", {{{"line", 3.0}, {"surah", 1}, {"ayah", 1}}}}}},
      {"glyph a number", {{"page", 3}, {"font", "f"}, {"words", {item(1, 1, 1, 1, 5)}}}},
      {"no surah", {{"page", 3}, {"font", "f"}, {"words", {{{"line", 1}, {"ayah", 1}}}}}},
  };
  // The rows with 3.0 show that a whole number written as a float is still mistyped for an integer
  // key. One bad word is enough to reject the page; it is not skipped.
  for (auto& c : bad) EXPECT_THROW(PageLayout::fromJson(c.body), json::ParseError) << c.name;
}

TEST(PageLayoutViews, ByLineKeepsFirstOccurrenceOrder) {
  auto l = layoutOf({item(1, 3, 1, 1), item(2, 1, 1, 1), item(3, 3, 1, 2)});
  auto lines = l.byLine();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines.entries()[0].first, 3);
  EXPECT_EQ(lines.entries()[0].second.size(), 2u);
  EXPECT_EQ(lines.entries()[0].second[1]->wordId, 3);
  EXPECT_EQ(lines.entries()[1].first, 1);
}

TEST(PageLayoutViews, SurahStartLinesAndRange) {
  struct Case {
    const char* name;
    Json words;
    std::vector<std::pair<std::int64_t, std::int64_t>> starts;
    std::string range;
  } cases[] = {
      {"later surah start",
       {item(10, 1, 2, 7), item(11, 9, 3, 1), item(12, 9, 3, 2)},
       {{3, 9}},
       "Al-Baqarah 7 – Ali 'Imran 2"},
      {"first line wins", {item(1, 4, 2, 1), item(2, 5, 2, 1)}, {{2, 4}}, "Al-Baqarah 1"},
      {"page opens inside the surah", {item(std::nullopt, 1, 2, 0), item(5, 3, 2, 1)}, {}, "Al-Baqarah 1"},
      {"ayah 1 without word id starts nothing", {item(std::nullopt, 1, 9, 1), item(5, 2, 9, 2)}, {}, "At-Taubah 2"},
      {"no word ids", Json::array({item(std::nullopt, 1, 1, 1)}), {}, ""},
  };
  for (auto& c : cases) {
    auto l = layoutOf(c.words);
    EXPECT_EQ(l.surahStartLines().entries(), c.starts) << c.name;
    EXPECT_EQ(l.ayahRangeLatin(), c.range) << c.name;
  }
}

TEST(Headings, TextAndBasmalah) {
  EXPECT_EQ(surahHeadingText(2), "سُورَةُ البقرة");
  // There are 114 surahs, so 115 has no name and the heading falls back to the bare number.
  EXPECT_EQ(surahHeadingText(115), "سُورَةُ 115");
  // Surah 1 has the basmalah as its own first ayah and surah 9 has none, so neither gets a
  // separate row for it.
  EXPECT_FALSE(basmalahFollows(1));
  EXPECT_FALSE(basmalahFollows(9));
  EXPECT_TRUE(basmalahFollows(2));
}

class LayoutFetch : public ::testing::Test {
protected:
  // The layout cache outlives a test. Without clearing it, a page fetched by an earlier test would
  // be answered with no request, and the request counts below would be wrong.
  void SetUp() override {
    setBaseUrl(fake.baseUrl());
    clearLayoutCacheForTesting();
  }
  void TearDown() override {
    clearLayoutCacheForTesting();
    setBaseUrl(std::nullopt);
  }
  static Json page(int n) { return {{"page", n}, {"font", "QCF2"}, {"words", {item(1, 1, 1, 1)}}}; }
  fake::FakeService fake;
};

TEST_F(LayoutFetch, OneRequestPerPageSharedUntilAFailure) {
  fake.on("GET", "/pages/:page",
          [](const fake::Request& r) { return fake::json(200, page(std::stoi(r.param("page")))); });
  auto a = fetchPageLayout(5);
  // The loop has not run since the first call, so this one joins a request still in flight.
  auto b = fetchPageLayout(5);
  test::runUntil([&] { return a.done() && b.done(); });
  // Comparing the raw pointers proves that both callers share one layout object, not two equal
  // ones.
  EXPECT_EQ(a.await_resume().get(), b.await_resume().get());
  auto c = fetchPageLayout(5);  // after completion: the same object, no request
  ASSERT_TRUE(c.done());
  EXPECT_EQ(c.await_resume().get(), a.await_resume().get());
  EXPECT_EQ(fake.count("GET", "/pages/5"), 1u);
  // No session headers on the plain client.
  EXPECT_FALSE(fake.last("GET", "/pages/5")->findHeader("Authorization"));

  // The scripted fault answers one request only; after it the handler set above serves the route
  // again.
  fake.script("GET /pages/:page", {fake::Fault::status(500)});
  auto f1 = fetchPageLayout(6);
  auto f2 = fetchPageLayout(6);
  test::runUntil([&] { return f1.done() && f2.done(); });
  for (auto* f : {&f1, &f2}) EXPECT_EQ(errorText(f->error()), "Exception: GET /pages/6 → 500");
  auto f3 = fetchPageLayout(6);
  test::runUntil([&] { return f3.done(); });
  EXPECT_FALSE(f3.error());
  // One request failed for both f1 and f2, and one served f3. The failure was therefore not
  // retried by the client, and it did not stay in the cache.
  EXPECT_EQ(fake.count("GET", "/pages/6"), 2u);
}

// "words" nested 200,000 deep: refused by the parse, so the page fails and leaves the cache.
TEST_F(LayoutFetch, ADeeplyNestedAnswerFailsThePage) {
  const std::string deep = R"({"page":8,"font":"QCF2008","words":)" + std::string(200000, '[') +
                           std::string(200000, ']') + "}";
  fake.on("GET", "/pages/:page", fake::text(200, deep, "application/json"));
  auto f = fetchPageLayout(8);
  test::runUntil([&] { return f.done(); });
  ASSERT_TRUE(f.done());
  EXPECT_THROW(f.await_resume(), json::ParseError);

  fake.on("GET", "/pages/:page", fake::json(200, page(8)));
  // This can succeed only if the failed parse removed page 8 from the cache; otherwise the same
  // error would come back.
  auto again = fetchPageLayout(8);
  test::runUntil([&] { return again.done(); });
  EXPECT_EQ(again.await_resume()->page, 8);
}

TEST_F(LayoutFetch, PagesOutsideTheMushafNeverBecomeRequests) {
  for (int p : {0, -3, 605}) {
    auto f = fetchPageLayout(p);
    // The future is already done although the loop has not run, so the range check happens within
    // the call itself. 0 and 605 lie just outside the valid 1 to 604.
    ASSERT_TRUE(f.done());
    EXPECT_THROW(f.await_resume(), ArgumentError) << p;
  }
  EXPECT_EQ(fake.requests().size(), 0u);
}

TEST_F(LayoutFetch, AStalledAnswerLosesTheCacheEntryAfterSixtySeconds) {
  fake.on("GET", "/pages/:page", fake::json(200, page(7)));
  fake.script("GET /pages/:page", {fake::Fault::stallHead});
  FakeScheduler clock;
  // The fake clock goes in before the fetch so that the request's timeout is timed by it.
  setScheduler(&clock);
  auto f = fetchPageLayout(7);
  // The request must have reached the service before the clock moves, so that the stall is what
  // uses up the time.
  test::runUntil([&] { return fake.count("GET", "/pages/7") == 1; });
  clock.advance(Millis(59000));
  // Gives a timeout that fired too early the chance to complete the future before the check.
  test::drain();
  EXPECT_FALSE(f.done());
  clock.advance(Millis(1000));
  test::runUntil([&] { return f.done(); });
  // The clock is a local object, so it must be uninstalled before the test returns and destroys
  // it.
  setScheduler(nullptr);
  EXPECT_THROW(f.await_resume(), TimeoutException);

  auto again = fetchPageLayout(7);
  test::runUntil([&] { return again.done(); });
  EXPECT_EQ(again.await_resume()->page, 7);
  EXPECT_EQ(fake.count("GET", "/pages/7"), 2u);
}

}  // namespace
}  // namespace td
