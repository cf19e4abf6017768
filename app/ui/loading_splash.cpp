/*
 * Animates a row of bars over a round badge, with a label below. Each frame tick turns the time
 * since the first tick into a value swinging between 0 and 1, keeps it in v_ and queues a redraw
 * of the bars, whose heights drawBars() derives from that value alone.
 */
#include "ui/loading_splash.h"

#include <gdkmm/frameclock.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace td::ui {

namespace {
constexpr double kTwoPi = 2 * std::numbers::pi;
}

// Climbs from 0 to 1 in one kPeriodMs and falls back in the next, so the value has no jump where
// the cycle restarts: at one and a half periods t is 1.5 and the result 0.5.
double LoadingSplashState::controllerValue(std::int64_t elapsedMs) {
  if (elapsedMs < 0) elapsedMs = 0;
  std::int64_t phase = elapsedMs % (2 * kPeriodMs);
  double t = static_cast<double>(phase) / kPeriodMs;
  return t <= 1 ? t : 2 - t;
}

// A sine kept between 0.35 and 1, each bar a seventh of a turn ahead of the one before. Bar 0 at v
// = 0 gives 0.675, which barHeight() turns into 35.
double LoadingSplashState::factor(int i, double v) {
  return 0.35 + 0.65 * (0.5 + 0.5 * std::sin(kTwoPi * v + i * kTwoPi / 7));
}

double LoadingSplashState::barHeight(double factor) { return 8 + 40 * std::clamp(factor, 0.0, 1.0); }

std::array<Bar, LoadingSplashState::kBars> LoadingSplashState::bars(double v) {
  std::array<Bar, kBars> out;
  for (int i = 0; i < kBars; ++i) out[static_cast<std::size_t>(i)] = Bar{factor(i, v), palette::green};
  return out;
}

LoadingSplash::LoadingSplash(const std::string& label) : Gtk::Box(Gtk::ORIENTATION_VERTICAL), label_(label) {
  using S = LoadingSplashState;
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  set_spacing(static_cast<int>(S::kLabelGap));

  badge_.set_size_request(static_cast<int>(S::kBadge), static_cast<int>(S::kBadge));
  badge_.signal_draw().connect(sigc::mem_fun(*this, &LoadingSplash::drawBadge));
  // A bar has a gap on both sides. drawBars() centres the row by the same sum, so the two must
  // stay alike.
  double rowWidth = S::kBars * (S::kBarWidth + 2 * S::kBarGap);
  bars_.set_size_request(static_cast<int>(std::ceil(rowWidth)), static_cast<int>(S::kBand));
  bars_.set_halign(Gtk::ALIGN_CENTER);
  bars_.set_valign(Gtk::ALIGN_CENTER);
  bars_.signal_draw().connect(sigc::mem_fun(*this, &LoadingSplash::drawBars));
  badgeStack_.add(badge_);
  badgeStack_.add_overlay(bars_);
  badgeStack_.set_halign(Gtk::ALIGN_CENTER);
  pack_start(badgeStack_, Gtk::PACK_SHRINK);

  setStyledText(text_, label_, AppTheme::textTheme().bodyMedium);
  text_.set_justify(Gtk::JUSTIFY_CENTER);
  text_.set_line_wrap(true);
  text_.set_halign(Gtk::ALIGN_CENTER);
  pack_start(text_, Gtk::PACK_SHRINK);
  show_all();

  tick_ = add_tick_callback(sigc::mem_fun(*this, &LoadingSplash::onTick));
}

LoadingSplash::~LoadingSplash() {
  // A destroyed widget has dropped its tick callbacks already.
  if (tick_ && gobj()) remove_tick_callback(tick_);
}

void LoadingSplash::setValue(double v) {
  v_ = v;
  bars_.queue_draw();
}

bool LoadingSplash::onTick(const Glib::RefPtr<Gdk::FrameClock>& clock) {
  gint64 now = clock->get_frame_time();
  // The frame clock counts microseconds from an arbitrary point, so the first tick becomes time
  // zero.
  if (start_ < 0) start_ = now;
  setValue(LoadingSplashState::controllerValue((now - start_) / 1000));
  return true;
}

bool LoadingSplash::drawBadge(const Cairo::RefPtr<Cairo::Context>& cr) {
  double w = badge_.get_allocated_width(), h = badge_.get_allocated_height();
  double r = std::min(w, h) / 2;
  palette::mint.setSource(cr->cobj());
  cr->arc(w / 2, h / 2, r, 0, kTwoPi);
  cr->fill();
  return true;
}

bool LoadingSplash::drawBars(const Cairo::RefPtr<Cairo::Context>& cr) {
  using S = LoadingSplashState;
  double h = bars_.get_allocated_height();
  double x = (bars_.get_allocated_width() - S::kBars * (S::kBarWidth + 2 * S::kBarGap)) / 2;
  for (const Bar& bar : S::bars(v_)) {
    double bh = S::barHeight(bar.factor);
    double bx = x + S::kBarGap, by = (h - bh) / 2, rad = S::kBarWidth / 2;
    bar.color.setSource(cr->cobj());
    cr->begin_new_sub_path();
    // The arcs are the round top and bottom; cairo joins them by a line on the right, and
    // close_path() adds the left side.
    cr->arc(bx + rad, by + rad, rad, std::numbers::pi, 0);
    cr->arc(bx + rad, by + bh - rad, rad, 0, std::numbers::pi);
    cr->close_path();
    cr->fill();
    x += S::kBarWidth + 2 * S::kBarGap;
  }
  return true;
}

}  // namespace td::ui
