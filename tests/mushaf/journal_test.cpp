// Nothing read is lost, nothing counted twice: a disk that takes nothing, a session killed while
// reading, and an upload whose answer was lost.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/log.h"
#include "mushaf/coverage_journal.h"
#include "mushaf/pending_coverage.h"
#include "reading_fixture.h"

namespace td::test {
namespace {

namespace fs = std::filesystem;
constexpr const char* kChildDir = "TD_JOURNAL_CHILD_DIR";

std::size_t journals(const std::string& supportDir) {
  std::error_code ec;
  std::size_t n = 0;
  for (const auto& e : fs::recursive_directory_iterator(supportDir + "/coverage_journal", ec))
    n += e.path().extension() == ".jsonl";
  return n;
}

// The uploads the service took (answered), and how many of them carried `word`.
std::size_t tookWith(const fake::FakeService& fake, std::int64_t word) {
  std::size_t n = 0;
  for (const auto& r : fake.find("POST", "/me/coverage")) {
    const auto ids = hitIds(r.json());
    n += std::count(ids.begin(), ids.end(), word) > 0;
  }
  return n;
}

TEST_F(ReadingTest, WhenNothingCanBeKeptTheReadingWaitsInMemoryAndGoesWhenTheServiceReturns) {
  std::vector<std::string> logs;
  setLogSink([&](const std::string& line) { logs.push_back(line); });
  // The disk takes nothing: a file stands where the support folder would be made.
  const std::string support = dir + "/full";
  std::ofstream(support) << "x";
  setAppSupportDirectory(support);
  fake.script(kCoverageRoute, fake::Fault::status(503), 1000);

  auto s = begin(taskArgs());
  ASSERT_TRUE(s->recording());
  for (std::int64_t id : {2001, 2002, 2003}) world.last()->emit(id);
  runUntil([&] { return s->marking().heard().count(2003); });
  spawn(s->finishAndShare(), "[test]");
  ASSERT_TRUE(advanceUntil([&] { return host.fresher && host.fresher->done(); }));
  // Not the ordinary card: the user learns it is neither sent nor saved.
  EXPECT_EQ(host.fresher->await_resume().note, std::optional<std::string>(ReadingScreenState::kUnsavedNote));
  EXPECT_TRUE(s->unsaved());
  EXPECT_FALSE(s->keptForLater());
  EXPECT_TRUE(std::any_of(logs.begin(), logs.end(), [](const std::string& l) {
    return l.find("potongan tidak dapat disimpan") != std::string::npos;
  }));
  s->dispose();
  ASSERT_TRUE(advanceUntil([] { return finalWorkPending() == 0; }));
  const auto tried = fake.count("POST", "/me/coverage");
  EXPECT_GT(tried, 0u);
  EXPECT_EQ(routes::coverageCounted(fake), 3u);  // every try carried the words; none was taken

  // Still tried while the program runs; once the service takes it, the trying ends.
  clock.advance(ReadingScreenState::kUnsavedRetry);
  ASSERT_TRUE(advanceUntil([&] { return fake.count("POST", "/me/coverage") > tried; }));
  fake.clearScripts();
  fake.clearLog();
  clock.advance(ReadingScreenState::kUnsavedRetry);
  ASSERT_TRUE(advanceUntil([&] { return !s->unsaved(); }));
  const auto sent = uploads();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(hitIds(sent[0]), (std::vector<std::int64_t>{2001, 2002, 2003}));
  EXPECT_EQ(sent[0]["final"], true);
  clock.advance(ReadingScreenState::kUnsavedRetry * 3);
  runFor(std::chrono::milliseconds(100));
  EXPECT_EQ(uploads().size(), 1u);
  setLogSink(nullptr);
}

// Run only as the child of the next test: reads three words, waits until its journal has them,
// tells the parent, and reads on until it is killed.
TEST_F(ReadingTest, KilledWhileReadingChild) {
  const char* childDir = std::getenv(kChildDir);
  if (!childDir) GTEST_SKIP() << "the child of KilledWhileReadingItsJournalIsSentOnceAtTheNextStart";
  setAppSupportDirectory(std::string(childDir) + "/support");
  fake.script(kCoverageRoute, fake::Fault::stallHead, 1000);  // no upload ends before the kill
  auto s = begin(taskArgs());
  ASSERT_TRUE(s->recording());
  for (std::int64_t id : {2001, 2002, 2003}) world.last()->emit(id);
  runUntil([&] { return s->marking().heard().count(2003); });
  clock.advance(CoverageJournal::kBatch);
  runFor(std::chrono::milliseconds(50));
  std::ofstream(std::string(childDir) + "/ready") << "ready";
  for (;;) runFor(std::chrono::milliseconds(100));
}

TEST_F(ReadingTest, KilledWhileReadingItsJournalIsSentOnceAtTheNextStart) {
  const std::string childDir = dir + "/child";
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string filter = "--gtest_filter=ReadingTest.KilledWhileReadingChild";
  // The child is killed, so it removes none of its temporary folders: they are made in this test's.
  fs::create_directories(childDir + "/tmp");
  gchar** envp = g_get_environ();
  envp = g_environ_setenv(envp, kChildDir, childDir.c_str(), TRUE);
  envp = g_environ_setenv(envp, "TMPDIR", (childDir + "/tmp").c_str(), TRUE);
  std::vector<char*> argv{const_cast<char*>(self.c_str()), const_cast<char*>(filter.c_str()), nullptr};
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    execve(self.c_str(), argv.data(), envp);
    _exit(127);
  }
  g_strfreev(envp);
  // Real time: the child is another process (a minute, for a loaded machine under the sanitizers).
  bool ready = false;
  for (int i = 0; i < 1200 && !ready; ++i) {
    ready = fs::exists(childDir + "/ready");
    if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(ready) << "the child never read its words";
  ASSERT_TRUE(WIFSIGNALED(status));

  // The next start of the same user sends the journal, once, as its final chunk, and keeps nothing.
  const std::string support = childDir + "/support";
  setAppSupportDirectory(support);
  EXPECT_EQ(journals(support), 1u);
  EXPECT_TRUE(PendingCoverage::files(kUser).empty());
  auto first = PendingCoverage::sendAll(*context);
  ASSERT_TRUE(advanceUntil([&] { return first.done(); }));
  EXPECT_EQ(first.result(), 1);
  const auto sent = uploads();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(hitIds(sent[0]), (std::vector<std::int64_t>{2001, 2002, 2003}));
  EXPECT_EQ(sent[0]["final"], true);
  EXPECT_EQ(sent[0]["assignment_id"], 11);
  EXPECT_EQ(sent[0]["client_uuid"].get<std::string>().size(), 36u);
  EXPECT_EQ(journals(support), 0u);
  EXPECT_TRUE(PendingCoverage::files(kUser).empty());
  auto again = PendingCoverage::sendAll(*context);
  ASSERT_TRUE(advanceUntil([&] { return again.done(); }));
  EXPECT_EQ(uploads().size(), 1u);
}

TEST_F(ReadingTest, AnUploadWhoseAnswerWasLostIsSentOnceMoreAndNeverAlongsideItself) {
  // The service takes the final upload but its answer is lost; the second send is slow to answer,
  // so any other sender of that chunk would reach the service meanwhile.
  fake.script(kCoverageRoute, {fake::Fault::closeConnection, fake::Fault::delayHead(std::chrono::milliseconds(300))});
  auto s = begin(taskArgs());
  for (std::int64_t id : {2001, 2002, 2003}) world.last()->emit(id);
  runUntil([&] { return s->marking().heard().count(2003); });
  spawn(s->finishAndShare(), "[test]");
  ASSERT_TRUE(advanceUntil([&] { return host.fresher && host.fresher->done(); }));
  s->dispose();
  ASSERT_TRUE(advanceUntil([] { return finalWorkPending() == 0; }));
  ASSERT_TRUE(advanceUntil([] { return PendingCoverage::files(kUser).empty(); }));
  runFor(std::chrono::milliseconds(400));
  EXPECT_EQ(tookWith(fake, 2001), 2u);                // the lost one and one resend
  EXPECT_EQ(fake.count("POST", "/me/coverage"), 2u);  // and no empty chunk behind them
  EXPECT_EQ(routes::coverageCounted(fake), 3u);       // counted as a set: the resend adds nothing

  // The next session's start finds nothing left to send.
  auto next = begin(taskArgs());
  runFor(std::chrono::milliseconds(200));
  EXPECT_EQ(fake.count("POST", "/me/coverage"), 2u);
  EXPECT_EQ(journals(dir + "/support"), 0u);
}

}  // namespace
}  // namespace td::test
