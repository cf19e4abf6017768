// The demo's on-device walk-through: make_demo_wav writes the tones of a page's first words from the
// demo service's phoneme reference, and the on-device engine (real worker, ONNX Runtime, synthetic
// model) hears exactly those words in that order.
#include <map>
#include <set>

#include "demo_hearing.h"

namespace td {
namespace {

using DemoTones = test::DemoFolders;

TEST_F(DemoTones, EveryWordHasTonesAndTheEngineHearsAPageOfJuz15) {
  auto download = MushafTokens::download(fake.baseUrl());
  MushafTokens tokens = test::await(download, test::kLongTask);
  ASSERT_EQ(tokens.wordCount(), static_cast<std::size_t>(demo::Mushaf::kWords)) << "every word of the Mushaf";
  // Two different tone tokens per word; words of one text sound alike everywhere, and on any page
  // words of different texts sound different.
  std::map<std::string, std::vector<std::int32_t>> tokensOfText;
  const auto& mushaf = demo::Mushaf::get();
  for (int page = 1; page <= demo::Mushaf::kPages; ++page) {
    std::map<std::vector<std::int32_t>, std::string> textOfTokens;
    for (const auto& item : mushaf.items(page)) {
      if (!item.wordId) continue;
      const auto& t = tokens.words.at(item.wordId);
      ASSERT_EQ(t.size(), 2u) << item.wordId;
      EXPECT_NE(t[0], t[1]);
      for (int tok : t) EXPECT_TRUE(tok >= kSynthFirstToken && tok <= kSynthLastToken);
      const std::string text(item.glyph);
      EXPECT_EQ(tokensOfText.emplace(text, t).first->second, t) << item.wordId;
      EXPECT_EQ(textOfTokens.emplace(t, text).first->second, text) << "page " << page;
    }
  }

  // Al-Kahf's first page, in juz 15.
  constexpr int kPage = 293, kWords = 10;
  ASSERT_EQ(mushaf.juzOfPage(kPage), 15);
  const auto words = pageWords(kPage);
  const auto pcm = demoTones(kWords, kPage);
  ASSERT_GT(pcm.size(), 32000u);
  std::vector<std::int64_t> heard;
  for (const WordHit& h : hear(std::move(tokens), std::nullopt, words, pcm)) heard.push_back(h.wordId);
  EXPECT_EQ(heard, std::vector<std::int64_t>(words.begin(), words.begin() + kWords));
}

}  // namespace
}  // namespace td
