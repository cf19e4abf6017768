#pragma once
// Tooltips that stay inside the window. GTK's own tooltip is a window of its own, centred under the
// pointer: at the window's edge it reaches past it (and is cut where only the application's window
// is shown), in a look not the application's. This one is an in-window popover in the kit's
// tooltip look, kept inside the window, shown after a short hover and hidden when the pointer
// leaves, the widget is pressed or it goes away. The text is also the widget's accessible
// description.
#include <gtkmm/popover.h>
#include <gtkmm/widget.h>

#include <string>

namespace td::ui {

inline constexpr int kHoverTooltipDelayMs = 500;

// Gives `widget` a hover tooltip reading `text` (plain text), replacing an earlier one.
void setHoverTooltip(Gtk::Widget& widget, const std::string& text);
// The text set on `widget`, or "".
std::string hoverTooltipText(Gtk::Widget& widget);
// The tooltip's popover, or nullptr.
Gtk::Popover* hoverTooltipOf(Gtk::Widget& widget);

}  // namespace td::ui
