#include "alignment/online_aligner.h"

#include <algorithm>
#include <cmath>

#include "core/errors.h"
#include "core/json.h"

namespace td {

OnlineAligner::OnlineAligner(AlignGraph graph, std::optional<TajwidByPosition> tajwid,
                             std::optional<TokenLenTable> tokenLen, HitEvidence evidence, Distinctness distinctness)
    : graph_(std::move(graph)),
      tajwid_(std::move(tajwid)),
      tokenLen_(tokenLen ? std::move(*tokenLen) : TokenLenTable{}),
      evidence_(evidence),
      distinct_(std::move(distinctness)) {
  const std::size_t S = graph_.labels.size();
  rowOf_.assign(graph_.wordIds.size(), -1);
  sure_.assign(graph_.wordIds.size(), 0);
  tokenCount_.assign(graph_.wordIds.size(), 0);
  lastState_.assign(graph_.wordIds.size(), -1);
  for (std::size_t s = 0; s < S; ++s)
    if (const int w = graph_.wordOf[s]; w >= 0 && static_cast<std::size_t>(w) < tokenCount_.size()) {
      ++tokenCount_[w];
      lastState_[w] = static_cast<int>(s);
    }
  // A reference whose words are all shorter (the synthetic tones' pairs) has no slips at all: every
  // word stands where it stands by its sounds alone. Without the other places nothing stands
  // elsewhere by the letter either.
  const int longest = tokenCount_.empty() ? 0 : *std::max_element(tokenCount_.begin(), tokenCount_.end());
  evidence_.distinctTokens = distinct_.words() == 0 ? 0 : std::min(evidence_.distinctTokens, longest);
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

void OnlineAligner::hearChannel(const std::vector<float>& row) {
  const int blank = graph_.labels.empty() ? -1 : graph_.labels[0];
  double best = -INFINITY;
  for (std::size_t c = 0; c < row.size(); ++c)
    if (static_cast<int>(c) != blank) best = std::max<double>(best, row[c]);
  if (blank >= 0 && static_cast<std::size_t>(blank) < row.size() && best <= row[static_cast<std::size_t>(blank)])
    return;
  channelSum_ += best;
  ++channelFrames_;
}

double OnlineAligner::channelConfidence() const {
  const double sum = channelSum_ + kChannelPriorFrames * std::log(kChannelPrior);
  return std::exp(sum / static_cast<double>(channelFrames_ + kChannelPriorFrames));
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
  path_.resize(static_cast<std::size_t>(count_));
  path_[static_cast<std::size_t>(count_ - 1)] = s;
  for (int i = count_ - 1; i >= 1; --i) path_[static_cast<std::size_t>(i - 1)] = s = bpAt(i)[s];
  absorbCommitted(committed_, s, rowAt(0), hits);
  dropOldest();
}

void OnlineAligner::absorbCommitted(std::int64_t t, int s, const std::vector<float>& row, std::vector<WordHit>& hits) {
  hearChannel(row);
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
      // A word not heard before the silence may still be said after it.
      const int paused = openWord_;
      if (finalizeOpen(hits)) resumeWord_ = paused;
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

double OnlineAligner::floorLp() const { return evidence_.tokenFloor > 0 ? std::log(evidence_.tokenFloor) : -INFINITY; }

OnlineAligner::Heard OnlineAligner::judge(int word, std::size_t tokensHeard, double lpSum, std::size_t frames) const {
  Heard h;
  const double n = static_cast<double>(std::max<std::size_t>(1, frames));
  h.confidence = std::exp(lpSum / n);
  const double share = static_cast<double>(tokensHeard) / std::max(1, tokenCount_[word]);
  h.evidence = tokensHeard > 0 && share >= evidence_.tokenShare && h.confidence >= evidence_.confidence;
  h.sure = share >= evidence_.distinctShare && tokenCount_[word] >= evidence_.distinctTokens &&
           h.confidence >= evidence_.distinctConfidence &&
           (evidence_.distinctRelative <= 0 || h.confidence >= evidence_.distinctRelative * channelConfidence());
  return h;
}

OnlineAligner::Heard OnlineAligner::openHeard() const {
  double sum = 0;
  std::unordered_set<int> heard;
  const double floor = floorLp();
  for (const auto& f : openFrames_) {
    sum += f.lp;
    if (f.lp >= floor) heard.insert(f.tokIdx);
  }
  return judge(openWord_, heard.size(), sum, openFrames_.size());
}

int OnlineAligner::rowDistinct(int end) const {
  int best = 0, passed = 0;
  for (int from = end; from >= rowStart_ && end - from < Distinctness::kMaxRun; --from) {
    if (rowOf_[from] != rowNumber_ || !sure_[from]) ++passed;
    best = std::max(best, distinct_.distinct(from, end - from + 1) - passed);
  }
  return best;
}

bool OnlineAligner::rowIsEvidence() {
  if (rowLen_ >= evidence_.row && rowDistinct(rowEnd_) >= evidence_.distinct) return true;
  if (!evidence_.ahead || path_.size() < 2) return false;
  // The words the undecided path goes on to in the page's order, each heard (a frame of one of its
  // tokens at the floor), passing over at most `gap` at a time. Frame 0 is the one being committed.
  const double floor = floorLp();
  std::vector<std::pair<int, bool>> ahead;  // word position, heard well
  int last = rowEnd_, open = -1, frames = 0;
  double sum = 0;
  std::vector<int> heard;  // token indexes of the open word heard
  auto close = [&] {
    if (open < 0) return true;
    const int w = open;
    open = -1;
    if (heard.empty()) return true;  // not heard: passed over
    if (w <= last || w > last + 1 + evidence_.gap) return false;
    std::sort(heard.begin(), heard.end());
    const auto tokens = static_cast<std::size_t>(std::unique(heard.begin(), heard.end()) - heard.begin());
    ahead.emplace_back(w, judge(w, tokens, sum, static_cast<std::size_t>(frames)).sure);
    last = w;
    return true;
  };
  for (std::size_t i = 1; i < path_.size(); ++i) {
    const int st = path_[i];
    const int w = graph_.wordOf[st];
    if (w < 0) continue;
    if (w != open) {
      if (!close()) break;
      open = w;
      frames = 0;
      sum = 0;
      heard.clear();
    }
    const double lp = rowAt(static_cast<int>(i))[static_cast<std::size_t>(graph_.labels[st])];
    ++frames;
    sum += lp;
    if (lp >= floor) heard.push_back(graph_.tokIdx[st]);
  }
  close();
  if (ahead.empty()) return false;
  for (const auto& [w, sure] : ahead) {
    rowOf_[w] = rowNumber_;
    sure_[w] = sure ? 1 : 0;
  }
  bool evidence = false;
  if (rowLen_ + static_cast<int>(ahead.size()) >= evidence_.row)
    for (std::size_t k = 0; k < ahead.size() && !evidence; ++k)
      evidence = rowDistinct(ahead[k].first) >= evidence_.distinct;
  // They join the row only once the path has committed them.
  for (const auto& [w, sure] : ahead) rowOf_[w] = -1;
  return evidence;
}

bool OnlineAligner::finalizeOpen(std::vector<WordHit>& hits) {
  const int w = openWord_;
  openBlanks_ = 0;
  if (w < 0 || openFrames_.empty()) {
    openWord_ = -1;
    openFrames_.clear();
    return false;
  }
  const Heard heard = openHeard();
  // A word without its own evidence is passed over: the model did not hear it.
  if (heard.evidence) {
    if (rowLen_ > 0 && w > rowEnd_ && w <= rowEnd_ + 1 + evidence_.gap) {
      ++rowLen_;
    } else {
      rowLen_ = 1;
      rowStart_ = w;
      rowShown_ = false;
      ++rowNumber_;
      held_.clear();
    }
    rowEnd_ = w;
    rowOf_[w] = rowNumber_;
    sure_[w] = heard.sure ? 1 : 0;
    // A word reported before still counts in the row (a repeated verse leads back into new words).
    if (!emitted_.count(w)) {
      WordHit hit;
      hit.wordId = graph_.wordIds[w];
      hit.tMs = openFrames_.front().frame * kFrameMs;
      hit.confidence = heard.confidence;
      hit.tajwid = scoreTajwid();
      held_.emplace_back(w, std::move(hit));
    }
    if (!rowShown_ && rowIsEvidence()) rowShown_ = true;
    if (rowShown_) {
      for (auto& [pos, hit] : held_) {
        emitted_.insert(pos);
        hits.push_back(std::move(hit));
      }
      held_.clear();
    }
  }
  openWord_ = -1;
  openFrames_.clear();
  return heard.evidence;
}

std::vector<WordHit> OnlineAligner::flush() {
  std::vector<WordHit> hits;
  while (count_ > 1) commitOldest(hits);
  if (count_ == 1) {
    path_.assign(1, argmaxDelta());
    absorbCommitted(committed_, path_[0], rowAt(0), hits);
    dropOldest();
  }
  path_.clear();
  finalizeOpen(hits);
  return hits;
}

}  // namespace td
