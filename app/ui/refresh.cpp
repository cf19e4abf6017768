#include "ui/refresh.h"

namespace td::ui {

void addPullToRefresh(Gtk::ScrolledWindow&, Gtk::Widget&, std::function<void()>) {}

}  // namespace td::ui
