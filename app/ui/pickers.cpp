/*
 * Builds a month-grid date dialog and a two-field clock dialog, and runs each as a route. The show
 * functions at the end push a route whose builder creates the view, and their coroutine resumes
 * with whatever the view pops. The date view keeps the chosen day apart from the month on display,
 * so paging through months leaves the choice alone. The time view holds its state in its two spin
 * buttons and reads them when the choice is confirmed. Both views install the same style sheet
 * when constructed, before they add their classes.
 */
#include "ui/pickers.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/spinbutton.h>

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "ui/buttons.h"
#include "ui/icons.h"
#include "ui/keys.h"
#include "ui/kit.h"
#include "ui/theme.h"

namespace td::ui {

namespace {

// The day cells and the clock fields: the theme has no calendar of its own.
void installPickerCss() {
  // The provider is attached to the whole screen, so once per process is enough; adding it for
  // each dialog would pile up copies of the same rules.
  static bool done = false;
  if (done) return;
  done = true;
  using namespace palette;
  auto screen = Gdk::Screen::get_default();
  if (!screen) return;
  auto css = Gtk::CssProvider::create();
  const std::string flat = "background-image: none; box-shadow: none; text-shadow: none;";
  css->load_from_data("button.td-day {" + flat +
                      " min-width: 40px; min-height: 40px; padding: 0; border: none;"
                      " border-radius: 999px; background-color: transparent; color: " +
                      ink.css() +
                      "; font-weight: 500; }\n"
                      "button.td-day:hover { background-color: " +
                      ink.withOpacity(0.06).css() +
                      "; }\n"
                      "button.td-day.td-today { border: 1px solid " +
                      green.css() +
                      "; }\n"
                      "button.td-day.td-selected { background-color: " +
                      green.css() + "; color: " + white.css() +
                      "; }\n"
                      "button.td-day.td-selected label { color: " +
                      white.css() +
                      "; }\n"
                      // Round rings as the days are: inside the circle, clear of today's
                      // border, light on the chosen day's green.
                      "button.td-day:focus { outline: 2px solid " +
                      green.css() +
                      "; outline-offset: -2px; -gtk-outline-radius: 999px; }\n"
                      "button.td-day.td-today:focus { outline-offset: -5px; }\n"
                      "button.td-day.td-selected:focus { outline-color: " +
                      white.withOpacity(0.9).css() +
                      "; outline-offset: -4px; }\n"
                      "button.td-day:disabled, button.td-day:disabled label { color: " +
                      ink.withOpacity(0.3).css() +
                      "; }\n"
                      "spinbutton.td-clock {" +
                      flat +
                      " font-size: 32px; font-weight: 600; border-radius: 14px;"
                      " border: 1px solid " +
                      line.css() + "; background-color: " + paper.css() +
                      "; }\n"
                      "spinbutton.td-clock entry { min-width: 72px; }\n");
  // One step above application priority, so these rules win over style sheets added at that
  // priority even where those have more specific selectors.
  Gtk::StyleContext::add_provider_for_screen(screen, css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

std::string dateTitle(const CalendarDate& d) {
  return weekdayName(d.weekday()) + ", " + std::to_string(d.day) + " " + monthName(d.month) + " " +
         std::to_string(d.year);
}

std::string monthTitle(const CalendarDate& d) { return monthName(d.month) + " " + std::to_string(d.year); }

// The displayed month is stored as its first day, so comparing two such dates compares months.
CalendarDate firstOfMonth(CalendarDate d) { return {d.year, d.month, 1}; }

// The month grid dialog. Pops its navigator with the chosen date ("Pilih") or nothing ("Batal").
class DatePickerView : public Gtk::Box {
public:
  // Settles the bounds and the chosen day first, since the titles are built from them. The grid is
  // filled last because filling also touches the arrow buttons, which must exist by then.
  DatePickerView(Navigator& nav, DatePickerArgs args)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12), nav_(nav), first_(args.first), last_(args.last) {
    installPickerCss();
    // std::clamp is undefined when the upper bound lies below the lower one. Reversed bounds
    // shrink to the single day first_: with first 10 May and last 3 May, only 10 May can be
    // chosen.
    if (last_ < first_) last_ = first_;
    selected_ = std::clamp(args.initial, first_, last_);
    shown_ = firstOfMonth(selected_);
    today_ = CalendarDate::today();

    get_style_context()->add_class("td-dialog");
    set_size_request(360, -1);
    const TextTheme tt = AppTheme::textTheme();
    if (!args.helpText.empty()) {
      auto* help = styledLabel(args.helpText, tt.labelMedium.withColor(palette::muted));
      help->set_line_wrap(true);
      pack_start(*help, Gtk::PACK_SHRINK);
    }
    title_ = styledLabel(dateTitle(selected_), tt.headlineSmall);
    title_->set_line_wrap(true);
    pack_start(*title_, Gtk::PACK_SHRINK);

    auto* monthRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
    month_ = styledLabel(monthTitle(shown_), tt.titleMedium);
    monthRow->pack_start(*month_, Gtk::PACK_EXPAND_WIDGET);
    prev_ = iconButton(icons::chevronLeft, 20);
    prev_->set_name(kDatePrevName);
    next_ = iconButton(icons::chevronRight, 20);
    next_->set_name(kDateNextName);
    setAccessibleName(*prev_, "Bulan sebelumnya");
    setAccessibleName(*next_, "Bulan berikutnya");
    // shown_ is read when the arrow is pressed, so each press steps from the month then on
    // display.
    prev_->signal_clicked().connect([this] { showMonth(shown_.plusMonths(-1)); });
    next_->signal_clicked().connect([this] { showMonth(shown_.plusMonths(1)); });
    monthRow->pack_start(*prev_, Gtk::PACK_SHRINK);
    monthRow->pack_start(*next_, Gtk::PACK_SHRINK);
    pack_start(*monthRow, Gtk::PACK_SHRINK);

    grid_ = Gtk::make_managed<Gtk::Grid>();
    grid_->set_column_homogeneous(true);
    grid_->set_row_spacing(2);
    grid_->set_column_spacing(2);
    pack_start(*grid_, Gtk::PACK_SHRINK);

    auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    actions->set_halign(Gtk::ALIGN_END);
    auto* cancel = textButton("Batal");
    auto* choose = textButton("Pilih");
    markButton(*cancel, KeyMark::cancel);
    // Popping without a value completes the awaiting coroutine with nothing, unlike the pop below,
    // which carries the date.
    cancel->signal_clicked().connect([this] { nav_.pop(); });
    // selected_ is within the bounds here: it starts clamped, and days outside them are
    // insensitive and cannot be pressed.
    choose->signal_clicked().connect([this] { nav_.pop(selected_); });
    actions->pack_start(*cancel, Gtk::PACK_SHRINK);
    actions->pack_start(*choose, Gtk::PACK_SHRINK);
    pack_start(*actions, Gtk::PACK_SHRINK);

    fillGrid();
    show_all();
  }

private:
  // Changes the month on display and rebuilds the grid; selected_ and the large title stay as they
  // are.
  void showMonth(CalendarDate month) {
    // The limits are rounded down to their months. With first_ on 15 March, going back from April
    // gives 1 March, which must be accepted although it lies before first_ itself.
    month = std::clamp(month, firstOfMonth(first_), firstOfMonth(last_));
    if (month == shown_) return;
    shown_ = month;
    month_->set_text(monthTitle(shown_));
    fillGrid();
  }

  // Rebuilds headings and day buttons for shown_, then brings the arrows and the selection mark in
  // line with it. Runs once from the constructor and again on each change of month.
  void fillGrid() {
    // get_children() returns a separate list, so destroying the cells does not disturb the loop.
    // Afterwards days_ holds dangling pointers and has to be emptied before markSelected() reads
    // it.
    for (auto* child : grid_->get_children()) gtk_widget_destroy(child->gobj());
    days_.clear();
    const TextTheme tt = AppTheme::textTheme();
    for (int c = 0; c < 7; ++c) {
      // Weekdays are numbered from 1 and columns from 0, hence the shift; row 0 belongs to the
      // headings.
      auto* head = styledLabel(weekdayShortName(c + 1), tt.labelMedium.withColor(palette::muted), 0.5);
      grid_->attach(*head, c, 0);
    }
    // Number of empty cells before day 1. If the month starts on weekday 3, lead is 2: day 1 gets
    // cell 2 (column 2, row 1) and day 6 gets cell 7 (column 0, row 2).
    const int lead = shown_.weekday() - 1;
    const int count = CalendarDate::daysInMonth(shown_.year, shown_.month);
    for (int d = 1; d <= count; ++d) {
      const CalendarDate date{shown_.year, shown_.month, d};
      auto* b = Gtk::make_managed<Gtk::Button>(std::to_string(d));
      b->get_style_context()->add_class("td-day");
      if (date == today_) b->get_style_context()->add_class("td-today");
      b->set_sensitive(date >= first_ && date <= last_);
      // The date is captured by value, because the loop's own variable is gone when the button is
      // pressed.
      b->signal_clicked().connect([this, date] { select(date); });
      const int cell = lead + d - 1;
      grid_->attach(*b, cell % 7, 1 + cell / 7);
      // Pushed in day order, so index i is day i + 1; markSelected() depends on this.
      days_.push_back(b);
    }
    // Each arrow is disabled in the month of its bound; when both bounds share a month, both
    // arrows are.
    prev_->set_sensitive(shown_ > firstOfMonth(first_));
    next_->set_sensitive(shown_ < firstOfMonth(last_));
    // The new buttons carry no mark yet. Returning to the month of the chosen day shows it as
    // selected again.
    markSelected();
    grid_->show_all();
  }

  void select(CalendarDate date) {
    selected_ = date;
    title_->set_text(dateTitle(selected_));
    markSelected();
  }

  // Goes over the whole month, so the mark leaves the former day as the new one gets it. When
  // selected_ lies in another month, no button is marked.
  void markSelected() {
    for (std::size_t i = 0; i < days_.size(); ++i) {
      const bool on = selected_ == CalendarDate{shown_.year, shown_.month, int(i) + 1};
      auto ctx = days_[i]->get_style_context();
      if (on)
        ctx->add_class("td-selected");
      else
        ctx->remove_class("td-selected");
    }
  }

  Navigator& nav_;
  CalendarDate first_, last_, selected_, shown_, today_;
  Gtk::Label* title_ = nullptr;
  Gtk::Label* month_ = nullptr;
  Gtk::Button* prev_ = nullptr;
  Gtk::Button* next_ = nullptr;
  Gtk::Grid* grid_ = nullptr;
  // Not owned: the buttons belong to the grid, and the pointers last until the next fillGrid().
  std::vector<Gtk::Button*> days_;
};

// "H:MM" or "HH:MM" on the 24-hour clock.
std::optional<std::pair<int, int>> parseClock(const std::string& text) {
  const auto colon = text.find(':');
  // One or two characters before the colon and exactly two after it. "7:05" has its colon at 1 and
  // size 4, so it passes; "7:5" has size 3 and is refused.
  if (colon == std::string::npos || colon == 0 || colon > 2 || text.size() != colon + 3) return std::nullopt;
  int h = -1, m = -1;
  const char* s = text.data();
  auto r1 = std::from_chars(s, s + colon, h);
  auto r2 = std::from_chars(s + colon + 1, s + text.size(), m);
  // from_chars stops at the first non-digit without an error, so the end pointers are checked as
  // well: "1x:30" reads 1 but stops short of the colon.
  if (r1.ec != std::errc() || r1.ptr != s + colon || r2.ec != std::errc() || r2.ptr != s + text.size())
    return std::nullopt;
  // A minus sign is parsed too, so "12:-5" gets this far and is refused here, as "24:00" is.
  if (h < 0 || h > 23 || m < 0 || m > 59) return std::nullopt;
  return std::pair{h, m};
}

std::string twoDigits(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

// Builds a field running from 0 to `max` inclusive, in steps of 1 and page steps of 5. The page
// size is 0 because a larger one would lower the highest reachable value.
Gtk::SpinButton* clockField(int max, int value, const char* name) {
  auto adj = Gtk::Adjustment::create(value, 0, max, 1, 5, 0);
  auto* spin = Gtk::make_managed<Gtk::SpinButton>(adj, 1, 0);
  gtk_orientable_set_orientation(GTK_ORIENTABLE(spin->gobj()), GTK_ORIENTATION_VERTICAL);
  spin->set_numeric(true);
  // Stepping up from 59 minutes gives 0, and down from 0 gives 59; the hour field is not changed
  // by it.
  spin->set_wrap(true);
  // A typed number out of range, such as 75 minutes, is dropped for the previous value instead of
  // being moved to the nearest limit.
  spin->set_update_policy(Gtk::UPDATE_IF_VALID);
  spin->set_width_chars(2);
  spin->set_max_length(2);
  spin->set_alignment(0.5);
  spin->set_name(name);
  spin->get_style_context()->add_class("td-clock");
  // Always two digits, as a clock shows them.
  spin->signal_output().connect(
      [spin] {
        spin->set_text(twoDigits(spin->get_value_as_int()));
        // Tells GTK the text is already set. The `false` below connects this ahead of the default
        // handler, which would otherwise write 5 instead of 05.
        return true;
      },
      false);
  return spin;
}

class TimePickerView : public Gtk::Box {
public:
  // Expects hour and minute already in range; showTimePicker() gets them from parseClock() or its
  // default.
  TimePickerView(Navigator& nav, int hour, int minute) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16), nav_(nav) {
    installPickerCss();
    get_style_context()->add_class("td-dialog");
    set_size_request(300, -1);
    const TextTheme tt = AppTheme::textTheme();
    pack_start(*styledLabel("Pilih waktu", tt.headlineSmall), Gtk::PACK_SHRINK);

    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    row->set_halign(Gtk::ALIGN_CENTER);
    hour_ = clockField(23, hour, kTimeHourName);
    minute_ = clockField(59, minute, kTimeMinuteName);
    row->pack_start(*hour_, Gtk::PACK_SHRINK);
    auto* colon = styledLabel(":", tt.headlineSmall.withSize(32));
    colon->set_valign(Gtk::ALIGN_CENTER);
    row->pack_start(*colon, Gtk::PACK_SHRINK);
    row->pack_start(*minute_, Gtk::PACK_SHRINK);
    pack_start(*row, Gtk::PACK_SHRINK);

    auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    actions->set_halign(Gtk::ALIGN_END);
    auto* cancel = textButton("Batal");
    auto* choose = textButton("Pilih");
    markButton(*cancel, KeyMark::cancel);
    cancel->signal_clicked().connect([this] { nav_.pop(); });
    for (Gtk::SpinButton* field : {hour_, minute_}) submitOnReturn(*field, *choose);
    choose->signal_clicked().connect([this] {
      // Takes what was typed but not yet committed.
      hour_->update();
      minute_->update();
      // Hour 7 and minute 5 give "07:05", a text parseClock() accepts as the next initial value.
      nav_.pop(twoDigits(hour_->get_value_as_int()) + ":" + twoDigits(minute_->get_value_as_int()));
    });
    actions->pack_start(*cancel, Gtk::PACK_SHRINK);
    actions->pack_start(*choose, Gtk::PACK_SHRINK);
    pack_start(*actions, Gtk::PACK_SHRINK);
    show_all();
  }

private:
  Navigator& nav_;
  Gtk::SpinButton* hour_ = nullptr;
  Gtk::SpinButton* minute_ = nullptr;
};

}  // namespace

Task<std::optional<CalendarDate>> showDatePicker(Navigator& nav, DatePickerArgs args) {
  // The builder owns a copy of args. The view keeps a reference to the navigator it is given, so
  // that navigator must outlive it.
  auto route = dialogRoute<CalendarDate>(
      [args](Navigator& n) -> std::unique_ptr<Gtk::Widget> { return std::make_unique<DatePickerView>(n, args); });
  co_return co_await nav.push(std::move(route));
}

Task<std::optional<std::string>> showTimePicker(Navigator& nav, std::string initial) {
  // Text that cannot be parsed, such as "7:5" or an empty string, opens the dialog at 20:00
  // instead of failing.
  const auto [hour, minute] = parseClock(initial).value_or(std::pair{20, 0});
  auto route = dialogRoute<std::string>([hour, minute](Navigator& n) -> std::unique_ptr<Gtk::Widget> {
    return std::make_unique<TimePickerView>(n, hour, minute);
  });
  co_return co_await nav.push(std::move(route));
}

}  // namespace td::ui
