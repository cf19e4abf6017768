/*
 * Keeps a session's heard words in an append-only file of JSON lines and turns leftover files into
 * kept upload chunks. add() and taken() queue lines through append(); a timer or a direct call to
 * sync() writes and flushes them. finish() deletes the file, while the destructor leaves it for
 * recover(). The file lock separates the two sides: a session holds it as long as its journal is
 * open, and recover() skips a journal whose lock it cannot get.
 */
#include "mushaf/coverage_journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "core/log.h"
#include "core/paths.h"
#include "mushaf/pending_coverage.h"

namespace td {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLog = "[coverage]";
constexpr std::string_view kExt = ".jsonl";
// A journal's size stays sane even when a file of that name is not ours.
constexpr std::uintmax_t kMaxJournal = 64u << 20;

std::string userFolder(std::int64_t userId) { return CoverageJournal::folder() + "/" + std::to_string(userId); }

// write() may accept only part of the data, so it repeats from where it stopped.
bool writeAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool readAll(int fd, std::string& out) {
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buf, static_cast<std::size_t>(n));
    // Checked after each block, so memory use goes past the limit by one buffer at most.
    if (out.size() > kMaxJournal) return false;
  }
}

// Kept chunk from one journal: none when every hit was taken. Lines cut short by a kill are skipped.
std::optional<json::Json> unsentOf(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  std::optional<json::Json> body;
  json::Json hits = json::Json::array();
  std::size_t taken = 0;
  std::int64_t voiced = 0;
  while (std::getline(in, line)) {
    json::Json j;
    try {
      j = json::parse(line);
    } catch (const std::exception&) {
      continue;
    }
    if (!j.is_object()) continue;
    // Nothing counts until a body line is found, since hits without their upload body could not be
    // sent.
    if (!body) {
      if (const auto* b = json::find(j, "body"); b && b->is_object()) body = *b;
      continue;
    }
    if (const auto* h = json::find(j, "hit"); h && h->is_object()) hits.push_back(*h);
    if (const auto* v = json::find(j, "voiced_ms"); v && v->is_number_integer())
      voiced = std::max(voiced, v->get<std::int64_t>());
    // The counts are running totals, not increments, so the largest one holds. With 3 hits and
    // lines of taken 1 and taken 2, only the third hit is left.
    if (const auto* t = json::find(j, "taken"); t && t->is_number_unsigned())
      taken = std::max(taken, t->get<std::size_t>());
  }
  if (!body || taken >= hits.size()) return std::nullopt;
  json::Json unsent = json::Json::array();
  for (std::size_t i = taken; i < hits.size(); ++i) unsent.push_back(std::move(hits[i]));
  json::Json& b = *body;
  b["hits"] = std::move(unsent);
  // The body may carry a larger value than the lines after it, or there may be no such lines, so
  // the larger one is used.
  b["voiced_ms"] = std::max(voiced, b.value("voiced_ms", std::int64_t{0}));
  b["final"] = true;
  b.erase("want_stats");
  return body;
}

}  // namespace

std::string CoverageJournal::folder() { return appSupportDirectory() + "/coverage_journal"; }

CoverageJournal::CoverageJournal(std::int64_t userId, const std::string& clientUuid, const json::Json& body)
    : path_(userFolder(userId) + "/" + clientUuid + std::string(kExt)) {
  std::error_code ec;
  fs::create_directories(userFolder(userId), ec);
  // O_APPEND puts each write at the end, O_NOFOLLOW refuses a symbolic link at that path, and 0600
  // keeps the file to its owner.
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
  // Does not wait: if another holder has the journal, this session goes on without one.
  if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (fd_ < 0) {
    failed_ = true;
    logLine(kLog, "jurnal bacaan tidak dapat dibuka: " + path_ + ": " + std::strerror(errno));
    return;
  }
  // Written at once and not left to the timer, because unsentOf() drops any hit that comes before
  // the body.
  append({{"body", body}});
  sync();
}

CoverageJournal::~CoverageJournal() {
  // The timer's callback uses this object, so it must not fire any more.
  batch_.cancel();
  if (fd_ >= 0) {
    sync();
    ::close(fd_);  // the lock goes with it
  }
}

void CoverageJournal::append(const json::Json& line) {
  if (fd_ < 0) return;
  pending_ += line.dump();
  pending_ += '\n';
  // A running timer is not restarted. A steady flow of hits would otherwise keep pushing the write
  // back; this way it comes 500 ms after the first waiting line.
  if (!batch_.active()) batch_.start(kBatch, [this] { sync(); });
}

void CoverageJournal::add(const WordHit& h, std::int64_t voicedMs) {
  json::Json hit = json::Json::object();
  hit["word_id"] = h.wordId;
  hit["t_ms"] = h.tMs;
  // JSON has no number for NaN or infinity, so such a confidence is stored as 0.
  hit["confidence"] = std::isfinite(h.confidence) ? h.confidence : 0.0;
  append({{"hit", std::move(hit)}, {"voiced_ms", voicedMs}});
}

void CoverageJournal::taken(std::size_t hits, std::int64_t voicedMs) {
  append({{"taken", hits}, {"voiced_ms", voicedMs}});
}

void CoverageJournal::sync() {
  batch_.cancel();
  if (fd_ < 0 || pending_.empty()) return;
  // The queue is emptied only after fdatasync succeeds, so lines not yet known to be on disk stay
  // in memory.
  if (writeAll(fd_, pending_) && ::fdatasync(fd_) == 0) {
    pending_.clear();
    failed_ = false;
    return;
  }
  // A full disk: what waits stays in memory for the next batch; one line per failure run.
  if (!failed_) logLine(kLog, "jurnal bacaan tidak dapat ditulis: " + path_ + ": " + std::strerror(errno));
  failed_ = true;
  // Tries again after 2000 ms, four times the normal wait.
  batch_.start(kBatch * 4, [this] { sync(); });
}

// Queued lines are dropped, not written, as the file goes anyway. It is unlinked before the
// descriptor is closed, so the lock still keeps recover() away until the name is gone.
void CoverageJournal::finish() {
  batch_.cancel();
  pending_.clear();
  if (fd_ < 0) return;
  ::unlink(path_.c_str());
  ::close(fd_);
  // From here on add(), taken(), sync() and the destructor do nothing.
  fd_ = -1;
}

int CoverageJournal::recover(std::int64_t userId) {
  std::vector<std::pair<fs::file_time_type, std::string>> journals;
  std::error_code ec;
  // If the user has no folder yet, the error goes into ec and the loop has no entries.
  for (const auto& e : fs::directory_iterator(userFolder(userId), ec)) {
    const auto name = e.path().filename().string();
    if (name.size() > kExt.size() && name.ends_with(kExt) && e.is_regular_file(ec))
      journals.emplace_back(e.last_write_time(ec), e.path().string());
  }
  // Sorts by last write time, and by path where the times are equal.
  std::sort(journals.begin(), journals.end());
  int kept = 0;
  for (const auto& [when, path] : journals) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    // Locked: its session still runs (here or in another instance).
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      continue;
    }
    std::string text;
    const bool read = readAll(fd, text);
    // The new name no longer ends in .jsonl, so later starts pass over the file.
    if (!read) {
      logLine(kLog, "jurnal bacaan tidak terbaca, disisihkan: " + path);
      ::rename(path.c_str(), (path + ".corrupt").c_str());
      ::close(fd);
      continue;
    }
    try {
      // The chunk is kept before the journal is unlinked, so a stop between the two does not lose
      // the hits.
      if (auto body = unsentOf(text)) {
        PendingCoverage::keep(userId, *body);
        ++kept;
      }
      ::unlink(path.c_str());
    } catch (const std::exception& e) {
      // Not kept (a full disk): the journal stays for the next start.
      logLine(kLog, std::string("jurnal bacaan belum dapat disimpan sebagai potongan: ") + e.what());
      ::close(fd);
      // The remaining journals are left untouched too, and the chunks kept so far still count.
      break;
    }
    ::close(fd);
  }
  return kept;
}

}  // namespace td
