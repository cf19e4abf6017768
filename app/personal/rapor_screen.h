#pragma once
// The reading report of one recorded session ("Rapor Bacaan"): the tajwid score, a line per rule and
// the words to correct, or the note of a session read in ordinary mode. Opened from the session
// archive; its state (rapor_state.h) reads the report once.
#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>

#include <cstdint>
#include <string>
#include <vector>

#include "auth/auth.h"
#include "personal/rapor_state.h"
#include "ui/theme.h"

namespace td {

// The score's ring: 156 × 156, a 12 px stroke filled to persen / 100 (clamped) in gold-brown.
class RaporRing : public Gtk::DrawingArea {
public:
  explicit RaporRing(std::int64_t persen);
  double fraction() const { return fraction_; }

protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

private:
  double fraction_;
};

// A rule's short bar, filled to its ratio (clamped) in its colour.
class RaporBar : public Gtk::DrawingArea {
public:
  RaporBar(double ratio, Color color);
  double ratio() const { return ratio_; }
  Color color() const { return color_; }

protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

private:
  double ratio_;
  Color color_;
};

class RaporScreen : public Gtk::Box, public RaporHost {
public:
  RaporScreen(Auth auth, std::int64_t sessionId, std::string subtitle);
  ~RaporScreen() override;

  RaporScreenState& state() { return state_; }
  const std::string& subtitle() const { return subtitle_; }
  // What is shown now.
  bool spinnerShown() const { return spinner_; }
  RaporRing* ring() const { return ring_; }
  Gtk::Label* summaryLabel() const { return summary_; }
  const std::vector<RaporBar*>& ruleBars() const { return bars_; }

  // RaporHost. The state lives as long as this view: it is shown for all of its life.
  bool shown() const override { return true; }
  void rebuild() override;
  void showMessage(std::string text) override;

private:
  Gtk::Widget* messageView(const std::string& icon, const std::string& title, const std::string& second);
  Gtk::Widget* reportView(const api::Rapor& rapor);

  Auth auth_;
  std::string subtitle_;
  RaporScreenState state_;
  Gtk::Box* body_ = nullptr;
  bool spinner_ = false;
  RaporRing* ring_ = nullptr;
  Gtk::Label* summary_ = nullptr;
  std::vector<RaporBar*> bars_;
};

}  // namespace td
