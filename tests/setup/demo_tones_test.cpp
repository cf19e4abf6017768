// The demo's on-device walk-through: make_demo_wav writes the tones of page 1's first words from the
// demo service's phoneme reference, and the on-device engine (real worker, ONNX Runtime, synthetic
// model) hears exactly those words in that order.
#include <gtest/gtest.h>
#include <glib.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "alignment/mushaf_tokens.h"
#include "alignment/on_device_engine.h"
#include "alignment/ort_runtime.h"
#include "core/paths.h"
#include "support/loop.h"
#include "synth_model.h"
#include "world.h"

namespace td {
namespace {

// The samples of a 16-bit PCM WAV (its "data" chunk).
std::vector<std::uint8_t> wavData(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> all((std::istreambuf_iterator<char>(in)), {});
  auto u32 = [&](std::size_t at) {
    return std::uint32_t(all[at]) | std::uint32_t(all[at + 1]) << 8 | std::uint32_t(all[at + 2]) << 16 |
           std::uint32_t(all[at + 3]) << 24;
  };
  for (std::size_t at = 12; at + 8 <= all.size(); at += 8 + u32(at + 4))
    if (std::string(all.begin() + at, all.begin() + at + 4) == "data")
      return {all.begin() + at + 8, all.begin() + at + 8 + u32(at + 4)};
  return {};
}

// The phoneme reference the download stores lands in a private application-support folder (and the
// documents folder is private too), never the user's own.
class DemoTones : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("td-demo-tones-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_ / "support");
    setAppSupportDirectory((dir_ / "support").string());
    setDocumentsDirectory((dir_ / "Documents").string());
  }
  void TearDown() override {
    setAppSupportDirectory(std::nullopt);
    setDocumentsDirectory(std::nullopt);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::filesystem::path dir_;
};

TEST_F(DemoTones, TheOnDeviceEngineHearsTheFirstWordsOfPageOne) {
  fake::FakeService fake;
  demo::World world{fake};
  demo::installAll(world);
  std::vector<std::int64_t> page1;
  for (const auto& w : world.data["page_layouts"]["1"]["words"])
    if (w.contains("word_id")) page1.push_back(w["word_id"].get<std::int64_t>());
  ASSERT_EQ(page1.size(), 29u);
  auto download = MushafTokens::download(fake.baseUrl());
  MushafTokens tokens = test::await(download);
  std::size_t words = 0;
  for (const auto& [page, layout] : world.data["page_layouts"].items())
    for (const auto& w : layout["words"]) words += w.contains("word_id");
  EXPECT_EQ(tokens.wordCount(), words) << "every word of the demo's pages";
  // Two different tone tokens per word; words of one text sound alike, all others differ.
  std::map<std::vector<std::int32_t>, std::string> textOfTokens;
  for (const auto& [page, layout] : world.data["page_layouts"].items())
    for (const auto& w : layout["words"]) {
      if (!w.contains("word_id")) continue;
      const auto& t = tokens.words.at(w["word_id"].get<std::int64_t>());
      ASSERT_EQ(t.size(), 2u);
      EXPECT_NE(t[0], t[1]);
      for (int tok : t) EXPECT_TRUE(tok >= kSynthFirstToken && tok <= kSynthLastToken);
      auto [it, fresh] = textOfTokens.emplace(t, w["glyph"].get<std::string>());
      EXPECT_EQ(it->second, w["glyph"].get<std::string>());
    }

  constexpr int kWords = 8;
  const auto wav = std::filesystem::temp_directory_path() / ("td-demo-" + std::to_string(::getpid()) + ".wav");
  const std::string cmd = "/usr/bin/python3 " + std::string(TD_SOURCE_DIR) + "/tools/demo_service/make_demo_wav -n " +
                          std::to_string(kWords) + " --bin " + TD_TEST_BIN_DIR + " -o " + wav.string();
  gint status = 0;
  gchar* out = nullptr;
  ASSERT_TRUE(g_spawn_command_line_sync(cmd.c_str(), &out, nullptr, &status, nullptr));
  g_free(out);
  ASSERT_EQ(status, 0) << cmd;
  const auto pcm = wavData(wav.string());
  std::filesystem::remove(wav);
  ASSERT_GT(pcm.size(), 32000u);

  OrtRuntime::setLibraryPath(std::string(TD_TEST_BIN_DIR) + "/lib/libonnxruntime.so.1.22.0");
  Inference inference;
  OnDeviceAlignmentEngine engine(TD_SYNTH_MODEL_PATH, std::move(tokens), std::nullopt, inference);
  std::vector<std::int64_t> heard;
  auto sub = engine.hits().listen([&](const WordHit& h) { heard.push_back(h.wordId); });
  test::await(engine.start(page1), std::chrono::seconds(60));
  for (std::size_t at = 0; at < pcm.size(); at += 3200)
    (void)engine.feed({pcm.begin() + at, pcm.begin() + std::min(pcm.size(), at + 3200)});
  // Everything through the worker before the stop, which drops an answer still on its way.
  ASSERT_TRUE(test::runUntil([&] { return !engine.draining() && engine.pendingBytes() == 0; }, std::chrono::seconds(60)));
  test::await(engine.stop(), std::chrono::seconds(60));
  EXPECT_EQ(heard, std::vector<std::int64_t>(page1.begin(), page1.begin() + kWords));
}

}  // namespace
}  // namespace td
