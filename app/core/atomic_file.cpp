/*
 * Replaces a file in a fixed order: write a temporary file, flush it, close it, rename it over the
 * target, then flush the folder. A failure before the rename leaves the old target untouched. The
 * asynchronous form packs its arguments into a job, runs the same function on a GTask worker
 * thread, and carries a failure back as a GError that becomes an Exception again for the awaiting
 * coroutine.
 */
#include "core/atomic_file.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "core/errors.h"
#include "core/gio_async.h"

namespace td {
namespace {

[[noreturn]] void failWith(const std::string& what, const std::string& path, int err) {
  throw Exception(what + " " + path + ": " + std::strerror(err));
}

// The new name is an entry in the folder, which needs its own flush to survive a power loss.
void syncDirectory(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;  // best effort: the rename itself already happened
  ::fsync(fd);
  ::close(fd);
}

struct WriteJob {
  std::string path;
  std::string data;
  int mode;
};

}  // namespace

void writeFileAtomically(const std::string& path, std::string_view data, int mode) {
  GCharPtr dirC(g_path_get_dirname(path.c_str()));
  std::string dir = dirC.get();
  if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) failWith("Cannot create folder", dir, errno);

  // In the target's folder, because rename cannot cross file systems. g_mkstemp_full fills in the
  // X's in place, so `tmp` then holds the real name.
  std::string tmp = path + ".tmp-XXXXXX";
  int fd = g_mkstemp_full(tmp.data(), O_WRONLY | O_CLOEXEC, mode);
  if (fd < 0) failWith("Cannot create", tmp, errno);

  // Takes the error number by value, before close and unlink can overwrite errno. It never
  // returns, as failWith throws.
  auto abandon = [&](const char* what, int err) {
    ::close(fd);
    ::unlink(tmp.c_str());
    failWith(what, path, err);
  };
  const char* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      abandon("Cannot write", errno);
    }
    // A write may be short: if 6 of 10 bytes are taken, the next round writes the last 4.
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // Must precede the rename, or a crash could leave the target's name on data that never reached
  // the disk.
  if (::fsync(fd) != 0) abandon("Cannot flush", errno);
  // `abandon` is not used here, since it would close the descriptor a second time.
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    failWith("Cannot close", path, err);
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    failWith("Cannot replace", path, err);
  }
  syncDirectory(dir);
}

Task<void> writeFileAtomicallyAsync(std::string path, std::string data, int mode) {
  auto* job = new WriteJob{std::move(path), std::move(data), mode};
  auto result = co_await gioAsync([job](GAsyncReadyCallback cb, gpointer user) {
    GTask* task = g_task_new(nullptr, nullptr, cb, user);
    // From here the task owns the job and deletes it with itself.
    g_task_set_task_data(task, job, [](gpointer j) { delete static_cast<WriteJob*>(j); });
    g_task_run_in_thread(task, [](GTask* t, gpointer, gpointer data, GCancellable*) {
      auto* w = static_cast<WriteJob*>(data);
      // An exception must not escape into GLib's C code, so it travels as a GError.
      try {
        writeFileAtomically(w->path, w->data, w->mode);
        g_task_return_boolean(t, TRUE);
      } catch (const std::exception& e) {
        g_task_return_new_error(t, G_IO_ERROR, G_IO_ERROR_FAILED, "%s", e.what());
      }
    });
    // The running task keeps its own reference.
    g_object_unref(task);
  });
  GError* error = nullptr;
  if (!g_task_propagate_boolean(G_TASK(result.get()), &error)) {
    GErrorPtr owned(error);
    // The worker's text is already the full text form of an Exception.
    std::string text = owned->message;
    const std::string prefix = "Exception: ";
    // Exception's text form adds the prefix again, so leaving it would double it.
    throw Exception(text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : text);
  }
}

}  // namespace td
