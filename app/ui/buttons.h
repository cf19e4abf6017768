#pragma once
// Managed themed buttons. A button made with a label keeps it as its only child (set_label works).
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>

#include <string>

#include "ui/icons.h"

namespace td::ui {

Gtk::Button* filledButton(const std::string& label);
Gtk::Button* outlinedButton(const std::string& label);
Gtk::Button* textButton(const std::string& label);
// A filled button with an icon before its label; `label` (when given) gets the label widget.
Gtk::Button* filledIconButton(const Icon& icon, const std::string& text, Gtk::Label** label = nullptr);
// A round borderless button ("td-icon-button") holding `content` (managed), as a rule one icon.
Gtk::Button* iconButton(Gtk::Widget* content);
// The same holding `icon` at `size` in `color`.
Gtk::Button* iconButton(const Icon& icon, double size, Color color = palette::ink);
// The icon button's look on a button that opens a popover.
Gtk::MenuButton* iconMenuButton(const Icon& icon, double size, Color color = palette::ink);

}  // namespace td::ui
