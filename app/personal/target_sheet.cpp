/*
 * Lets the user choose a reading target: a fixed plan, an end date from a picker, a number of
 * pages a day, or none. TargetSheetState builds the target values and holds the stepper's number;
 * TargetSheet draws the controls and passes the choice to done(), which pops the sheet with the
 * target as its result. showTargetSheet() pushes the sheet and waits for that result, so the
 * chosen target is handed to the caller and not saved here.
 */
#include "personal/target_sheet.h"

#include <gtkmm/cssprovider.h>

#include "ui/buttons.h"
#include "ui/icons.h"
#include "ui/kit.h"
#include "ui/overlays.h"
#include "ui/theme.h"

namespace td {

namespace {

const ui::Icon kSunrise{"sunrise"}, kCalendarCheck{"calendar-check"}, kCalendarNote{"calendar-note"},
    kCalendarMonth{"calendar-month"}, kMinus{"minus"};

// An outlined square button holding one icon, drawn faint while it is disabled.
Gtk::Button* stepButton(const ui::Icon& icon, ui::IconView** view) {
  auto* b = Gtk::make_managed<Gtk::Button>();
  b->get_style_context()->add_class("td-outlined");
  auto css = Gtk::CssProvider::create();
  css->load_from_data("button { padding: 0; min-width: 44px; min-height: 44px; }");
  // One above application priority, so these sizes win over rules loaded at that priority, for
  // this button alone.
  b->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  *view = Gtk::make_managed<ui::IconView>(icon, 20, palette::ink);
  b->add(**view);
  b->set_valign(Gtk::ALIGN_CENTER);
  return b;
}

}  // namespace

std::string fmtDate(const api::DateTime& date) { return ui::dayMonthYear(ui::CalendarDate::of(date)); }
std::string fmtDate(const ui::CalendarDate& date) { return ui::dayMonthYear(date); }

// ---- State ----

TargetSheetState::TargetSheetState(api::NgajiTarget target) : target_(std::move(target)) {
  // A service value below the stepper's floor is no number of pages: the default stands in.
  perHari_ = target_.pagesPerDay && *target_.pagesPerDay >= kMinPerDay ? *target_.pagesPerDay : 10;
}

// The bound is checked here as well as through the button's sensitivity, so the number stays in
// range whoever calls.
void TargetSheetState::lower() {
  if (canLower()) --perHari_;
}

void TargetSheetState::raise() {
  if (canRaise()) ++perHari_;
}

ui::CalendarDate TargetSheetState::today() { return ui::CalendarDate::today(); }

// Today counts as the first day, so 30 days end 29 days ahead: from 1 March to 30 March.
std::string TargetSheetState::subtitle30() const { return "Sampai " + fmtDate(today().plusDays(29)); }
std::string TargetSheetState::subtitle40() const { return "Sampai " + fmtDate(today().plusDays(39)); }

// A "harian" target carries pages per day and no end date; a "tanggal" one, from onDate(), is the
// reverse.
api::NgajiTarget TargetSheetState::juzSehari() const {
  api::NgajiTarget t;
  t.kind = "harian";
  t.pagesPerDay = 20;
  t.label = "1 juz sehari";
  return t;
}

// The offset must stay equal to the one in subtitle30(), or the row would promise another date
// than it sets.
api::NgajiTarget TargetSheetState::khatam30() const {
  api::NgajiTarget t = onDate(today().plusDays(29));
  t.label = "Khatam 30 hari";
  return t;
}

api::NgajiTarget TargetSheetState::khatam40() const {
  api::NgajiTarget t = onDate(today().plusDays(39));
  t.label = "Khatam 40 hari";
  return t;
}

// Sets no label; the fixed plans add theirs afterwards, and a picked date goes without.
api::NgajiTarget TargetSheetState::onDate(const ui::CalendarDate& day) const {
  api::NgajiTarget t;
  t.kind = "tanggal";
  t.endDate = day.toDateTime();
  return t;
}

api::NgajiTarget TargetSheetState::pakai() const {
  api::NgajiTarget t;
  t.kind = "harian";
  t.pagesPerDay = perHari_;
  return t;
}

// A default-built target means no target. It goes through done() like the other choices, so the
// caller receives a value for it.
api::NgajiTarget TargetSheetState::none() const { return api::NgajiTarget{}; }

ui::DatePickerArgs TargetSheetState::datePickerArgs() const {
  // Read once, so that the limits and the fallback date count from the same day even if midnight
  // passes.
  const ui::CalendarDate first = today();
  ui::DatePickerArgs args;
  args.helpText = "Khatam sebelum tanggal";
  args.first = first;
  args.last = first.plusDays(730);
  args.initial = target_.endDate ? ui::CalendarDate::of(*target_.endDate) : first.plusDays(29);
  return args;
}

// ---- Sheet ----

TargetSheet::TargetSheet(ui::Navigator& nav, api::NgajiTarget target)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), nav_(nav), state_(std::move(target)) {
  const TextTheme tt = AppTheme::textTheme();
  auto* title = ui::styledLabel("Target khatam", tt.titleLarge);
  pack_start(*title, Gtk::PACK_SHRINK);
  auto* hint = ui::styledLabel("Porsi harian menyesuaikan sendiri bila ada hari terlewat.",
                               tt.bodySmall.withColor(palette::muted));
  hint->set_line_wrap(true);
  hint->set_margin_top(4);
  pack_start(*hint, Gtk::PACK_SHRINK);

  auto* rows = Gtk::make_managed<ui::TdGroup>();
  rows->set_margin_top(16);
  auto row = [&](ui::Icon icon, std::string title, std::string subtitle, std::function<void()> onTap) {
    rows->append(Gtk::make_managed<ui::TdRow>(
        ui::TdRowArgs{std::move(icon), std::move(title), std::move(subtitle), std::move(onTap)}));
  };
  row(kSunrise, "1 juz sehari", "20 halaman \u00B7 khatam \u00B130 hari", [this] { done(state_.juzSehari()); });
  row(kCalendarCheck, "Khatam 30 hari", state_.subtitle30(), [this] { done(state_.khatam30()); });
  row(kCalendarNote, "Khatam 40 hari", state_.subtitle40(), [this] { done(state_.khatam40()); });
  row(kCalendarMonth, "Pilih tanggal khatam", "Mis. sebelum Idul Fitri", [this] { spawn(pickDate(), "[ngaji]"); });
  pack_start(*rows, Gtk::PACK_SHRINK);

  auto* stepper = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  stepper->set_margin_top(16);
  perHari_ = ui::styledLabel("", tt.titleMedium);
  perHari_->set_valign(Gtk::ALIGN_CENTER);
  stepper->pack_start(*perHari_, Gtk::PACK_EXPAND_WIDGET);
  ui::IconView* minusIcon = nullptr;
  ui::IconView* plusIcon = nullptr;
  minus_ = stepButton(kMinus, &minusIcon);
  plus_ = stepButton(ui::icons::plus, &plusIcon);
  minus_->set_tooltip_text("Kurangi");
  plus_->set_tooltip_text("Tambah");
  minus_->signal_clicked().connect([this] {
    state_.lower();
    showPerHari();
  });
  plus_->signal_clicked().connect([this] {
    state_.raise();
    showPerHari();
  });
  // The icons follow their buttons' sensitivity.
  auto follow = [](Gtk::Button* b, ui::IconView* icon) {
    // GTK passes the previous flags to this signal, so the handler asks the button for its present
    // state. Only the colour changes; the icon is set to itself.
    b->signal_state_flags_changed().connect(
        [b, icon](Gtk::StateFlags) { icon->set(icon->icon(), b->is_sensitive() ? palette::ink : palette::faint); });
  };
  follow(minus_, minusIcon);
  follow(plus_, plusIcon);
  stepper->pack_start(*minus_, Gtk::PACK_SHRINK);
  stepper->pack_start(*plus_, Gtk::PACK_SHRINK);
  pakai_ = ui::filledButton("Pakai");
  pakai_->set_margin_start(8);
  pakai_->signal_clicked().connect([this] { done(state_.pakai()); });
  stepper->pack_start(*pakai_, Gtk::PACK_SHRINK);
  pack_start(*stepper, Gtk::PACK_SHRINK);

  if (state_.offersNone()) {
    none_ = ui::textButton("Tanpa target");
    none_->set_halign(Gtk::ALIGN_CENTER);
    none_->set_margin_top(12);
    none_->signal_clicked().connect([this] { done(state_.none()); });
    pack_start(*none_, Gtk::PACK_SHRINK);
  }
  // Comes after follow() is connected, so a button that starts at its bound gets its faint icon
  // too; it also fills the label created empty above.
  showPerHari();
  show_all();
}

// Has to run after each change of the number, or the label would lag and a button could stay
// enabled at its bound.
void TargetSheet::showPerHari() {
  perHari_->set_text(std::to_string(state_.perHari()) + " halaman sehari");
  minus_->set_sensitive(state_.canLower());
  plus_->set_sensitive(state_.canRaise());
}

// The navigator's top widget may be the sheet itself or a wrapper around it, such as the one
// showTargetSheet() pushes, so both are accepted. With no entries, or another widget on top, the
// choice is dropped instead of popping someone else's route.
void TargetSheet::done(api::NgajiTarget target) {
  // Only the sheet on top closes (not a picker opened over it).
  Gtk::Widget* top = nav_.depth() ? nav_.widgetAt(nav_.depth() - 1) : nullptr;
  if (!top || (top != this && !is_ancestor(*top))) return;
  nav_.pop(std::move(target));
}

Task<void> TargetSheet::pickDate() {
  // Taken before the wait, because the sheet can be destroyed while the picker is open, and state_
  // and done() must not be used then.
  auto weak = live_.weak();
  auto picked = ui::showDatePicker(nav_, state_.datePickerArgs());
  const std::optional<ui::CalendarDate> day = co_await picked;
  // Cancelling leaves the sheet open.
  if (!day || !weak) co_return;
  done(state_.onDate(*day));
}

// The result is what done() pops; the route's builder holds its own copy of the current target.
Task<std::optional<api::NgajiTarget>> showTargetSheet(ui::Navigator& nav, api::NgajiTarget target) {
  auto route = ui::sheetRoute<api::NgajiTarget>([target](ui::Navigator& n) {
    // The sheet takes the height it needs, up to the window's.
    return ui::sheetWidget(Gtk::make_managed<TargetSheet>(n, target), std::nullopt, 640);
  });
  auto shown = nav.push(std::move(route));
  co_return co_await shown;
}

}  // namespace td
