#pragma once
// A page's title bar.
#include <gtkmm/box.h>

#include <string>

namespace td::ui {

// With `back`, an arrow that pops the navigator holding the bar; the title in the app bar style.
Gtk::Box* titleBar(const std::string& title, bool back = true);

}  // namespace td::ui
