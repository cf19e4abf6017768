#pragma once
// A hint that stays. GTK 3 draws an entry's placeholder only while the entry has no focus, so a
// field that takes the focus at once (or the one being typed into) showed nothing about what it is
// for. keepHintVisible draws the entry's placeholder text in the hint colour while the entry is
// empty and focused too, where GTK would draw it, until something is typed.
#include <gtkmm/entry.h>

namespace td::ui {

void keepHintVisible(Gtk::Entry& entry);

}  // namespace td::ui
