#pragma once
// The heard words of one reading session, on disk within about a second of being heard, so that a
// crash, a kill or a power cut loses nothing: <app support>/coverage_journal/<user id>/<client uuid>.jsonl,
// appended to and synced in batches. Its first line is the body of the session's upload without
// hits; then one line per hit, and a line each time the session's uploads (or the chunks it kept to
// send later) took hits, with how many in all. The session holds a lock on it while it runs; a later
// start turns the journal of a session that no longer runs into a kept chunk of the hits not taken.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "alignment/word_hit.h"
#include "core/json.h"
#include "core/scheduler.h"

namespace td {

class CoverageJournal {
public:
  // How long heard words may wait in memory before they are written and synced.
  static constexpr Millis kBatch{500};

  static std::string folder();

  // Opens (creates) the session's journal with `body` (the session's upload body) as its first line.
  // A journal that cannot be opened logs once and writes nothing: the session goes on in memory.
  CoverageJournal(std::int64_t userId, const std::string& clientUuid, const json::Json& body);
  ~CoverageJournal();
  CoverageJournal(const CoverageJournal&) = delete;
  CoverageJournal& operator=(const CoverageJournal&) = delete;

  // A hit heard when `voicedMs` of voice had been heard.
  void add(const WordHit& hit, std::int64_t voicedMs);
  // The first `hits` hits of the session went to the service or to the kept chunks.
  void taken(std::size_t hits, std::int64_t voicedMs);
  // Writes and syncs what waits now (the batch timer does this on its own).
  void sync();
  // The session ended with everything taken: the journal goes.
  void finish();
  bool open() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }

  // Turns the journals of `userId`'s sessions that no longer run into kept chunks (PendingCoverage),
  // oldest first, each with the hits the service did not take, as a final upload; a journal with
  // none left goes without a chunk. Gives how many chunks it kept.
  static int recover(std::int64_t userId);

private:
  void append(const json::Json& line);

  std::string path_;
  int fd_ = -1;
  std::string pending_;
  Timer batch_;
  bool failed_ = false;
};

}  // namespace td
