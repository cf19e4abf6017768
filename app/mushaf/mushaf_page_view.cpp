/*
 * Shows one Mushaf page as a stack of three children, a spinner, an error label and a drawing
 * canvas, of which rebuild() picks one from the load phase kept in state_. Wheel, pinch, drag,
 * double click and keys all end in a write to the one zoom observable of state_. The listener set
 * in the constructor answers each such change with a redraw, and on_draw puts the current
 * transformation around the painter. Input code therefore never draws, and drawing never changes
 * the zoom.
 */
#include "mushaf/mushaf_page_view.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/gesturemultipress.h>

#include <cmath>

namespace td {

class MushafPageView::Canvas : public Gtk::DrawingArea {
public:
  // The view builds its canvas before state_, so this constructor may only keep the reference;
  // state_ is first read inside the handlers, which run later.
  explicit Canvas(MushafPageView& view)
      : view_(view),
        drag_(Gtk::GestureDrag::create(*this)),
        pinch_(Gtk::GestureZoom::create(*this)),
        press_(Gtk::GestureMultiPress::create(*this)) {
    add_events(Gdk::SCROLL_MASK | Gdk::SMOOTH_SCROLL_MASK | Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK |
               Gdk::POINTER_MOTION_MASK);
    set_hexpand(true);
    set_vexpand(true);
    // GTK reports a drag as the offset from its starting point, so last_ holds the part already
    // applied and each update pans by the difference: offsets 10 then 25 pan by 10 then 15.
    drag_->signal_drag_begin().connect([this](double, double) { last_ = {0, 0}; });
    drag_->signal_drag_update().connect([this](double dx, double dy) {
      if (!view_.panningEnabled()) return;  // panning only while zoomed in
      pan(dx - last_.first, dy - last_.second);
      last_ = {dx, dy};
    });
    // The pinch scale is relative to the start of the gesture, so each change is applied to the
    // transformation saved here. From scale 2, reports of 1.2 and 1.5 give 2.4 and 3; applied to
    // the current value they would compound.
    pinch_->signal_begin().connect([this](GdkEventSequence*) { pinchStart_ = view_.state_.zoomTransform().get(); });
    pinch_->signal_scale_changed().connect([this](double scale) {
      double cx = get_allocated_width() / 2.0, cy = get_allocated_height() / 2.0;
      view_.state_.zoomTransform().set(
          pinchStart_.zoomedAt(scale, cx, cy, get_allocated_width(), get_allocated_height()));
    });
    press_->set_button(GDK_BUTTON_PRIMARY);
    press_->signal_pressed().connect([this](int presses, double, double) {
      if (presses == 2) view_.state_.resetZoom();
    });
  }

  void pan(double dx, double dy) {
    auto& z = view_.state_.zoomTransform();
    z.set(z.get().pannedBy(dx, dy, get_allocated_width(), get_allocated_height()));
  }

protected:
  bool on_scroll_event(GdkEventScroll* e) override {
    if (!(e->state & GDK_CONTROL_MASK)) return false;  // plain scrolling belongs to the pager
    // Smooth scroll events have no up or down direction and carry their amount in delta_y.
    double dy = e->direction == GDK_SCROLL_UP ? -1 : e->direction == GDK_SCROLL_DOWN ? 1 : e->delta_y;
    auto& z = view_.state_.zoomTransform();
    // One step up gives dy = -1 and a factor of 1.1, one step down 1/1.1, so opposite steps cancel
    // unless a limit was hit. Zooming is about the pointer.
    z.set(z.get().zoomedAt(std::pow(1.1, -dy), e->x, e->y, get_allocated_width(), get_allocated_height()));
    return true;
  }

  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    auto layout = view_.state_.layout();
    if (!layout) return true;
    // Created at the first draw that has a layout, so painter() is null until then.
    if (!view_.painter_) view_.painter_ = std::make_unique<MushafPagePainter>(get_pango_context()->gobj());
    static const MushafWordSets none;
    // Laid out on every draw, which is how a resize or sets changed in place by the owner show up.
    // The size is the unzoomed one; Cairo does the scaling.
    view_.painter_->layout(layout, view_.state_.page(), view_.words_ ? *view_.words_ : none, get_allocated_width(),
                           get_allocated_height());
    const auto& t = view_.state_.zoomTransform().get();
    cairo_t* c = cr->cobj();
    // Translate must come before scale to give scale × point + offset. With scale 2 and tx -100, x
    // = 80 lands at 60; in the other order it would land at -40.
    cairo_translate(c, t.tx, t.ty);
    cairo_scale(c, t.scale, t.scale);
    view_.painter_->paint(c);
    return true;
  }

private:
  MushafPageView& view_;
  Glib::RefPtr<Gtk::GestureDrag> drag_;
  Glib::RefPtr<Gtk::GestureZoom> pinch_;
  Glib::RefPtr<Gtk::GestureMultiPress> press_;
  std::pair<double, double> last_{0, 0};
  ZoomTransform pinchStart_;
};

MushafPageView::MushafPageView(int page, std::shared_ptr<const MushafWordSets> words)
    : words_(std::move(words)), canvas_(std::make_unique<Canvas>(*this)), state_(page, [this] { rebuild(); }) {
  spinner_.set_halign(Gtk::ALIGN_CENTER);
  spinner_.set_valign(Gtk::ALIGN_CENTER);
  error_.set_halign(Gtk::ALIGN_CENTER);
  error_.set_valign(Gtk::ALIGN_CENTER);
  error_.set_justify(Gtk::JUSTIFY_CENTER);
  error_.set_line_wrap(true);
  add(spinner_, "loading");
  add(error_, "error");
  add(*canvas_, "page");
  zoomRedraw_ = state_.zoomTransform().listen([this](const ZoomTransform&) { canvas_->queue_draw(); });
  // A GtkStack switches only to a child that is itself visible, so the children are shown before
  // rebuild() chooses one.
  show_all_children();
  rebuild();
}

// Defined here because destroying the unique_ptr needs the complete Canvas type, which the header
// only declares.
MushafPageView::~MushafPageView() = default;

int MushafPageView::zoomPercent() const { return static_cast<int>(std::lround(state_.zoom().scale * 100)); }

// Does nothing unless a page is ready, so keys pressed during loading or on an error leave the
// zoom alone.
void MushafPageView::zoomBy(double factor) {
  if (state_.phase() != MushafPageViewState::Phase::ready) return;
  auto& z = state_.zoomTransform();
  const double w = canvas_->get_allocated_width(), h = canvas_->get_allocated_height();
  z.set(z.get().zoomedAt(factor, w / 2, h / 2, w, h));
}

void MushafPageView::panBy(double dx, double dy) {
  if (panningEnabled()) canvas_->pan(dx, dy);
}

bool MushafPageView::zoomKey(const GdkEventKey& e) {
  // Shift may be what types the plus; nothing else may be held with Ctrl.
  const auto mods = e.state & gtk_accelerator_get_default_mod_mask() & ~GDK_SHIFT_MASK;
  // GTK's default mask leaves out Caps Lock and Num Lock, so neither stops the shortcut.
  if (mods != GDK_CONTROL_MASK) return false;
  switch (e.keyval) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add: zoomBy(kZoomStep); return true;
    case GDK_KEY_minus:
    case GDK_KEY_underscore:
    case GDK_KEY_KP_Subtract: zoomBy(1 / kZoomStep); return true;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
    // The keypad's 0 arrives as KP_Insert when Num Lock is off.
    case GDK_KEY_KP_Insert: state_.resetZoom(); return true;
    default: return false;
  }
}

// Pan amounts move the content, so their signs are opposite to the key: Left shifts the page right
// to reveal its left part, by 100 in a view 800 wide. Any held modifier, Shift included, refuses
// the key.
bool MushafPageView::panKey(const GdkEventKey& e) {
  if (!panningEnabled() || (e.state & gtk_accelerator_get_default_mod_mask()) != 0) return false;
  // A step of an arrow is an eighth of the view, of a Page key most of its height, as a scrolled
  // page moves.
  const double w = canvas_->get_allocated_width(), h = canvas_->get_allocated_height();
  switch (e.keyval) {
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left: panBy(w / 8, 0); return true;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right: panBy(-w / 8, 0); return true;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up: panBy(0, h / 8); return true;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down: panBy(0, -h / 8); return true;
    case GDK_KEY_Page_Up:
    // A tenth of the height stays in view as overlap: 900 of 1000 is moved.
    case GDK_KEY_KP_Page_Up: panBy(0, h * 0.9); return true;
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down: panBy(0, -h * 0.9); return true;
    default: return false;
  }
}

// The sets are replaced first, so both branches draw with the new ones, even when the page stays
// the same.
void MushafPageView::update(int page, std::shared_ptr<const MushafWordSets> words) {
  words_ = std::move(words);
  if (page != state_.page()) {
    state_.setPage(page);
    rebuild();
  } else {
    canvas_->queue_draw();
  }
}

// Depends only on the current phase, so repeated calls are harmless.
void MushafPageView::rebuild() {
  switch (state_.phase()) {
    case MushafPageViewState::Phase::loading:
      spinner_.start();
      set_visible_child("loading");
      break;
    case MushafPageViewState::Phase::failed:
      spinner_.stop();
      error_.set_text(state_.errorText());  // plain text, never markup
      set_visible_child("error");
      break;
    case MushafPageViewState::Phase::ready:
      spinner_.stop();
      set_visible_child("page");
      break;
  }
  canvas_->queue_draw();
}

}  // namespace td
