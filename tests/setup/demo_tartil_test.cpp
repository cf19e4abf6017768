// The demo's tartil reading on the device: the demo service serves a tajwid reference for its
// pages, so a tartil task keeps its tartil mode, and the on-device engine (real worker, ONNX
// Runtime, synthetic model) hearing make_demo_wav's tones marks words gold and red.
#include <gtest/gtest.h>
#include <glib.h>

#include <filesystem>
#include <fstream>

#include "alignment/mushaf_tokens.h"
#include "alignment/on_device_engine.h"
#include "alignment/ort_runtime.h"
#include "alignment/tajwid_map.h"
#include "core/paths.h"
#include "support/loop.h"
#include "synth_model.h"
#include "world.h"

namespace td {
namespace {

// Returns the payload of the first "data" chunk, without any header, or nothing when there is no
// such chunk.
std::vector<std::uint8_t> wavData(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> all((std::istreambuf_iterator<char>(in)), {});
  // WAV sizes are little-endian; putting them together byte by byte works whatever the host's byte
  // order.
  auto u32 = [&](std::size_t at) {
    return std::uint32_t(all[at]) | std::uint32_t(all[at + 1]) << 8 | std::uint32_t(all[at + 2]) << 16 |
           std::uint32_t(all[at + 3]) << 24;
  };
  // Chunks start after the 12-byte RIFF header, each with a 4-byte name and a 4-byte size before
  // its content. A 16-byte "fmt " chunk at 12 puts the next one at 12 + 8 + 16 = 36.
  for (std::size_t at = 12; at + 8 <= all.size(); at += 8 + u32(at + 4))
    if (std::string(all.begin() + at, all.begin() + at + 4) == "data")
      return {all.begin() + at + 8, all.begin() + at + 8 + u32(at + 4)};
  return {};
}

// The references the downloads store land in a private application-support folder.
class DemoTartil : public ::testing::Test {
protected:
  // The process id in the name keeps test processes running at the same time out of each other's
  // folder.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("td-demo-tartil-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_ / "support");
    setAppSupportDirectory((dir_ / "support").string());
    setDocumentsDirectory((dir_ / "Documents").string());
  }
  // The overrides are process-wide, so they are dropped before the folder they point to is
  // removed.
  void TearDown() override {
    setAppSupportDirectory(std::nullopt);
    setDocumentsDirectory(std::nullopt);
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
};

TEST_F(DemoTartil, TheDemoTajwidReferenceColoursTheHeardWordsGoldAndRed) {
  fake::FakeService fake;
  demo::World world{fake};
  // The routes must be installed before the downloads below, which read from this service.
  demo::installAll(world);
  std::vector<std::int64_t> page1;
  for (const auto& w : world.data["page_layouts"]["1"]["words"])
    if (w.contains("word_id")) page1.push_back(w["word_id"].get<std::int64_t>());
  // The recording made below holds nine words, so the page must offer at least as many to match.
  ASSERT_GE(page1.size(), 9u);

  auto tajwidDownload = TajwidMap::download(fake.baseUrl());
  TajwidMap tajwid = test::await(tajwidDownload);
  std::size_t words = 0;
  for (const auto& [page, layout] : world.data["page_layouts"].items())
    for (const auto& w : layout["words"]) words += w.contains("word_id");
  EXPECT_EQ(tajwid.wordCount(), words) << "every word of the demo's pages has a rule";
  auto tokensDownload = MushafTokens::download(fake.baseUrl());
  MushafTokens tokens = test::await(tokensDownload);

  constexpr int kWords = 9;
  const auto wav = std::filesystem::temp_directory_path() / ("td-tartil-" + std::to_string(::getpid()) + ".wav");
  const std::string cmd = "/usr/bin/python3 " + std::string(TD_SOURCE_DIR) + "/tools/demo_service/make_demo_wav -n " +
                          std::to_string(kWords) + " --bin " + TD_TEST_BIN_DIR + " -o " + wav.string();
  // The call's result tells only whether the program could be started; its own failure shows in
  // the exit status, so both are checked.
  gint status = 0;
  ASSERT_TRUE(g_spawn_command_line_sync(cmd.c_str(), nullptr, nullptr, &status, nullptr));
  ASSERT_EQ(status, 0) << cmd;
  const auto pcm = wavData(wav.string());
  std::filesystem::remove(wav);
  ASSERT_GT(pcm.size(), 32000u);

  OrtRuntime::setLibraryPath(std::string(TD_TEST_BIN_DIR) + "/lib/libonnxruntime.so.1.22.0");
  Inference inference;
  // The tokens and the tajwid map are moved into the engine, so checks on them, such as the word
  // count, have to come before this line.
  OnDeviceAlignmentEngine engine(TD_SYNTH_MODEL_PATH, std::move(tokens), std::move(tajwid), inference);
  std::vector<WordHit> heard;
  // Listening begins before the engine starts, so that no early hit is missed.
  auto sub = engine.hits().listen([&](const WordHit& h) { heard.push_back(h); });
  test::await(engine.start(page1), std::chrono::seconds(60));
  // The sound goes in as pieces of 3200 bytes, as a live recording would, and std::min cuts the
  // last one to what is left.
  for (std::size_t at = 0; at < pcm.size(); at += 3200)
    (void)engine.feed({pcm.begin() + at, pcm.begin() + std::min(pcm.size(), at + 3200)});
  // feed() is not waited for, so the engine may still hold sound here. Stopping only once it is
  // idle lets the last words be heard.
  ASSERT_TRUE(test::runUntil([&] { return !engine.draining() && engine.pendingBytes() == 0; }, std::chrono::seconds(60)));
  test::await(engine.stop(), std::chrono::seconds(60));

  // With the session's default thresholds (0.3 gold, 0.2 red): every fourth word red, the others gold.
  ASSERT_EQ(heard.size(), static_cast<std::size_t>(kWords));
  for (const WordHit& h : heard) {
    SCOPED_TRACE(h.wordId);
    ASSERT_TRUE(h.tajwid.has_value());
    // The colour depends on the word's id, not its place in the recording: id 8 must be red and id
    // 9 gold.
    EXPECT_EQ(tartilColorFor(*h.tajwid, 0.3, 0.2), h.wordId % 4 == 0 ? TartilColor::red : TartilColor::gold);
  }
}

}  // namespace
}  // namespace td
