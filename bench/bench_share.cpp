// One capture of the composed share card: the card over its background painted at 1080 × 1920 and
// encoded to PNG bytes, as "Bagikan" does it, per background; the two halves apart; and our encoding
// (libpng at zlib level 3 with the "Up" filter) against libpng with its own defaults (level 6,
// adaptive filters) on the same image. Run it on one core, with the
// repetitions interleaved (on a busy machine the first benchmark of a run came out two to three
// times slower otherwise), to compare with the 150 ms target:
//   taskset -c 0 bench_share --benchmark_enable_random_interleaving=true --benchmark_repetitions=9
//     --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <csetjmp>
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

// libpng as a program that takes its defaults writes the same picture: only the pixel layout is
// told (cairo's native 0xXXRRGGBB words). Errors jump back here; the buffers live in the caller.
void appendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

bool writeLibpngDefaults(png_structp png, png_infop info, cairo_surface_t* image, std::vector<png_bytep>* rows,
                         std::vector<unsigned char>* out) {
  if (setjmp(png_jmpbuf(png))) return false;
  const int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
  const int stride = cairo_image_surface_get_stride(image);
  unsigned char* data = cairo_image_surface_get_data(image);
  png_set_write_fn(png, out, appendBytes, nullptr);
  png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_write_info(png, info);
  png_set_bgr(png);
  png_set_filler(png, 0, PNG_FILLER_AFTER);
  rows->resize(std::size_t(h));
  for (int y = 0; y < h; ++y) (*rows)[std::size_t(y)] = data + std::ptrdiff_t(y) * stride;
  png_write_image(png, rows->data());
  png_write_end(png, nullptr);
  return true;
}

std::vector<unsigned char> encodeLibpngDefaults(cairo_surface_t* image) {
  std::vector<png_bytep> rows;
  std::vector<unsigned char> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  const bool ok = writeLibpngDefaults(png, info, image, &rows, &out);
  png_destroy_write_struct(&png, &info);
  if (!ok) out.clear();
  return out;
}

// Our encoding and the peer alternate call by call on the same image; medians per call, their
// ratio and both sizes are the counters.
void BM_EncodeVsLibpngDefaults(benchmark::State& state) {
  static_assert(std::endian::native == std::endian::little, "the peer is told a little-endian pixel layout");
  registerFonts();
  const ComposedCard card = sampleCard(int(state.range(0)), StickerStyle::geometri);
  CardKey key;
  key.attach([&](cairo_t* cr) { paintComposedCard(cr, card); });
  SurfacePtr image = renderCardImage(key);
  using Clock = std::chrono::steady_clock;
  auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  std::vector<double> ours, peer;
  std::size_t oursBytes = 0, peerBytes = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    auto png = encodePng(image.get());
    ours.push_back(ms(Clock::now() - t0));
    oursBytes = png.size();
    t0 = Clock::now();
    auto other = encodeLibpngDefaults(image.get());
    peer.push_back(ms(Clock::now() - t0));
    peerBytes = other.size();
    if (other.empty()) {
      state.SkipWithError("libpng failed");
      return;
    }
  }
  auto median = [](std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  state.counters["ours_ms"] = median(ours);
  state.counters["libpng_defaults_ms"] = median(peer);
  state.counters["ratio"] = median(ours) / median(peer);
  state.counters["ours_kb"] = double(oursBytes) / 1024;
  state.counters["libpng_defaults_kb"] = double(peerBytes) / 1024;
}
BENCHMARK(BM_EncodeVsLibpngDefaults)->Arg(0)->Arg(1)->Arg(2)->Iterations(15)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
