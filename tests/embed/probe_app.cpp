// Entry point of the probe library. With TD_PROBE_REPORT=path it also appends what it saw to that
// file ("arg=<argument>" lines, then "plugins=<n>"), for tests that start the real launcher. With
// TD_PROBE_LOADED=path it writes there the process's mapped files, one a line, as the entry point
// found them.
#include "probe_app.h"

#include <cstdio>
#include <fstream>
#include <set>
#include <string>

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
  if (const char* path = g_getenv("TD_PROBE_LOADED")) {
    std::ofstream out(path);
    std::ifstream maps("/proc/self/maps");
    std::set<std::string> files;
    for (std::string line; std::getline(maps, line);)
      if (auto slash = line.find('/'); slash != std::string::npos) files.insert(line.substr(slash));
    for (const auto& f : files) out << f << "\n";
  }
  GtkWidget* label = gtk_label_new("probe");
  g_signal_connect(label, "draw", G_CALLBACK(count_draw), nullptr);
  host->setRoot(label);
  return 0;
}
