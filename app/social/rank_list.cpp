#include "social/rank_list.h"

#include <atkmm/object.h>
#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtkmm/scrollbar.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/tooltip.h>
#include <gtkmm/viewport.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <string_view>
#include <unordered_map>

#include "core/off_main.h"
#include "ui/assets.h"
#include "ui/kit.h"
#include "ui/navigator.h"
#include "ui/shown_text.h"

namespace td {

namespace {
constexpr double kFocusInset = 3, kFocusRadius = 12;  // of the ring's middle line
}

// ---- RowPainter ----

Glib::RefPtr<Gdk::Pixbuf> RowPainter::picture(const std::string& url) {
  if (auto pb = ui::NetImageLoader::i().cached(url)) return pb;
  if (ahead_) return {};  // a row not yet in view loads nothing
  auto& waits = list_.requests_[index_];
  auto it = waits.find(url);
  // A load that has ended left its picture in memory (since dropped: it is asked again) or a failure.
  if (it != waits.end() && !it->second.pending()) {
    waits.erase(it);
    it = waits.end();
  }
  if (it == waits.end() && !list_.failed_.contains(url)) {
    // The list owns the request: its callback never outlives the list, nor the row's stay in view.
    waits.emplace(url, ui::NetImageLoader::i().request(url, [&list = list_, url](const auto& pb, std::exception_ptr) {
      if (!pb) {
        // Bounded: a list scrolled through thousands of broken addresses forgets the oldest news.
        if (list.failed_.size() >= 4096) list.failed_.clear();
        list.failed_.insert(url);
      }
      list.queue_draw();
    }));
  }
  return {};
}

bool RowPainter::pictureFailed(const std::string& url) const { return list_.failed_.contains(url); }

Glib::RefPtr<Gdk::Pixbuf>& RowPainter::scaled(const std::string& url) {
  // A screenful of rows at a time: the pictures of rows long scrolled past go.
  if (list_.scaled_.size() > 256 && !list_.scaled_.contains(url)) list_.scaled_.clear();
  return list_.scaled_[url];
}

void RowPainter::tooltip(double x, double y, double w, double h, std::string text) {
  if (text.empty() || ahead_) return;
  list_.tips_[index_].push_back(
      {Gdk::Rectangle(static_cast<int>(x), static_cast<int>(y) + static_cast<int>(index_) * list_.rowHeight_,
                      static_cast<int>(w), static_cast<int>(h)),
       std::move(text)});
  list_.set_has_tooltip(true);
}

int RowPainter::scale() const { return std::max(1, list_.get_scale_factor()); }

void RowPainter::asset(cairo_t* cr, const std::string& name, double x, double y, double size) {
  const int scale = this->scale();
  const int px = static_cast<int>(std::ceil(size * scale));
  const std::string key = name + "@" + std::to_string(px);
  auto it = list_.assets_.find(key);
  if (it == list_.assets_.end()) {
    // Scaled once per size, on a worker: a drawing's raster is read and shrunk to the size, and the
    // first screen of rows has twenty of them. The row shows it from the frame after it is ready.
    list_.assets_.emplace(key, nullptr);
    runOnWorker([name, px, key, &list = list_, live = list_.live_.weak()] {
      std::shared_ptr<cairo_surface_t> surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, px, px),
                                               cairo_surface_destroy);
      if (auto picture = ui::AssetPicture::load(name)) {
        cairo_t* c = cairo_create(surface.get());
        picture.drawFit(c, 0, 0, px, px);
        cairo_destroy(c);
      }
      cairo_surface_flush(surface.get());
      postToMain([surface = std::move(surface), key, &list, live] {
        if (!live) return;
        list.assets_[key] = surface;
        list.queue_draw();
      });
    });
    return;
  }
  if (!it->second) return;  // still being rasterised
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, 1.0 / scale, 1.0 / scale);
  cairo_set_source_surface(cr, it->second.get(), 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
}

// ---- Painting ----

namespace {

// The laid-out texts of the rows painted lately, shared by every list: laying a text out (itemising
// and shaping it) is most of a row's paint, and a scroll by a few rows, or the label every row
// repeats, then costs none. Layouts share one Pango context, kept in step with the cairo context
// painted on.
class TextLayouts {
public:
  struct Laid {
    PangoLayout* layout;
    int height;
    PangoRectangle logical;
    PangoRectangle ink;
    unsigned serial;  // the context's when measured
  };

  static TextLayouts& i() {
    static auto* cache = new TextLayouts();
    return *cache;
  }

  // `maxWidth` in Pango units; < 0: not cut.
  const Laid& get(cairo_t* cr, std::string_view text, const TextStyle& style, int maxWidth) {
    if (!context_) context_ = pango_cairo_create_context(cr);
    // The context follows what is painted on (its font options, its scale), but only when that
    // changes: each update counts as a change of the context and lays every text out anew. Laying
    // out ahead, it stays as the latest paint left it (the surface then is not the screen's).
    if (!ahead_) follow(cr);
    std::string key = styleKey(style);
    key += '\x1f';
    key += std::to_string(maxWidth);
    key += '\x1f';
    key += text;
    if (auto it = entries_.find(key); it != entries_.end()) {
      order_.splice(order_.begin(), order_, it->second.second);
      // A context changed since (another scale): laid out again, by Pango, on this use. Else the
      // sizes measured stand (measuring walks every glyph).
      if (it->second.first.serial != pango_context_get_serial(context_)) refresh(it->second.first);
      return it->second.first;
    }
    PangoLayout* layout = pango_layout_new(context_);
    PangoFontDescription* fd = style.fontDescription();
    pango_layout_set_font_description(layout, fd);
    pango_font_description_free(fd);
    PangoAttrList* attrs = style.attributes();
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
    const std::string shown = ui::shownText(std::string(text));
    pango_layout_set_text(layout, shown.c_str(), -1);
    if (maxWidth >= 0) {
      pango_layout_set_single_paragraph_mode(layout, TRUE);
      pango_layout_set_width(layout, maxWidth);
      pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    }
    Laid laid{layout, 0, {}, {}, 0};
    refresh(laid);
    order_.push_front(key);
    auto [it, added] = entries_.emplace(std::move(key), std::pair(laid, order_.begin()));
    // Past the capacity the oldest go after the frame (trim()); past twice it, at once.
    if (order_.size() > 2 * kCapacity) trim();
    return it->second.first;
  }

  void follow(cairo_t* cr) {
    cairo_surface_t* target = cairo_get_target(cr);
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (target == target_.get() && m.xx == matrix_.xx && m.yx == matrix_.yx && m.xy == matrix_.xy && m.yy == matrix_.yy)
      return;
    pango_cairo_update_context(cr, context_);
    // Held, so that another surface cannot come to the same address.
    target_.reset(cairo_surface_reference(target), cairo_surface_destroy);
    matrix_ = m;
  }

  // While set, texts are laid out for the screen's latest frame, whatever `cr` paints on.
  void setAhead(bool ahead) { ahead_ = ahead; }

  // Frees the least recent layouts beyond the capacity.
  void trim() {
    while (order_.size() > kCapacity) {
      auto last = entries_.find(order_.back());
      g_object_unref(last->second.first.layout);
      entries_.erase(last);
      order_.pop_back();
    }
  }

private:
  // Enough for a few screens of rows on a tall window.
  static constexpr std::size_t kCapacity = 1500;

  static std::string styleKey(const TextStyle& s) {
    // Colour is not part of the layout: it is the cairo source when painting.
    char buf[96];
    std::snprintf(buf, sizeof buf, "%g|%d|%g|%g|", s.size, s.weight, s.lineHeight, s.letterSpacing);
    return buf + s.family;
  }

  static void refresh(Laid& laid) {
    int w = 0;
    pango_layout_get_pixel_size(laid.layout, &w, &laid.height);
    pango_layout_get_pixel_extents(laid.layout, &laid.ink, &laid.logical);
    laid.serial = pango_context_get_serial(pango_layout_get_context(laid.layout));
  }

  PangoContext* context_ = nullptr;
  std::shared_ptr<cairo_surface_t> target_;
  cairo_matrix_t matrix_{};
  bool ahead_ = false;
  std::list<std::string> order_;
  std::unordered_map<std::string, std::pair<Laid, std::list<std::string>::iterator>> entries_;
};

}  // namespace

TextExtent paintText(cairo_t* cr, const std::string& text, const TextStyle& style, double x, double y, double maxWidth,
                     double align) {
  const auto& laid = TextLayouts::i().get(cr, text, style, static_cast<int>(std::max(0.0, maxWidth) * PANGO_SCALE));
  style.color.setSource(cr);
  cairo_move_to(cr, x + (maxWidth - laid.logical.width) * align - laid.logical.x, y);
  pango_cairo_show_layout(cr, laid.layout);
  return {laid.logical.width, laid.height};
}

int lineHeight(cairo_t* cr, const TextStyle& style) { return TextLayouts::i().get(cr, "Ag", style, -1).height; }

TextStyle avatarInitialStyle(double size) { return {AppTheme::kSerifFamily, 0.42 * size, 600, 0, palette::gold, 0}; }

void paintAvatar(cairo_t* cr, RowPainter& painter, const std::optional<std::string>& photoUrl, const std::string& name,
                 double x, double y, double size) {
  cairo_save(cr);
  palette::cream.setSource(cr);
  cairo_arc(cr, x + size / 2, y + size / 2, size / 2, 0, 2 * M_PI);
  cairo_fill(cr);
  if (photoUrl && !photoUrl->empty() && !painter.pictureFailed(*photoUrl)) {
    if (auto pb = painter.picture(*photoUrl)) {
      cairo_translate(cr, x, y);
      // Scaled to the device's pixels, as the medals beside it are: at scale 2 a picture scaled for
      // scale 1 is stretched and blurred.
      ui::paintPicture(Cairo::RefPtr<Cairo::Context>(new Cairo::Context(cr)), pb, static_cast<int>(size),
                       static_cast<int>(size), true, 0, painter.scale(), painter.scaled(*photoUrl));
    }
  } else {
    const auto& laid = TextLayouts::i().get(cr, ui::initialLetter(name), avatarInitialStyle(size), -1);
    palette::gold.setSource(cr);
    cairo_move_to(cr, x + (size - laid.logical.width) / 2.0 - laid.logical.x,
                  y + (size - laid.ink.height) / 2.0 - laid.ink.y);
    pango_cairo_show_layout(cr, laid.layout);
  }
  cairo_restore(cr);
}

namespace {

struct FontsAhead {
  Gtk::Widget* widget;
  LiveToken::Weak live;
  std::vector<TextStyle> styles;
  std::size_t next = 0;
};

void prepareNextFont(std::shared_ptr<FontsAhead> job) {
  if (!job->live || job->next >= job->styles.size()) return;
  GdkWindow* window = job->widget->get_realized() ? gtk_widget_get_window(job->widget->gobj()) : nullptr;
  if (!window) {
    // Not on the screen yet (its window's font options are not known): from when it is.
    auto waiting = std::make_shared<sigc::connection>();
    *waiting = job->widget->signal_realize().connect([job, waiting] {
      // Copied first: disconnecting may free this handler.
      auto next = job;
      auto self = waiting;
      self->disconnect();
      Glib::signal_idle().connect_once([next] { prepareNextFont(next); }, Glib::PRIORITY_LOW);
    });
    return;
  }
  const TextStyle& style = job->styles[job->next++];
  static const std::string sample = "Ag #0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz .,:·×…";
  cairo_surface_t* surface = gdk_window_create_similar_surface(window, CAIRO_CONTENT_COLOR_ALPHA, 1, 1);
  cairo_t* cr = cairo_create(surface);
  lineHeight(cr, style);
  paintText(cr, sample, style, 0, 0, 4000);
  // A label's context: the widget's, with the screen's resolution and font options.
  PangoLayout* layout = gtk_widget_create_pango_layout(job->widget->gobj(), sample.c_str());
  PangoAttrList* attrs = style.attributes();
  pango_layout_set_attributes(layout, attrs);
  pango_attr_list_unref(attrs);
  cairo_move_to(cr, 0, 0);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  if (job->next < job->styles.size())
    Glib::signal_idle().connect_once([job] { prepareNextFont(job); }, Glib::PRIORITY_LOW);
}

}  // namespace

void prepareFonts(Gtk::Widget& widget, LiveToken::Weak live, std::vector<TextStyle> styles) {
  auto job = std::make_shared<FontsAhead>(FontsAhead{&widget, std::move(live), std::move(styles)});
  Glib::signal_idle().connect_once([job] { prepareNextFont(job); }, Glib::PRIORITY_LOW);
}

// ---- RankList ----

RankList::RankList(int rowHeight, double cornerRadius) : rowHeight_(rowHeight), radius_(cornerRadius) {
  set_can_focus(true);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::POINTER_MOTION_MASK | Gdk::LEAVE_NOTIFY_MASK |
             Gdk::KEY_PRESS_MASK);
  set_hexpand(true);
  get_accessible()->set_role(Atk::ROLE_LIST);
  signal_query_tooltip().connect([this](int x, int y, bool,
                                        const Glib::RefPtr<Gtk::Tooltip>& tip) { return queryTooltip(x, y, tip); },
                                 false);
  // Trackable: the connection ends with the list.
  ui::NetImageLoader::i().signalChanged().connect(sigc::mem_fun(*this, &RankList::onPictureChanged));
}

void RankList::onPictureChanged(const std::string& url) {
  // The rows draw what memory has now, or ask for it again.
  scaled_.erase(url);
  failed_.erase(url);
  queue_draw();
}

RankList::~RankList() {
  scrolled_.disconnect();
  dragged_.disconnect();
  focusShown_.disconnect();
}

void RankList::setRows(Rows rows) {
  rows_ = std::move(rows);
  cursor_ = 0;
  hover_.reset();
  pressed_.reset();
  requests_.clear();
  failed_.clear();
  tips_.clear();
  painted_ = {0, 0};
  lastViewFirst_ = 0;
  step_ = 0;
  place_.reset();
  announceCursor();
  queue_resize();
}

void RankList::get_preferred_height_vfunc(int& minimum, int& natural) const {
  // 100,000 rows of 72 px stay far below the int range and the 2^23 px cairo draws in.
  minimum = natural = static_cast<int>(std::min<std::size_t>(rows_.count * rowHeight_, 8'000'000));
}

void RankList::get_preferred_height_for_width_vfunc(int, int& minimum, int& natural) const {
  get_preferred_height_vfunc(minimum, natural);
}

void RankList::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = 240;
  natural = 360;
}

Gdk::Rectangle RankList::rowArea(std::size_t index) const {
  return Gdk::Rectangle(0, static_cast<int>(index) * rowHeight_, get_allocated_width(), rowHeight_);
}

std::optional<std::size_t> RankList::rowAt(double y) const {
  if (y < 0 || rowHeight_ <= 0) return std::nullopt;
  auto i = static_cast<std::size_t>(y / rowHeight_);
  if (i >= rows_.count) return std::nullopt;
  return i;
}

void RankList::paintFrame(cairo_t* cr, std::size_t index, int width) const {
  // The card's part around this row: fill, side borders, the curved top of the first row and bottom
  // of the last, a divider under every row but the last.
  const bool first = index == 0, last = index + 1 == rows_.count;
  const double h = rowHeight_, w = width, r = radius_;
  const double top = first ? r : 0, bottom = last ? r : 0;
  auto outline = [&](double inset) {
    const double x0 = inset, x1 = w - inset, y0 = inset * (first ? 1 : 0), y1 = h - inset * (last ? 1 : 0);
    cairo_new_path(cr);
    if (top > 0) {
      cairo_arc(cr, x0 + top, y0 + top, top - inset, M_PI, 1.5 * M_PI);
      cairo_arc(cr, x1 - top, y0 + top, top - inset, 1.5 * M_PI, 2 * M_PI);
    } else {
      cairo_move_to(cr, x0, y0);
      cairo_line_to(cr, x1, y0);
    }
    if (bottom > 0) {
      cairo_arc(cr, x1 - bottom, y1 - bottom, bottom - inset, 0, 0.5 * M_PI);
      cairo_arc(cr, x0 + bottom, y1 - bottom, bottom - inset, 0.5 * M_PI, M_PI);
    } else {
      cairo_line_to(cr, x1, y1);
      cairo_line_to(cr, x0, y1);
    }
    cairo_close_path(cr);
  };
  const auto deco = AppTheme::cardDecoration({.radius = radius_});
  outline(0);
  deco.color.setSource(cr);
  cairo_fill(cr);
  if (rows_.background)
    if (auto bg = rows_.background(index)) {
      outline(1);
      bg->setSource(cr);
      cairo_fill(cr);
    }
  // Border: the sides always, the top on the first row, the bottom on the last.
  deco.borderColor.setSource(cr);
  cairo_set_line_width(cr, 1);
  outline(0.5);
  if (!first || !last) {
    // Open ends where the card goes on: stroke only the sides and the closed end.
    cairo_new_path(cr);
    cairo_move_to(cr, 0.5, first ? top : 0);
    cairo_line_to(cr, 0.5, last ? h - bottom : h);
    cairo_move_to(cr, w - 0.5, first ? top : 0);
    cairo_line_to(cr, w - 0.5, last ? h - bottom : h);
    cairo_stroke(cr);
    if (first) {
      cairo_new_path(cr);
      cairo_arc(cr, top, top, top - 0.5, M_PI, 1.5 * M_PI);
      cairo_arc(cr, w - top, top, top - 0.5, 1.5 * M_PI, 2 * M_PI);
      cairo_stroke(cr);
    }
    if (last) {
      cairo_new_path(cr);
      cairo_arc(cr, w - bottom, h - bottom, bottom - 0.5, 0, 0.5 * M_PI);
      cairo_arc(cr, bottom, h - bottom, bottom - 0.5, 0.5 * M_PI, M_PI);
      cairo_stroke(cr);
    }
  } else {
    cairo_stroke(cr);
  }
  if (!last) {
    cairo_rectangle(cr, 16, h - 1, w - 32, 1);
    cairo_fill(cr);
  }
}

bool RankList::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const int width = get_allocated_width();
  double x0, y0, x1, y1;
  cr->get_clip_extents(x0, y0, x1, y1);
  std::size_t first = 0, end = 0;
  if (rows_.count > 0 && rowHeight_ > 0 && y1 > 0) {
    first = static_cast<std::size_t>(std::max(0.0, y0) / rowHeight_);
    end = std::min(rows_.count, static_cast<std::size_t>(std::ceil(y1 / rowHeight_)));
  }
  painted_ = {first, end};
  cairo_t* c = cr->cobj();
  for (std::size_t i = first; i < end; ++i) {
    cairo_save(c);
    cairo_translate(c, 0, static_cast<double>(i) * rowHeight_);
    paintFrame(c, i, width);
    if (hover_ == i || pressed_ == i) {
      cairo_rectangle(c, 1, first ? 0 : 1, width - 2, rowHeight_ - 1);
      palette::ink.withOpacity(pressed_ == i ? 0.07 : 0.035).setSource(c);
      cairo_fill(c);
    }
    tips_.erase(i);
    RowPainter painter(*this, i);
    if (rows_.paint) rows_.paint(c, i, width, rowHeight_, painter);
    // Only once the keyboard is in use in the window, as GTK draws its own rings: not after a press.
    if (has_visible_focus() && cursor_ == i) {
      palette::green.setSource(c);
      cairo_set_line_width(c, 2);
      // Rounded with the card at its first and last rows.
      const double card = std::max(kFocusRadius, radius_ - kFocusInset);
      const double top = i == 0 ? card : kFocusRadius, bottom = i + 1 == rows_.count ? card : kFocusRadius;
      const double x0 = kFocusInset, y0 = kFocusInset, x1 = width - kFocusInset, y1 = rowHeight_ - kFocusInset;
      cairo_new_path(c);
      cairo_arc(c, x0 + top, y0 + top, top, M_PI, 1.5 * M_PI);
      cairo_arc(c, x1 - top, y0 + top, top, 1.5 * M_PI, 2 * M_PI);
      cairo_arc(c, x1 - bottom, y1 - bottom, bottom, 0, 0.5 * M_PI);
      cairo_arc(c, x0 + bottom, y1 - bottom, bottom, 0.5 * M_PI, M_PI);
      cairo_close_path(c);
      cairo_stroke(c);
    }
    cairo_restore(c);
  }
  // Rows out of view let go of their picture loads and tooltips; a paint clipped to a few rows
  // (another widget painting the list under itself) leaves the others theirs.
  const auto [viewFirst, viewEnd] = inView();
  if (viewFirst != lastViewFirst_) {
    step_ = static_cast<std::ptrdiff_t>(viewFirst) - static_cast<std::ptrdiff_t>(lastViewFirst_);
    lastViewFirst_ = viewFirst;
  }
  scheduleAhead();
  for (auto it = requests_.begin(); it != requests_.end();)
    it = (it->first < viewFirst || it->first >= viewEnd) ? requests_.erase(it) : std::next(it);
  for (auto it = tips_.begin(); it != tips_.end();)
    it = (it->first < viewFirst || it->first >= viewEnd) ? tips_.erase(it) : std::next(it);
  return true;
}

std::pair<std::size_t, std::size_t> RankList::inView() {
  int top = 0;
  auto adj = adjustment(top);
  if (!adj || rowHeight_ <= 0) return {0, rows_.count};
  const double y0 = adj->get_value() - top, y1 = y0 + adj->get_page_size();
  if (y1 <= 0) return {0, 0};
  const auto first = static_cast<std::size_t>(std::max(0.0, y0) / rowHeight_);
  const auto end = static_cast<std::size_t>(std::ceil(y1 / rowHeight_)) + 1;
  return {first > 0 ? first - 1 : 0, std::min(rows_.count, end)};
}

void RankList::scheduleAhead() {
  if (aheadQueued_) return;
  aheadQueued_ = true;
  // After the frame: the texts of the rows the next frame is likely to show (as far on as the last
  // scroll went, or the rows beside the view when it stood still) are laid out while the loop is
  // idle, so that frame finds them ready; and the layouts beyond the cache's capacity go.
  postIdle([this, live = live_.weak()] {
    if (!live) return;
    aheadQueued_ = false;
    layOutAhead();
    TextLayouts::i().trim();
  });
}

void RankList::layOutAhead() {
  if (!get_realized() || !rows_.paint || rows_.count == 0) return;
  const auto [first, end] = inView();
  if (first >= end) return;
  const auto count = static_cast<std::ptrdiff_t>(rows_.count);
  std::vector<std::pair<std::ptrdiff_t, std::ptrdiff_t>> ranges;
  if (step_ != 0 && std::abs(step_) < count) {
    ranges.emplace_back(static_cast<std::ptrdiff_t>(first) + step_, static_cast<std::ptrdiff_t>(end) + step_);
  } else {
    ranges.emplace_back(static_cast<std::ptrdiff_t>(end), static_cast<std::ptrdiff_t>(end) + 3);
    ranges.emplace_back(static_cast<std::ptrdiff_t>(first) - 3, static_cast<std::ptrdiff_t>(first));
  }
  // Painted on a 1 × 1 surface, with the layouts' context as the screen's latest frame left it: the
  // drawing itself is next to nothing.
  if (!aheadSurface_) aheadSurface_.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1), cairo_surface_destroy);
  cairo_t* c = cairo_create(aheadSurface_.get());
  TextLayouts::i().setAhead(true);
  const int width = get_allocated_width();
  for (auto [from, to] : ranges)
    for (std::ptrdiff_t i = std::max<std::ptrdiff_t>(0, from); i < std::min(count, to); ++i) {
      const auto index = static_cast<std::size_t>(i);
      if (index >= first && index < end) continue;
      cairo_save(c);
      RowPainter painter(*this, index, true);
      rows_.paint(c, index, width, rowHeight_, painter);
      cairo_restore(c);
    }
  TextLayouts::i().setAhead(false);
  cairo_destroy(c);
}

std::size_t RankList::pictureRequests() const {
  std::size_t n = 0;
  for (const auto& [index, waits] : requests_)
    for (const auto& [url, request] : waits) n += request.pending() ? 1 : 0;
  return n;
}

void RankList::on_unmap() {
  // Off the screen (another tab, a page over it): no row is in view.
  requests_.clear();
  Gtk::DrawingArea::on_unmap();
}

bool RankList::on_button_press_event(GdkEventButton* event) {
  if (event->button != 1 || event->type != GDK_BUTTON_PRESS) return false;
  pressing_ = true;  // the press decides the row, not the place the keyboard left
  grab_focus();
  pressing_ = false;
  pressed_ = rowAt(event->y);
  if (pressed_) {
    cursor_ = *pressed_;
    announceCursor();
  }
  queue_draw();
  return true;
}

bool RankList::on_button_release_event(GdkEventButton* event) {
  if (event->button != 1) return false;
  auto pressed = pressed_;
  pressed_.reset();
  queue_draw();
  if (pressed && rowAt(event->y) == pressed && rows_.activate) rows_.activate(*pressed);
  return true;
}

bool RankList::on_motion_notify_event(GdkEventMotion* event) {
  auto row = rowAt(event->y);
  if (row != hover_) {
    hover_ = row;
    queue_draw();
  }
  return false;
}

bool RankList::on_leave_notify_event(GdkEventCrossing*) {
  if (hover_) {
    hover_.reset();
    queue_draw();
  }
  return false;
}

Glib::RefPtr<Gtk::Adjustment> RankList::adjustment(int& top) {
  for (Gtk::Widget* w = get_parent(); w; w = w->get_parent()) {
    auto* viewport = dynamic_cast<Gtk::Viewport*>(w);
    if (!viewport || !viewport->get_child()) continue;
    int x = 0;
    if (!translate_coordinates(*viewport->get_child(), 0, 0, x, top)) return {};
    return viewport->get_vadjustment();
  }
  return {};
}

void RankList::moveCursor(std::size_t index) {
  if (rows_.count == 0) return;
  cursor_ = std::min(index, rows_.count - 1);
  int top = 0;
  if (auto adj = adjustment(top)) {
    const double rowTop = top + static_cast<double>(cursor_) * rowHeight_;
    const double rowBottom = rowTop + rowHeight_;
    // What floats over the view's bottom hides the rows under it.
    const double value = adj->get_value(), page = adj->get_page_size();
    const double clear = std::max(static_cast<double>(rowHeight_), page - bottomInset_);
    if (cursor_ == 0)
      adj->set_value(adj->get_lower());  // the head above the rows too
    else if (cursor_ + 1 == rows_.count)
      adj->set_value(std::max(rowTop, adj->get_upper() - page));  // and the room under them
    else if (rowTop < value)
      adj->set_value(rowTop);
    else if (rowBottom > value + clear)
      adj->set_value(std::min(rowBottom - clear, adj->get_upper() - page));
  }
  keepPlace();
  announceCursor();
  queue_draw();
}

bool RankList::on_key_press_event(GdkEventKey* event) {
  if (rows_.count == 0) return false;
  // Tab takes the keyboard elsewhere: from here, as the view stands now.
  keepPlace();
  if (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) return false;
  int top = 0;
  auto adj = adjustment(top);
  const double clear = adj ? adj->get_page_size() - bottomInset_ : 0;
  const std::size_t perPage = std::max<std::size_t>(1, adj ? static_cast<std::size_t>(clear / rowHeight_) - 1 : 8);
  const std::size_t last = rows_.count - 1;
  switch (event->keyval) {
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down: moveCursor(std::min(last, cursor_ + 1)); return true;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up: moveCursor(cursor_ == 0 ? 0 : cursor_ - 1); return true;
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down: moveCursor(std::min(last, cursor_ + perPage)); return true;
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up: moveCursor(cursor_ > perPage ? cursor_ - perPage : 0); return true;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home: moveCursor(0); return true;
    case GDK_KEY_End:
    case GDK_KEY_KP_End: moveCursor(last); return true;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
    case GDK_KEY_space:
      if (rows_.activate) rows_.activate(cursor_);
      return true;
    default: return false;
  }
}

void RankList::on_grab_focus() {
  // Taking the focus scrolls the scrolled window to the list's top (it is taller than the view),
  // whether by a press, Tab or the focus coming back after a page: the view stays where it is.
  int top = 0;
  auto adj = adjustment(top);
  const double value = adj ? adj->get_value() : 0;
  placeTaken_ = false;
  Gtk::DrawingArea::on_grab_focus();
  // (unless the focus coming in took the list back to where the keyboard left it)
  if (adj && !placeTaken_) adj->set_value(value);
}

bool RankList::on_focus_in_event(GdkEventFocus*) {
  watchScrolling();
  int top = 0;
  if (auto adj = adjustment(top)) {
    if (place_ && !pressing_ && place_->cursor < rows_.count) {
      // Back from the controls above by Tab: where the keyboard left the list.
      adj->set_value(place_->value);
      cursor_ = place_->cursor;
      placeTaken_ = true;
    } else {
      // The cursor comes to a row in view, not to one far above it.
      const double firstInView = std::max(0.0, adj->get_value() - top) / rowHeight_;
      const double lastInView = (adj->get_value() + adj->get_page_size() - bottomInset_ - top) / rowHeight_ - 1;
      if (cursor_ < firstInView || cursor_ > lastInView)
        cursor_ = std::min(rows_.count ? rows_.count - 1 : 0, static_cast<std::size_t>(std::ceil(firstInView)));
    }
  }
  keepPlace();
  announceCursor();
  queue_draw();
  return false;
}

void RankList::keepPlace() {
  int top = 0;
  auto adj = has_focus() ? adjustment(top) : Glib::RefPtr<Gtk::Adjustment>();
  if (adj) place_ = Place{adj->get_value(), cursor_};
}

void RankList::watchScrolling() {
  // The ring comes with the first key in the window, which may be one the list does not take.
  if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel()); window && !focusShown_.connected())
    focusShown_ = window->property_focus_visible().signal_changed().connect([this] { queue_draw(); });
  if (scrolled_.connected()) return;
  Gtk::ScrolledWindow* scroller = nullptr;
  for (Gtk::Widget* w = get_parent(); w && !scroller; w = w->get_parent())
    scroller = dynamic_cast<Gtk::ScrolledWindow*>(w);
  if (!scroller) return;
  // The user scrolled the view (the wheel, or the scroll bar): the place kept is no longer theirs.
  scrolled_ = scroller->signal_scroll_event().connect(
      [this](GdkEventScroll*) {
        place_.reset();
        return false;
      },
      false);
  if (auto* bar = scroller->get_vscrollbar())
    dragged_ = bar->signal_button_press_event().connect(
        [this](GdkEventButton*) {
          place_.reset();
          return false;
        },
        false);
}

bool RankList::on_focus_out_event(GdkEventFocus*) {
  queue_draw();
  return false;
}

bool RankList::queryTooltip(int x, int y, const Glib::RefPtr<Gtk::Tooltip>& tooltip) {
  auto row = rowAt(y);
  if (!row) return false;
  auto it = tips_.find(*row);
  if (it == tips_.end()) return false;
  for (const auto& t : it->second) {
    const auto& a = t.area;
    if (x >= a.get_x() && x < a.get_x() + a.get_width() && y >= a.get_y() && y < a.get_y() + a.get_height()) {
      tooltip->set_text(ui::shownText(t.text));
      tooltip->set_tip_area(a);
      return true;
    }
  }
  return false;
}

void RankList::announceCursor() {
  std::string name = "Daftar peringkat";
  if (rows_.count && rows_.describe) name = rows_.describe(cursor_);
  get_accessible()->set_name(name);
}

Task<void> pushKeepingPlace(ui::InstantRoute<> route, RankList& list, Gtk::ScrolledWindow& scroll,
                            LiveToken::Weak screen) {
  auto* nav = ui::Navigator::of(list);
  if (!nav) co_return;
  auto adj = scroll.get_vadjustment();
  const double value = adj->get_value();
  const bool focused = list.has_focus();
  const std::size_t cursor = list.cursor();
  co_await nav->push(std::move(route));
  if (!screen) co_return;
  // Taking the focus keeps the view (on_grab_focus); the value is set again for a list that was
  // laid out anew meanwhile. The focus comes back while the view is still at its top, which
  // would move the cursor there: it goes back to the row that was opened.
  if (focused) list.grab_focus();
  adj->set_value(value);
  if (focused && cursor < list.count()) list.moveCursor(cursor);
}

}  // namespace td
