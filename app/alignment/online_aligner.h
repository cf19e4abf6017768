#pragma once
// Online Viterbi over an AlignGraph with a fixed lag: a frame is committed to a state only once 50
// newer frames have been seen, by tracing back from the best newest state. Committed token frames are
// collected per word; when the path moves on (into another word, or into the blank after the word's
// last token) the finished word becomes a WordHit, if the path gave it the evidence a recited word
// has (HitEvidence): a word without it is not reported, and a later visit may still be. A word that
// has it waits for the rest of its row, until the row holds words that stand nowhere else in the
// Mushaf (Distinctness). Each word position is reported at most once per aligner.
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "alignment/align_graph.h"
#include "alignment/ctc_chunk.h"
#include "alignment/phrase_index.h"
#include "alignment/tajwid_rule.h"
#include "alignment/word_hit.h"

namespace td {

// What a word needs to be reported. Its own evidence, that its sound was heard: a token heard on the
// committed path (a token is heard when one of its committed frames gives it a probability of at
// least `tokenFloor`), at least `tokenShare` of its tokens heard, and a confidence (e to the mean
// log-probability of its committed token frames) of at least `confidence`. And the page's: it is
// one of a row of at least `row` words with that evidence that the path took one after another in
// the page's order, passing over at most `gap` words at a time (words the model did not hear), and
// the row holds a run in which at least `distinct` words stand nowhere else in the Mushaf, not even
// within a slip (Distinctness), each heard well: at least `distinctShare` of its tokens heard, a
// confidence of at least `distinctConfidence`, at least `distinctRelative` of the channel's (the
// confidence the model gives its own best phoneme over the frames the session has heard, so a hall
// or a telephone band that lowers every posterior lowers the bar with it) and at least
// `distinctTokens` tokens: a word too short for a phoneme's slip (PhraseIndex) stands nowhere else
// only by the letter, and its one or two sounds are found in another page's speech anywhere (a
// word of the run the row passed over, or one heard less well, or a short one, counts as one that
// stands elsewhere: where another page is read, the path crosses the words the pages do not share
// on sounds that are not theirs). With `ahead`, the row may go on
// along the best path through the frames not yet decided (the words the reader has said since, as
// far as the model heard them), so a row's first words need not wait for the lag of the words
// after them. A recitation of the page goes through its words in order; one of another page meets
// the page's words only here and there, or along a phrase both pages hold. The defaults are the
// benchmark's choice for the demo's speech model; `anyFrame()` asks for nothing: one committed
// frame on any of its tokens reports a word.
struct HitEvidence {
  double tokenShare = 0.0;
  double tokenFloor = 0.3;
  double confidence = 0.0;
  int row = 2;
  int gap = 1;
  int distinct = 2;
  bool ahead = true;
  double distinctShare = 0.0;
  double distinctConfidence = 0.0;
  double distinctRelative = 0.5;
  int distinctTokens = PhraseIndex::kSlipMinTokens;
  static HitEvidence anyFrame() { return {0.0, 0.0, 0.0, 1, 0, 0, false, 0.0, 0.0, 0.0, 0}; }
};

class OnlineAligner {
public:
  static constexpr int kLag = 50;
  static constexpr int kFrameMs = 40;
  static constexpr float kUnreachable = -1e30f;
  static constexpr int kMaxStartWord = 30;
  // Committed blank frames in a row inside the open word that end it (400 ms: longer than the gaps
  // between a word's sounds).
  static constexpr int kPauseFrames = 10;

  struct OpenFrame {
    int argmax;  // -1 unless tajwid specs are given
    std::int64_t frame;
    int label;
    double lp;
    int tokIdx;
  };
  // The session's channel: the geometric mean of the model's best phoneme's probability over the
  // committed frames where a phoneme won over the blank, after a prior of a clean channel.
  static constexpr double kChannelPrior = 0.8;
  static constexpr int kChannelPriorFrames = 25;
  struct TokenGroup {
    std::vector<int> argmax;
    int label = 0;
    std::vector<double> lp;
  };

  // `distinctness`: of the graph's runs of words (PhraseIndex::forPage of its word ids); without it
  // every run stands nowhere else, whatever the length of its words.
  OnlineAligner(AlignGraph graph, std::optional<TajwidByPosition> tajwid = std::nullopt,
                std::optional<TokenLenTable> tokenLen = std::nullopt, HitEvidence evidence = {},
                Distinctness distinctness = {});

  // Steps every frame of the chunk. Throws ArgumentError, stepping nothing, when a graph label is
  // outside the chunk's vocabulary or the chunk holds fewer values than frames × vocab.
  std::vector<WordHit> step(const CtcChunk& chunk);
  // Commits everything undecided and reports the open word.
  std::vector<WordHit> flush();

  const AlignGraph& graph() const { return graph_; }
  // Inspection: scores at the newest frame, the best state, and the predecessor of `state` at the
  // i-th undecided frame (0 = oldest).
  const std::vector<float>& delta() const { return delta_; }
  int argmaxDelta() const;
  int backPointer(int i, int state) const {
    return backPointers_[static_cast<std::size_t>((oldest_ + i) % kWindow) * graph_.labels.size() + state];
  }
  std::int64_t committed() const { return committed_; }
  int undecided() const { return count_; }

  // Tajwid scoring of the open word (called when it is finalised).
  std::optional<std::vector<TajwidObs>> scoreTajwid() const;
  static int majority(const std::vector<int>& values);
  std::optional<int> heardLenNear(const std::vector<std::pair<int, TokenGroup>>& groups, int k) const;

  // For tests of the scoring rules: sets the open word and its committed frames.
  void setOpenForTest(int word, std::vector<OpenFrame> frames) {
    openWord_ = word;
    openFrames_ = std::move(frames);
  }

private:
  void stepFrame(const float* row);
  void initDelta(const float* row);
  void commitOldest(std::vector<WordHit>& hits);
  void absorbCommitted(std::int64_t t, int s, const std::vector<float>& row, std::vector<WordHit>& hits);
  // Whether the word had its own evidence (it joined the row).
  bool finalizeOpen(std::vector<WordHit>& hits);
  // What a word's committed frames say of it: `evidence`, its own (it joins the row); `sure`, heard
  // well enough to count as a word that stands nowhere else; from its tokens heard at the floor and
  // the sum of its frames' log-probabilities.
  struct Heard {
    bool evidence = false;
    bool sure = false;
    double confidence = 0;
  };

public:
  // For tests and the benchmark: what the channel's confidence is now.
  double channel() const { return channelConfidence(); }
  // A new page's aligner goes on from what the session heard of the channel before the turn.
  void continueChannel(const OnlineAligner& before) {
    channelSum_ = before.channelSum_;
    channelFrames_ = before.channelFrames_;
  }

private:
  double floorLp() const;
  double channelConfidence() const;
  Heard judge(int word, std::size_t tokensHeard, double lpSum, std::size_t frames) const;
  // A committed frame's part in the channel: its best phoneme, when that beats the blank.
  void hearChannel(const std::vector<float>& row);
  // The open word's.
  Heard openHeard() const;
  // Whether the row is evidence: long enough, with a run of enough words that stand nowhere else,
  // counting (with `ahead`) the words it goes on to along the undecided best path.
  bool rowIsEvidence();
  // The most words standing nowhere else in a run of the row that ends at `end`.
  int rowDistinct(int end) const;
  void dropOldest();
  std::vector<float>& rowAt(int i) { return rows_[(oldest_ + i) % kWindow]; }
  std::int32_t* bpAt(int i) {
    return backPointers_.data() + static_cast<std::size_t>((oldest_ + i) % kWindow) * graph_.labels.size();
  }

  static constexpr int kWindow = kLag + 1;

  AlignGraph graph_;
  std::optional<TajwidByPosition> tajwid_;
  TokenLenTable tokenLen_;
  std::vector<float> delta_;
  std::vector<float> prev_;
  std::vector<std::uint8_t> allow2_;
  bool started_ = false;
  // Ring buffers of the undecided frames: back-pointers (states each) and their rows.
  std::vector<std::int32_t> backPointers_;
  std::array<std::vector<float>, kLag + 1> rows_;
  double channelSum_ = 0;
  std::int64_t channelFrames_ = 0;
  int oldest_ = 0;
  int count_ = 0;
  std::int64_t committed_ = 0;
  int openWord_ = -1;
  std::vector<OpenFrame> openFrames_;
  int openBlanks_ = 0;   // committed blank frames in a row since the open word's last token frame
  int resumeWord_ = -1;  // the word a silence ended, while the path may still go on in it
  std::unordered_set<int> emitted_;
  HitEvidence evidence_;
  Distinctness distinct_;
  // The row of words with evidence that the committed path is in: its length, its first and last
  // word positions, whether it is evidence yet, and its words not reported before, held until it is.
  int rowLen_ = 0;
  int rowStart_ = -1;
  int rowEnd_ = -1;
  bool rowShown_ = false;
  std::vector<std::pair<int, WordHit>> held_;
  // Per word position: the row it joined (rows are numbered), so a row's words are known; the words
  // the row goes on to along the undecided path count with the row's number too while it is judged.
  std::vector<int> rowOf_;
  std::vector<std::uint8_t> sure_;  // per word position: heard well when it joined its row
  int rowNumber_ = 0;
  // The best path's state at each undecided frame (oldest first), as the last commit traced it.
  std::vector<int> path_;
  std::vector<int> tokenCount_;  // per word position
  std::vector<int> lastState_;   // per word position: the state of its last token
  int minLabel_ = 0;
  int maxLabel_ = 0;
};

}  // namespace td
