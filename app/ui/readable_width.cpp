/*
 * Limits the width of a single child and centres it. Measuring and allocation both go through
 * childWidth(), so the height requested is the one for the width the child really gets.
 */
#include "ui/readable_width.h"

#include <algorithm>

namespace td::ui {

ReadableWidth::ReadableWidth(int maxWidth) : maxWidth_(maxWidth) {
  set_has_window(false);
  set_redraw_on_allocate(false);
}

// Wrapped text grows taller as it narrows, so height is asked for after width.
Gtk::SizeRequestMode ReadableWidth::get_request_mode_vfunc() const { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }

int ReadableWidth::childWidth(int width) const {
  const Gtk::Widget* child = get_child();
  if (!child || !child->get_visible()) return std::min(width, maxWidth_);
  int min = 0, nat = 0;
  child->get_preferred_width(min, nat);
  // The child's minimum outranks the limit. With a limit of 680 and 1000 available, a minimum of
  // 300 gives 680, but a minimum of 700 gives 700.
  return std::max(min, std::min(width, maxWidth_));
}

void ReadableWidth::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = natural = 0;
  const Gtk::Widget* child = get_child();
  if (!child || !child->get_visible()) return;
  child->get_preferred_width(minimum, natural);
  natural = std::max(minimum, std::min(natural, maxWidth_));
}

void ReadableWidth::get_preferred_height_vfunc(int& minimum, int& natural) const {
  minimum = natural = 0;
  const Gtk::Widget* child = get_child();
  if (child && child->get_visible()) child->get_preferred_height(minimum, natural);
}

void ReadableWidth::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  minimum = natural = 0;
  const Gtk::Widget* child = get_child();
  if (!child || !child->get_visible()) return;
  child->get_preferred_height_for_width(childWidth(width), minimum, natural);
}

// The height has no influence on the width requested.
void ReadableWidth::get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const {
  get_preferred_width_vfunc(minimum, natural);
}

void ReadableWidth::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  Gtk::Widget* child = get_child();
  if (!child || !child->get_visible()) return;
  const int width = childWidth(allocation.get_width());
  // At 1000 wide with a 680 child, the left margin is 160. A child wider than the allocation would
  // get a negative margin, so it starts at the left edge.
  Gtk::Allocation inner(allocation.get_x() + std::max(0, (allocation.get_width() - width) / 2), allocation.get_y(),
                        width, allocation.get_height());
  child->size_allocate(inner);
}

Gtk::Widget* readableWidth(Gtk::Widget* content, int maxWidth) {
  auto* clamp = Gtk::make_managed<ReadableWidth>(maxWidth);
  clamp->add(*content);
  return clamp;
}

}  // namespace td::ui
