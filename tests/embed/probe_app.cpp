// Entry point of the probe library. With TD_PROBE_REPORT=path it also appends what it saw to that
// file ("arg=<argument>" lines, then "plugins=<n>"), for tests that start the real launcher.
#include "probe_app.h"

#include <cstdio>

namespace {
ProbeState state;

gboolean count_draw(GtkWidget*, cairo_t*, gpointer) {
  ++state.rootDraws;
  return FALSE;
}
}  // namespace

extern "C" __attribute__((visibility("default"))) ProbeState* td_probe_state() { return &state; }

extern "C" __attribute__((visibility("default"))) int tadarima_app_main(td::embed::AppHost* host) {
  ++state.calls;
  state.host = host;
  state.arguments = host->arguments();
  auto& plugins = host->plugins();
  state.pluginsAtStart = (plugins.fileChooser() != nullptr) + (plugins.gtkIntegration() != nullptr) +
                         (plugins.audioRecorder() != nullptr) + (plugins.urlLauncher() != nullptr);
  if (const char* path = g_getenv("TD_PROBE_REPORT")) {
    if (FILE* f = std::fopen(path, "a")) {
      for (const auto& a : state.arguments) std::fprintf(f, "arg=%s\n", a.c_str());
      std::fprintf(f, "plugins=%d\n", state.pluginsAtStart);
      std::fclose(f);
    }
  }
  GtkWidget* label = gtk_label_new("probe");
  g_signal_connect(label, "draw", G_CALLBACK(count_draw), nullptr);
  host->setRoot(label);
  return 0;
}
