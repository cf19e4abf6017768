/*
 * Checks how two reference files, the phoneme tokens and the tajwid map, are downloaded, stored,
 * loaded back and parsed. A download writes the body into the support directory and loadCached
 * reads it from there, so the tests look at the file on disk as well as at the result or the
 * exception. Parse rules run on literal JSON without the service. The last tests go below both
 * types to the fetch itself, for its limits on time and size.
 */
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <fstream>

#include "alignment/mushaf_tokens.h"
#include "alignment/reference_files.h"
#include "alignment/tajwid_map.h"
#include "core/errors.h"
#include "core/paths.h"
#include "fake_service/fake_service.h"
#include "support/loop.h"

namespace td {
namespace {

// A file that cannot be opened reads as an empty string, so equality with non-empty text also
// proves that the file exists.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
// The temporary stream is flushed and closed at the end of the statement, so the file is complete
// when this returns. Earlier content is replaced.
void spit(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
bool exists(const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_EXISTS); }

// The support directory is process-wide state: SetUp points it at a folder of this test's own and
// TearDown resets it, so no test sees a file another one stored.
class References : public ::testing::Test {
protected:
  void SetUp() override {
    char* d = g_dir_make_tmp("td-refs-XXXXXX", nullptr);
    // The string is copied before g_free, because the caller owns what g_dir_make_tmp returns.
    dir_ = d;
    g_free(d);
    setAppSupportDirectory(dir_ + "/support");
    g_mkdir_with_parents((dir_ + "/support").c_str(), 0700);
  }
  void TearDown() override {
    setAppSupportDirectory(std::nullopt);
    // g_rmdir removes empty directories only, so the files go first, then the support folder, then
    // its parent. Removing a file the test never stored just fails, and the result is ignored.
    g_remove(phonemes().c_str());
    g_remove(tajwid().c_str());
    g_rmdir((dir_ + "/support").c_str());
    g_rmdir(dir_.c_str());
  }
  std::string phonemes() const { return dir_ + "/support/" + MushafTokens::kFileName; }
  std::string tajwid() const { return dir_ + "/support/" + TajwidMap::kFileName; }

  std::string dir_;
  fake::FakeService fake_;
};

// Word 6 is known but has no tokens, and word 8 repeats one: both must survive the parse as they
// stand.
const char* kPhonemes = R"({"5": [3, 12], "6": [], "7": [4], "8": [9, 9, 1]})";
// A triple is token index, rule id, expected length: [1, 2, 6] on word 5 is token 1 under rule 2
// ("mad") with 6 expected. Rule 99 is not defined, so triples naming it test the skipping.
const char* kTajwid = R"({
  "words": {"5": [[1, 2, 6], [0, 99, "not read"]], "7": [[0, 99, 1]], "8": [[0, 1, 3], [2, 2, 1]]},
  "rules": {"1": {"name": "ghunnah", "expect": [], "strict": false},
            "2": {"name": "mad", "expect": [2, 4], "strict": true}},
  "token_len": {"12": 2, "4": 6}})";

TEST_F(References, PhonemesDownloadStoreParseAndQuery) {
  fake_.on("GET", MushafTokens::kUrlPath, fake::text(200, kPhonemes, "application/json"));
  MushafTokens t = test::await(MushafTokens::download(fake_.baseUrl()));
  EXPECT_EQ(slurp(phonemes()), kPhonemes);
  // Word 6 counts although its list is empty; tokensFor is what leaves it out.
  EXPECT_EQ(t.wordCount(), 4u);
  const auto entries = t.tokensFor({8, 6, 99, 5, 8});
  ASSERT_EQ(entries.size(), 3u);  // 6 has no tokens, 99 is unknown; duplicates stay
  EXPECT_EQ(entries[0].wordId, 8);
  EXPECT_EQ(entries[0].tokens, (std::vector<std::int32_t>{9, 9, 1}));
  EXPECT_EQ(entries[1].wordId, 5);
  EXPECT_EQ(entries[2].wordId, 8);
  const auto req = fake_.last("GET", MushafTokens::kUrlPath);
  ASSERT_TRUE(req.has_value());
  // The references are fetched without credentials.
  EXPECT_FALSE(req->findHeader("Authorization").has_value());

  auto cached = test::await(MushafTokens::loadCached());
  ASSERT_TRUE(cached.has_value());
  EXPECT_EQ(cached->words, t.words);
}

TEST_F(References, FailedDownloadsKeepTheStoredFile) {
  // Both files are stored beforehand, so a download that wrote the error body before looking at
  // the status would show up in the comparisons at the end.
  spit(phonemes(), kPhonemes);
  spit(tajwid(), kTajwid);
  fake_.on("GET", MushafTokens::kUrlPath, fake::detail(404, "nope"));
  fake_.on("GET", TajwidMap::kUrlPath, fake::detail(503, "busy"));
  // The lambdas capture nothing and so convert to plain function pointers. The URL is taken by
  // value because a coroutine keeps its parameters in its own frame, where they outlive a
  // suspension.
  struct Case {
    Task<void> (*run)(std::string);
    const char* text;
  } cases[] = {
      {[](std::string b) -> Task<void> { (void)co_await MushafTokens::download(b); },
       "Exception: gagal unduh fonem mushaf (404)"},
      {[](std::string b) -> Task<void> { (void)co_await TajwidMap::download(b); },
       "Exception: gagal unduh acuan tajwid (503)"},
  };
  for (const auto& c : cases) {
    try {
      test::await(c.run(fake_.baseUrl()));
      FAIL() << c.text;
    } catch (const ApiStatusException& e) {
      EXPECT_STREQ(e.what(), c.text);
    }
  }
  EXPECT_EQ(slurp(phonemes()), kPhonemes);
  EXPECT_EQ(slurp(tajwid()), kTajwid);
}

// The body is stored before it is parsed, so a download that throws FormatException still leaves
// the file behind. The next loadCached fails to parse it, deletes it and returns nothing instead
// of throwing.
TEST_F(References, UnparsableFilesAreKeptOnDownloadAndDeletedOnLoad) {
  fake_.on("GET", MushafTokens::kUrlPath, fake::text(200, R"({"5": [1, "x"]})"));
  EXPECT_THROW(test::await(MushafTokens::download(fake_.baseUrl())), FormatException);
  EXPECT_TRUE(exists(phonemes()));
  EXPECT_FALSE(test::await(MushafTokens::loadCached()).has_value());
  EXPECT_FALSE(exists(phonemes()));
  // No file: nothing, and nothing happens.
  EXPECT_FALSE(test::await(MushafTokens::loadCached()).has_value());
  EXPECT_FALSE(test::await(TajwidMap::loadCached()).has_value());
}

// The top level must be an object, its keys integers (negative ones too) and its values lists of
// integers. An empty object is valid, while empty text and text after the object are not.
TEST_F(References, PhonemeParseRules) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"{}", true},
      {R"({"-3": [1]})", true},
      {"[]", false},
      {R"({"a": [1]})", false},
      {R"({"5": 3})", false},
      {R"({"5": [1.5]})", false},
      {R"({"5": [[1]]})", false},
      {R"({"5": [1]} x)", false},
      {"", false},
      {R"({"5": null})", false},
  };
  for (const auto& c : cases) {
    if (c.ok)
      EXPECT_NO_THROW((void)MushafTokens::parse(c.text)) << c.text;
    else
      EXPECT_THROW((void)MushafTokens::parse(c.text), FormatException) << c.text;
  }
}

// For example, nested(3) gives [[[0]]].
std::string nested(std::size_t depth, const std::string& inner = "0") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

// Documents nested deeper than 64 levels are refused, and deep input never runs the parse out of
// stack (a stored file is read on a thread of its own, with a small stack).
TEST_F(References, DeeplyNestedReferencesAreRefused) {
  // 65 is the first depth beyond the limit; 100000 is there to exhaust the stack of a parser that
  // recurses without a bound.
  for (std::size_t depth : {65u, 100000u}) {
    SCOPED_TRACE(depth);
    const std::string deep = nested(depth), open(depth, '[');
    // Each depth is tried closed and unclosed, bare and inside an object: the unclosed text must
    // fail as cleanly as the complete one.
    for (const std::string& v : {deep, open, std::string(R"({"1": )") + deep + "}", std::string(R"({"1": )") + open})
      EXPECT_THROW((void)MushafTokens::parse(v), FormatException);
    // In a member the parse otherwise ignores.
    const std::string tajwid = R"({"rules": {}, "token_len": {}, "words": {}, "note": )" + nested(depth - 1) + "}";
    // The enclosing object is a level itself, hence depth - 1: 64 lists and the object make 65.
    EXPECT_THROW((void)TajwidMap::parse(tajwid), FormatException);
    EXPECT_THROW((void)TajwidMap::parse(R"({"rules": {}, "note": )" + open), FormatException);
  }
  // 63 lists and the object make exactly 64 levels, which is still accepted.
  EXPECT_NO_THROW((void)TajwidMap::parse(R"({"rules": {}, "token_len": {}, "words": {}, "note": )" + nested(63) + "}"));

  // The same refusal by way of the stored file: it counts as unparsable and is deleted.
  spit(phonemes(), std::string(200000, '['));
  EXPECT_FALSE(test::await(MushafTokens::loadCached()).has_value());
  EXPECT_FALSE(exists(phonemes()));
}

TEST_F(References, TajwidParseAndForGraph) {
  fake_.on("GET", TajwidMap::kUrlPath, fake::text(200, kTajwid));
  TajwidMap m = test::await(TajwidMap::download(fake_.baseUrl()));
  EXPECT_EQ(slurp(tajwid()), kTajwid);
  // Word 7 names only an unknown rule: no entry. Word 5's unknown triple is skipped unread.
  EXPECT_EQ(m.wordCount(), 2u);
  EXPECT_EQ(m.tokenLen, (TokenLenTable{{12, 2}, {4, 6}}));
  const auto& five = *m.words.at(5);
  ASSERT_EQ(five.size(), 1u);
  EXPECT_EQ(five[0].tokIdx, 1);
  EXPECT_EQ(five[0].name, "mad");
  EXPECT_TRUE(five[0].strict);
  // The expected length comes from the word's triple, the accepted lengths from the rule.
  EXPECT_EQ(five[0].expect, 6);
  EXPECT_EQ(*five[0].accepted, (std::vector<int>{2, 4}));
  const auto& eight = *m.words.at(8);
  ASSERT_EQ(eight.size(), 2u);
  EXPECT_TRUE(eight[0].accepted->empty());
  EXPECT_EQ(eight[1].accepted.get(), five[0].accepted.get());  // one list per rule

  // The result is keyed by position in the given list, not by word id. Word 7 at position 0 has no
  // entry, and word 8 at positions 1 and 3 gives the same shared list twice.
  const TajwidByPosition by = m.forGraph({7, 8, 5, 8});
  EXPECT_EQ(by.size(), 3u);
  EXPECT_EQ(by.count(0), 0u);
  EXPECT_EQ(by.at(1).get(), m.words.at(8).get());
  EXPECT_EQ(by.at(2).get(), m.words.at(5).get());
  EXPECT_EQ(by.at(3).get(), m.words.at(8).get());
}

TEST_F(References, TajwidParseFailures) {
  const char* bad[] = {
      R"({"rules": {}, "token_len": {}})",  // words missing
      R"({"rules": {"1": {"name": "a", "expect": [], "strict": 1}}, "token_len": {}, "words": {}})",
      R"({"rules": {}, "token_len": {"3": "long"}, "words": {}})",
      R"({"rules": {"1": {"name": "a", "expect": [], "strict": true}}, "token_len": {}, "words": {"5": [[0, 1, "x"]]}})",
      R"({"rules": {}, "token_len": {}, "words": {"5": [["x", "1", 0]]}})",  // rule id not an integer
      "[]",
  };
  for (const char* t : bad) EXPECT_THROW((void)TajwidMap::parse(t), FormatException) << t;
  // The index and the value are both of the wrong type, yet nothing is refused: rule 1 is
  // undefined here, so the triple is dropped before they are read.
  EXPECT_EQ(TajwidMap::parse(R"({"rules": {}, "token_len": {}, "words": {"5": [["x", 1, "y"]]}})").wordCount(), 0u);
}

// Triples are read rule id first, whatever their length; ids kept as int refuse keys beyond it
// (4294967297 would land on 1).
TEST_F(References, TajwidTriplesAndKeyRanges) {
  // Rule 1 is the one known rule, so 99 in the second place of a triple is unknown.
  const std::string rules = R"("rules": {"1": {"name": "mad", "expect": [2], "strict": true}})";
  struct Case {
    const char* name;
    std::string tokenLen, words;
    int wordCount;  // -1: the file is refused
  } cases[] = {
      {"unknown rule, two elements", "{}", R"({"5": [[0, 99]]})", 0},
      {"unknown rule, two elements, beside a known one", "{}", R"({"5": [[0, 99], [1, 1, 4]]})", 1},
      {"known rule, two elements", "{}", R"({"5": [[0, 1]]})", -1},
      {"one element", "{}", R"({"5": [[0]]})", -1},
      {"token key above int", R"({"4294967297": 2})", "{}", -1},
      {"token key below int", R"({"-2147483649": 2})", "{}", -1},
      {"token key at the bound", R"({"2147483647": 2, "-2147483648": 3})", "{}", 0},
      {"word key beyond int (word ids are 64-bit)", "{}", R"({"4294967297": [[0, 1, 4]]})", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = "{" + rules + R"(, "token_len": )" + c.tokenLen + R"(, "words": )" + c.words + "}";
    if (c.wordCount < 0) {
      EXPECT_THROW((void)TajwidMap::parse(text), FormatException);
      continue;
    }
    const TajwidMap m = TajwidMap::parse(text);
    EXPECT_EQ(m.wordCount(), static_cast<std::size_t>(c.wordCount));
    // Where a known triple stands beside an unknown one, just the known one is left, so each word
    // kept has one entry.
    for (const auto& [id, specs] : m.words) EXPECT_EQ(specs->size(), 1u) << id;
  }
  // Cut to 32 bits, this key would become rule 1 and the triple below would wrongly find it.
  const char* ruleKeyAboveInt = R"({"rules": {"4294967297": {"name": "mad", "expect": [], "strict": true}},
                                   "token_len": {}, "words": {"5": [[0, 1, 4]]}})";
  EXPECT_THROW((void)TajwidMap::parse(ruleKeyAboveInt), FormatException);
  EXPECT_EQ(TajwidMap::parse(R"({"rules": {}, "token_len": {"2147483647": 2}, "words": {}})").tokenLen,
            (TokenLenTable{{2147483647, 2}}));
}

TEST_F(References, DownloadTimeLimitCoversTheWholeAnswer) {
  fake_.on("GET", "/slow", fake::text(200, "{}"));
  fake_.script("GET /slow", {fake::Fault::stallBody(1)});
  try {
    // The limit has to keep running while the body is read, since this answer stalls there.
    test::await(reference::fetchText(fake_.baseUrl() + "/slow", "x", std::chrono::milliseconds(300)));
    FAIL();
  } catch (const TimeoutException&) {
  }
}

TEST_F(References, DownloadsReadNoMoreThanTheirLimit) {
  const std::string url = fake_.baseUrl() + "/ref";
  const std::string body(1000, 'x');
  fake_.on("GET", "/ref", fake::text(200, body));
  const auto fetch = [&](std::size_t limit) {
    return test::await(reference::fetchText(url, "x", reference::kDownloadLimit, limit));
  };
  // The limit is inclusive: 1000 bytes pass at 1000 and fail at 999.
  EXPECT_EQ(fetch(1000), body);
  EXPECT_THROW(fetch(999), ResponseTooLarge);  // its Content-Length says so
  fake_.script("GET /ref", {fake::Fault::noContentLength});
  EXPECT_THROW(fetch(999), ResponseTooLarge);  // found while reading

  // The references' own limit against an answer that never ends, with a stated length or without.
  fake_.on("GET", MushafTokens::kUrlPath, fake::text(200, kPhonemes, "application/json"));
  // A stated length of 1 GiB can be refused from the header; without one the reading itself has to
  // stop.
  for (std::optional<std::uint64_t> stated :
       {std::optional<std::uint64_t>(), std::optional<std::uint64_t>(1ull << 30)}) {
    fake_.script(std::string("GET ") + MushafTokens::kUrlPath, {fake::Fault::endlessBody(stated)});
    EXPECT_THROW(test::await(MushafTokens::download(fake_.baseUrl())), ResponseTooLarge);
    // Nothing is stored from a body that was refused for its size.
    EXPECT_FALSE(exists(phonemes()));
  }
}

}  // namespace
}  // namespace td
