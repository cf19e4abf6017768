#pragma once
// Start-up diagnostics for tests and scripts, off unless asked for in the environment:
// TADARIMA_LAUNCHER_REPORT=path appends one line per start once the window is mapped
// ("pid=<pid> title=<title> size=<w>x<h> shown_before_first_frame=<0|1> header_bar=<0|1>
// icon=<w>x<h>", 0x0 without an icon; the size is the window as seen, without the margin its own
// decorations keep for a shadow), and
// TADARIMA_EXIT_AFTER_FIRST_FRAME=1 quits the application then.
#include <gtk/gtk.h>

G_BEGIN_DECLS
void launch_report_window_shown(GApplication* application, GtkWindow* window, gboolean shown_before);
G_END_DECLS
