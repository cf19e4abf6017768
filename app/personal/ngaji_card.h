#pragma once
// The home tab's personal reading card, and the road into the reading session for personal reading.
// The card is built anew on every rebuild of the home tab, so what waits after its buttons (the
// reading session, the personal reading screen) lives in free tasks that hold copies of what they
// need, never in the card.
#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>

#include <functional>
#include <optional>
#include <string>

#include "api/models/personal.h"
#include "core/liveness.h"
#include "core/task.h"
#include "ui/app_context.h"
#include "ui/screen_context.h"
#include "ui/theme.h"

namespace td {

// Pushes the reading session of personal reading on the navigator that holds `context`: the whole
// Mushaf, on the last page, tartil off with the default thresholds. Ends when it has been closed.
Task<void> openNgajiReading(ScreenContext context, AppContext app, api::NgajiSendiri ngaji);

// The card's texts.
struct NgajiCardView {
  std::optional<std::string> today;   // "Hari ini 3/10"
  Color todayColor = palette::muted;  // green once today's portion is reached
  std::string headline;
  std::string line;
  double fraction = 0;
  std::string readLabel;
  bool operator==(const NgajiCardView&) const = default;
};
// Fresh: nothing read yet, on page 1.
bool ngajiFresh(const api::NgajiSendiri& ngaji);
NgajiCardView ngajiCardView(const api::NgajiSendiri& ngaji);

class NgajiCard : public Gtk::EventBox {
public:
  NgajiCard(const AppContext& app, api::NgajiSendiri ngaji, std::function<void()> onChanged);
  std::string title() const { return "Ngaji Sendiri"; }

  const NgajiCardView& view() const { return view_; }
  Gtk::Label& todayLabel() { return *today_; }
  Gtk::Label& headlineLabel() { return *headline_; }
  Gtk::Label& lineLabel() { return *line_; }
  Gtk::Button& readButton() { return *read_; }
  Gtk::Label& readLabel() { return *readLabel_; }
  Gtk::Button& detailButton() { return *detail_; }

  // Pushes the personal reading screen; once it has been closed, onChanged.
  void openDetail(ScreenContext context);

protected:
  bool on_button_release_event(GdkEventButton* event) override;

private:
  ScreenContext context() { return ScreenContext{this, live_.weak()}; }

  AppContext app_;
  api::NgajiSendiri ngaji_;
  std::function<void()> onChanged_;
  NgajiCardView view_;
  Gtk::Label* today_ = nullptr;
  Gtk::Label* headline_ = nullptr;
  Gtk::Label* line_ = nullptr;
  Gtk::Button* read_ = nullptr;
  Gtk::Label* readLabel_ = nullptr;
  Gtk::Button* detail_ = nullptr;
  LiveToken live_;
};

}  // namespace td
