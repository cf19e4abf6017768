// The demo's trained speech model in the on-device engine: espeak-ng's Al-Fatihah in a session of
// page 1 is followed, the silence after the file deciding its last words, and the next page, or
// page 3's first words, in a session of page 1 mark almost nothing. The recitations are made at build time
// (td_speech_assets); the audio goes to the engine in the file recorder's 100 ms chunks, each after
// the previous one's answer, then 3 s of silence and the stop.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

#include "alignment/on_device_engine.h"
#include "alignment/ort_runtime.h"
#include "core/json.h"
#include "speech_assets.h"
#include "support/loop.h"

namespace td {
namespace {

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The PCM of a 16 kHz mono 16-bit WAV (its "data" chunk).
std::vector<std::uint8_t> wavPcm(const std::string& path) {
  const std::string b = readAll(path);
  auto u32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | std::uint8_t(b[at + i]);
    return v;
  };
  for (std::size_t at = 12; at + 8 <= b.size(); at += 8 + u32(at + 4) + (u32(at + 4) & 1))
    if (b.compare(at, 4, "data") == 0) {
      const std::size_t n = std::min<std::size_t>(u32(at + 4), b.size() - at - 8);
      return std::vector<std::uint8_t>(b.begin() + static_cast<std::ptrdiff_t>(at + 8),
                                       b.begin() + static_cast<std::ptrdiff_t>(at + 8 + n));
    }
  ADD_FAILURE() << path << ": no data";
  return {};
}

// The reference says what a reciter says after a doubled letter: its vowel (espeak-ng leaves it out
// when the vowel mark is written before the shadda, as Unicode's normal form orders them).
TEST(SpeechModel, TheReferenceSaysTheVowelAfterADoubledLetter) {
  const MushafTokens tokens = MushafTokens::parse(readAll(TD_SPEECH_PHONEMES));
  const struct {
    std::int64_t word;
    std::vector<std::int32_t> classes;
    const char* said;
  } cases[] = {
      {3, {6, 39, 1, 25, 7, 5, 3, 2}, "l R: a H m a: n i (ar-rahmani)"},
      {7, {13, 1, 38, 2}, "R a b: i (rabbi)"},
  };
  for (const auto& c : cases) EXPECT_EQ(tokens.words.at(c.word), c.classes) << c.said;
}

TEST(SpeechModel, FollowsAlFatihahAndHardlyAnotherPage) {
  OrtRuntime::setLibraryPath(std::string(TD_TEST_BIN_DIR) + "/lib/libonnxruntime.so.1.22.0");
  const auto manifest = json::parse(readAll(std::string(TD_SPEECH_RECITATIONS_DIR) + "/cases.json"));
  const MushafTokens tokens = MushafTokens::parse(readAll(TD_SPEECH_PHONEMES));
  // Page 1's words: what the straight case recites.
  std::set<std::int64_t> page1;
  for (const auto& c : manifest["cases"])
    if (c["kind"] == "straight")
      for (const auto& w : c["recited"]) page1.insert(w["word_id"].get<std::int64_t>());
  ASSERT_EQ(page1.size(), 29u);
  const std::vector<std::int64_t> ids(page1.begin(), page1.end());

  Inference inference;
  for (const auto& c : manifest["cases"]) {
    const std::string name = c["name"];
    SCOPED_TRACE(name);
    OnDeviceAlignmentEngine engine(TD_SPEECH_MODEL_PATH, tokens, std::nullopt, inference);
    test::await(engine.start(ids), std::chrono::seconds(120));
    std::set<std::int64_t> heard;
    auto sub = engine.hits().listen([&](const WordHit& h) { heard.insert(h.wordId); });
    auto pcm = wavPcm(std::string(TD_SPEECH_RECITATIONS_DIR) + "/" + c["wav"].get<std::string>());
    pcm.resize((pcm.size() / 3200 + 1) * 3200 + 30 * 3200, 0);  // then 3 s of silence
    for (std::size_t at = 0; at < pcm.size(); at += 3200) {
      (void)engine.feed(std::vector<std::uint8_t>(pcm.begin() + static_cast<std::ptrdiff_t>(at),
                                                  pcm.begin() + static_cast<std::ptrdiff_t>(at + 3200)));
      ASSERT_TRUE(test::runUntil([&] { return !engine.draining(); }, std::chrono::seconds(30)));
    }
    const std::set<std::int64_t> beforeStop = heard;
    test::await(engine.stop(), std::chrono::seconds(30));
    if (c["kind"] == "straight") {
      EXPECT_GE(heard.size(), 26u) << "of Al-Fatihah's 29 words";
      // The silence after the file's end decides every word: the stop brings none.
      EXPECT_EQ(beforeStop, heard);
    } else {
      EXPECT_LE(heard.size(), 1u) << "of page 1's 29 words";
    }
  }
}

}  // namespace
}  // namespace td
