#pragma once
// The three things every screen's state asks of its view. A screen's own host interface extends
// this with the asks that are its own (push a page, confirm, pick), each returning a task of a value:
// never a widget, so the state stays testable without a display.
#include <string>

namespace td::ui {

class ScreenHost {
public:
  virtual ~ScreenHost() = default;
  // The view is still in the screen tree (also while another tab or a pushed page covers it).
  virtual bool shown() const = 0;
  // Draw again from the state's getters.
  virtual void rebuild() = 0;
  // A short message in a snack bar.
  virtual void showMessage(std::string text) = 0;
};

}  // namespace td::ui
