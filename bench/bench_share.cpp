// One capture of the composed share card: the card over its background painted at 1080 × 1920 and
// encoded to PNG bytes, as "Bagikan" does it, per background; the two halves apart; and cairo's own
// PNG writer (libpng) on the same image as the peer of our encoder. Run it on one core, with the
// repetitions interleaved (on a busy machine the first benchmark of a run came out two to three
// times slower otherwise), to compare with the 150 ms target:
//   taskset -c 0 bench_share --benchmark_enable_random_interleaving=true --benchmark_repetitions=9
//     --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "share/card_capture.h"
#include "share/share_screen_state.h"
#include "ui/fonts.h"

namespace {

using namespace td;

ComposedCard sampleCard(int bgIndex, StickerStyle style) {
  api::MyStats stats;
  stats.kebaikan = 1250;
  stats.level = 4;
  stats.levelName = "Pelita";
  ComposedCard card;
  card.data = ShareCardData::session(std::chrono::minutes(25), 12, 1234, stats);
  card.style = style;
  card.enabled = ShareScreenState::initialEnabled(card.data);
  card.enabled.insert("Cahaya");
  card.bgIndex = bgIndex;
  return card;
}

void registerFonts() {
  static const bool once = (ui::registerAppFonts(), true);
  (void)once;
}

// Arguments: background (0 Mandala, 1 Fajar, 2 Polos), style index.
void BM_CaptureCardPng(benchmark::State& state) {
  registerFonts();
  const ComposedCard card = sampleCard(int(state.range(0)), stickerOptions()[std::size_t(state.range(1))].style);
  CardKey key;
  key.attach([&](cairo_t* cr) { paintComposedCard(cr, card); });
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto png = captureCardPng(key);
    bytes = png.size();
    benchmark::DoNotOptimize(png.data());
  }
  state.counters["png_kb"] = double(bytes) / 1024;
}
BENCHMARK(BM_CaptureCardPng)
    ->ArgsProduct({{0, 1, 2}, {0}})
    ->ArgsProduct({{0}, {1, 2, 3, 4, 5}})
    ->Unit(benchmark::kMillisecond);

void BM_PaintOnly(benchmark::State& state) {
  registerFonts();
  const ComposedCard card = sampleCard(int(state.range(0)), StickerStyle::geometri);
  CardKey key;
  key.attach([&](cairo_t* cr) { paintComposedCard(cr, card); });
  for (auto _ : state) benchmark::DoNotOptimize(renderCardImage(key).get());
}
BENCHMARK(BM_PaintOnly)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_EncodeOnly(benchmark::State& state) {
  registerFonts();
  const ComposedCard card = sampleCard(int(state.range(0)), StickerStyle::geometri);
  CardKey key;
  key.attach([&](cairo_t* cr) { paintComposedCard(cr, card); });
  SurfacePtr image = renderCardImage(key);
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto png = encodePng(image.get());
    bytes = png.size();
    benchmark::DoNotOptimize(png.data());
  }
  state.counters["png_kb"] = double(bytes) / 1024;
}
BENCHMARK(BM_EncodeOnly)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<unsigned char>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

void BM_EncodeCairoPeer(benchmark::State& state) {
  registerFonts();
  const ComposedCard card = sampleCard(int(state.range(0)), StickerStyle::geometri);
  CardKey key;
  key.attach([&](cairo_t* cr) { paintComposedCard(cr, card); });
  SurfacePtr image = renderCardImage(key);
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::vector<unsigned char> png;
    cairo_surface_write_to_png_stream(image.get(), appendBytes, &png);
    bytes = png.size();
    benchmark::DoNotOptimize(png.data());
  }
  state.counters["png_kb"] = double(bytes) / 1024;
}
BENCHMARK(BM_EncodeCairoPeer)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
