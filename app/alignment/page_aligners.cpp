/*
 * Routes each chunk of model output to the page being read and, for a few frames after a turn, to
 * the page before it too. turn() moves the current aligner into the previous slot and sets the
 * frame where its hearing ends; step() cuts chunks at that frame and flushes it there. Both
 * measure against one running frame count.
 */
#include "alignment/page_aligners.h"

#include <algorithm>

namespace td {
namespace {

void append(std::vector<WordHit>& to, std::vector<WordHit> from) {
  to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

}  // namespace

std::vector<WordHit> PageAligners::turn(std::unique_ptr<OnlineAligner> next, std::int64_t turnFrame) {
  std::vector<WordHit> hits;
  if (previous_) append(hits, previous_->flush());
  // Must precede the moves below, while current_ still holds the outgoing aligner.
  if (current_ && next) next->continueChannel(*current_);
  previous_ = std::move(current_);
  current_ = std::move(next);
  previousUntil_ = turnFrame + kTurnFrames;
  // Everything it still had to hear has been heard already.
  if (previous_ && frames_ >= previousUntil_) {
    append(hits, previous_->flush());
    previous_.reset();
  }
  return hits;
}

std::vector<WordHit> PageAligners::step(const CtcChunk& chunk) {
  std::vector<WordHit> hits;
  if (chunk.frames <= 0) return hits;
  if (previous_) {
    // Frames of this chunk the previous page still hears: with previousUntil_ 110, frames_ 105 and
    // a chunk of 8, take is 5, and the flush below follows because 113 reaches 110.
    const auto take = static_cast<int>(std::clamp<std::int64_t>(previousUntil_ - frames_, 0, chunk.frames));
    try {
      if (take == chunk.frames) {
        append(hits, previous_->step(chunk));
      } else if (take > 0) {
        CtcChunk head;
        head.vocab = chunk.vocab;
        head.frames = take;
        const auto values = static_cast<std::ptrdiff_t>(take) * chunk.vocab;
        head.logits.assign(chunk.logits.begin(),
                           chunk.logits.begin() +
                               std::min<std::ptrdiff_t>(values, static_cast<std::ptrdiff_t>(chunk.logits.size())));
        append(hits, previous_->step(head));
      }
    } catch (...) {
      previous_.reset();  // the model's output does not fit it: it hears nothing more
      throw;
    }
    if (frames_ + chunk.frames >= previousUntil_) {
      append(hits, previous_->flush());
      previous_.reset();
    }
  }
  frames_ += chunk.frames;
  if (current_) append(hits, current_->step(chunk));
  return hits;
}

std::vector<WordHit> PageAligners::flush() {
  std::vector<WordHit> hits;
  if (previous_) append(hits, previous_->flush());
  previous_.reset();
  if (current_) append(hits, current_->flush());
  return hits;
}

}  // namespace td
