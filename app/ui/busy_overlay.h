#pragma once
// The dimmed layer over a screen while an action runs.
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>

#include <optional>
#include <string>

namespace td::ui {

// Ink at 14 % with a spinner and, with a label, a small card holding it. Hidden (and taking no
// input) while not busy; while busy it takes every press and scroll meant for what lies under it.
class BusyOverlay : public Gtk::EventBox {
public:
  BusyOverlay();
  void set(bool busy, const std::optional<std::string>& label);
  bool busy() const { return busy_; }
  // The label card's text, or nullptr while none is shown.
  Gtk::Label* labelShown() { return busy_ && label_->get_parent()->get_visible() ? label_ : nullptr; }

protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

private:
  bool busy_ = false;
  Gtk::Spinner* spinner_ = nullptr;
  Gtk::Label* label_ = nullptr;
};

}  // namespace td::ui
