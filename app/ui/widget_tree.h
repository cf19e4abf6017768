#pragma once
// Working on the widget tree from inside its own handlers.
#include <gdk/gdk.h>
#include <gtkmm/container.h>

namespace td::ui {

// Empties `box` now and destroys its old children on idle: a rebuild may start inside a handler of
// one of them (a tap that changes what the box shows).
void clearLater(Gtk::Container& box);

// Whether the event (a press or release that bubbled up to `card`) landed on a button inside the
// card, or inside one: that tap is the button's alone, not the card's.
bool onButtonWithin(const GdkEventButton* event, Gtk::Widget& card);

}  // namespace td::ui
