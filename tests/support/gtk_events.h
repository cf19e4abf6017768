#pragma once
// Input through GTK's event path for widget tests: events are built as the windowing system would
// send them, on the GdkWindow under the point (the deepest visible one, input-only windows
// included), and handed to gtk_main_do_event. A widget covered by another (a scrim) never sees them.
#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace td::test {

// Press and release of button 1 at (x, y) of `widget`'s allocation (default: its centre). False
// when the widget is not drawable or the point is not on any window of its toplevel.
bool tapAt(GtkWidget* widget, double x, double y);
bool tap(GtkWidget* widget);
// A press at (x, y) of `widget`, a motion to (x + dx, y + dy) with the button held, a release there.
bool drag(GtkWidget* widget, double x, double y, double dx, double dy);
// One scroll step at the centre of `widget`; smooth with (dx, dy) when `direction` is GDK_SCROLL_SMOOTH.
bool scrollAt(GtkWidget* widget, GdkScrollDirection direction, double dx = 0, double dy = 0);
// A key press and release on `widget`'s toplevel (it goes to the focus widget, as a real key does).
void pressKey(GtkWidget* widget, guint keyval, GdkModifierType state = GdkModifierType(0));

// Widgets under `root` (itself included).
std::vector<GtkWidget*> descendants(GtkWidget* root);
// The first button under `root` whose label (or whose label child) reads `label`, or nullptr.
GtkWidget* findButton(GtkWidget* root, const std::string& label);
// The first widget under `root` named `name` (gtk_widget_set_name), or nullptr.
GtkWidget* findNamed(GtkWidget* root, const std::string& name);
// The texts of every label under `root`, in tree order.
std::vector<std::string> labelTexts(GtkWidget* root);

}  // namespace td::test
