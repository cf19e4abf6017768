#pragma once
// The base of the stand-ins for screens not built yet: each keeps its final name and arguments and,
// until it lands, is a plain page showing its title, so every path of the frame can be walked.
#include <gtkmm/box.h>

#include <string>

namespace td {

// A page with a title bar (a back arrow when pushed) and its title in the middle.
class PlaceholderScreen : public Gtk::Box {
public:
  PlaceholderScreen(std::string title, bool pushed);
  const std::string& title() const { return title_; }

protected:
  // Where a subclass adds its few controls, under the title.
  Gtk::Box& body() { return *body_; }

private:
  std::string title_;
  Gtk::Box* body_ = nullptr;
};

}  // namespace td
