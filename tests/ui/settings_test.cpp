// Settings file: load rules, atomic save, one write at a time, and the alignment socket address.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>

#include "core/completer.h"
#include "core/paths.h"
#include "net/net.h"
#include "support/loop.h"
#include "ui/settings.h"

namespace td {
namespace {

namespace fs = std::filesystem;

// Every test gets its own folder under /tmp as the app support directory, so loads and saves never
// meet a real settings file. The tests drive one `Settings` object and compare its fields or the
// file's exact text; the overlapping saves are tested on a second object whose write function is
// replaced.
class SettingsTest : public ::testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/td-settings-XXXXXX";
    // g_mkdtemp fills in the XXXXXX in place and returns the same buffer, so `tmpl` has to be a
    // writable array; `dir_` copies it before it goes out of scope.
    dir_ = g_mkdtemp(tmpl);
    setAppSupportDirectory(dir_ + "/app");  // not created yet: save must make it
  }
  void TearDown() override {
    setAppSupportDirectory(std::nullopt);
    fs::remove_all(dir_);
  }
  // An ofstream makes no folders, hence create_directories first. The unnamed stream closes at the
  // end of its statement, so the text is on disk before a load.
  void writeFile(const std::string& text) {
    fs::create_directories(dir_ + "/app");
    std::ofstream(settings->file(), std::ios::binary) << text;
  }
  // A file that cannot be opened reads as "", which then fails the comparison in the test.
  std::string readFile() {
    std::ifstream in(settings->file(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string dir_;
  // Built before SetUp runs, so the folder has to be looked up when the file is used, not in the
  // constructor.
  std::shared_ptr<Settings> settings = std::make_shared<Settings>();
};

// A missing grid key sets the flag to false, while a missing engine key leaves the engine alone.
// Keys take effect in turn: with "engine":3 the load stops there, so "exploreGrid":false is not
// applied and the flag stays true.
TEST_F(SettingsTest, LoadRules) {
  struct Case {
    const char* name;
    std::optional<std::string> file;  // nullopt: no file
    EngineMode engineBefore;
    bool gridBefore;
    EngineMode engineAfter;
    bool gridAfter;
  };
  const Case cases[] = {
      {"no file keeps defaults", std::nullopt, EngineMode::onDevice, false, EngineMode::onDevice, false},
      {"server, no grid key", R"({"engine":"server"})", EngineMode::onDevice, true, EngineMode::server, false},
      {"other engine text kept, grid true", R"({"engine":"gpu","exploreGrid":true})", EngineMode::server, false,
       EngineMode::server, true},
      {"onDevice back", R"({"engine":"onDevice","exploreGrid":false,"x":1})", EngineMode::server, true,
       EngineMode::onDevice, false},
      {"grid not a boolean is false", R"({"exploreGrid":"true"})", EngineMode::server, true, EngineMode::server, false},
      {"engine number ends before grid", R"({"engine":3,"exploreGrid":false})", EngineMode::server, true,
       EngineMode::server, true},
      {"array changes nothing", R"([{"engine":"server"}])", EngineMode::onDevice, true, EngineMode::onDevice, true},
      {"not JSON changes nothing", "engine=server", EngineMode::onDevice, true, EngineMode::onDevice, true},
      {"null engine leaves it", R"({"engine":null,"exploreGrid":true})", EngineMode::server, false, EngineMode::server,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the previous row's file; remove_all accepts a folder that does not exist, as in the
    // first row.
    fs::remove_all(dir_ + "/app");
    if (c.file) writeFile(*c.file);
    // All rows share one object, so both fields are set again each time; otherwise a row would
    // start from the result of the one before.
    settings->engine = c.engineBefore;
    settings->exploreGrid = c.gridBefore;
    test::await(settings->load());
    EXPECT_EQ(settings->engine, c.engineAfter);
    EXPECT_EQ(settings->exploreGrid, c.gridAfter);
  }
}

TEST_F(SettingsTest, SaveWritesCompactOrderedFileAndRoundTrips) {
  settings->engine = EngineMode::server;
  settings->exploreGrid = true;
  test::await(settings->save());
  EXPECT_EQ(readFile(), R"({"engine":"server","exploreGrid":true})");

  // The explorer's switch: the file holds the current engine and the new flag.
  settings->exploreGrid = false;
  test::await(settings->save());
  EXPECT_EQ(readFile(), R"({"engine":"server","exploreGrid":false})");

  // Memory now holds the opposite of the file in both fields, so the checks pass only if load
  // really brings both back.
  settings->engine = EngineMode::onDevice;
  settings->exploreGrid = true;
  test::await(settings->load());
  EXPECT_EQ(settings->engine, EngineMode::server);
  EXPECT_FALSE(settings->exploreGrid);

  // Nothing but the file itself is left in the folder: the temporary was renamed away.
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(dir_ + "/app")) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"settings.json"});
}

// The save has to throw to its caller, and the listing may show only settings.json, which here is
// the blocking folder itself.
TEST_F(SettingsTest, SaveFailureReachesCallerAndLeavesNoTemporary) {
  // A folder standing under the file's name: the final rename fails (also for root).
  fs::create_directories(settings->file() + "/blocker");
  auto t = settings->save();
  EXPECT_THROW(test::await(t), Exception);
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(dir_ + "/app")) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"settings.json"});
}

// A write the test lets land (or fail) when it chooses.
struct HeldWrite {
  std::string text;
  Completer<> landed;
};

// `text` is taken by value because the coroutine outlives the call. The task ends when the test
// completes `landed` and throws when the test completes it with an error.
Task<void> holdWrite(std::deque<HeldWrite>* writes, std::string text) {
  writes->push_back({std::move(text), {}});
  auto landed = writes->back().landed.future();
  co_await landed;
}

TEST_F(SettingsTest, QuickSavesWriteOneAtATimeTheNewestValuesLast) {
  // A deque keeps references to its elements valid when more are pushed at the end. It is declared
  // before `held`, whose write function refers to it.
  std::deque<HeldWrite> writes;
  auto held = std::make_shared<Settings>(std::nullopt, [&writes](std::string, std::string text) {
    return holdWrite(&writes, std::move(text));
  });
  held->exploreGrid = true;
  auto first = held->save();
  held->exploreGrid = false;
  auto second = held->save();
  held->engine = EngineMode::server;
  auto third = held->save();
  // Nothing else starts while the first write is on its way.
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].text, R"({"engine":"onDevice","exploreGrid":true})");

  // The first fails: its caller hears it; the waiting ones write the values of now, once, together.
  writes[0].landed.completeError(Exception("disk"));
  // Awaiting the failed save also lets the next write start, so the count is 2 right after. The
  // state in between, onDevice with the grid false, is never written.
  EXPECT_THROW(test::await(first), Exception);
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[1].text, R"({"engine":"server","exploreGrid":false})");
  // A waiting save is done only when the write that carries its values has landed, not when that
  // write starts.
  EXPECT_FALSE(second.done());
  writes[1].landed.complete();
  test::await(second);
  test::await(third);
  EXPECT_EQ(writes.size(), 2u);

  // A save after that writes again.
  held->exploreGrid = true;
  auto fourth = held->save();
  ASSERT_EQ(writes.size(), 3u);
  writes[2].landed.complete();
  test::await(fourth);
}

// The same rule with real files. If the first write landed last, the file would say true; the
// rounds give such a race more chances to show.
TEST_F(SettingsTest, TwoQuickSavesLeaveTheSecondValueOnDisk) {
  for (int round = 0; round < 20; ++round) {
    settings->exploreGrid = true;
    auto first = settings->save();
    settings->exploreGrid = false;
    auto second = settings->save();
    test::await(first);
    test::await(second);
    ASSERT_EQ(readFile(), R"({"engine":"onDevice","exploreGrid":false})") << "round " << round;
  }
}

TEST(WsAlignUri, FollowsBaseUrlScheme) {
  struct Case {
    const char* base;
    const char* expected;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8765", "ws://127.0.0.1:8765"},
      {"https://tadarima.example", "wss://tadarima.example"},
  };
  for (const auto& c : cases) {
    setBaseUrl(std::string(c.base));
    EXPECT_EQ(wsAlignUri(), std::string(c.expected) + "/align");
  }
  // The base URL outlives the test object, so it is put back for the tests that follow.
  setBaseUrl(std::nullopt);
  EXPECT_EQ(toString(EngineMode::server), "EngineMode.server");
}

}  // namespace
}  // namespace td
