// align-replay's fixed interface.
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <fstream>

#include "aligner_fixture.h"
#include "core/json.h"

namespace td {
namespace {

// How one run of the tool ended: status is 0 or 1, not the raw wait status.
struct ToolRun {
  int status;
  std::string out, err;
};

// Runs the tool to its end without a shell, so arguments arrive unquoted and unsplit. It throws
// when the program cannot be started, which keeps that case apart from a tool that ran and failed.
ToolRun run(const std::vector<std::string>& args) {
  // Holds pointers into tool and args, which both outlive the spawn; the closing nullptr ends the
  // list.
  std::vector<char*> argv;
  std::string tool = std::string(TD_TEST_BIN_DIR) + "/align-replay";
  argv.push_back(tool.data());
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  char *out = nullptr, *err = nullptr;
  int status = 0;
  GError* e = nullptr;
  if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err, &status, &e)) {
    std::string m = e->message;
    g_error_free(e);
    throw std::runtime_error(m);
  }
  // The check passes only for a normal exit with code 0, so any other code, or death by a signal,
  // becomes 1.
  ToolRun r{g_spawn_check_wait_status(status, nullptr) ? 0 : 1, out ? out : "", err ? err : ""};
  g_free(out);
  g_free(err);
  return r;
}

class AlignReplay : public ::testing::Test {
protected:
  void SetUp() override {
    char* d = g_dir_make_tmp("td-replay-XXXXXX", nullptr);
    dir_ = d;
    g_free(d);
  }
  void TearDown() override {
    // g_rmdir removes only an empty folder, so write notes each file it makes and they go first.
    for (const auto& f : files_) g_remove(f.c_str());
    g_rmdir(dir_.c_str());
  }
  std::string write(const std::string& name, const std::string& data) {
    const std::string p = dir_ + "/" + name;
    std::ofstream(p, std::ios::binary) << data;
    files_.push_back(p);
    return p;
  }
  std::string dir_;
  std::vector<std::string> files_;
};

TEST_F(AlignReplay, PrintsTheHitsOfOneAlignerAsJsonLines) {
  // One class per frame: 9 frames for the word spelled 3, 12 with its blanks, 4 for each of the
  // four one-token words, and 2 closing blanks, 27 in all.
  std::vector<int> f;
  test::repeat(f, kBlankClass, 2);
  test::repeat(f, 3, 3);
  test::repeat(f, 12, 2);
  test::repeat(f, kBlankClass, 2);
  // A row of words, as the aligner reports them.
  for (int token : {5, 6, 8, 10}) {
    test::repeat(f, token, 3);
    test::repeat(f, kBlankClass, 1);
  }
  test::repeat(f, kBlankClass, 2);
  const CtcChunk c = test::hotFrames(f);
  const auto words = write("w.json", R"({"vocab": 251, "words": [{"wordId": 7, "tokens": [3, 12]},
    {"wordId": 9, "tokens": [5]}, {"wordId": 11, "tokens": [6]}, {"wordId": 13, "tokens": [8]},
    {"wordId": 15, "tokens": [10]}]})");
  const auto probs = write("p.f32", std::string(reinterpret_cast<const char*>(c.logits.data()), c.logits.size() * 4));
  const ToolRun r = run({words, probs});
  ASSERT_EQ(r.status, 0) << r.err;

  // The same words as in w.json, aligned in this process: the expected hits come from the aligner
  // itself, not from fixed numbers.
  OnlineAligner a(buildGraph({{{3, 12}, 7}, {{5}, 9}, {{6}, 11}, {{8}, 13}, {{10}, 15}}));
  const auto expect = test::stepAndFlush(a, c);
  ASSERT_EQ(expect.size(), 5u);
  std::vector<json::Json> lines;
  std::size_t pos = 0;
  // Only text ended by a newline counts as a line, so an unterminated last hit would fail the
  // count below.
  for (std::size_t nl; (nl = r.out.find('\n', pos)) != std::string::npos; pos = nl + 1)
    lines.push_back(json::parse(r.out.substr(pos, nl - pos)));
  ASSERT_EQ(lines.size(), expect.size()) << r.out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i]["wordId"], expect[i].wordId);
    EXPECT_EQ(lines[i]["tMs"], expect[i].tMs);
    EXPECT_EQ(lines[i]["confidence"].get<double>(), expect[i].confidence);  // full precision
    // Reads the keys from the object's start, so their order is checked along with their names.
    EXPECT_EQ(std::vector<std::string>({"wordId", "tMs", "confidence"}),
              (std::vector<std::string>{lines[i].begin().key(), std::next(lines[i].begin()).key(),
                                        std::next(lines[i].begin(), 2).key()}));
  }
}

TEST_F(AlignReplay, BadInputExitsWithStatusOne) {
  // One frame of 251 four-byte zeros, 1004 bytes.
  const std::string row(251 * 4, '\0');
  const auto ok = write("ok.json", R"({"vocab": 251, "words": [{"wordId": 1, "tokens": [3]}]})");
  const auto probs = write("p.f32", row + row);
  // Each case spoils one thing: no second argument, a file that does not exist, a vocab of 200
  // against rows of 251, token 251 where the last index is 250, no words, broken JSON, and 1007
  // bytes, which is no whole number of rows.
  const std::vector<std::vector<std::string>> cases = {
      {ok},
      {dir_ + "/missing.json", probs},
      {write("small.json", R"({"vocab": 200, "words": [{"wordId": 1, "tokens": [3]}]})"), probs},
      {write("big.json", R"({"vocab": 251, "words": [{"wordId": 1, "tokens": [251]}]})"), probs},
      {write("empty.json", R"({"vocab": 251, "words": []})"), probs},
      {write("junk.json", "{"), probs},
      {ok, write("odd.f32", row + "abc")},
  };
  for (const auto& args : cases) {
    const ToolRun r = run(args);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_FALSE(r.err.empty()) << args[0];
  }
}

}  // namespace
}  // namespace td
