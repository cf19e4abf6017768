// Not a test by itself: leaks 100 bytes from inside a main-loop callback, so that ctest can check the
// display-free leak rules still report a leak of ours made there (lsan_sees_callback_leaks).
#include <glib.h>

namespace {
void* volatile sink = nullptr;
}

int main() {
  g_idle_add(
      [](gpointer) -> gboolean {
        sink = g_malloc(100);
        sink = nullptr;
        return G_SOURCE_REMOVE;
      },
      nullptr);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  return 0;
}
