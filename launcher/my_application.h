#pragma once
#include <gtk/gtk.h>

G_BEGIN_DECLS

G_DECLARE_FINAL_TYPE(MyApplication, my_application, MY, APPLICATION, GtkApplication)

// A new, non-unique application: every start is a process of its own with its own window.
MyApplication* my_application_new(void);

// The entry-point arguments (the command line after the program name); NULL before it is handled.
char** my_application_get_entrypoint_arguments(MyApplication* self);

// Whether the window gets a GtkHeaderBar: everywhere except on X11 screens whose window manager is
// not GNOME Shell, which draw their own decorations around a plain title.
gboolean my_application_use_header_bar(gboolean is_x11_screen, const char* window_manager_name);

// The window's default size: 1280 by 720, less what the monitor's work area (the screen without
// its panels) cannot hold once the window manager's `frame_height` of frame is added to it.
void my_application_fit_size(const GdkRectangle* work_area, int frame_height, int* width, int* height);

// The size of a realized window as it is seen: its own decorations' invisible margin for a shadow
// left out, its header bar and a visible edge counted.
void my_application_shown_size(GtkWindow* window, int* width, int* height);

G_END_DECLS
