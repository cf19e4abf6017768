/*
 * Checks the streaming filter bank for when a frame comes out, for independence from how the audio
 * is cut into feeds, and for a clean start after reset. Expected frames come from a second run of
 * the same streamer on rearranged or differently cut samples, so equality is exact and no
 * tolerance is used. Frame k spans samples 160k-120 to 160k+279, and the counts in the tests
 * follow from that.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "alignment/kaldi_fbank.h"

namespace td {
namespace {

using Frames = std::vector<KaldiFbankStreamer::Frame>;

// Whole numbers over 32768 are exact in a float, and the fixed seed repeats the same samples on
// each run.
std::vector<float> noise(std::size_t n, unsigned seed = 1) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> d(-12000, 12000);
  std::vector<float> v(n);
  for (auto& x : v) x = static_cast<float>(d(rng)) / 32768.0f;
  return v;
}

Frames feedInPieces(const std::vector<float>& s, std::size_t piece) {
  KaldiFbankStreamer f;
  Frames out;
  // The last piece may be shorter. A piece of 0 would never advance, unless s is empty too.
  for (std::size_t i = 0; i < s.size(); i += piece)
    f.feed(std::span<const float>(s.data() + i, std::min(piece, s.size() - i)), out);
  return out;
}

TEST(Fbank, FirstFrameNeedsItsWholeWindowAndReflectsTheStart) {
  const auto x = noise(280);
  KaldiFbankStreamer f;
  EXPECT_TRUE(f.feed(std::span(x.data(), 279)).empty());
  const Frames first = f.feed(std::span(x.data() + 279, 1));
  ASSERT_EQ(first.size(), 1u);

  // The same window laid out by hand (x[119..0] then x[0..279]) is frame 1 of a stream that starts
  // 40 samples earlier, which needs no reflection.
  std::vector<float> z(40, 0.0f);
  for (int i = 119; i >= 0; --i) z.push_back(x[i]);
  z.insert(z.end(), x.begin(), x.end());
  // Frame 1 covers z[40..439], exactly the 120 mirrored samples and the 280 real ones. The zeros
  // after them only let later frames complete.
  z.resize(440 + 200, 0.0f);
  const Frames manual = feedInPieces(z, z.size());
  ASSERT_GE(manual.size(), 2u);
  EXPECT_EQ(first[0], manual[1]);
}

TEST(Fbank, ChunkingNeverChangesTheFrames) {
  const auto x = noise(2 * 16000 + 77, 3);
  const Frames whole = feedInPieces(x, x.size());
  // 32077 samples give 31797 / 160 + 1 = 199 frames, rounding down.
  ASSERT_EQ(whole.size(), (x.size() - 280) / 160 + 1);
  for (std::size_t piece : {1u, 333u, 1600u}) EXPECT_EQ(feedInPieces(x, piece), whole) << piece;
}

TEST(Fbank, FrameCountFollowsTheSamples) {
  const auto x = noise(16120);
  KaldiFbankStreamer f;
  // Frame 98 ends at sample 15959. Frame 99 needs 16120 samples, so the next 119 release nothing
  // and one more does.
  EXPECT_EQ(f.feed(std::span(x.data(), 16000)).size(), 99u);
  EXPECT_TRUE(f.feed(std::span(x.data() + 16000, 119)).empty());
  EXPECT_EQ(f.feed(std::span(x.data() + 16119, 1)).size(), 1u);
  EXPECT_EQ(f.nextFrame(), 100);
  // Only what future frames need is kept.
  EXPECT_LE(f.total() - f.dropped(), 400);
}

TEST(Fbank, SilenceHitsTheEnergyFloorEverywhere) {
  const std::vector<float> zeros(1000, 0.0f);
  KaldiFbankStreamer f;
  const Frames out = f.feed(zeros);
  ASSERT_FALSE(out.empty());
  const float floorLog = static_cast<float>(std::log(1.1920928955078125e-07));
  for (const auto& fr : out)
    for (float v : fr) ASSERT_EQ(v, floorLog);
}

TEST(Fbank, ResetStartsANewStreamWithTheReflection) {
  const auto a = noise(5000, 5), b = noise(3000, 6);
  KaldiFbankStreamer f;
  (void)f.feed(a);
  f.reset();
  EXPECT_EQ(f.total(), 0);
  EXPECT_EQ(f.feed(b), feedInPieces(b, b.size()));
}

}  // namespace
}  // namespace td
