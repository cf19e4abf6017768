// The demo's tartil reading on the device: the demo service serves a tajwid reference for its
// pages, so a tartil task keeps its tartil mode, and the on-device engine (real worker, ONNX
// Runtime, synthetic model) hearing make_demo_wav's tones marks words gold and red.
#include "demo_hearing.h"

namespace td {
namespace {

using DemoTartil = test::DemoFolders;

TEST_F(DemoTartil, TheDemoTajwidReferenceColoursTheHeardWordsGoldAndRed) {
  const auto page1 = pageWords(1);
  ASSERT_GE(page1.size(), 9u);

  auto tajwidDownload = TajwidMap::download(fake.baseUrl());
  TajwidMap tajwid = test::await(tajwidDownload, test::kLongTask);
  EXPECT_EQ(tajwid.wordCount(), static_cast<std::size_t>(demo::Mushaf::kWords)) << "every word has a rule";
  auto tokensDownload = MushafTokens::download(fake.baseUrl());
  MushafTokens tokens = test::await(tokensDownload, test::kLongTask);

  constexpr int kWords = 9;
  const auto pcm = demoTones(kWords);
  ASSERT_GT(pcm.size(), 32000u);
  const auto heard = hear(std::move(tokens), std::move(tajwid), page1, pcm);

  // With the session's default thresholds (0.3 gold, 0.2 red): every fourth word red, the others gold.
  ASSERT_EQ(heard.size(), static_cast<std::size_t>(kWords));
  for (const WordHit& h : heard) {
    SCOPED_TRACE(h.wordId);
    ASSERT_TRUE(h.tajwid.has_value());
    EXPECT_EQ(tartilColorFor(*h.tajwid, 0.3, 0.2), h.wordId % 4 == 0 ? TartilColor::red : TartilColor::gold);
  }
}

}  // namespace
}  // namespace td
