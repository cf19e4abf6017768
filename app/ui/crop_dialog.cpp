/*
 * Lets the user frame a part of a picture at a fixed ratio and returns that part re-encoded.
 * showCropDialog decodes the picture, pushes a CropView on the navigator and waits for the route's
 * result. CropArea stores only a zoom and a centre in picture pixels; cropAt turns them into the
 * rectangle that is both drawn and cut, so the two agree. On confirmation cropImage decodes the
 * picked image again, cuts out the rectangle and encodes it, and the navigator's pop carries the
 * result back to the waiting coroutine.
 */
#include "ui/crop_dialog.h"

#include <gdkmm/general.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>

#include <algorithm>
#include <cmath>

#include "core/errors.h"
#include "ui/buttons.h"
#include "ui/keys.h"
#include "ui/kit.h"
#include "ui/overlays.h"
#include "ui/theme.h"

namespace td::ui {

namespace {

constexpr double kMaxZoom = 8;
constexpr double kZoomStep = 1.25;
constexpr int kAreaSize = 420;

std::optional<bool>& fakeCrop() {
  static std::optional<bool> v;
  return v;
}

// Zero, negative, infinite and NaN ratios become a square, which keeps the divisions by the ratio
// in centredCrop well defined.
double safeRatio(double ratio) { return ratio > 0 && std::isfinite(ratio) ? ratio : 1.0; }

// The picture under the frame: drag moves the frame's centre, scroll zooms.
class CropArea : public Gtk::DrawingArea {
public:
  CropArea(Glib::RefPtr<Gdk::Pixbuf> pixbuf, double ratio) : pixbuf_(std::move(pixbuf)), ratio_(ratio) {
    set_name(kCropAreaName);
    cx_ = pixbuf_->get_width() / 2.0;
    cy_ = pixbuf_->get_height() / 2.0;
    // Fits the picture into a 420 px square, enlarging small ones as well: 1680 × 840 gets f =
    // 0.25 and asks for 420 × 210. The floor of 1 below covers very thin pictures, whose short
    // side would truncate to 0.
    const double f = std::min(double(kAreaSize) / pixbuf_->get_width(), double(kAreaSize) / pixbuf_->get_height());
    set_size_request(std::max(1, int(pixbuf_->get_width() * f)), std::max(1, int(pixbuf_->get_height() * f)));
    set_halign(Gtk::ALIGN_CENTER);
    // A drawing area receives only the events it asks for; button 1 motion arrives only while that
    // button is held.
    add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::BUTTON1_MOTION_MASK | Gdk::SCROLL_MASK |
               Gdk::SMOOTH_SCROLL_MASK);
  }

  CropRect rect() const { return cropAt(pixbuf_->get_width(), pixbuf_->get_height(), ratio_, zoom_, cx_, cy_); }

  void zoomBy(double factor) {
    zoom_ = std::clamp(zoom_ * factor, 1.0, kMaxZoom);
    settle();
  }

protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const double s = scale();
    cr->save();
    cr->scale(s, s);
    Gdk::Cairo::set_source_pixbuf(cr, pixbuf_, 0, 0);
    cr->paint();
    cr->restore();
    // Dim what falls outside the frame, then draw the frame.
    const CropRect r = rect();
    const double x = r.x * s, y = r.y * s, w = r.width * s, h = r.height * s;
    // With the even-odd rule the inner rectangle counts as outside, so one fill dims everything
    // except the frame.
    cr->set_fill_rule(Cairo::FILL_RULE_EVEN_ODD);
    cr->rectangle(0, 0, get_allocated_width(), get_allocated_height());
    cr->rectangle(x, y, w, h);
    cr->set_source_rgba(0, 0, 0, 0.5);
    cr->fill();
    cr->set_source_rgba(1, 1, 1, 0.95);
    cr->set_line_width(2);
    // Inset by half the 2 px line, so the whole stroke falls inside the crop.
    cr->rectangle(x + 1, y + 1, std::max(0.0, w - 2), std::max(0.0, h - 2));
    cr->stroke();
    return true;
  }

  bool on_button_press_event(GdkEventButton* e) override {
    if (e->button != 1) return false;
    dragging_ = true;
    lastX_ = e->x;
    lastY_ = e->y;
    return true;
  }
  bool on_motion_notify_event(GdkEventMotion* e) override {
    if (!dragging_) return false;
    const double s = scale();
    // Pointer distances are widget pixels, the centre is in picture pixels: at scale 0.25 a 10 px
    // drag moves the centre by 40.
    cx_ += (e->x - lastX_) / s;
    cy_ += (e->y - lastY_) / s;
    lastX_ = e->x;
    lastY_ = e->y;
    settle();
    return true;
  }
  bool on_button_release_event(GdkEventButton* e) override {
    if (e->button != 1) return false;
    dragging_ = false;
    return true;
  }
  bool on_scroll_event(GdkEventScroll* e) override {
    double dy = 0;
    if (e->direction == GDK_SCROLL_UP) dy = -1;
    if (e->direction == GDK_SCROLL_DOWN) dy = 1;
    if (e->direction == GDK_SCROLL_SMOOTH) dy = e->delta_y;
    // Scrolling up is negative and zooms in: -1 multiplies by 1.25, a smooth step of -0.5 by about
    // 1.12. Equal steps up and down cancel out, short of the zoom limits.
    if (dy != 0) zoomBy(std::pow(kZoomStep, -dy));
    return true;
  }

private:
  double scale() const {
    // Uses the allocated size, which may differ from the requested one, so drawing and dragging
    // convert by the same factor.
    return std::min(double(get_allocated_width()) / pixbuf_->get_width(),
                    double(get_allocated_height()) / pixbuf_->get_height());
  }
  // The centre follows what the frame can reach, so a drag past the edge does not store up.
  void settle() {
    // Reads the centre back from the clamped rectangle. In a 1000 × 500 picture with a square
    // frame at zoom 1, a centre dragged to x = 900 returns to 750, and the next drag to the left
    // takes effect at once.
    const CropRect r = rect();
    cx_ = r.x + r.width / 2;
    cy_ = r.y + r.height / 2;
    queue_draw();
  }

  Glib::RefPtr<Gdk::Pixbuf> pixbuf_;
  double ratio_;
  double zoom_ = 1;
  double cx_ = 0, cy_ = 0;
  bool dragging_ = false;
  double lastX_ = 0, lastY_ = 0;
};

Gtk::Button* zoomButton(const char* text, const char* name) {
  auto* b = outlinedButton(text);
  b->set_name(name);
  return b;
}

// Stacks the title, the crop area and the button row. It keeps the picked image for the final cut,
// while the decoded pixbuf goes to the crop area for display.
class CropView : public Gtk::Box {
public:
  CropView(Navigator& nav, PickedImage image, Glib::RefPtr<Gdk::Pixbuf> pixbuf, double ratio, const std::string& title,
           ImagePickOptions options)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16), nav_(nav), image_(std::move(image)), options_(options) {
    get_style_context()->add_class("td-dialog");
    const TextTheme tt = AppTheme::textTheme();
    auto* t = styledLabel(title, tt.headlineSmall);
    t->set_line_wrap(true);
    pack_start(*t, Gtk::PACK_SHRINK);
    area_ = Gtk::make_managed<CropArea>(std::move(pixbuf), ratio);
    pack_start(*area_, Gtk::PACK_SHRINK);

    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    auto* out = zoomButton("\u2212", kCropZoomOutName);
    auto* in = zoomButton("+", kCropZoomInName);
    out->signal_clicked().connect([this] { area_->zoomBy(1 / kZoomStep); });
    in->signal_clicked().connect([this] { area_->zoomBy(kZoomStep); });
    row->pack_start(*out, Gtk::PACK_SHRINK);
    row->pack_start(*in, Gtk::PACK_SHRINK);
    auto* cancel = textButton("Batal");
    auto* use = textButton("Gunakan");
    cancel->signal_clicked().connect([this] { nav_.pop(); });
    use->signal_clicked().connect([this] { confirm(); });
    row->pack_end(*use, Gtk::PACK_SHRINK);
    row->pack_end(*cancel, Gtk::PACK_SHRINK);
    pack_start(*row, Gtk::PACK_SHRINK);
    markButton(*cancel, KeyMark::cancel);
    // Return uses the crop as it is framed (the zoom buttons come first in Tab order).
    focusSoon(*use);
    show_all();
  }

private:
  void confirm() {
    std::optional<PickedImage> cropped;
    try {
      cropped = cropImage(image_, area_->rect(), options_);
    } catch (...) {
      // The dialog stays, so the user can try again or cancel.
      showSnackBar(nav_, shownText(std::current_exception()));
      return;
    }
    // Reached only with a value, since the failure branch returns; the image becomes the route's
    // result.
    nav_.pop(std::move(*cropped));
  }

  Navigator& nav_;
  PickedImage image_;
  ImagePickOptions options_;
  CropArea* area_ = nullptr;
};

}  // namespace

CropRect centredCrop(int width, int height, double ratio) {
  ratio = safeRatio(ratio);
  double w = width, h = height;
  // A picture wider than the ratio keeps its full height, otherwise its full width: 1600 × 900 at
  // ratio 1 gives 900 × 900 at x = 350.
  if (w / h > ratio)
    w = h * ratio;
  else
    h = w / ratio;
  return CropRect{(width - w) / 2, (height - h) / 2, w, h};
}

CropRect cropAt(int width, int height, double ratio, double zoom, double centreX, double centreY) {
  const CropRect full = centredCrop(width, height, ratio);
  // A NaN would pass through std::clamp unchanged, so it is replaced first; an infinite zoom also
  // becomes 1, not the maximum.
  zoom = std::clamp(std::isfinite(zoom) ? zoom : 1.0, 1.0, kMaxZoom);
  const double w = full.width / zoom, h = full.height / zoom;
  // A zoom of at least 1 keeps w within the picture, so the upper bound does not fall below 0, as
  // std::clamp requires. With width 1000 and w = 200, a centre at 950 gives x = 800.
  const double x = std::clamp(centreX - w / 2, 0.0, width - w);
  const double y = std::clamp(centreY - h / 2, 0.0, height - h);
  return CropRect{x, y, w, h};
}

PickedImage cropImage(const PickedImage& image, const CropRect& rect, ImagePickOptions options) {
  auto pb = decodePickedImage(image);
  const int W = pb->get_width(), H = pb->get_height();
  // The corner is fixed first and the size then limited to what remains, because a sub-pixbuf must
  // lie inside its source. With W = 1001, x = 500.5 and width 500.5 both round to 501, and the
  // width is cut to 500.
  const int x = std::clamp(int(std::lround(rect.x)), 0, W - 1);
  const int y = std::clamp(int(std::lround(rect.y)), 0, H - 1);
  const int w = std::clamp(int(std::lround(rect.width)), 1, W - x);
  const int h = std::clamp(int(std::lround(rect.height)), 1, H - y);
  // A sub-pixbuf shares its parent's pixels; the copy gets storage of its own holding just the
  // crop.
  auto part = Gdk::Pixbuf::create_subpixbuf(pb, x, y, w, h)->copy();
  return encodePixbuf(part, image.name, options);
}

void setFakeCropForTests(std::optional<bool> accept) { fakeCrop() = accept; }

Task<std::optional<PickedImage>> showCropDialog(Navigator& nav, PickedImage image, double ratio, std::string title,
                                                ImagePickOptions options) {
  ratio = safeRatio(ratio);
  auto pixbuf = decodePickedImage(image);
  // The test answer skips the navigator but cuts through the same cropImage as the dialog.
  if (fakeCrop()) {
    if (!*fakeCrop()) co_return std::nullopt;
    co_return cropImage(image, centredCrop(pixbuf->get_width(), pixbuf->get_height(), ratio), options);
  }
  auto route = dialogRoute<PickedImage>(
      [image, pixbuf, ratio, title, options](Navigator& n) -> std::unique_ptr<Gtk::Widget> {
        return std::make_unique<CropView>(n, image, pixbuf, ratio, title, options);
      });
  // Suspends until the route is popped: confirm() passes an image to pop(), "Batal" passes none.
  co_return co_await nav.push(std::move(route));
}

}  // namespace td::ui
