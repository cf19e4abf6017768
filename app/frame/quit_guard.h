#pragma once
// Closing the application's window closes the pushed screens first, so that a reading session
// starts its last upload and position save; while that final work runs the window is hidden and
// its destruction (which ends the application) waits until the work is done or its limit passed.
#include <gtk/gtk.h>

namespace td {

void guardQuit(GtkWidget* window);

}  // namespace td
