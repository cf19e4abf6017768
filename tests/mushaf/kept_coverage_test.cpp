// Coverage the service did not take: kept on disk by the reading session, sent again in order.
#include <fstream>
#include <sstream>

#include "mushaf/pending_coverage.h"
#include "reading_fixture.h"

namespace td::test {
namespace {

Json fileJson(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return Json::parse(s.str());
}

TEST_F(ReadingTest, AFailedFinalUploadIsKeptOnDiskAndTheNextSessionSendsItInOrder) {
  fake.script(kCoverageRoute, fake::Fault::status(503), 100);
  auto s = begin(taskArgs());
  ASSERT_TRUE(s->recording());
  for (std::int64_t id : {2001, 2002, 2003}) world.last()->emit(id);
  runUntil([&] { return s->marking().heard().count(2003); });

  spawn(s->finishAndShare(), "[test]");
  ASSERT_TRUE(advanceUntil([&] { return host.fresher && host.fresher->done(); }));
  EXPECT_EQ(host.share->note, std::nullopt);  // the first card, before the final upload answered
  EXPECT_EQ(host.fresher->await_resume().note, std::optional<std::string>(ReadingScreenState::kKeptNote));

  // The share card replaces the reading screen: its final chunk goes behind the kept one, never
  // ahead of it to the service.
  const std::size_t triedBeforeClose = fake.count("POST", "/me/coverage");
  s->dispose();
  ASSERT_TRUE(advanceUntil([] { return finalWorkPending() == 0; }));
  // The close's final flush has nothing more to say: no empty chunk is kept behind it.
  const auto files = PendingCoverage::files(kUser);
  ASSERT_EQ(files.size(), 1u);
  const Json first = fileJson(files[0]);
  EXPECT_EQ(hitIds(first), (std::vector<std::int64_t>{2001, 2002, 2003}));
  EXPECT_EQ(first["final"], true);
  EXPECT_EQ(first["want_stats"], true);
  // Only the kept chunk was tried again on the close (three attempts on 503s).
  for (const auto& r : fake.find("POST", "/me/coverage")) EXPECT_EQ(hitIds(r.json()).size(), 3u);
  EXPECT_EQ(fake.count("POST", "/me/coverage"), triedBeforeClose + 3);

  // The service is back: the next session sends it once and removes it.
  fake.clearScripts();
  fake.clearLog();
  auto next = begin(taskArgs());
  ASSERT_TRUE(advanceUntil([] { return PendingCoverage::files(kUser).empty(); }));
  const auto sent = uploads();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], first);
}

TEST_F(ReadingTest, AtTheQuitLimitAnUploadStillUnderWayIsKept) {
  auto s = begin(personalArgs());
  world.last()->emit(2001);
  runUntil([&] { return s->marking().heard().count(2001); });
  fake.script(kCoverageRoute, {fake::Fault::stallHead});
  fake.script("PUT /me/ngaji/position", {fake::Fault::stallHead});
  s->dispose();
  ASSERT_TRUE(runUntil(
      [&] { return fake.count("POST", "/me/coverage") == 1 && fake.count("PUT", "/me/ngaji/position") == 1; }));
  EXPECT_EQ(finalWorkPending(), 2u);  // the quit would wait for the upload and the position save
  EXPECT_TRUE(PendingCoverage::files(kUser).empty());
  clock.advance(kFinalWorkLimit);
  EXPECT_EQ(finalWorkPending(), 0u);
  const auto files = PendingCoverage::files(kUser);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(hitIds(fileJson(files[0])), std::vector<std::int64_t>{2001});
  EXPECT_EQ(fileJson(files[0])["final"], true);
}

TEST_F(ReadingTest, KeptChunksAreSentInOrderUntilOneMustWait) {
  const auto route = fake.on("POST", "/me/coverage", fake::json(200, {{"ok", true}}));
  struct Case {
    const char* name;
    std::vector<fake::Fault> faults;  // for the requests in order
    int accepted;
    std::vector<int> left;  // the chunks still kept
    std::size_t requests;
  } cases[] = {
      {"all accepted", {}, 3, {}, 3},
      {"refused for good: dropped", {fake::Fault::status(422)}, 2, {}, 3},
      {"busy: it and the later ones wait",
       {fake::Fault::none, fake::Fault::status(503), fake::Fault::status(503), fake::Fault::status(503)},
       1,
       {2, 3},
       4},
      {"too many requests: kept", {fake::Fault::status(429)}, 0, {1, 2, 3}, 1},
      {"session lapsed: kept", {fake::Fault::status(401)}, 0, {1, 2, 3}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake.clearLog();
    fake.clearScripts();
    for (const auto& f : PendingCoverage::files(kUser)) std::filesystem::remove(f);
    for (int n = 1; n <= 3; ++n) PendingCoverage::keep(kUser, Json{{"n", n}});
    if (!c.faults.empty()) fake.script(route, c.faults);
    auto run = PendingCoverage::sendAll(*context);
    ASSERT_TRUE(advanceUntil([&] { return run.done(); }));
    EXPECT_EQ(run.result(), c.accepted);
    std::vector<int> left;
    for (const auto& f : PendingCoverage::files(kUser)) left.push_back(fileJson(f)["n"].get<int>());
    EXPECT_EQ(left, c.left);
    std::vector<int> order;
    for (const auto& r : fake.find("POST", "/me/coverage")) order.push_back(r.json()["n"].get<int>());
    EXPECT_EQ(order.size(), c.requests);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
  }

  // A file that cannot be read is set aside under another name and the rest still go.
  fake.clearLog();
  fake.clearScripts();
  for (const auto& f : PendingCoverage::files(kUser)) std::filesystem::remove(f);
  const auto broken = PendingCoverage::keep(kUser, Json{{"n", 1}});
  PendingCoverage::keep(kUser, Json{{"n", 2}});
  std::ofstream(broken, std::ios::trunc) << "{\"n\": ";
  auto run = PendingCoverage::sendAll(*context);
  ASSERT_TRUE(advanceUntil([&] { return run.done(); }));
  EXPECT_EQ(run.result(), 1);
  EXPECT_TRUE(PendingCoverage::files(kUser).empty());
  EXPECT_TRUE(std::filesystem::exists(broken + ".corrupt"));
  ASSERT_EQ(uploads().size(), 1u);
  EXPECT_EQ(uploads()[0]["n"], 2);
}

}  // namespace
}  // namespace td::test
