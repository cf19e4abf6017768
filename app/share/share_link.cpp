/*
 * Shares a text, first working out where on the window the share should be anchored.
 */
#include "share/share_link.h"

namespace td {

std::optional<ui::ShareRect> shareAnchor(Gtk::Widget* context) {
  if (!context) return std::nullopt;
  GtkWidget* w = context->gobj();
  GtkWidget* top = gtk_widget_get_toplevel(w);
  // For a widget outside any window, GTK returns its topmost ancestor, which need not be a window.
  if (!gtk_widget_is_toplevel(top)) return std::nullopt;
  GtkAllocation a;
  gtk_widget_get_allocation(w, &a);
  // A widget that has been laid out has a real size and a place in its window.
  int x = 0, y = 0;
  // GTK's allocation is 1 × 1 before layout, hence the test for more than 1.
  if (gtk_widget_get_realized(w) && a.width > 1 && a.height > 1 &&
      gtk_widget_translate_coordinates(w, top, 0, 0, &x, &y))
    return ui::ShareRect{double(x), double(y), double(a.width), double(a.height)};
  GtkAllocation t;
  gtk_widget_get_allocation(top, &t);
  if (gtk_widget_get_realized(top) && t.width > 1 && t.height > 1)
    return ui::ShareRect{t.width / 2.0 - 0.5, t.height / 2.0 - 0.5, 1, 1};
  return std::nullopt;
}

Task<void> shareLink(std::shared_ptr<ui::ShareFacility> facility, Gtk::Widget* context, std::string text) {
  // Taken before the wait, so context is not used once sharing has begun.
  auto anchor = shareAnchor(context);
  co_await facility->shareText(std::move(text), anchor);
}

}  // namespace td
