#include "core/off_main.h"

#include <glib.h>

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
  static GThreadPool* workers = newWorkerPool(4);
  g_thread_pool_push(workers, new std::function<void()>(std::move(job)), nullptr);
}

}  // namespace td
