// The demo's on-device walk-through: make_demo_wav writes the tones of page 1's first words from the
// demo service's phoneme reference, and the on-device engine (real worker, ONNX Runtime, synthetic
// model) hears exactly those words in that order.
#include <map>

#include "demo_hearing.h"

namespace td {
namespace {

using DemoTones = test::DemoFolders;

TEST_F(DemoTones, TheOnDeviceEngineHearsTheFirstWordsOfPageOne) {
  const auto page1 = pageWords("1");
  ASSERT_EQ(page1.size(), 29u);
  auto download = MushafTokens::download(fake.baseUrl());
  MushafTokens tokens = test::await(download);
  EXPECT_EQ(tokens.wordCount(), demoWordCount()) << "every word of the demo's pages";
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
  const auto pcm = demoTones(kWords);
  ASSERT_GT(pcm.size(), 32000u);
  std::vector<std::int64_t> heard;
  for (const WordHit& h : hear(std::move(tokens), std::nullopt, page1, pcm)) heard.push_back(h.wordId);
  EXPECT_EQ(heard, std::vector<std::int64_t>(page1.begin(), page1.begin() + kWords));
}

}  // namespace
}  // namespace td
