#pragma once
// The reading report of one recorded session ("Rapor Bacaan"): the tajwid score, a line per rule and
// the words to correct, or the note of a session read in ordinary mode. It reads the report once.
#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "api/models/reading.h"
#include "auth/auth.h"
#include "core/liveness.h"
#include "core/task.h"
#include "ui/theme.h"

namespace td {

// "<C> dari <T> kaidah dibaca tepat · <subtitle>", or the subtitle alone when no rule was scored.
std::string raporSummary(const api::Rapor& rapor, const std::string& subtitle);
// tepat / total in 0..1 (0 without occurrences).
double kaidahRatio(const api::RaporKaidah& k);
bool kaidahFullyRight(const api::RaporKaidah& k);
// The red note of a word to correct.
std::string perbaikanNote(const api::RaporPerbaikan& p);
// The message view's title for a report in ordinary mode.
std::string ordinaryTitle(const api::Rapor& rapor);

class RaporScreenState {
public:
  enum class Load { waiting, failed, done };
  RaporScreenState(Auth auth, std::int64_t sessionId);
  // The one read; `changed` runs when it ends, while this state lives.
  void start(std::function<void()> changed);
  Load load() const { return load_; }
  // The failure's text, "Exception: " removed.
  const std::string& error() const { return error_; }
  const std::optional<api::Rapor>& rapor() const { return rapor_; }

private:
  Task<void> run(std::function<void()> changed);

  Auth auth_;
  std::int64_t sessionId_;
  Load load_ = Load::waiting;
  std::string error_;
  std::optional<api::Rapor> rapor_;
  LiveToken live_;
};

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

class RaporScreen : public Gtk::Box {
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

private:
  void build();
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
