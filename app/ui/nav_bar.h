#pragma once
// The main shell's floating navigation bar: a rounded translucent bar over the bottom of the tabs,
// what lies behind it blurred, a sliding selection pill, four items, the rank badge on "Peringkat"
// and the unread dot on "Saya". GTK 3 has no backdrop blur: the bar paints the widget behind it
// into a quarter-resolution surface and blurs that by hand.
#include <cairo.h>
#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/overlay.h>
#include <gtkmm/togglebutton.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/observable.h"
#include "core/stream.h"
#include "ui/theme.h"

namespace td::ui {

// ---- Logic, without a display ----

// "999+" above 999, else "#" and the rank.
std::string rankBadgeText(std::int64_t rank);
// The pill's horizontal alignment for a (possibly fractional, while sliding) tab: -1 … 1.
double pillAlignment(double tab);
double easeOutCubic(double t);

struct Rect {
  double x = 0, y = 0, w = 0, h = 0;
};

// Where everything of the bar lies inside a widget of `width` × kHeight.
struct GlassNavGeometry {
  static constexpr double kMarginSide = 16, kMarginBottom = 12, kBarHeight = 64, kPadding = 6;
  static constexpr double kRadius = 32, kPillRadius = 26, kIconSize = 23, kIconGap = 3, kLabelSize = 10.5;
  // Room above the bar for its shadow.
  static constexpr double kShadowRoom = 12;
  static constexpr double kHeight = kShadowRoom + kBarHeight + kMarginBottom;
  // What the bar covers of a tab's bottom, and a little air above it: a tab keeps the control the
  // keyboard is on clear of it.
  static constexpr int kCovered = static_cast<int>(kBarHeight + kMarginBottom) + 8;

  explicit GlassNavGeometry(double width, double labelHeight = 14);
  Rect bar, inner;
  std::array<Rect, 4> items;  // the tap areas
  std::array<Rect, 4> icons;
  Rect pill(double tab) const;
  // The badge's box for a text box of `textW` × `textH` (padding 5 × 1, at least 16 wide).
  Rect badge(double textW, double textH) const;
  Rect dot() const;
  // The item under (x, y), or -1.
  int itemAt(double x, double y) const;
};

// Blurs an ARGB32 image surface in place: three box blurs, as close as they come to a Gaussian of
// `sigma` (in the surface's pixels).
void blurImageSurface(cairo_surface_t* surface, double sigma);

// The quarter-resolution blur of whatever `paint` draws into the rectangle `area` (in paint's
// coordinates), for a Gaussian of `sigma` at full resolution. The caller destroys the surface and
// draws it scaled by 4 at (area.x, area.y).
cairo_surface_t* blurredBackdrop(const std::function<void(cairo_t*)>& paint, Rect area, double sigma);

// ---- Widget ----

class GlassNav : public Gtk::DrawingArea {
public:
  // `unread`: the count of unread notifications behind the dot; it must outlive the bar.
  GlassNav(int tab, std::function<void(int)> onTap, std::optional<std::int64_t> rank, Observable<std::int64_t>& unread);
  ~GlassNav() override;

  void setTab(int tab);  // slides the pill there in 220 ms
  void setRank(std::optional<std::int64_t> rank);
  // The widget whose pixels lie behind the bar (the tab stack); nullptr: no blur.
  void setBackdrop(Gtk::Widget* backdrop) { backdrop_ = backdrop; }

  int tab() const { return tab_; }
  std::optional<std::int64_t> rank() const { return rank_; }
  std::optional<std::string> badgeText() const;
  bool dotShown() const;
  double pillPosition() const { return pillPos_; }
  // Acts as a tap on item `index` (what a click there does).
  void tap(int index);

  static constexpr double kSigma = 20;
  static constexpr std::int64_t kSlideMs = 220;

protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  bool on_button_release_event(GdkEventButton* event) override;

private:
  void paintBackdrop(cairo_t* cr, const GlassNavGeometry& g);
  void paintShadow(cairo_t* cr, const GlassNavGeometry& g);
  bool onTick(const Glib::RefPtr<Gdk::FrameClock>& clock);

  int tab_;
  std::function<void(int)> onTap_;
  std::optional<std::int64_t> rank_;
  Gtk::Widget* backdrop_ = nullptr;
  Observable<std::int64_t>& unreadCount_;
  Subscription unread_;
  double pillPos_;
  double slideFrom_ = 0;
  std::int64_t slideStartUs_ = -1;
  guint tickId_ = 0;
  cairo_surface_t* shadow_ = nullptr;  // cached for shadowWidth_
  int shadowWidth_ = 0;
};

// The bar with a real tab over each item: the keyboard reaches each in order (Tab, Return, space)
// and a screen reader reads them as tabs, the shown one selected. The bar still draws them all.
class GlassNavTabs : public Gtk::Overlay {
public:
  GlassNavTabs(int tab, std::function<void(int)> onTap, std::optional<std::int64_t> rank,
               Observable<std::int64_t>& unread);
  GlassNav& bar() { return bar_; }
  Gtk::ToggleButton& tabButton(int index) { return *tabs_.at(static_cast<std::size_t>(index)); }
  // The bar's setTab, the tabs' selection with it.
  void setTab(int tab);

private:
  void sync();
  GlassNav bar_;
  Gtk::Box row_;
  std::array<Gtk::ToggleButton*, 4> tabs_{};
  bool syncing_ = false;
};

}  // namespace td::ui
