/*
 * Computes and draws the reader stack, the khatam bar and the small avatars. The measures and
 * colours come from plain functions that need no widget, and the widgets take their numbers from
 * them. ClaimerStack works out its geometry first, cuts its people to the number shown, then
 * places a RingDisc and a circlePicture for each. groupMiniAvatar shares circlePicture, so both
 * show photos and initials the same way.
 */
#include "groups/group_widgets.h"

#include <gtkmm/box.h>

#include <algorithm>
#include <cmath>

#include "groups/group_actions.h"
#include "ui/kit.h"
#include "ui/net_image.h"
#include "ui/thin_bar.h"

namespace td {

ClaimerStackGeometry claimerStackGeometry(std::size_t people, double size) {
  ClaimerStackGeometry g;
  g.shown = std::min<std::size_t>(people, 3);
  // With size 13 and five people, shown is 3, the diameter 30, the step 18.6 and the width 2 ×
  // 18.6 + 30 = 67.2.
  g.diameter = 2 * size + 4;
  g.step = 0.62 * g.diameter;
  // Leaves width and height at 0; shown is unsigned, so shown - 1 below would wrap around.
  if (g.shown == 0) return g;
  g.width = static_cast<double>(g.shown - 1) * g.step + g.diameter;
  g.height = g.diameter;
  return g;
}

Color khatamBarColor(double percent) {
  const double f = percent / 100.0;
  return f >= 0.7 ? palette::green : palette::gold;  // NaN compares false: amber
}

double khatamBarFill(double percent) {
  const double f = percent / 100.0;
  if (!(f > 0)) return 0;
  return std::min(f, 1.0);
}

Gtk::Widget* khatamMiniBar(double percent) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->set_valign(Gtk::ALIGN_START);
  column->set_halign(Gtk::ALIGN_FILL);
  column->pack_start(*Gtk::make_managed<ui::ThinBar>(khatamBarFill(percent), khatamBarColor(percent), 6),
                     Gtk::PACK_SHRINK);
  return column;
}

namespace {

// A circle of `diameter`: the photo when there is one, else the initial avatar.
Gtk::Widget* circlePicture(const std::optional<std::string>& photo, const std::string& name, double diameter) {
  if (photo && !photo->empty()) {
    // Shared with the paint callback, which may run long after this function has returned.
    auto initial = std::make_shared<ui::TdInitialAvatar>(name, diameter);
    const int px = static_cast<int>(std::lround(diameter));
    return Gtk::make_managed<ui::NetImage>(*photo, px, px, true, diameter / 2,
                                           [initial](const Cairo::RefPtr<Cairo::Context>& cr, int w, int h) {
                                             initial->paint(cr->cobj(), (w - initial->diameter()) / 2,
                                                            (h - initial->diameter()) / 2);
                                           });
  }
  return Gtk::make_managed<ui::TdInitialAvatar>(name, diameter);
}

// The page-coloured gap and the coloured ring around one reader's picture.
class RingDisc : public Gtk::DrawingArea {
public:
  RingDisc(double diameter, Color ring) : d_(diameter), ring_(ring) {
    const int px = static_cast<int>(std::ceil(diameter));
    set_size_request(px, px);
  }
  Color ring() const { return ring_; }

protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& context) override {
    cairo_t* cr = context->cobj();
    const double r = d_ / 2;
    cairo_arc(cr, r, r, r, 0, 2 * M_PI);
    ring_.setSource(cr);
    cairo_fill(cr);
    // The page-coloured disc is 1.5 smaller in radius and covers the middle, which leaves a ring
    // 1.5 wide.
    cairo_arc(cr, r, r, r - 1.5, 0, 2 * M_PI);
    palette::page.setSource(cr);
    cairo_fill(cr);
    return true;
  }

private:
  double d_;
  Color ring_;
};

}  // namespace

Gtk::Widget* groupMiniAvatar(const std::optional<std::string>& photoUrl, const std::string& name, double radius) {
  return circlePicture(photoUrl, name, 2 * radius);
}

// ---- Reader stack ----

ClaimerStack::ClaimerStack(std::vector<ClaimerPerson> people, double size)
    : geometry_(claimerStackGeometry(people.size(), size)), people_(std::move(people)) {
  // Only the people shown are kept, so ringColors matches the discs drawn. The geometry is
  // initialised before people is moved from, as it needs the count.
  people_.resize(geometry_.shown);
  set_size_request(static_cast<int>(std::ceil(geometry_.width)), static_cast<int>(std::ceil(geometry_.height)));
  set_valign(Gtk::ALIGN_CENTER);
  for (std::size_t i = 0; i < people_.size(); ++i) {
    const auto& p = people_[i];
    const int x = static_cast<int>(std::lround(static_cast<double>(i) * geometry_.step));
    put(*Gtk::make_managed<RingDisc>(geometry_.diameter, hexToColor(p.color)), x, 0);
    // The picture is 2s - 2 across in a disc of 2s + 4, so an offset of 3 centres it: 1.5 for the
    // ring and 1.5 for the gap.
    put(*circlePicture(p.photo, p.name, 2 * (size - 1)), x + 3, 3);
  }
}

std::vector<Color> ClaimerStack::ringColors() const {
  std::vector<Color> out;
  for (const auto& p : people_) out.push_back(hexToColor(p.color));
  return out;
}

}  // namespace td
