#include "groups/group_widgets.h"

#include <gtkmm/box.h>

#include <algorithm>
#include <cmath>

#include "core/scheduler.h"
#include "groups/group_actions.h"
#include "ui/kit.h"
#include "ui/net_image.h"

namespace td {

ClaimerStackGeometry claimerStackGeometry(std::size_t people, double size) {
  ClaimerStackGeometry g;
  g.shown = std::min<std::size_t>(people, 3);
  g.diameter = 2 * size + 4;
  g.step = 0.62 * g.diameter;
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

void clearLater(Gtk::Container& box) {
  for (auto* child : box.get_children()) {
    GtkWidget* raw = child->gobj();
    g_object_ref(raw);
    box.remove(*child);
    postIdle([raw] {
      gtk_widget_destroy(raw);
      g_object_unref(raw);
    });
  }
}

// ---- Bars ----

ThinBar::ThinBar(double fraction, Color color, int height) : fraction_(fraction), color_(color) {
  set_size_request(-1, height);
  set_valign(Gtk::ALIGN_CENTER);
}

bool ThinBar::on_draw(const Cairo::RefPtr<Cairo::Context>& context) {
  cairo_t* cr = context->cobj();
  const double w = get_allocated_width(), h = get_allocated_height();
  BoxDecoration{palette::sand, palette::transparent, 0, h / 2}.paint(cr, 0, 0, w, h);
  const double f = std::clamp(fraction_, 0.0, 1.0);
  if (f > 0) BoxDecoration{color_, palette::transparent, 0, h / 2}.paint(cr, 0, 0, std::max(h, w * f), h);
  return true;
}

Gtk::Widget* khatamMiniBar(double percent) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->set_valign(Gtk::ALIGN_START);
  column->set_halign(Gtk::ALIGN_FILL);
  column->pack_start(*Gtk::make_managed<ThinBar>(khatamBarFill(percent), khatamBarColor(percent), 6), Gtk::PACK_SHRINK);
  return column;
}

namespace {

// A circle of `diameter`: the photo when there is one, else the initial avatar.
Gtk::Widget* circlePicture(const std::optional<std::string>& photo, const std::string& name, double diameter) {
  if (photo && !photo->empty()) {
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
  people_.resize(geometry_.shown);
  set_size_request(static_cast<int>(std::ceil(geometry_.width)), static_cast<int>(std::ceil(geometry_.height)));
  set_valign(Gtk::ALIGN_CENTER);
  for (std::size_t i = 0; i < people_.size(); ++i) {
    const auto& p = people_[i];
    const int x = static_cast<int>(std::lround(static_cast<double>(i) * geometry_.step));
    put(*Gtk::make_managed<RingDisc>(geometry_.diameter, hexToColor(p.color)), x, 0);
    put(*circlePicture(p.photo, p.name, 2 * (size - 1)), x + 3, 3);
  }
}

std::vector<Color> ClaimerStack::ringColors() const {
  std::vector<Color> out;
  for (const auto& p : people_) out.push_back(hexToColor(p.color));
  return out;
}

// ---- Busy layer ----

BusyOverlay::BusyOverlay() {
  set_no_show_all(true);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::SCROLL_MASK);
  signal_button_press_event().connect([](GdkEventButton*) { return true; });
  signal_button_release_event().connect([](GdkEventButton*) { return true; });
  signal_scroll_event().connect([](GdkEventScroll*) { return true; });
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  column->set_halign(Gtk::ALIGN_CENTER);
  column->set_valign(Gtk::ALIGN_CENTER);
  spinner_ = Gtk::make_managed<Gtk::Spinner>();
  spinner_->set_size_request(36, 36);
  column->pack_start(*spinner_, Gtk::PACK_SHRINK);
  auto* card = Gtk::make_managed<ui::CardBox>(AppTheme::cardDecoration({.radius = 14}));
  label_ = ui::styledLabel("", AppTheme::textTheme().bodyMedium, 0.5);
  label_->set_margin_start(16);
  label_->set_margin_end(16);
  label_->set_margin_top(10);
  label_->set_margin_bottom(10);
  card->pack_start(*label_, Gtk::PACK_SHRINK);
  card->set_no_show_all(true);
  column->pack_start(*card, Gtk::PACK_SHRINK);
  add(*column);
  column->show();
  spinner_->show();
  label_->show();
}

void BusyOverlay::set(bool busy, const std::optional<std::string>& label) {
  busy_ = busy;
  auto* card = label_->get_parent();
  if (busy && label) {
    label_->set_text(*label);
    card->show();
  } else {
    card->hide();
  }
  if (busy) {
    spinner_->start();
    show();
  } else {
    spinner_->stop();
    hide();
  }
}

bool BusyOverlay::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  palette::ink.withOpacity(0.14).setSource(cr->cobj());
  cr->paint();
  return Gtk::EventBox::on_draw(cr);
}

}  // namespace td
