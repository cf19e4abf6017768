/*
 * Draws the floating bar, slides its pill and turns clicks into tab requests. GlassNavGeometry
 * derives the rectangles from the widget's width, and both painting and hit testing build one, so
 * a click lands on the item that is drawn there. on_draw layers from back to front: shadow,
 * blurred backdrop under translucent paper, border, pill, items, badge, dot. A click only calls
 * the owner's callback; the selection moves when the owner then calls setTab, which starts a
 * frame-clock slide of the pill. GlassNavTabs lays see-through toggle buttons over the painted
 * items and keeps their state equal to the bar's tab.
 */
#include "ui/nav_bar.h"

#include <gtkmm/cssprovider.h>

#include <gdkmm/frameclock.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/box_blur.h"
#include "ui/icons.h"
#include "ui/keys.h"

namespace td::ui {

std::string rankBadgeText(std::int64_t rank) { return rank > 999 ? "999+" : "#" + std::to_string(rank); }

// Tab 0 gives -1, 1.5 gives 0 and 3 gives 1, so the middle of the four tabs is the centre of the
// bar.
double pillAlignment(double tab) { return (tab - 1.5) / 1.5; }

// Fast at first, slow at the end: t = 0.5 already gives 1 - 0.125 = 0.875. The clamp keeps a late
// frame from running past the target.
double easeOutCubic(double t) {
  t = std::clamp(t, 0.0, 1.0);
  const double u = 1 - t;
  return 1 - u * u * u;
}

// At width 400 the bar is 368 wide from x 16, the inner box 356 wide from x 22, and each item 89.
// With a label 14 high the icon and label column is 23 + 3 + 14 = 40, so icons start at y 18 + (52
// - 40) / 2 = 24. The lower limits of 0 keep the widths from going negative in a very narrow
// widget.
GlassNavGeometry::GlassNavGeometry(double width, double labelHeight) {
  bar = {kMarginSide, kShadowRoom, std::max(0.0, width - 2 * kMarginSide), kBarHeight};
  inner = {bar.x + kPadding, bar.y + kPadding, std::max(0.0, bar.w - 2 * kPadding), bar.h - 2 * kPadding};
  const double itemW = inner.w / 4;
  const double column = kIconSize + kIconGap + labelHeight;
  for (int i = 0; i < 4; ++i) {
    items[i] = {inner.x + i * itemW, inner.y, itemW, inner.h};
    icons[i] = {items[i].x + (itemW - kIconSize) / 2, inner.y + (inner.h - column) / 2, kIconSize, kIconSize};
  }
}

// The alignment is turned back into a share of the free room beside the pill. With an inner width
// of 356, tab 1 gives a = -1/3, hence 1/3 of 267 = 89, exactly where item 1 starts; fractional
// tabs fall between items.
Rect GlassNavGeometry::pill(double tab) const {
  const double w = inner.w / 4;
  const double a = pillAlignment(tab);
  return {inner.x + (a + 1) / 2 * (inner.w - w), inner.y, w, inner.h};
}

// The right edge is fixed 14 past the icon, so a longer rank grows to the left over the icon. A
// text 20 wide makes a box 30 wide.
Rect GlassNavGeometry::badge(double textW, double textH) const {
  const Rect& icon = icons[2];
  const double w = std::max(16.0, textW + 10), h = textH + 2;
  const double right = icon.x + icon.w + 14;
  return {right - w, icon.y - 6, w, h};
}

// Reaches 3 past the icon's right edge and 1 above its top, overlapping its corner.
Rect GlassNavGeometry::dot() const {
  const Rect& icon = icons[3];
  return {icon.x + icon.w + 3 - 9, icon.y - 1, 9, 9};
}

// The whole bar answers, its padding too: at width 400, x = 380 gives 358 / 89 = 4.02, which the
// clamp brings back to item 3. The room for the shadow and the margins give -1.
int GlassNavGeometry::itemAt(double x, double y) const {
  if (y < bar.y || y > bar.y + bar.h || x < bar.x || x > bar.x + bar.w) return -1;
  const double itemW = inner.w / 4;
  if (itemW <= 0) return -1;
  return std::clamp(static_cast<int>((x - inner.x) / itemW), 0, 3);
}

// ---- Blur ----

namespace {

// One box pass of radius r along rows (stride between pixels `step`, between lines `lineStep`).
void boxPass(const std::uint8_t* src, std::uint8_t* dst, int length, int lines, std::ptrdiff_t step,
             std::ptrdiff_t lineStep, int r) {
  // Even with nothing to blur the pixels must reach dst, because the caller's next pass reads from
  // there.
  if (r <= 0) {
    for (int l = 0; l < lines; ++l)
      for (int i = 0; i < length; ++i) std::copy_n(src + l * lineStep + i * step, 4, dst + l * lineStep + i * step);
    return;
  }
  // The window slides along the line, adding one pixel and dropping one, so the cost per pixel
  // does not grow with r. src and dst must be different buffers: pixels behind the write position
  // are still read when they leave the window.
  const int window = 2 * r + 1;
  for (int l = 0; l < lines; ++l) {
    const std::uint8_t* s = src + l * lineStep;
    std::uint8_t* d = dst + l * lineStep;
    // Positions past either end read the edge pixel, so the borders do not fade towards
    // transparent.
    auto at = [&](int i) { return s + std::clamp(i, 0, length - 1) * step; };
    std::uint32_t sum[4] = {0, 0, 0, 0};
    for (int i = -r; i <= r; ++i)
      for (int c = 0; c < 4; ++c) sum[c] += at(i)[c];
    for (int i = 0; i < length; ++i) {
      std::uint8_t* o = d + i * step;
      // Half the window is added to round to nearest: a sum of 8 over 3 pixels gives 9 / 3 = 3,
      // not 2.
      for (int c = 0; c < 4; ++c) o[c] = static_cast<std::uint8_t>((sum[c] + window / 2) / window);
      const std::uint8_t* in = at(i + r + 1);
      const std::uint8_t* out = at(i - r);
      // A negative difference wraps in unsigned arithmetic, yet the sum comes out right because
      // the true total is never below 0.
      for (int c = 0; c < 4; ++c) sum[c] += in[c] - out[c];
    }
  }
}

}  // namespace

// A null surface, a sigma of 0 or less, or another pixel format leaves everything as it was.
// ARGB32 holds colour already multiplied by alpha, so the four bytes can be averaged independently
// without transparent pixels tinting their neighbours.
void blurImageSurface(cairo_surface_t* surface, double sigma) {
  if (!surface || sigma <= 0 || cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) return;
  // Cairo must finish pending drawing before the bytes are touched directly, and be told of the
  // change afterwards by the mark_dirty below.
  cairo_surface_flush(surface);
  const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  if (w == 0 || h == 0) return;
  std::uint8_t* data = cairo_image_surface_get_data(surface);
  std::vector<std::uint8_t> tmp(static_cast<std::size_t>(stride) * h);
  // Each round goes from data to tmp by rows and back by columns, so the result is in data again
  // after every box. The column pass is the same code with the two strides swapped.
  for (int box : ui::gaussianBoxWidths(sigma)) {
    const int r = (box - 1) / 2;
    boxPass(data, tmp.data(), w, h, 4, stride, r);  // rows
    boxPass(tmp.data(), data, h, w, stride, 4, r);  // columns
  }
  cairo_surface_mark_dirty(surface);
}

// Sizes round up so that a partial last pixel is still covered, and are at least 1. An area of 448
// × 144 becomes 112 × 36.
cairo_surface_t* blurredBackdrop(const std::function<void(cairo_t*)>& paint, Rect area, double sigma) {
  const int w = std::max(1, static_cast<int>(std::ceil(area.w / 4))),
            h = std::max(1, static_cast<int>(std::ceil(area.h / 4)));
  cairo_surface_t* small = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(small);
  cairo_scale(cr, 0.25, 0.25);
  // Applied to points before the scale: a point 40 to the right of area.x lands on pixel 10.
  cairo_translate(cr, -area.x, -area.y);
  paint(cr);
  cairo_destroy(cr);
  // Sigma shrinks with the picture: 20 at full size is 5 here.
  blurImageSurface(small, sigma / 4);
  return small;
}

// ---- Widget ----

namespace {

constexpr Color kSelected = palette::green, kUnselected = palette::faint;
const char* const kLabels[4] = {"Tugas", "Jelajah", "Peringkat", "Saya"};
const Icon* const kIcons[4] = {&icons::book, &icons::compass, &icons::trophy, &icons::person};

void roundedRect(cairo_t* cr, const Rect& r, double radius) { roundedRectPath(cr, r.x, r.y, r.w, r.h, radius); }

// The caller owns the layout and must unref it. The font description can be freed at once because
// the layout keeps its own copy.
PangoLayout* textLayout(cairo_t* cr, const std::string& text, const TextStyle& style) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* fd = style.fontDescription();
  pango_layout_set_font_description(layout, fd);
  pango_font_description_free(fd);
  pango_layout_set_text(layout, text.c_str(), -1);
  return layout;
}

TextStyle labelStyle(bool selected) {
  TextStyle s;
  s.family = AppTheme::kSansFamily;
  s.size = GlassNavGeometry::kLabelSize;
  s.weight = selected ? 700 : 600;
  return s;
}

}  // namespace

GlassNav::GlassNav(int tab, std::function<void(int)> onTap, std::optional<std::int64_t> rank,
                   Observable<std::int64_t>& unread)
    : tab_(tab), onTap_(std::move(onTap)), rank_(rank), unreadCount_(unread), pillPos_(tab) {
  set_size_request(-1, static_cast<int>(GlassNavGeometry::kHeight));
  set_valign(Gtk::ALIGN_END);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);
  // A change of the count only asks for a redraw; dotShown reads the current value while painting.
  unread_ = unreadCount_.listen([this](const std::int64_t&) { queue_draw(); });
}

// A slide may still be running, and its callback points at this object.
GlassNav::~GlassNav() {
  if (tickId_ && gobj()) remove_tick_callback(tickId_);
  if (shadow_) cairo_surface_destroy(shadow_);
}

void GlassNav::setTab(int tab) {
  if (tab == tab_) return;
  tab_ = tab;
  // The slide starts from where the pill is now, even halfway through an earlier slide, so a quick
  // change of tab does not make it jump.
  slideFrom_ = pillPos_;
  // -1 makes the next tick take its own frame time as the start. A tick callback already running
  // is reused rather than joined by a second one.
  slideStartUs_ = -1;
  if (!get_realized() || !get_mapped()) {
    pillPos_ = tab;  // nothing on screen to slide
  } else if (!tickId_) {
    tickId_ = add_tick_callback(sigc::mem_fun(*this, &GlassNav::onTick));
  }
  queue_draw();
}

bool GlassNav::onTick(const Glib::RefPtr<Gdk::FrameClock>& clock) {
  const std::int64_t now = clock->get_frame_time();
  if (slideStartUs_ < 0) slideStartUs_ = now;
  // Frame times are in microseconds, so the slide lasts 220 × 1000 of them. After 110 ms t is 0.5,
  // and a slide from 0 to 2 stands at 2 × 0.875 = 1.75.
  const double t = static_cast<double>(now - slideStartUs_) / (kSlideMs * 1000.0);
  pillPos_ = slideFrom_ + (tab_ - slideFrom_) * easeOutCubic(t);
  queue_draw();
  if (t >= 1) {
    pillPos_ = tab_;
    // Returning false removes the callback; clearing the id lets setTab add a new one and keeps
    // the destructor from removing it twice.
    tickId_ = 0;
    return false;
  }
  return true;
}

void GlassNav::setRank(std::optional<std::int64_t> rank) {
  if (rank == rank_) return;
  rank_ = rank;
  queue_draw();
}

std::optional<std::string> GlassNav::badgeText() const {
  if (!rank_) return std::nullopt;
  return rankBadgeText(*rank_);
}

bool GlassNav::dotShown() const { return unreadCount_.get() >= 1; }

// Leaves tab_ alone: the pill moves only if the owner answers with setTab. An index outside 0 to 3
// is ignored.
void GlassNav::tap(int index) {
  if (index >= 0 && index <= 3 && onTap_) onTap_(index);
}

bool GlassNav::on_button_release_event(GdkEventButton* event) {
  if (event->button != 1) return false;
  // The default label height will do here, since it moves only the icons, not the areas itemAt
  // uses.
  GlassNavGeometry g(get_allocated_width());
  const int index = g.itemAt(event->x, event->y);
  if (index < 0) return false;
  tap(index);
  return true;
}

void GlassNav::paintShadow(cairo_t* cr, const GlassNavGeometry& g) {
  // Ink at 0.08, 6 down, blur radius 24 (sigma 12): drawn once per width, at full resolution.
  const int width = get_allocated_width();
  // Three sigmas, 36 on each side, hold practically all of the blur; a bar of 368 × 64 needs a
  // surface of 440 × 136.
  const double sigma = 12, spread = 3 * sigma;
  if (!shadow_ || shadowWidth_ != width) {
    if (shadow_) cairo_surface_destroy(shadow_);
    const int sw = static_cast<int>(g.bar.w + 2 * spread), sh = static_cast<int>(g.bar.h + 2 * spread);
    shadow_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, sw), sh);
    cairo_t* s = cairo_create(shadow_);
    roundedRect(s, Rect{spread, spread, g.bar.w, g.bar.h}, GlassNavGeometry::kRadius);
    palette::ink.withOpacity(0.08).setSource(s);
    cairo_fill(s);
    cairo_destroy(s);
    blurImageSurface(shadow_, sigma);
    shadowWidth_ = width;
  }
  cairo_save(cr);
  // Only outside the bar: inside it the translucent paper must not darken.
  cairo_rectangle(cr, 0, 0, width, get_allocated_height());
  roundedRect(cr, g.bar, GlassNavGeometry::kRadius);
  // Under this rule the area inside both shapes counts as outside, which cuts the bar out of the
  // clip.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_clip(cr);
  cairo_set_source_surface(cr, shadow_, g.bar.x - spread, g.bar.y - spread + 6);
  cairo_paint(cr);
  cairo_restore(cr);
}

void GlassNav::paintBackdrop(cairo_t* cr, const GlassNavGeometry& g) {
  if (!backdrop_ || !backdrop_->get_realized() || !backdrop_->get_is_drawable()) return;
  int ox = 0, oy = 0;
  // Gives the bar widget's origin in the backdrop's coordinates, in which the area below is
  // expressed.
  if (!translate_coordinates(*backdrop_, 0, 0, ox, oy)) return;
  // Sample a margin around the bar so that its edges blur with what lies beside it.
  const double margin = 2 * kSigma;
  const Rect area{ox + g.bar.x - margin, oy + g.bar.y - margin, g.bar.w + 2 * margin, g.bar.h + 2 * margin};
  GtkWidget* source = backdrop_->gobj();
  // The tabs are transparent where they draw nothing: under them lies the window's canvas. Without
  // it the blurred layer is as sparse as the text, and the sharp text it covers shows through.
  GtkStyleContext* canvas = gtk_widget_get_style_context(gtk_widget_get_toplevel(source));
  cairo_surface_t* blurred = blurredBackdrop(
      [source, canvas, area](cairo_t* c) {
        gtk_render_background(canvas, c, area.x, area.y, area.w, area.h);
        // Draws the children too, so the backdrop must not contain this bar: painting it would
        // lead back into on_draw.
        gtk_widget_draw(source, c);
      },
      area, kSigma);
  cairo_save(cr);
  cairo_translate(cr, g.bar.x - margin, g.bar.y - margin);
  // Undoes the quarter scale. The bilinear filter smooths the enlargement, and padding repeats the
  // edge pixels instead of blending them with transparency.
  cairo_scale(cr, 4, 4);
  cairo_set_source_surface(cr, blurred, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(blurred);
}

bool GlassNav::on_draw(const Cairo::RefPtr<Cairo::Context>& context) {
  cairo_t* cr = context->cobj();
  // The label height decides the column's centring.
  PangoLayout* probe = textLayout(cr, "Tugas", labelStyle(false));
  int lw = 0, lh = 0;
  pango_layout_get_pixel_size(probe, &lw, &lh);
  g_object_unref(probe);
  GlassNavGeometry g(get_allocated_width(), lh);

  paintShadow(cr, g);

  cairo_save(cr);
  // This clip also bounds the backdrop, whose surface reaches 40 past the bar on each side.
  roundedRect(cr, g.bar, GlassNavGeometry::kRadius);
  cairo_clip(cr);
  paintBackdrop(cr, g);
  palette::paper.withOpacity(0.9).setSource(cr);
  cairo_paint(cr);
  cairo_restore(cr);

  // The 1 px border, inside the bar's edge.
  roundedRect(cr, Rect{g.bar.x + 0.5, g.bar.y + 0.5, g.bar.w - 1, g.bar.h - 1}, GlassNavGeometry::kRadius - 0.5);
  palette::line.setSource(cr);
  // A stroke is centred on its path, so the half-pixel inset above puts the line wholly within the
  // bar's outermost pixel.
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);

  roundedRect(cr, g.pill(pillPos_), GlassNavGeometry::kPillRadius);
  palette::mint.setSource(cr);
  cairo_fill(cr);

  for (int i = 0; i < 4; ++i) {
    // Colour, icon and weight follow tab_ and switch at once, while the pill follows pillPos_ and
    // arrives later.
    const bool selected = i == tab_;
    const Color color = selected ? kSelected : kUnselected;
    const Rect& icon = g.icons[i];
    drawIcon(cr, selected ? kIcons[i]->filled() : *kIcons[i], icon.x, icon.y, icon.w, color);
    PangoLayout* label = textLayout(cr, kLabels[i], labelStyle(selected));
    int tw = 0, th = 0;
    pango_layout_get_pixel_size(label, &tw, &th);
    color.setSource(cr);
    cairo_move_to(cr, g.items[i].x + (g.items[i].w - tw) / 2, icon.y + icon.h + GlassNavGeometry::kIconGap);
    pango_cairo_show_layout(cr, label);
    g_object_unref(label);
  }

  if (auto text = badgeText()) {
    TextStyle s;
    s.family = AppTheme::kSansFamily;
    s.size = 9;
    s.weight = 800;
    PangoLayout* layout = textLayout(cr, *text, s);
    int tw = 0, th = 0;
    pango_layout_get_pixel_size(layout, &tw, &th);
    // The box is sized from this nominal line height, 9.9 + 2 = 11.9 high, not from the measured
    // one; the text is then centred by its measured height.
    const double lineH = 9 * 1.1;
    const Rect b = g.badge(tw, lineH);
    roundedRect(cr, b, 99);
    palette::gold.setSource(cr);
    cairo_fill_preserve(cr);
    palette::white.setSource(cr);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    cairo_move_to(cr, b.x + (b.w - tw) / 2, b.y + (b.h - th) / 2);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
  }

  if (dotShown()) {
    const Rect d = g.dot();
    // The last label left the current point set: without a new path the arc starts with a line from it.
    cairo_new_path(cr);
    cairo_arc(cr, d.x + d.w / 2, d.y + d.h / 2, d.w / 2, 0, 2 * M_PI);
    palette::errorRed.setSource(cr);
    cairo_fill_preserve(cr);
    palette::paper.setSource(cr);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
  }
  return true;
}

// ---- Tabs ----

namespace {
// The provider applies to the whole screen, so it is added once however many bars are built. The
// raised priority lets it win over styles added at plain application priority.
void installTabCss() {
  static bool done = false;
  if (done) return;
  done = true;
  auto css = Gtk::CssProvider::create();
  // See-through: the bar below draws the item; only the keyboard's focus ring is the tab's own.
  css->load_from_data(
      "button.td-nav-tab, button.td-nav-tab:hover, button.td-nav-tab:active, button.td-nav-tab:checked {"
      " background: none; border: none; box-shadow: none; min-height: 0; min-width: 0; padding: 0; }"
      "button.td-nav-tab:focus { outline: 2px solid #1F6B4A; outline-offset: -3px; -gtk-outline-radius: 26px; }");
  Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), css,
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 2);
}
}  // namespace

GlassNavTabs::GlassNavTabs(int tab, std::function<void(int)> onTap, std::optional<std::int64_t> rank,
                           Observable<std::int64_t>& unread)
    : bar_(tab, std::move(onTap), rank, unread), row_(Gtk::ORIENTATION_HORIZONTAL, 0) {
  installTabCss();
  set_valign(Gtk::ALIGN_END);
  add(bar_);
  // Over the items the bar draws: its inner rectangle, in four equal parts.
  using G = GlassNavGeometry;
  row_.set_homogeneous(true);
  row_.set_margin_start(static_cast<int>(G::kMarginSide + G::kPadding));
  row_.set_margin_end(static_cast<int>(G::kMarginSide + G::kPadding));
  row_.set_margin_top(static_cast<int>(G::kShadowRoom + G::kPadding));
  // Top and bottom each take 12 + 6 = 18 of the height of 88, leaving the 52 of the bar's inner
  // rectangle. These margins must change together with GlassNavGeometry.
  row_.set_margin_bottom(static_cast<int>(G::kMarginBottom + G::kPadding));
  for (int i = 0; i < 4; ++i) {
    auto* t = Gtk::make_managed<Gtk::ToggleButton>();
    t->get_style_context()->add_class("td-nav-tab");
    t->set_relief(Gtk::RELIEF_NONE);
    AtkObject* a = gtk_widget_get_accessible(GTK_WIDGET(t->gobj()));
    // The button has no text of its own, so a screen reader needs the name given here.
    atk_object_set_name(a, kLabels[i]);
    atk_object_set_role(a, ATK_ROLE_PAGE_TAB);
    t->signal_clicked().connect([this, i] {
      // set_active emits clicked as well; without this guard sync would report taps nobody made. A
      // real click has already toggled the button, so sync puts it back before the callback runs.
      if (syncing_) return;
      sync();  // the shell decides the tab; until then the shown one stays selected
      bar_.tap(i);
    });
    tabs_[static_cast<std::size_t>(i)] = t;
    row_.pack_start(*t, Gtk::PACK_EXPAND_WIDGET);
  }
  add_overlay(row_);
  keepClearOfSnackBars(bar_);
  // Needs all four entries of tabs_, so it comes after the loop.
  sync();
}

void GlassNavTabs::setTab(int tab) {
  // The bar goes first, because sync reads the tab from it.
  bar_.setTab(tab);
  sync();
}

void GlassNavTabs::sync() {
  syncing_ = true;
  for (int i = 0; i < 4; ++i) tabs_[static_cast<std::size_t>(i)]->set_active(i == bar_.tab());
  syncing_ = false;
}

}  // namespace td::ui
