#pragma once
// Work that the first frame on the screen must not wait for.
#include <gtkmm/widget.h>

#include <functional>

#include "core/scheduler.h"

namespace td::ui {

// Runs `then` once, on idle after `widget` has been drawn in a window that is on the screen (its
// top-level mapped). A frame drawn while that window is still hidden does not count: the embedding
// lays out and draws the first frame before it shows the window. Past `fallback` without such a
// frame (a window never shown), it runs anyway. Nothing runs once the widget is gone.
void afterShownOnScreen(Gtk::Widget& widget, std::function<void()> then, Millis fallback = Millis(3000));

}  // namespace td::ui
