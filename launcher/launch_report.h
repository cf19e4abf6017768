#pragma once
// Start-up diagnostics for tests and scripts, off unless asked for in the environment:
// TADARIMA_LAUNCHER_REPORT=path appends one line per start once the window's first frame is on
// the screen and the window has its icon
// ("pid=<pid> title=<title> size=<w>x<h> shown_before_first_frame=<0|1> header_bar=<0|1>
// icon=<w>x<h>", the icon the window carries, on X its _NET_WM_ICON's first size, 0x0 without
// one; the size is the window as seen, without the margin its own
// decorations keep for a shadow), and
// TADARIMA_EXIT_AFTER_FIRST_FRAME=1 quits the application then.
#include <gtk/gtk.h>

G_BEGIN_DECLS
void launch_report_window_shown(GApplication* application, GtkWindow* window, gboolean shown_before);
G_END_DECLS
