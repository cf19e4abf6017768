#pragma once
// Pull to refresh on the desktop.
#include <gtkmm/scrolledwindow.h>

#include <functional>

namespace td::ui {

// Scrolling on past the top of `scroll`, and F5 while `page` is the top page of its navigator (no
// page or dialog above it), call `onRefresh`. Bound to the life of `scroll`.
void addPullToRefresh(Gtk::ScrolledWindow& scroll, Gtk::Widget& page, std::function<void()> onRefresh);

}  // namespace td::ui
