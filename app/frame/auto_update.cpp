/*
 * Drives the external updater: the image path comes from APPIMAGE, a usable tool is picked by
 * probing the candidates in order, and the tool then runs once to check and, only if that run
 * exits with 1, again to overwrite the image. All these runs go through one coroutine that spawns
 * the child, waits without blocking and returns its status and output. Exceptions that get as far
 * as the background check end there as log lines.
 */
#include "frame/auto_update.h"

#include <gio/gio.h>

#include "core/errors.h"
#include "core/gio_async.h"
#include "core/gobj.h"
#include "core/log.h"

namespace td {
namespace {

constexpr const char* kLog = "[linux_update]";
constexpr const char* kToolName = "appimageupdatetool";

std::string envValue(const char* name) {
  const char* v = g_getenv(name);
  return v ? v : "";
}

std::string bytesText(GBytes* b) {
  if (!b) return {};
  gsize n = 0;
  auto* p = static_cast<const char*>(g_bytes_get_data(b, &n));
  // GLib may return null for an empty GBytes, and std::string must not be built from a null
  // pointer.
  return std::string(p ? p : "", n);
}

std::string trimEnd(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return s;
}

}  // namespace

Task<ToolRun> runUpdateTool(std::vector<std::string> argv) {
  GPtr<GSubprocessLauncher> launcher(
      g_subprocess_launcher_new(GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE)));
  // Lets a tool that is itself an AppImage unpack and run without mounting through FUSE.
  g_subprocess_launcher_setenv(launcher.get(), "APPIMAGE_EXTRACT_AND_RUN", "1", TRUE);

  std::vector<const char*> args;
  for (auto& a : argv) args.push_back(a.c_str());
  // GLib finds the end of the arguments by this null. The other pointers borrow from argv, which
  // must stay unchanged until the spawn.
  args.push_back(nullptr);

  GError* error = nullptr;
  GPtr<GSubprocess> proc(g_subprocess_launcher_spawnv(launcher.get(), args.data(), &error));
  if (!proc) {
    GErrorPtr owned(error);
    throw Exception(owned->message);
  }

  // Both pipes are drained while waiting, so a child with much output can't block on a full pipe.
  auto res = co_await gioAsync([&](GAsyncReadyCallback cb, gpointer data) {
    g_subprocess_communicate_async(proc.get(), nullptr, nullptr, cb, data);
  });
  GBytes* out = nullptr;
  GBytes* err = nullptr;
  if (!g_subprocess_communicate_finish(proc.get(), res.get(), &out, &err, &error)) {
    GErrorPtr owned(error);
    throw Exception(owned->message);
  }
  GBytesPtr outOwned(out), errOwned(err);

  ToolRun run;
  // An exit status exists only after a normal exit. The -1 for a killed child matches neither the
  // 0 nor the 1 that the callers test for.
  run.exitStatus = g_subprocess_get_if_exited(proc.get()) ? g_subprocess_get_exit_status(proc.get()) : -1;
  run.out = bytesText(out);
  run.err = bytesText(err);
  co_return run;
}

std::vector<std::string> LinuxAutoUpdate::toolCandidates() {
  std::vector<std::string> c;
  if (auto dir = envValue("APPDIR"); !dir.empty()) c.push_back(dir + "/usr/bin/" + kToolName);
  c.push_back(kToolName);
  return c;
}

Task<std::optional<std::string>> LinuxAutoUpdate::findTool() {
  for (const auto& candidate : toolCandidates()) {
    try {
      std::vector<std::string> argv{candidate, "--version"};
      ToolRun probe = co_await runUpdateTool(std::move(argv));
      // Some builds of the tool answer --version with 1; that still means it runs.
      if (probe.exitStatus == 0 || probe.exitStatus == 1) co_return candidate;
    } catch (...) {
      // Not startable: try the next one.
    }
  }
  co_return std::nullopt;
}

Task<void> LinuxAutoUpdate::checkInBackground() {
  const std::string image = envValue("APPIMAGE");
  if (image.empty()) co_return;  // not running as an AppImage
  try {
    auto tool = co_await findTool();
    if (!tool) {
      logLine(kLog, "appimageupdatetool tak ditemukan — lewati");
      co_return;
    }
    std::vector<std::string> checkArgs{*tool, "--check-for-update", image};
    ToolRun check = co_await runUpdateTool(std::move(checkArgs));
    if (check.exitStatus != 1) co_return;  // 1 means an update is available

    std::vector<std::string> updateArgs{*tool, "--overwrite", image};
    ToolRun update = co_await runUpdateTool(std::move(updateArgs));
    if (update.exitStatus == 0) {
      logLine(kLog, "AppImage diperbarui — restart untuk memakai versi baru.");
    } else {
      logLine(kLog, "gagal memperbarui: " + trimEnd(update.err));
    }
  } catch (const std::exception& e) {
    logLine(kLog, std::string("error: ") + e.what());
  } catch (...) {
    logLine(kLog, "error: unknown");
  }
}

}  // namespace td
