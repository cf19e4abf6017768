#pragma once
// What the demo tests share: private folders for the references they download, make_demo_wav's tones
// of a page's words, and the on-device engine (real worker, ONNX Runtime, synthetic model)
// hearing them.
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "alignment/mushaf_tokens.h"
#include "alignment/on_device_engine.h"
#include "alignment/ort_runtime.h"
#include "alignment/tajwid_map.h"
#include "core/paths.h"
#include "support/loop.h"
#include "synth_model.h"
#include "world.h"
#include "world_mushaf.h"

namespace td::test {

// The samples of a 16-bit PCM WAV (its "data" chunk).
inline std::vector<std::uint8_t> wavData(const std::string& path) {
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

// The references the downloads store land in a private application-support folder (and the
// documents folder is private too), never the user's own.
class DemoFolders : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("td-demo-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_ / "support");
    setAppSupportDirectory((dir_ / "support").string());
    setDocumentsDirectory((dir_ / "Documents").string());
    world.data["tone_model"] = true;  // the tones' model and references
    demo::installAll(world);
  }
  void TearDown() override {
    setAppSupportDirectory(std::nullopt);
    setDocumentsDirectory(std::nullopt);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // The word ids of demo page `page`, in their order.
  static std::vector<std::int64_t> pageWords(int page) {
    std::vector<std::int64_t> ids;
    for (const auto& item : demo::Mushaf::get().items(page))
      if (item.wordId) ids.push_back(item.wordId);
    return ids;
  }

  // make_demo_wav's tones of the first `words` words of `page`, as PCM samples.
  std::vector<std::uint8_t> demoTones(int words, int page = 1) {
    const auto wav = dir_ / "tones.wav";
    const std::string cmd = "/usr/bin/python3 " + std::string(TD_SOURCE_DIR) + "/tools/demo_service/make_demo_wav -p " +
                            std::to_string(page) + " -n " + std::to_string(words) + " --bin " + TD_TEST_BIN_DIR +
                            " -o " + wav.string();
    gint status = 0;
    gchar* out = nullptr;
    const bool ran = g_spawn_command_line_sync(cmd.c_str(), &out, nullptr, &status, nullptr);
    g_free(out);
    EXPECT_TRUE(ran && status == 0) << cmd;
    auto pcm = wavData(wav.string());
    std::filesystem::remove(wav);
    return pcm;
  }

  // The words the on-device engine hears in `pcm`, anchored at `page`.
  static std::vector<WordHit> hear(MushafTokens tokens, std::optional<TajwidMap> tajwid,
                                   const std::vector<std::int64_t>& page, const std::vector<std::uint8_t>& pcm) {
    OrtRuntime::setLibraryPath(std::string(TD_TEST_BIN_DIR) + "/lib/libonnxruntime.so.1.22.0");
    Inference inference;
    OnDeviceAlignmentEngine engine(TD_SYNTH_MODEL_PATH, std::move(tokens), std::move(tajwid), inference);
    std::vector<WordHit> heard;
    auto sub = engine.hits().listen([&](const WordHit& h) { heard.push_back(h); });
    await(engine.start(page), std::chrono::seconds(60));
    for (std::size_t at = 0; at < pcm.size(); at += 3200)
      (void)engine.feed({pcm.begin() + at, pcm.begin() + std::min(pcm.size(), at + 3200)});
    // Everything through the worker before the stop, which drops an answer still on its way.
    EXPECT_TRUE(runUntil([&] { return !engine.draining() && engine.pendingBytes() == 0; }, std::chrono::seconds(60)));
    await(engine.stop(), std::chrono::seconds(60));
    return heard;
  }

  std::filesystem::path dir_;
  fake::FakeService fake;
  demo::World world{fake};
};

}  // namespace td::test
