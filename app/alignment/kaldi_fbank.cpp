#include "alignment/kaldi_fbank.h"

#include <algorithm>
#include <cmath>

namespace td {
namespace {

constexpr int kFft = 512;
constexpr int kSpectrum = kFft / 2 + 1;  // bins 0..256
constexpr double kPreemph = 0.97;
constexpr double kEnergyFloor = 1.1920928955078125e-07;  // FLT_EPSILON
constexpr double kSampleRate = 16000.0;
constexpr double kLowHz = 20.0;
constexpr double kHighHz = 7600.0;

double melOf(double hz) { return 1127.0 * std::log(1.0 + hz / 700.0); }

// Tables shared by every streamer, built once.
struct Tables {
  std::array<double, KaldiFbankStreamer::kFrameLength> window{};
  std::array<int, kFft> bitrev{};
  // Twiddles per stage, produced by the same multiplication recurrence the butterflies would run, so
  // the numbers are those of advancing t = t * (cos θ + i sin θ) inside every block.
  std::vector<double> twRe, twIm;  // stage L starts at offset L/2 - 1
  // The mel filters, stored sparsely: for bin m the non-zero weights over [first[m], first[m]+w.size()).
  std::array<int, KaldiFbankStreamer::kBins> first{};
  std::array<std::vector<double>, KaldiFbankStreamer::kBins> weights;

  Tables() {
    for (int i = 0; i < KaldiFbankStreamer::kFrameLength; ++i)
      window[i] = std::pow(0.5 - 0.5 * std::cos(2.0 * M_PI * i / (KaldiFbankStreamer::kFrameLength - 1)), 0.85);

    for (int i = 0; i < kFft; ++i) {
      int r = 0;
      for (int b = 0; b < 9; ++b)
        if (i & (1 << b)) r |= 1 << (8 - b);
      bitrev[i] = r;
    }

    twRe.assign(kFft - 1, 0.0);
    twIm.assign(kFft - 1, 0.0);
    for (int len = 2; len <= kFft; len <<= 1) {
      const double theta = -2.0 * M_PI / len;
      const double wr = std::cos(theta), wi = std::sin(theta);
      double tr = 1.0, ti = 0.0;
      const int off = len / 2 - 1;
      for (int k = 0; k < len / 2; ++k) {
        twRe[off + k] = tr;
        twIm[off + k] = ti;
        const double nr = tr * wr - ti * wi;
        const double ni = tr * wi + ti * wr;
        tr = nr;
        ti = ni;
      }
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
    for (int i = 0; i < kFrameLength; ++i) {
      std::int64_t k = start + i;
      while (k < 0 || k >= n) k = k < 0 ? -k - 1 : 2 * n - k - 1;
      re_[i] = samples_[head_ + static_cast<std::size_t>(k - dropped_)];
    }
    out.emplace_back();
    computeFrame(out.back());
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

void KaldiFbankStreamer::computeFrame(Frame& out) {
  const Tables& t = tables();
  double* x = re_.data();
  double* y = im_.data();

  double mean = 0;
  for (int i = 0; i < kFrameLength; ++i) mean += x[i];
  mean /= kFrameLength;
  for (int i = 0; i < kFrameLength; ++i) x[i] -= mean;

  for (int i = kFrameLength - 1; i >= 1; --i) x[i] -= kPreemph * x[i - 1];
  x[0] -= kPreemph * x[0];

  for (int i = 0; i < kFrameLength; ++i) {
    x[i] *= t.window[i];
    y[i] = 0.0;
  }
  for (int i = kFrameLength; i < kFft; ++i) x[i] = y[i] = 0.0;

  for (int i = 0; i < kFft; ++i) {
    const int j = t.bitrev[i];
    if (i < j) {
      std::swap(x[i], x[j]);
      std::swap(y[i], y[j]);
    }
  }
  for (int len = 2; len <= kFft; len <<= 1) {
    const int half = len / 2;
    const double* wr = t.twRe.data() + (half - 1);
    const double* wi = t.twIm.data() + (half - 1);
    for (int start = 0; start < kFft; start += len) {
      for (int k = 0; k < half; ++k) {
        const int a = start + k, b = a + half;
        const double vr = x[b] * wr[k] - y[b] * wi[k];
        const double vi = x[b] * wi[k] + y[b] * wr[k];
        const double ur = x[a], ui = y[a];
        x[a] = ur + vr;
        y[a] = ui + vi;
        x[b] = ur - vr;
        y[b] = ui - vi;
      }
    }
  }

  std::array<double, kSpectrum> power;
  for (int j = 0; j < kSpectrum; ++j) power[j] = x[j] * x[j] + y[j] * y[j];
  for (int m = 0; m < kBins; ++m) {
    const auto& w = t.weights[m];
    const double* p = power.data() + t.first[m];
    double e = 0;
    for (std::size_t j = 0; j < w.size(); ++j) e += p[j] * w[j];
    if (e < kEnergyFloor) e = kEnergyFloor;
    mel_[m] = std::log(e);
    out[m] = static_cast<float>(mel_[m]);
  }
}

}  // namespace td

