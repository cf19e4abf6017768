/*
 * Draws the model and data screen from EngineSetupScreenState and replaces its item rows on every
 * redraw. The constructor builds the fixed parts once, draws them from the state's defaults, then
 * starts refresh(), whose result comes back through rebuild(). A tap on a row goes through the
 * next idle into one of the state's downloads, which calls rebuild() again as it moves along. The
 * state can outlive the widget, so the destructor has to cut the link with dispose().
 */
#include "mushaf/engine_setup_screen.h"

#include <gtkmm/scrolledwindow.h>

#include "core/scheduler.h"
#include "core/task.h"
#include "ui/navigator.h"
#include "ui/overlays.h"
#include "ui/readable_width.h"
#include "ui/theme.h"
#include "ui/title_bar.h"

namespace td {

// ---- EngineItemRow ----

EngineItemRow::EngineItemRow(EngineSetupScreenState::Item item)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), item_(std::move(item)) {
  const TextTheme tt = AppTheme::textTheme();
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 14);
  row->set_margin_start(16);
  row->set_margin_end(16);
  row->set_margin_top(14);
  row->set_margin_bottom(14);
  circle_ = item_.ok ? Gtk::make_managed<CircleIcon>(40, palette::green, ui::icons::check, palette::white)
                     : Gtk::make_managed<CircleIcon>(40, palette::mint, ui::icons::download, palette::green);
  row->pack_start(*circle_, Gtk::PACK_SHRINK);
  auto* text = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  text->set_valign(Gtk::ALIGN_CENTER);
  title_ = ui::styledLabel(item_.title, tt.bodyLarge.withWeight(600));
  title_->set_line_wrap(true);
  text->pack_start(*title_, Gtk::PACK_SHRINK);
  detail_ = ui::styledLabel(item_.detail, tt.bodySmall);
  detail_->set_line_wrap(true);
  text->pack_start(*detail_, Gtk::PACK_SHRINK);
  row->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
  // The chevron follows ok alone, not tappable(): while a download runs, a missing row keeps its
  // chevron although it takes no clicks.
  if (!item_.ok) {
    chevron_ = true;
    auto* chevron = Gtk::make_managed<ui::IconView>(ui::icons::chevronRight, 22, palette::faint);
    chevron->set_valign(Gtk::ALIGN_CENTER);
    row->pack_end(*chevron, Gtk::PACK_SHRINK);
  }
  // Decided once, here. The row does not change afterwards; when busy or ok changes, rebuild()
  // makes a new one.
  if (item_.tappable()) {
    button_ = Gtk::make_managed<Gtk::Button>();
    button_->set_relief(Gtk::RELIEF_NONE);
    button_->get_style_context()->add_class("td-row");
    button_->add(*row);
    button_->signal_clicked().connect([this] { tap(); });
    pack_start(*button_, Gtk::PACK_EXPAND_WIDGET);
  } else {
    pack_start(*row, Gtk::PACK_EXPAND_WIDGET);
  }
  // rebuild() calls only show() on the group, so the row has to make its own contents visible.
  show_all();
}

// Deferred because the action redraws at once: run inside the click, it could delete this row and
// its button while the button is still emitting the signal.
void EngineItemRow::tap() {
  if (item_.tappable()) postIdle(item_.onTap);
}

// ---- EngineSetupScreen ----

EngineSetupScreen::EngineSetupScreen()
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), state_(EngineSetupScreenState::create(*this)) {
  get_style_context()->add_class("td-page");
  const TextTheme tt = AppTheme::textTheme();
  pack_start(*ui::titleBar("Model & data"), Gtk::PACK_SHRINK);

  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  // No sideways scrolling, so the list has to fit the width and the long labels wrap.
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);
  auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 14);
  list->set_margin_start(20);
  list->set_margin_end(20);
  list->set_margin_top(12);
  list->set_margin_bottom(24);
  scroller->add(*ui::readableWidth(list));

  list->pack_start(*Gtk::make_managed<ui::TdSectionHead>("Model & data di HP"), Gtk::PACK_SHRINK);
  auto* intro = ui::styledLabel(
      "Tadarima mengenali bacaan langsung di HP, audio tak keluar perangkat. Ini bahan yang tersimpan; unduh "
      "ulang bila perlu.",
      tt.bodyMedium.withColor(palette::muted));
  intro->set_line_wrap(true);
  list->pack_start(*intro, Gtk::PACK_SHRINK);

  // Holds the group's place between the intro and the progress row, so rebuild() can swap the
  // group without touching the order of the list.
  groupHolder_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  list->pack_start(*groupHolder_, Gtk::PACK_SHRINK);

  auto* progress = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  auto* barRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  bar_ = Gtk::make_managed<Gtk::ProgressBar>();
  bar_->set_valign(Gtk::ALIGN_CENTER);
  barRow->pack_start(*bar_, Gtk::PACK_EXPAND_WIDGET);
  percent_ = ui::styledLabel("", tt.labelMedium);
  barRow->pack_start(*percent_, Gtk::PACK_SHRINK);
  progress->pack_start(*barRow, Gtk::PACK_SHRINK);
  progress->pack_start(*ui::styledLabel("Bisa dilanjutkan kalau terputus, tidak mulai dari nol.", tt.bodySmall),
                       Gtk::PACK_SHRINK);
  progressRow_ = progress;
  progressRow_->set_no_show_all(true);
  progress->show_all();
  list->pack_start(*progressRow_, Gtk::PACK_SHRINK);

  message_ = ui::styledLabel("", tt.bodyMedium);
  message_->set_line_wrap(true);
  // Error texts can hold a long unbroken run, such as a path. Breaking inside words keeps it from
  // forcing the list wider, which this scroller could not scroll.
  message_->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  // Keeps the show_all() below from revealing an empty label; rebuild() decides when it is seen.
  message_->set_no_show_all(true);
  list->pack_start(*message_, Gtk::PACK_SHRINK);

  auto* note = Gtk::make_managed<ui::CardBox>(
      BoxDecoration{.color = palette::mint, .borderColor = palette::transparent, .borderWidth = 0, .radius = 14},
      Gtk::ORIENTATION_HORIZONTAL);
  auto* noteInner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  noteInner->set_margin_start(14);
  noteInner->set_margin_end(14);
  noteInner->set_margin_top(12);
  noteInner->set_margin_bottom(12);
  auto* lock = Gtk::make_managed<ui::IconView>(ui::icons::lock, 18, palette::deepGreen);
  lock->set_valign(Gtk::ALIGN_START);
  noteInner->pack_start(*lock, Gtk::PACK_SHRINK);
  auto* noteText = ui::styledLabel(
      "Unduhan hanya sekali. Setelah tersimpan, pengenalan bacaan berjalan penuh di HP tanpa internet dan tanpa "
      "suara Anda dikirim ke mana pun.",
      tt.bodySmall.withColor(palette::deepGreen));
  noteText->set_line_wrap(true);
  noteInner->pack_start(*noteText, Gtk::PACK_EXPAND_WIDGET);
  note->pack_start(*noteInner, Gtk::PACK_EXPAND_WIDGET);
  list->pack_start(*note, Gtk::PACK_SHRINK);

  show_all();
  // After show_all(), so that the visibility set here is the one that stays. This first draw shows
  // both items as missing (modelReady false, wordCount 0) until refresh() has read what is stored.
  rebuild();
  auto refresh = state_->refresh();
  spawn(std::move(refresh), "[engine-setup]");
}

// A running download holds its own reference to the state. Without this it would later call
// rebuild() on a destroyed screen.
EngineSetupScreen::~EngineSetupScreen() { state_->dispose(); }

// With no Navigator above this widget the text is dropped.
void EngineSetupScreen::showMessage(std::string text) {
  if (auto* nav = ui::Navigator::of(*this)) ui::showSnackBar(*nav, text);
}

void EngineSetupScreen::rebuild() {
  ++rebuilds_;
  EngineSetupScreenState& s = *state_;
  // group_ is null on the first draw. Later the old group leaves the holder before the assignment
  // below destroys it.
  if (group_) groupHolder_->remove(*group_);
  // These pointers do not own the rows, which go with the old group, so they are dropped before it
  // is.
  rows_.clear();
  group_ = std::make_unique<ui::TdGroup>();
  // items() returns a fresh vector by value, so each item can be moved into its row.
  for (auto& item : s.items()) {
    auto* row = Gtk::make_managed<EngineItemRow>(std::move(item));
    rows_.push_back(row);
    group_->append(row);
  }
  groupHolder_->pack_start(*group_, Gtk::PACK_SHRINK);
  group_->show();

  progressRow_->set_visible(s.barShown());
  // barShown() implies that progress has a value, and percentText() tests the same condition, so
  // both can be dereferenced here. A fraction of 1.02 would fill the bar as 1.0.
  if (s.barShown()) {
    bar_->set_fraction(std::clamp(*s.progress, 0.0, 1.0));
    percent_->set_text(*s.percentText());
  }
  message_->set_text(s.message.value_or(""));
  message_->set_visible(s.message.has_value());
}

}  // namespace td
