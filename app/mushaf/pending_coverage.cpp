#include "mushaf/pending_coverage.h"

#include <glib/gstdio.h>
#include <gtkmm/widget.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "alignment/coverage_sync.h"
#include "api/models/reading.h"
#include "api/request.h"
#include "core/atomic_file.h"
#include "core/completer.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/scheduler.h"
#include "mushaf/coverage_journal.h"
#include "ui/on_screen.h"

namespace td {

namespace fs = std::filesystem;

namespace {

constexpr const char* kUploadLog = "[coverage]";

std::string pendingFolder(std::int64_t userId) { return PendingCoverage::folder() + "/" + std::to_string(userId); }

// The sequence number of "<seq>.json", or none for any other name.
std::optional<std::uint64_t> seqOf(const std::string& name) {
  constexpr std::string_view ext = ".json";
  if (name.size() <= ext.size() || !name.ends_with(ext)) return std::nullopt;
  std::uint64_t seq = 0;
  const char* end = name.data() + name.size() - ext.size();
  auto [p, ec] = std::from_chars(name.data(), end, seq);
  if (ec != std::errc() || p != end) return std::nullopt;
  return seq;
}

std::vector<std::pair<std::uint64_t, std::string>> listed(std::int64_t userId) {
  std::vector<std::pair<std::uint64_t, std::string>> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(pendingFolder(userId), ec)) {
    if (auto seq = seqOf(e.path().filename().string())) out.emplace_back(*seq, e.path().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  if (!in.good() && !in.eof()) throw Exception("Cannot read " + path);
  return s.str();
}

// One run of sendAll at a time; `waiting` counts the calls behind it.
std::optional<Future<int>> running;
int waiting = 0;

Task<int> sendRun(Auth auth, std::shared_ptr<std::optional<api::MyStats>> lastStats) {
  int sent = 0;
  const auto user = auth.userId();
  if (!user || !auth.isLoggedIn()) co_return 0;
  // Sessions that ended without their last uploads (a crash, a kill) go behind what was kept.
  CoverageJournal::recover(*user);
  for (const auto& [seq, path] : listed(*user)) {
    json::Json body;
    try {
      body = json::parse(readAll(path));
    } catch (const std::exception& e) {
      // Unreadable: kept under another name, out of the queue, so the rest can go.
      logLine(kUploadLog, "potongan tersimpan tidak terbaca, disisihkan: " + path + ": " + e.what());
      g_rename(path.c_str(), (path + ".corrupt").c_str());
      continue;
    }
    std::exception_ptr failure;
    try {
      auto answer = co_await api::authSendJson(auth, "POST", "/me/coverage", body);
      if (answer.status != 200) throw apiErr(answer);
      // Accepted whatever the rest of the answer says: sent again, it would count twice.
      try {
        const json::Json answered = api::answerObject(answer);
        if (const auto* stats = json::find(answered, "stats"); stats && stats->is_object())
          *lastStats = api::MyStats::fromJson(*stats);
      } catch (const std::exception& e) {
        logLine(kUploadLog, std::string("statistik jawaban tidak terbaca: ") + e.what());
      }
    } catch (...) {
      failure = std::current_exception();
    }
    if (!failure) {
      ++sent;
      std::remove(path.c_str());
      continue;
    }
    const bool lapsed = [&] {
      try {
        std::rethrow_exception(failure);
      } catch (const ApiStatusException& e) {
        return e.statusCode() == 401;
      } catch (...) {
        return false;
      }
    }();
    if (!lapsed && classifyUploadError(failure) == SyncErrorKind::permanen) {
      logLine(kUploadLog, "potongan ditolak layanan, dibuang: " + path + ": " + errorText(failure));
      std::remove(path.c_str());
      continue;
    }
    // Temporary (or the session lapsed): this one and the later ones wait for the next run.
    logLine(kUploadLog, "potongan tersimpan belum terkirim: " + errorText(failure));
    break;
  }
  co_return sent;
}

}  // namespace

std::string PendingCoverage::folder() { return appSupportDirectory() + "/pending_coverage"; }

std::string PendingCoverage::keep(std::int64_t userId, const json::Json& body) {
  const auto existing = listed(userId);
  static std::uint64_t last = 0;
  const std::uint64_t seq = std::max(last, existing.empty() ? 0 : existing.back().first) + 1;
  last = seq;
  char name[32];
  std::snprintf(name, sizeof name, "%012llu.json", static_cast<unsigned long long>(seq));
  const std::string path = pendingFolder(userId) + "/" + name;
  writeFileAtomically(path, api::bodyText(body), 0600);
  return path;
}

std::vector<std::string> PendingCoverage::files(std::int64_t userId) {
  std::vector<std::string> out;
  for (auto& [seq, path] : listed(userId)) out.push_back(path);
  return out;
}

Task<int> PendingCoverage::sendAll(AppContext context) {
  // Behind a run under way: chunks kept meanwhile go in this one.
  while (running) {
    auto earlier = *running;
    ++waiting;
    co_await earlier;
    --waiting;
  }
  Completer<int> done;
  running = done.future();
  int sent = 0;
  try {
    auto run = sendRun(context.auth, context.lastStats);
    sent = co_await run;
  } catch (const std::exception& e) {
    logLine(kUploadLog, std::string("potongan tersimpan belum terkirim: ") + e.what());
  }
  running.reset();
  // The pages that show progress reload on what the service took.
  if (sent > 0) context.signals->bumpDataRevision();
  done.complete(sent);
  co_return sent;
}

void PendingCoverage::sendKept(AppContext context) {
  const auto user = context.auth.userId();
  if (!user || waiting > 0 || files(*user).empty()) return;
  spawn(sendAll(std::move(context)), kUploadLog);
}

void PendingCoverage::sendAfterFirstFrame(Gtk::Widget& root, AppContext context) {
  ui::afterShownOnScreen(root, [context] { spawn(sendAll(context), kUploadLog); });
}

}  // namespace td
