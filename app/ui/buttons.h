#pragma once
// Managed themed buttons. A button made with a label keeps it as its only child (set_label works).
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <string>

#include "ui/icons.h"

namespace td::ui {

Gtk::Button* filledButton(const std::string& label);
Gtk::Button* outlinedButton(const std::string& label);
Gtk::Button* textButton(const std::string& label);
// A filled button with an icon before its label; `label` (when given) gets the label widget.
Gtk::Button* filledIconButton(const Icon& icon, const std::string& text, Gtk::Label** label = nullptr);

}  // namespace td::ui
