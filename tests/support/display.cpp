#include "support/display.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

namespace td::test {

void startGtkOrExit() {
  static const bool started = gtk_init_check(nullptr, nullptr);
  if (started) return;
  const char* display = std::getenv("DISPLAY");
  std::fprintf(stderr,
               "this test program needs a display and cannot open %s: run it under xvfb-run -a, as scripts/test does\n",
               display && *display ? display : "one (DISPLAY is not set)");
  std::exit(1);
}

}  // namespace td::test
