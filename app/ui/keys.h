#pragma once
// What the keyboard and a screen reader expect of every screen, in one place. The navigator applies
// the conventions to the route on top: Escape presses an overlay's cancel (or dismisses it), Alt+Left
// and the pointer's back button press a page's back arrow, and a route that comes to the top gives the
// keyboard back to the control that opened what covered it, else to its first text field, else to
// its first control. Screens only mark their buttons and name what shows no text.
#include <atk/atk.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <sigc++/connection.h>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>

namespace td::ui {

enum class KeyMark { back, cancel };
// The page's back arrow (Alt+Left and the pointer's back button press it), or an overlay's cancel
// (Escape presses it; a non-dismissible dialog closes by Escape only through it).
void markButton(Gtk::Button& button, KeyMark mark);
// The first shown button under `root` with `mark`, or nullptr.
Gtk::Button* markedButton(Gtk::Widget& root, KeyMark mark);
// Presses `button` as a click does, unless it is hidden or disabled (busy): true when pressed.
bool pressIfEnabled(Gtk::Button* button);

// The left arrow of a page, named "Kembali" and marked as its way back; the caller connects what
// it does (titleBar's pops the navigator).
Gtk::Button* backArrow();

// Return in `entry` does what `primary` does, and nothing while it is disabled.
void submitOnReturn(Gtk::Entry& entry, Gtk::Button& primary);

// Gives the first empty editable text field under `root` the keyboard focus, unless an empty shown
// field inside `root` has it already (a filled field is the user's: it takes no focus of itself).
// True when a field took it.
bool focusFirstField(Gtk::Widget& root);
// The first empty text field (as focusFirstField), else the first control in Tab's order, unless
// a shown control inside `root` has the keyboard already: what a screen shown gives the keyboard
// when there is no control to go back to. True when one took it.
bool focusFirstControl(Gtk::Widget& root);
// The first shown, enabled control under `root` that takes the keyboard, in tree order (which is
// Tab's in a column), or nullptr.
Gtk::Widget* firstControl(Gtk::Widget& root);
// focusFirstControl on idle once `root` is shown (now, if it is).
void focusFirstControlWhenShown(Gtk::Widget& root);

// After a form's own check refused it: the field its error names (the rule's text) takes the
// keyboard back, so the corrected text goes there.
void focusFieldOfError(const std::optional<std::string>& error,
                       std::initializer_list<std::pair<const char*, Gtk::Entry*>> fields);

// A screen's primary control at the bottom (or a bar there): snack bars show above it, never over it.
void keepClearOfSnackBars(Gtk::Widget& widget);
// How far above the bottom of `area` a snack bar of `width` × `height`, centred, goes: above every
// marked widget shown in `page`'s lower half (24 when there is none), then on up past any control
// it would cover there (a button, a field, a row), as long as it stays in the lower half; where
// controls fill the lower half (a list of rows), just above the marked ones.
int snackBarMargin(Gtk::Widget& area, Gtk::Widget& page, int width, int height);

// `widget` takes the keyboard now when it is shown, else once it is (a focus change sent to a widget
// not yet realised is a GTK critical).
void focusSoon(Gtk::Widget& widget);

// What a control is called when a rebuild makes it anew (a row's "Ubah" of a screen drawn again):
// `key`, else its accessible name.
void setFocusKey(Gtk::Widget& widget, const std::string& key);

// Keeps the keyboard on the same control of `root` across rebuilds. It follows which control under
// `root` has the window's focus; when that control went away with the focus (its widgets rebuilt,
// hidden while loading, disabled while busy), restore() gives the focus to the control with the same
// key among the new widgets, on idle, once `root` shows (a rebuild under a pushed page waits for its
// return), a list made anew has built its rows (at its first layout) and the control is enabled (at
// a later restore() if it is not yet). A focus that is somewhere else meanwhile (a dialog, another
// field) stays where it is, unless it is only where focusFirstControl put it for want of the control
// (a tab's button, while the tab reloaded).
class FocusKeeper {
public:
  explicit FocusKeeper(Gtk::Widget& root);
  ~FocusKeeper();
  FocusKeeper(const FocusKeeper&) = delete;
  FocusKeeper& operator=(const FocusKeeper&) = delete;

  // Call after each rebuild of `root`'s widgets.
  void restore();
  // When no control under `root` has the key any more (enabled or not: a disabled one is waited
  // for), the keyboard goes to the control `fallback` gives; while it gives none, restore() tries
  // again at the next rebuild.
  void setFallback(std::function<Gtk::Widget*()> fallback) { fallback_ = std::move(fallback); }

private:
  void follow();
  void apply();

  Gtk::Widget& root_;
  std::optional<std::string> key_;
  std::function<Gtk::Widget*()> fallback_;
  sigc::connection hierarchy_, setFocus_, idle_, map_, layout_;
};

// From now on a button without a name of its own (an icon only) is read by its tooltip when it is
// shown. The theme installs it with itself.
void nameButtonsByTooltips();

// The name a screen reader reads for `widget` (icon-only buttons, fields named by their hint).
void setAccessibleName(Gtk::Widget& widget, const std::string& name);
void setAccessibleRole(Gtk::Widget& widget, AtkRole role);
std::string accessibleName(Gtk::Widget& widget);

// A panel that a pointer taps becomes a control the keyboard reaches: focusable (a press gives it
// the focus, as to a button), Return and space act as the tap, a focus ring while it has the focus,
// read as a button named `name`.
void makeActivatable(Gtk::Widget& panel, const std::string& name, std::function<void()> onActivate);

}  // namespace td::ui
