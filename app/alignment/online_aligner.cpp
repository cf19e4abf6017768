#include "alignment/online_aligner.h"

#include <cmath>

#include "core/errors.h"
#include "core/json.h"

namespace td {

OnlineAligner::OnlineAligner(AlignGraph graph, std::optional<TajwidByPosition> tajwid,
                             std::optional<TokenLenTable> tokenLen, HitEvidence evidence)
    : graph_(std::move(graph)),
      tajwid_(std::move(tajwid)),
      tokenLen_(tokenLen ? std::move(*tokenLen) : TokenLenTable{}),
      evidence_(evidence) {
  const std::size_t S = graph_.labels.size();
  tokenCount_.assign(graph_.wordIds.size(), 0);
  lastState_.assign(graph_.wordIds.size(), -1);
  for (std::size_t s = 0; s < S; ++s)
    if (const int w = graph_.wordOf[s]; w >= 0 && static_cast<std::size_t>(w) < tokenCount_.size()) {
      ++tokenCount_[w];
      lastState_[w] = static_cast<int>(s);
    }
  delta_.assign(S, kUnreachable);
  prev_.assign(S, kUnreachable);
  allow2_.assign(S, 0);
  for (std::size_t s = 2; s < S; ++s)
    allow2_[s] = graph_.labels[s] != graph_.labels[s - 2] && graph_.labels[s] != graph_.labels[0] ? 1 : 0;
  backPointers_.assign(S * kWindow, 0);
  minLabel_ = maxLabel_ = S ? graph_.labels[0] : 0;
  for (auto l : graph_.labels) {
    minLabel_ = std::min<int>(minLabel_, l);
    maxLabel_ = std::max<int>(maxLabel_, l);
  }
}

std::vector<WordHit> OnlineAligner::step(const CtcChunk& chunk) {
  std::vector<WordHit> hits;
  if (chunk.frames <= 0) return hits;
  const int V = chunk.vocab;
  // Token ids come from a downloaded file: never index a row with them unchecked.
  if (minLabel_ < 0 || maxLabel_ >= V) {
    const int bad = minLabel_ < 0 ? minLabel_ : maxLabel_;
    throw ArgumentError("label " + json::intText(bad) + " di luar kosakata model (V=" + json::intText(V) + ")");
  }
  if (chunk.logits.size() < static_cast<std::size_t>(chunk.frames) * static_cast<std::size_t>(V))
    throw ArgumentError("logits terlalu pendek: " + json::intText(static_cast<std::int64_t>(chunk.logits.size())) +
                        " nilai untuk " + json::intText(chunk.frames) + " x " + json::intText(V));
  for (int i = 0; i < chunk.frames; ++i) {
    const float* row = chunk.logits.data() + static_cast<std::size_t>(V) * i;
    // The new frame goes to the ring slot after the newest.
    auto& slot = rows_[(oldest_ + count_) % kWindow];
    slot.assign(row, row + V);
    stepFrame(slot.data());
    if (count_ > kLag) commitOldest(hits);
  }
  return hits;
}

void OnlineAligner::initDelta(const float* row) {
  const auto& labels = graph_.labels;
  delta_[0] = row[labels[0]];
  if (labels.size() > 1) delta_[1] = row[labels[1]];
  int seen = 0;  // highest word position noted so far
  for (std::size_t f = 1; f < labels.size(); f += 2) {
    const int w = graph_.wordOf[f];
    if (w >= 1 && w > seen) {
      seen = w;
      delta_[f] = static_cast<float>(static_cast<double>(row[labels[f]]) - 0.5 * w);
      delta_[f - 1] = static_cast<float>(static_cast<double>(row[labels[f - 1]]) - 0.5 * w);
    }
    if (w >= kMaxStartWord) break;
  }
  started_ = true;
}

void OnlineAligner::stepFrame(const float* row) {
  const int S = graph_.states();
  std::int32_t* bp = bpAt(count_);
  if (!started_) {
    initDelta(row);
    for (int s = 0; s < S; ++s) bp[s] = s;
    ++count_;
    return;
  }
  prev_.swap(delta_);  // prev_ now holds the last scores; delta_ is the new array
  const float* prev = prev_.data();
  float* next = delta_.data();
  const std::uint8_t* allow2 = allow2_.data();
  for (int s = 0; s < S; ++s) {
    float best = prev[s];
    std::int32_t from = s;
    if (s >= 1 && prev[s - 1] > best) {
      best = prev[s - 1];
      from = s - 1;
    }
    if (s >= 2 && allow2[s] && prev[s - 2] > best) {
      best = prev[s - 2];
      from = s - 2;
    }
    next[s] = best;
    bp[s] = from;
  }
  const std::size_t A = graph_.arcFrom.size();
  const std::int32_t* af = graph_.arcFrom.data();
  const std::int32_t* at = graph_.arcTo.data();
  const float* aw = graph_.arcWeight.data();
  for (std::size_t k = 0; k < A; ++k) {
    const double c = static_cast<double>(prev[af[k]]) + static_cast<double>(aw[k]);
    if (c > next[at[k]]) {
      next[at[k]] = static_cast<float>(c);
      bp[at[k]] = af[k];
    }
  }
  const std::int32_t* labels = graph_.labels.data();
  for (int s = 0; s < S; ++s)
    next[s] = static_cast<float>(static_cast<double>(next[s]) + static_cast<double>(row[labels[s]]));
  ++count_;
}

int OnlineAligner::argmaxDelta() const {
  int best = 0;
  for (std::size_t s = 1; s < delta_.size(); ++s)
    if (delta_[s] > delta_[best]) best = static_cast<int>(s);
  return best;
}

void OnlineAligner::dropOldest() {
  oldest_ = (oldest_ + 1) % kWindow;
  --count_;
  ++committed_;
}

void OnlineAligner::commitOldest(std::vector<WordHit>& hits) {
  int s = argmaxDelta();
  for (int i = count_ - 1; i >= 1; --i) s = bpAt(i)[s];
  absorbCommitted(committed_, s, rowAt(0), hits);
  dropOldest();
}

void OnlineAligner::absorbCommitted(std::int64_t t, int s, const std::vector<float>& row, std::vector<WordHit>& hits) {
  const int w = graph_.wordOf[s];
  if (w < 0) {
    // The blank after the open word's last token: the path has left the word (the last word of a
    // page, or the one before a pause, would otherwise wait for the next word or the flush). A
    // silence inside the word ends it too: the reader stopped in it, or its last sounds were not
    // heard and the path waits in the blank before them.
    if (openWord_ < 0) return;
    if (s == lastState_[openWord_] + 1) {
      finalizeOpen(hits);
    } else if (++openBlanks_ >= kPauseFrames) {
      const int paused = openWord_;
      finalizeOpen(hits);
      resumeWord_ = paused;
    }
    return;
  }
  // The rest of a word ended by a silence belongs to the word already decided.
  if (w == resumeWord_) return;
  resumeWord_ = -1;
  openBlanks_ = 0;
  if (w != openWord_) {
    finalizeOpen(hits);
    openWord_ = w;
  }
  int argmax = -1;
  if (tajwid_) {
    double best = -1e30;
    for (std::size_t c = 0; c < row.size(); ++c)
      if (row[c] > best) {
        best = row[c];
        argmax = static_cast<int>(c);
      }
  }
  const int label = graph_.labels[s];
  openFrames_.push_back(OpenFrame{argmax, t, label, static_cast<double>(row[label]), graph_.tokIdx[s]});
}

bool OnlineAligner::openHasEvidence(double& confidence) const {
  double sum = 0;
  std::unordered_set<int> heard;
  const double floorLp = evidence_.tokenFloor > 0 ? std::log(evidence_.tokenFloor) : -INFINITY;
  for (const auto& f : openFrames_) {
    sum += f.lp;
    if (f.lp >= floorLp) heard.insert(f.tokIdx);
  }
  confidence = std::exp(sum / static_cast<double>(openFrames_.size()));
  const double share = static_cast<double>(heard.size()) / std::max(1, tokenCount_[openWord_]);
  return share >= evidence_.tokenShare && confidence >= evidence_.confidence;
}

void OnlineAligner::finalizeOpen(std::vector<WordHit>& hits) {
  const int w = openWord_;
  openBlanks_ = 0;
  if (w < 0 || openFrames_.empty()) {
    openWord_ = -1;
    openFrames_.clear();
    return;
  }
  double confidence = 0;
  if (!openHasEvidence(confidence)) {
    // Not heard well enough: it ends the row, whose words still held are not reported.
    rowLen_ = 0;
    held_.clear();
  } else {
    if (rowLen_ > 0 && w > rowEnd_ && w <= rowEnd_ + 1 + evidence_.gap) {
      ++rowLen_;
    } else {
      rowLen_ = 1;
      held_.clear();
    }
    rowEnd_ = w;
    // A word reported before still counts in the row (a repeated verse leads back into new words).
    if (!emitted_.count(w)) {
      WordHit hit;
      hit.wordId = graph_.wordIds[w];
      hit.tMs = openFrames_.front().frame * kFrameMs;
      hit.confidence = confidence;
      hit.tajwid = scoreTajwid();
      held_.emplace_back(w, std::move(hit));
    }
    if (rowLen_ >= evidence_.row) {
      for (auto& [pos, hit] : held_) {
        emitted_.insert(pos);
        hits.push_back(std::move(hit));
      }
      held_.clear();
    }
  }
  openWord_ = -1;
  openFrames_.clear();
}

std::vector<WordHit> OnlineAligner::flush() {
  std::vector<WordHit> hits;
  while (count_ > 1) commitOldest(hits);
  if (count_ == 1) {
    absorbCommitted(committed_, argmaxDelta(), rowAt(0), hits);
    dropOldest();
  }
  finalizeOpen(hits);
  return hits;
}

}  // namespace td
