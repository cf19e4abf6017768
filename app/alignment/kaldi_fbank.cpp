#include "alignment/kaldi_fbank.h"

#include <algorithm>
#include <cmath>

namespace td {
namespace {

constexpr int kFft = 512;
constexpr int kHalf = kFft / 2;          // the complex transform's size
constexpr int kSpectrum = kFft / 2 + 1;  // bins 0..256
constexpr int kLength = KaldiFbankStreamer::kFrameLength;
constexpr double kPreemph = 0.97;
constexpr float kEnergyFloor = 1.1920928955078125e-07f;  // FLT_EPSILON
constexpr double kSampleRate = 16000.0;
constexpr double kLowHz = 20.0;
constexpr double kHighHz = 7600.0;

double melOf(double hz) { return 1127.0 * std::log(1.0 + hz / 700.0); }

int bitReversed8(int n) {
  int r = 0;
  for (int b = 0; b < 8; ++b)
    if (n & (1 << b)) r |= 1 << (7 - b);
  return r;
}

// Tables shared by every streamer, built once.
struct Tables {
  std::array<double, kLength> window{};
  // Sample pair n (samples 2n, 2n + 1) goes to slot bitrev(n) of the complex input; the padding's
  // pairs (n = 200..255) leave their slots zero.
  std::array<int, kLength / 2> slot{};
  std::array<int, kHalf - kLength / 2> zeroSlot{};
  // Twiddles e^(-iπk/h) of the stage of half-length h at offset h - 1; W^k = e^(-2πik/512) for the
  // split of the complex transform into the real one's bins.
  std::array<double, kHalf> twRe{}, twIm{};
  std::array<double, kHalf / 2 + 1> splitRe{}, splitIm{};
  // The mel filters, stored sparsely: for bin m the non-zero weights over [first[m], first[m]+w.size()).
  std::array<int, KaldiFbankStreamer::kBins> first{};
  std::array<std::vector<float>, KaldiFbankStreamer::kBins> weights;
  float floorLog = 0;

  Tables() {
    for (int i = 0; i < kLength; ++i) window[i] = std::pow(0.5 - 0.5 * std::cos(2.0 * M_PI * i / (kLength - 1)), 0.85);
    for (int n = 0; n < kHalf; ++n) (n < kLength / 2 ? slot[n] : zeroSlot[n - kLength / 2]) = bitReversed8(n);
    for (int h = 1; h < kHalf; h <<= 1)
      for (int k = 0; k < h; ++k) {
        twRe[h - 1 + k] = std::cos(-M_PI * k / h);
        twIm[h - 1 + k] = std::sin(-M_PI * k / h);
      }
    for (int k = 0; k <= kHalf / 2; ++k) {
      splitRe[k] = std::cos(-2.0 * M_PI * k / kFft);
      splitIm[k] = std::sin(-2.0 * M_PI * k / kFft);
    }

    const double lo = melOf(kLowHz), hi = melOf(kHighHz);
    const double delta = (hi - lo) / (KaldiFbankStreamer::kBins + 1);
    for (int m = 0; m < KaldiFbankStreamer::kBins; ++m) {
      const double left = lo + m * delta, centre = lo + (m + 1) * delta, right = lo + (m + 2) * delta;
      std::array<double, kSpectrum> row{};
      int a = -1, b = -1;
      for (int j = 0; j < kSpectrum; ++j) {
        const double v = melOf(j * kSampleRate / kFft);
        if (left < v && v < right) {
          row[j] = v <= centre ? (v - left) / (centre - left) : (right - v) / (right - centre);
          if (a < 0) a = j;
          b = j;
        }
      }
      if (a < 0) a = b = 0;  // an empty filter sums nothing
      first[m] = a;
      weights[m].assign(row.begin() + a, row.begin() + b + 1);
    }
    floorLog = static_cast<float>(std::log(static_cast<double>(kEnergyFloor)));
  }
};

const Tables& tables() {
  static const Tables t;
  return t;
}

}  // namespace

KaldiFbankStreamer::KaldiFbankStreamer() { (void)tables(); }

void KaldiFbankStreamer::reset() {
  samples_.clear();
  head_ = 0;
  dropped_ = 0;
  nextFrame_ = 0;
}

std::vector<KaldiFbankStreamer::Frame> KaldiFbankStreamer::feed(std::span<const float> samples) {
  std::vector<Frame> out;
  feed(samples, out);
  return out;
}

void KaldiFbankStreamer::feed(std::span<const float> samples, std::vector<Frame>& out) {
  samples_.insert(samples_.end(), samples.begin(), samples.end());
  const std::int64_t n = total();
  while (kFrameShift * nextFrame_ + 279 < n) {
    const std::int64_t start = kFrameShift * nextFrame_ - 120;
    const float* window;
    if (start >= dropped_) {
      // The whole window is kept, in order (frames wait for their last sample).
      window = samples_.data() + head_ + static_cast<std::size_t>(start - dropped_);
    } else {
      for (int i = 0; i < kFrameLength; ++i) {
        std::int64_t k = start + i;
        while (k < 0 || k >= n) k = k < 0 ? -k - 1 : 2 * n - k - 1;
        reflected_[i] = samples_[head_ + static_cast<std::size_t>(k - dropped_)];
      }
      window = reflected_.data();
    }
    out.emplace_back();
    computeFrame(window, out.back());
    ++nextFrame_;
    const std::int64_t s = kFrameShift * nextFrame_ - 120;
    const std::int64_t have = static_cast<std::int64_t>(samples_.size() - head_);
    if (s > dropped_ && have >= s - dropped_) {
      head_ += static_cast<std::size_t>(s - dropped_);
      dropped_ = s;
    }
  }
  // Keep the buffer at about one window plus the newest chunk.
  if (head_ > 0 && head_ * 2 >= samples_.size()) {
    samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(head_));
    head_ = 0;
  }
}

void KaldiFbankStreamer::computeFrame(const float* samples, Frame& out) {
  const Tables& t = tables();
  double* x = x_.data();
  double* re = re_.data();
  double* im = im_.data();

  // DC removal and pre-emphasis in one pass: (s[i] - mean) - 0.97 (s[i-1] - mean), the first sample
  // against itself; then the window.
  double part[4] = {0, 0, 0, 0};
  for (int i = 0; i < kLength; i += 4)
    for (int l = 0; l < 4; ++l) part[l] += samples[i + l];
  const double mean = ((part[0] + part[1]) + (part[2] + part[3])) / kLength;
  const double bias = mean * (1 - kPreemph);
  x[0] = (samples[0] - mean) * (1 - kPreemph);
  for (int i = 1; i < kLength; ++i) x[i] = samples[i] - kPreemph * samples[i - 1] - bias;
  for (int i = 0; i < kLength; ++i) x[i] *= t.window[i];

  // The 512 real values (400 and the zero padding) as 256 complex ones z[n] = x[2n] + i x[2n+1],
  // laid out in bit-reversed order for the transform.
  for (int j : t.zeroSlot) re[j] = im[j] = 0.0;
  for (int n = 0; n < kLength / 2; ++n) {
    re[t.slot[n]] = x[2 * n];
    im[t.slot[n]] = x[2 * n + 1];
  }

  // 256-point FFT, radix 2, decimation in time; the first two stages need no multiplication.
  for (int i = 0; i < kHalf; i += 2) {
    const double ar = re[i], ai = im[i], br = re[i + 1], bi = im[i + 1];
    re[i] = ar + br;
    im[i] = ai + bi;
    re[i + 1] = ar - br;
    im[i + 1] = ai - bi;
  }
  for (int i = 0; i < kHalf; i += 4) {
    double ar = re[i], ai = im[i], br = re[i + 2], bi = im[i + 2];
    re[i] = ar + br;
    im[i] = ai + bi;
    re[i + 2] = ar - br;
    im[i + 2] = ai - bi;
    ar = re[i + 1];  // twiddle -i
    ai = im[i + 1];
    br = im[i + 3];
    bi = -re[i + 3];
    re[i + 1] = ar + br;
    im[i + 1] = ai + bi;
    re[i + 3] = ar - br;
    im[i + 3] = ai - bi;
  }
  for (int h = 4; h < kHalf; h <<= 1) {
    const double* wr = t.twRe.data() + (h - 1);
    const double* wi = t.twIm.data() + (h - 1);
    for (int s = 0; s < kHalf; s += 2 * h) {
      double* ar = re + s;
      double* ai = im + s;
      double* br = ar + h;
      double* bi = ai + h;
      for (int k = 0; k < h; ++k) {
        const double vr = br[k] * wr[k] - bi[k] * wi[k];
        const double vi = br[k] * wi[k] + bi[k] * wr[k];
        const double ur = ar[k], ui = ai[k];
        ar[k] = ur + vr;
        ai[k] = ui + vi;
        br[k] = ur - vr;
        bi[k] = ui - vi;
      }
    }
  }

  // The real transform's bins from Z: X[k] = E[k] + W^k O[k] with E[k] = (Z[k] + conj Z[256-k]) / 2
  // and O[k] = (Z[k] - conj Z[256-k]) / 2i; bins k and 256 - k come from the same pair
  // (E[256-k] = conj E[k], O[256-k] = conj O[k], W^(256-k) = -conj W^k). Power re² + im².
  double* p = power_.data();
  p[0] = (re[0] + im[0]) * (re[0] + im[0]);
  p[kHalf] = (re[0] - im[0]) * (re[0] - im[0]);
  for (int k = 1; k <= kHalf / 2; ++k) {
    const int n = kHalf - k;
    const double ar = re[k], ai = im[k], br = re[n], bi = im[n];
    const double er = 0.5 * (ar + br), ei = 0.5 * (ai - bi);
    const double orr = 0.5 * (ai + bi), oi = -0.5 * (ar - br);
    const double wr = t.splitRe[k], wi = t.splitIm[k];
    const double xr = er + wr * orr - wi * oi, xi = ei + wr * oi + wi * orr;
    const double yr = er - wr * orr + wi * oi, yi = -ei + wr * oi + wi * orr;
    p[k] = xr * xr + xi * xi;
    p[n] = yr * yr + yi * yi;
  }

  for (int m = 0; m < kBins; ++m) {
    const auto& w = t.weights[m];
    const double* pm = p + t.first[m];
    double e = 0;
    for (std::size_t j = 0; j < w.size(); ++j) e += pm[j] * w[j];
    const float ef = static_cast<float>(e);
    out[m] = ef <= kEnergyFloor ? t.floorLog : std::log(ef);
  }
}

}  // namespace td
