#pragma once
// Input through GTK's event path for widget tests: events are built as the windowing system would
// send them, on the GdkWindow under the point (the deepest visible one, input-only windows
// included), and handed to gtk_main_do_event. A widget covered by another (a scrim) never sees them.
// Button events are routed as GDK routes a real pointer's: a press goes up from that window to the
// first one that asks for presses (else the toplevel), which takes the implicit grab, so its motion
// and release go there too, each only when that window asks for it. A widget whose press lands in
// a child window that sends it elsewhere (a drawing area mapped over a button's input window) is
// not reached, as it is not by the pointer.
#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace td::test {

// Press and release of button 1 at (x, y) of `widget`'s allocation (default: its centre), once GTK
// has laid out and mapped what was just built (as a user presses what is drawn). False when the
// widget is not drawable or the point is not on any window of its toplevel.
bool tapAt(GtkWidget* widget, double x, double y);
bool tap(GtkWidget* widget);
// Runs the loop until `widget`'s frame clock has painted one frame (at most two seconds): what a
// change just made looks like on the screen, its layout done.
void waitOneFrame(GtkWidget* widget);
// A press at (x, y) of `widget`, a motion to (x + dx, y + dy) with the button held, a release there.
bool drag(GtkWidget* widget, double x, double y, double dx, double dy);
// The pointer coming to rest on the centre of `widget`: an enter-notify on the window under it.
bool hover(GtkWidget* widget);
// The pointer leaving the window under the centre of `widget` for (x, y) of `widget` (outside it, or
// inside it for a leave GDK sends when another window comes up under the pointer), with `detail`.
bool leave(GtkWidget* widget, double x, double y, GdkNotifyType detail = GDK_NOTIFY_ANCESTOR);
// The pointer moving to (x, y) of `widget`, no button held: a motion on the window under it (what
// brings out a scrolled window's overlay scroll bar, for one).
bool pointAt(GtkWidget* widget, double x, double y);
// One scroll step at the centre of `widget`; smooth with (dx, dy) when `direction` is GDK_SCROLL_SMOOTH.
bool scrollAt(GtkWidget* widget, GdkScrollDirection direction, double dx = 0, double dy = 0);
// The window `widget` stands in gets the keyboard, as the desktop gives it to the window shown (else
// its focus widget never has the focus, and Tab from it stays on it).
void holdKeyboardFocus(GtkWidget* widget);
// A key press and release on `widget`'s toplevel (it goes to the focus widget, as a real key does),
// with the hardware key code of the keymap, so key bindings (Tab, Return) work as for a real key.
void pressKey(GtkWidget* widget, guint keyval, GdkModifierType state = GdkModifierType(0));
// One half of a key stroke (GDK_KEY_PRESS or GDK_KEY_RELEASE), as pressKey sends it: for what a
// press changes before the key comes up.
void keyEvent(GtkWidget* widget, GdkEventType type, guint keyval, GdkModifierType state = GdkModifierType(0));
// Each character of `utf8` as a key press and release.
void typeText(GtkWidget* widget, const std::string& utf8);

// The same for gtkmm widgets (anything with gobj()).
template <typename W>
requires requires(W& w) { w.gobj(); }
bool tap(W& widget) { return tap(GTK_WIDGET(widget.gobj())); }
template <typename W>
requires requires(W& w) { w.gobj(); }
bool hover(W& widget) { return hover(GTK_WIDGET(widget.gobj())); }
template <typename W>
requires requires(W& w) { w.gobj(); }
bool leave(W& widget, double x, double y, GdkNotifyType detail = GDK_NOTIFY_ANCESTOR) {
  return leave(GTK_WIDGET(widget.gobj()), x, y, detail);
}
template <typename W>
requires requires(W& w) { w.gobj(); }
void pressKey(W& widget, guint keyval, GdkModifierType state = GdkModifierType(0)) {
  pressKey(GTK_WIDGET(widget.gobj()), keyval, state);
}
template <typename W>
requires requires(W& w) { w.gobj(); }
void typeText(W& widget, const std::string& utf8) { typeText(GTK_WIDGET(widget.gobj()), utf8); }
template <typename W>
requires requires(W& w) { w.gobj(); }
void holdKeyboardFocus(W& widget) { holdKeyboardFocus(GTK_WIDGET(widget.gobj())); }

// Widgets under `root` (itself included).
std::vector<GtkWidget*> descendants(GtkWidget* root);
// The first button under `root` whose label (or whose label child) reads `label`, or nullptr.
GtkWidget* findButton(GtkWidget* root, const std::string& label);
// The first widget under `root` named `name` (gtk_widget_set_name), or nullptr.
GtkWidget* findNamed(GtkWidget* root, const std::string& name);
// The texts of every label under `root`, in tree order.
std::vector<std::string> labelTexts(GtkWidget* root);

}  // namespace td::test
