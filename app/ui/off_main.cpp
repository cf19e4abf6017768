/*
 * Queues picture-cache jobs on a one-thread pool made at the first call.
 */
#include "ui/off_main.h"

#include <glib.h>

namespace td::ui {

void runOnCacheWriter(std::function<void()> job) {
  static GThreadPool* writer = newWorkerPool(1);
  g_thread_pool_push(writer, new std::function<void()>(std::move(job)), nullptr);
}

}  // namespace td::ui
