#pragma once
// Small elements the account screens share: a round photo or initial, and the small underlined link.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/stack.h>
#include <gtkmm/widget.h>

#include <optional>
#include <string>

#include "ui/theme.h"

namespace td {

// A circle of `size`: the network photo on `background` while it loads (and when it fails) when
// `photoUrl` is present and not empty, else the initial of `name` on `background`. Managed.
Gtk::Widget* photoAvatar(const std::optional<std::string>& photoUrl, const std::string& name, int size,
                         Color background);
// Whether `w` (made by photoAvatar) draws a network photo.
bool showsPhoto(Gtk::Widget* w);

// A label whose text is set in italics (the notes under ladders and totals). Managed.
Gtk::Label* italicLabel(const std::string& text, const TextStyle& style, float xalign = 0.5);

// The three views of a page that loads before it shows, added to `views`: "loading" (a spinner),
// "error" (a centred, wrapping label) and "content" (a scrolled column of readable width whose top
// margin is `columnTop`). Shows "loading".
struct LoadingViews {
  Gtk::Label* error = nullptr;
  Gtk::Box* column = nullptr;
};
LoadingViews addLoadingViews(Gtk::Stack& views, int columnTop);

// A small underlined grey text button ("Hapus akun & semua data"). Managed.
Gtk::Button* underlinedLink(const std::string& text);

}  // namespace td
