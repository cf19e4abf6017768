#pragma once
// The waiting view shown where content is awaited: a pulsing row of nine bars in a round mint badge
// above a short text.
#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

#include <array>
#include <cstdint>
#include <string>

#include "ui/theme.h"

namespace td::ui {

struct Bar {
  double factor = 0;
  Color color = palette::green;
};

// The animation's arithmetic, apart from any widget.
struct LoadingSplashState {
  static constexpr int kBars = 9;
  static constexpr std::int64_t kPeriodMs = 1100;  // one way; the controller runs 0→1→0
  static constexpr double kBadge = 132, kBand = 64, kBarWidth = 5, kBarGap = 2.5, kLabelGap = 24;

  // The controller's value after `elapsedMs`: up from 0 to 1 in 1100 ms, back to 0, repeating.
  static double controllerValue(std::int64_t elapsedMs);
  // Bar i's relative height at controller value v: 0.35 + 0.65 × (0.5 + 0.5 × sin(2πv + i·2π/7)).
  static double factor(int i, double v);
  // 8 + 40 × factor, the factor clamped to 0..1.
  static double barHeight(double factor);
  static std::array<Bar, kBars> bars(double v);
};

class LoadingSplash : public Gtk::Box {
public:
  explicit LoadingSplash(const std::string& label);
  ~LoadingSplash() override;

  const std::string& label() const { return label_; }
  double value() const { return v_; }
  // Moves the animation to controller value v (the frame clock does this while shown).
  void setValue(double v);

private:
  bool onTick(const Glib::RefPtr<Gdk::FrameClock>& clock);
  bool drawBadge(const Cairo::RefPtr<Cairo::Context>& cr);
  bool drawBars(const Cairo::RefPtr<Cairo::Context>& cr);

  std::string label_;
  Gtk::Overlay badgeStack_;
  Gtk::DrawingArea badge_;  // drawn once per layout
  Gtk::DrawingArea bars_;   // redrawn on every tick, on top of the badge
  Gtk::Label text_;
  guint tick_ = 0;
  gint64 start_ = -1;
  double v_ = 0;
};

}  // namespace td::ui
