#include "core/off_main.h"

#include <glib.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <memory>

#include "core/log.h"

namespace td {

namespace {

void runJob(gpointer data, gpointer) {
  std::unique_ptr<std::function<void()>> job(static_cast<std::function<void()>*>(data));
  try {
    (*job)();
  } catch (const std::exception& e) {
    logLine("[worker]", e.what());
  } catch (...) {
    logLine("[worker]", "job failed");
  }
}

}  // namespace

GThreadPool* newWorkerPool(int threads) {
  GError* err = nullptr;
  GThreadPool* p = g_thread_pool_new(runJob, nullptr, threads, FALSE, &err);
  if (!p) g_error("thread pool: %s", err ? err->message : "?");
  return p;
}

void runOnWorker(std::function<void()> job) {
  static GThreadPool* workers = [] {
#if defined(__GLIBC__)
    // The workers hand large blocks to the UI thread and back (an answer's body, its parser's
    // buffers, 100,000 rows). Blocks of a megabyte or more are mapped on their own, so freeing one
    // gives it back to the system at once: by default glibc raises that bound to the largest block
    // freed so far, and the next answer's buffers then stay in the heap after they are freed.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
    return newWorkerPool(4);
  }();
  g_thread_pool_push(workers, new std::function<void()>(std::move(job)), nullptr);
}

}  // namespace td
