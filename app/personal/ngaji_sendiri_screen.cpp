/*
 * Draws the personal reading screen and acts as the host of NgajiSendiriScreenState, which holds
 * the loaded data, the load phase and the reminder. Clicks go to the state object; the host
 * methods redraw, open routes or ask the user on its behalf. There are two levels of redraw:
 * rebuild() replaces the whole body for the current load phase, while fillReminder() replaces only
 * the content of the reminder's slot, leaving the rest of the list and its scroll position alone.
 * The widget pointers kept as members describe the current body only and are reset before a new
 * one is built.
 */
#include "personal/ngaji_sendiri_screen.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/spinner.h>

#include "personal/khataman.h"
#include "personal/ngaji_card.h"
#include "personal/ngaji_widgets.h"
#include "personal/target_sheet.h"
#include "ui/buttons.h"
#include "ui/keys.h"
#include "ui/overlays.h"
#include "ui/pickers.h"
#include "ui/readable_width.h"
#include "ui/refresh.h"
#include "ui/title_bar.h"
#include "ui/widget_tree.h"

namespace td {

namespace {

constexpr Color kGold{0xFFB4820A};

// A width of -1 leaves the width unset, so only the height is claimed.
Gtk::Widget* spacer(int height) {
  auto* s = Gtk::make_managed<Gtk::Box>();
  s->set_size_request(-1, height);
  return s;
}

Gtk::Spinner* spinner() {
  auto* s = ui::centredSpinner(32);
  return s;
}

// A card's content box, inset 20.
Gtk::Box* inset(ui::CardBox* card, Gtk::Orientation orientation = Gtk::ORIENTATION_VERTICAL) {
  // The insets are 20 at the sides but 18 above and below. Callers pack into the returned box, not
  // into the card.
  auto* box = Gtk::make_managed<Gtk::Box>(orientation, 0);
  box->set_margin_start(20);
  box->set_margin_end(20);
  box->set_margin_top(18);
  box->set_margin_bottom(18);
  card->pack_start(*box, Gtk::PACK_EXPAND_WIDGET);
  return box;
}

// The delete mark inside a slot's chip.
Gtk::Button* deleteMark(const std::string& slot) {
  auto* b = Gtk::make_managed<Gtk::Button>();
  b->set_relief(Gtk::RELIEF_NONE);
  // The theme's minimum sizes and padding would make the button larger than the chip's text. With
  // the minimums at 0, the 14 pixel icon and 2 pixels of padding on each side give a mark of 18 by
  // 18.
  auto css = Gtk::CssProvider::create();
  css->load_from_data(
      "button { padding: 2px; border: none; min-height: 0; min-width: 0; border-radius: 999px;"
      " background-image: none; background-color: transparent; box-shadow: none; }"
      " button:hover { background-color: rgba(28,43,36,0.10); }");
  b->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  b->add(*Gtk::make_managed<ui::IconView>(ui::icons::close, 14, palette::muted));
  b->set_tooltip_text("Hapus " + slot);
  return b;
}

}  // namespace

// The order matters at the end: body_ has to exist and state_ has to be assigned before start(),
// because rebuild() fills body_ and reads state_->load(). That is why creating the state and
// starting it are two steps.
NgajiSendiriScreen::NgajiSendiriScreen(const AppContext& app) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), app_(app) {
  get_style_context()->add_class("td-page");
  pack_start(*ui::titleBar("Ngaji Sendiri", true), Gtk::PACK_SHRINK);
  body_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  pack_start(*body_, Gtk::PACK_EXPAND_WIDGET);
  show_all();
  state_ = std::make_unique<NgajiSendiriScreenState>(app_.auth, static_cast<NgajiSendiriHost&>(*this));
  state_->start();
}

// The token is killed first, so a callback arriving while the state is torn down finds the screen
// dead and returns. The state goes next, while the widgets it could reach through the host still
// exist.
NgajiSendiriScreen::~NgajiSendiriScreen() {
  live_.kill();
  state_.reset();
}

// The cast is there only because the navigator lookup takes a non-const widget; nothing is
// changed. A living screen that is not inside a navigator counts as not shown.
bool NgajiSendiriScreen::shown() const {
  return live_.alive() && ui::Navigator::of(const_cast<NgajiSendiriScreen&>(*this)) != nullptr;
}

// A call that arrives while a build is running is dropped, not queued, so the body is never
// cleared halfway through being filled.
void NgajiSendiriScreen::rebuild() {
  if (!live_.alive() || building_) return;
  building_ = true;
  ui::clearLater(*body_);
  // Each phase sets only some of these pointers: pending sets none of them, failed just the error
  // and the retry button. Resetting them all first keeps pointers into the old body from
  // surviving. The null reminderSlot_ also tells fillReminder() that there is currently no place
  // to draw in.
  spinner_ = false;
  error_ = nullptr;
  retry_ = nullptr;
  continue_ = nullptr;
  continueLabel_ = nullptr;
  stats_.clear();
  targetTitle_ = nullptr;
  targetButton_ = nullptr;
  switch_ = nullptr;
  reminderPending_ = false;
  chips_.clear();
  historyHead_ = nullptr;
  historyRows_.clear();
  historyEmpty_ = nullptr;
  scroll_ = nullptr;
  reminderSlot_ = nullptr;

  const TextTheme tt = AppTheme::textTheme();
  switch (state_->load()) {
    case NgajiSendiriScreenState::Load::pending:
      body_->pack_start(*spinner(), Gtk::PACK_EXPAND_WIDGET);
      spinner_ = true;
      break;
    case NgajiSendiriScreenState::Load::failed: {
      auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
      column->set_valign(Gtk::ALIGN_CENTER);
      column->set_margin_start(24);
      column->set_margin_end(24);
      // The state's own error text goes on a second line below the fixed sentence.
      error_ = ui::centredText("Tidak bisa memuat Ngaji Sendiri.\n" + state_->error(), tt.bodyMedium);
      column->pack_start(*error_, Gtk::PACK_SHRINK);
      retry_ = ui::filledButton("Coba lagi");
      retry_->set_halign(Gtk::ALIGN_CENTER);
      retry_->set_margin_top(16);
      retry_->signal_clicked().connect([this] { state_->reload(); });
      column->pack_start(*retry_, Gtk::PACK_SHRINK);
      body_->pack_start(*ui::readableWidth(column), Gtk::PACK_EXPAND_WIDGET);
      break;
    }
    // The reading state is dereferenced in this phase alone; the other two do not touch it, as it
    // may be absent then.
    case NgajiSendiriScreenState::Load::done:
      body_->pack_start(*buildList(*state_->ngaji()), Gtk::PACK_EXPAND_WIDGET);
      break;
  }
  // GTK widgets start hidden, and the constructor's show_all ran before these existed.
  body_->show_all();
  building_ = false;
}

// Stacks progress, target, reminder and history in one column and wraps it in the scroller. The
// reading data is used only during the build; the handlers connected here and in the cards go
// through the state instead of keeping a reference to it.
Gtk::Widget* NgajiSendiriScreen::buildList(const api::NgajiSendiri& ngaji) {
  const TextTheme tt = AppTheme::textTheme();
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->set_margin_start(20);
  column->set_margin_end(20);
  column->set_margin_top(12);
  column->set_margin_bottom(32);

  column->pack_start(*progressCard(ngaji), Gtk::PACK_SHRINK);

  column->pack_start(*spacer(24), Gtk::PACK_SHRINK);
  column->pack_start(*Gtk::make_managed<ui::TdSectionHead>("Target"), Gtk::PACK_SHRINK);
  column->pack_start(*spacer(8), Gtk::PACK_SHRINK);
  column->pack_start(*targetCard(ngaji), Gtk::PACK_SHRINK);

  column->pack_start(*spacer(24), Gtk::PACK_SHRINK);
  column->pack_start(*Gtk::make_managed<ui::TdSectionHead>("Pengingat"), Gtk::PACK_SHRINK);
  column->pack_start(*spacer(8), Gtk::PACK_SHRINK);
  // An empty box that keeps the reminder's place in the column, so its content can be exchanged
  // later on its own. It has to be assigned before fillReminder(), which does nothing without it;
  // that call draws either the card or a spinner, depending on whether the reminder has arrived.
  reminderSlot_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->pack_start(*reminderSlot_, Gtk::PACK_SHRINK);
  fillReminder();

  column->pack_start(*spacer(24), Gtk::PACK_SHRINK);
  // The head's count comes from khatamSelesai and the rows from riwayat, two separate fields: the
  // list below is not counted to make the text.
  historyHead_ = Gtk::make_managed<ui::TdSectionHead>("Riwayat khatam", khatamCountText(ngaji.khatamSelesai));
  column->pack_start(*historyHead_, Gtk::PACK_SHRINK);
  column->pack_start(*spacer(8), Gtk::PACK_SHRINK);
  if (ngaji.riwayat.empty()) {
    historyEmpty_ = ui::styledLabel("Belum ada. Khatam tercatat otomatis begitu 604 halaman tuntas dibaca bersuara.",
                                    tt.bodySmall.withColor(palette::muted));
    historyEmpty_->set_line_wrap(true);
    column->pack_start(*historyEmpty_, Gtk::PACK_SHRINK);
  } else {
    auto* group = Gtk::make_managed<ui::TdGroup>();
    // Rows keep the order in which the service lists the cycles; nothing is sorted here.
    for (const auto& k : ngaji.riwayat) {
      auto* row = Gtk::make_managed<ui::TdRow>(
          ui::TdRowArgs{ui::icons::medal, "Khatam ke-" + std::to_string(k.n), khatamRowSubtitle(k), nullptr, kGold});
      historyRows_.push_back(row);
      group->append(row);
    }
    column->pack_start(*group, Gtk::PACK_SHRINK);
  }

  auto* note = ui::styledLabel(
      "Ngaji Sendiri hanya menghitung bacaan dari kartu ini. Tugas grup tetap terhitung di grupnya masing-masing.",
      tt.bodySmall.withColor(palette::muted));
  setItalic(*note);
  note->set_line_wrap(true);
  note->set_margin_top(24);
  column->pack_start(*note, Gtk::PACK_SHRINK);

  scroll_ = Gtk::make_managed<Gtk::ScrolledWindow>();
  // Without horizontal scrolling the column must fit the width, so the long texts in it have to
  // wrap or be cut.
  scroll_->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll_->add(*ui::readableWidth(column));
  // Scrolling on past the top, or F5, reloads; the body shows its progress indicator meanwhile.
  ui::addPullToRefresh(*scroll_, *this, [this] { state_->reload(); });
  return scroll_;
}

Gtk::Widget* NgajiSendiriScreen::progressCard(const api::NgajiSendiri& ngaji) {
  const TextTheme tt = AppTheme::textTheme();
  auto* card = Gtk::make_managed<ui::CardBox>(AppTheme::cardDecoration());
  auto* box = inset(card);
  box->pack_start(*ui::styledLabel("Khatam ke-" + std::to_string(ngaji.cycleNumber), tt.headlineSmall),
                  Gtk::PACK_SHRINK);
  auto* since = ui::styledLabel("Mulai " + fmtDate(ngaji.startedAt), tt.bodySmall.withColor(palette::muted));
  since->set_margin_top(2);
  box->pack_start(*since, Gtk::PACK_SHRINK);
  auto* bar = Gtk::make_managed<CycleBar>(cycleFraction(ngaji.pagesDone, ngaji.totalPages), kGold, 8);
  bar->set_margin_top(14);
  box->pack_start(*bar, Gtk::PACK_SHRINK);

  auto* boxes = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  // Equal widths for the three boxes, whatever the length of their numbers.
  boxes->set_homogeneous(true);
  boxes->set_margin_top(14);
  // The pairs must share one type, a string and a literal, for the braced list to compile, hence
  // to_string even for the plain page count. With 45 pages and 2 juz done the first two boxes read
  // "45" and "2/30".
  for (auto [value, label] :
       {std::pair{std::to_string(ngaji.pagesDone), "halaman"}, std::pair{std::to_string(ngaji.juzDone) + "/30", "juz"},
        std::pair{persenText(ngaji.persen), "khatam"}}) {
    auto* stat = Gtk::make_managed<ui::TdStatBox>(value, label);
    stats_.push_back(stat);
    boxes->pack_start(*stat, Gtk::PACK_EXPAND_WIDGET);
  }
  box->pack_start(*boxes, Gtk::PACK_SHRINK);

  continue_ = ui::filledIconButton(ui::icons::mic, td::continueLabel(ngaji), &continueLabel_);
  // The label's text varies with the reading position; cutting it keeps a long one from widening
  // the button and, with it, the page.
  continueLabel_->set_ellipsize(Pango::ELLIPSIZE_END);
  continueLabel_->set_single_line_mode(true);
  continue_->set_margin_top(16);
  continue_->signal_clicked().connect([this] { spawn(state_->continueReading(), "[ngaji]"); });
  box->pack_start(*continue_, Gtk::PACK_SHRINK);
  return card;
}

// The wording is decided in targetCardView(); this only lays it out. Title and button are always
// there, the lines between them are optional.
Gtk::Widget* NgajiSendiriScreen::targetCard(const api::NgajiSendiri& ngaji) {
  const TextTheme tt = AppTheme::textTheme();
  const TargetCardView v = targetCardView(ngaji);
  auto* card = Gtk::make_managed<ui::CardBox>(AppTheme::cardDecoration());
  auto* row = inset(card, Gtk::ORIENTATION_HORIZONTAL);
  row->set_spacing(12);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  texts->set_valign(Gtk::ALIGN_CENTER);
  targetTitle_ = ui::styledLabel(v.title, tt.titleMedium.withWeight(700));
  targetTitle_->set_line_wrap(true);
  texts->pack_start(*targetTitle_, Gtk::PACK_SHRINK);
  // An absent text adds no widget, so it leaves no gap either: the box's spacing of 4 applies only
  // between lines that exist. The order of the calls below is the order on the card.
  auto line = [&](const std::optional<std::string>& text, const TextStyle& style) {
    if (!text) return;
    auto* l = ui::styledLabel(*text, style);
    l->set_line_wrap(true);
    texts->pack_start(*l, Gtk::PACK_SHRINK);
  };
  const TextStyle small = tt.bodySmall.withColor(palette::muted);
  line(v.today, tt.bodyMedium);
  line(v.message, small);
  line(v.estimate, small);
  line(v.hint, small);
  row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  targetButton_ = ui::textButton(v.button);
  targetButton_->set_valign(Gtk::ALIGN_CENTER);
  targetButton_->signal_clicked().connect([this] { spawn(state_->changeTarget(), "[ngaji]"); });
  row->pack_start(*targetButton_, Gtk::PACK_SHRINK);
  return card;
}

// Runs both as part of a full build and alone after a change of the reminder, so it clears its
// slot and starts from the state's current value each time.
void NgajiSendiriScreen::fillReminder() {
  if (!reminderSlot_) return;
  ui::clearLater(*reminderSlot_);
  // Nulled before the new switch is made: the change handler tests this pointer, so a signal in
  // between is not passed on to the state.
  switch_ = nullptr;
  chips_.clear();
  const TextTheme tt = AppTheme::textTheme();
  const auto& reminder = state_->reminder();
  // An empty optional means the reminder is not known yet, which is different from one that is
  // switched off. Until it arrives, a strip 56 high with a spinner holds the place.
  reminderPending_ = !reminder;
  if (!reminder) {
    auto* strip = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
    strip->set_size_request(-1, 56);
    strip->pack_start(*spinner(), Gtk::PACK_EXPAND_WIDGET);
    reminderSlot_->pack_start(*strip, Gtk::PACK_SHRINK);
    reminderSlot_->show_all();
    return;
  }
  auto* card = Gtk::make_managed<ui::CardBox>(AppTheme::cardDecoration());
  auto* box = inset(card);
  auto* switchRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  texts->pack_start(*ui::styledLabel("Ingatkan aku mengaji", tt.titleMedium), Gtk::PACK_SHRINK);
  auto* sub = ui::styledLabel("Hanya dikirim bila porsi hari ini belum tercapai.",
                              tt.bodySmall.withColor(palette::muted));
  sub->set_line_wrap(true);
  texts->pack_start(*sub, Gtk::PACK_SHRINK);
  switchRow->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  switch_ = Gtk::make_managed<Gtk::Switch>();
  ui::setAccessibleName(*switch_, "Ingatkan aku mengaji");
  // Set before the handler is connected; the other way round, drawing an enabled reminder would
  // itself be reported to the state as a change by the user.
  switch_->set_active(reminder->enabled);
  switch_->set_valign(Gtk::ALIGN_CENTER);
  switch_->property_active().signal_changed().connect([this] {
    if (switch_) state_->setReminderEnabled(switch_->get_active());
  });
  switchRow->pack_start(*switch_, Gtk::PACK_SHRINK);
  box->pack_start(*switchRow, Gtk::PACK_SHRINK);

  // While the reminder is off, the card holds the switch row alone, without times or the note on
  // the time zone.
  if (reminder->enabled) {
    auto* flow = Gtk::make_managed<WrapRow>(8, 8);
    flow->set_margin_top(14);
    for (const auto& chip : reminderChips(*reminder)) {
      // Each kind sets this to its widget before it is added to the flow; a new kind has to do the
      // same, as the pointer is dereferenced after the switch. chips_ collects the part that can
      // be clicked.
      Gtk::Widget* shown = nullptr;
      switch (chip.kind) {
        case ReminderChip::Kind::add: {
          auto* b = chipButton(chip.label, {}, ui::icons::plus);
          // The time is copied into the handler, because the list of chips is a temporary that is
          // gone after the loop, long before a click.
          b->signal_clicked().connect([this, time = chip.time] { state_->addPreset(time); });
          chips_.push_back(b);
          shown = b;
          break;
        }
        case ReminderChip::Kind::slot: {
          auto* mark = deleteMark(chip.time);
          mark->signal_clicked().connect([this, time = chip.time] { state_->removeSlot(time); });
          // Here the delete mark is recorded, not the chip around it: a click on the mark is what
          // removes the slot.
          chips_.push_back(mark);
          shown = Gtk::make_managed<Chip>(chip.label, ChipLook{palette::mint, palette::deepGreen}, std::nullopt, mark);
          break;
        }
        case ReminderChip::Kind::other: {
          auto* b = chipButton(chip.label, {}, ui::icons::clock);
          // Choosing another time waits for the user, so it runs as a task, while adding a preset
          // or removing a slot is a plain call.
          b->signal_clicked().connect([this] { spawn(state_->addOtherTime(), "[ngaji]"); });
          chips_.push_back(b);
          shown = b;
          break;
        }
      }
      flow->add(*shown);
    }
    box->pack_start(*flow, Gtk::PACK_SHRINK);
    auto* wib = ui::styledLabel("Jam mengikuti WIB.", tt.bodySmall.withColor(palette::muted));
    wib->set_margin_top(10);
    box->pack_start(*wib, Gtk::PACK_SHRINK);
  }
  reminderSlot_->pack_start(*card, Gtk::PACK_SHRINK);
  // Needed even though rebuild() shows the body, since a later refill happens without a rebuild.
  reminderSlot_->show_all();
}

// In a phase without the list there is no slot and nothing is drawn; nothing is lost, as the next
// build reads the reminder from the state.
void NgajiSendiriScreen::reminderChanged() {
  if (live_.alive()) fillReminder();
}

// Takes the same road as the home card, so the page number is clamped in the same way. The task
// ends when the session has been closed.
Task<void> NgajiSendiriScreen::openReading(api::NgajiSendiri ngaji) {
  // Nothing of this screen is touched after the push: it may be gone when the session closes.
  auto reading = openNgajiReading(context(), app_, std::move(ngaji));
  co_await reading;
}

// Only asks and hands the answer back; saving is left to the caller. An empty result is also what
// the caller gets when there is no navigator to show the sheet on.
Task<std::optional<api::NgajiTarget>> NgajiSendiriScreen::pickTarget(api::NgajiTarget current) {
  ui::Navigator* nav = ui::Navigator::of(*this);
  if (!nav) co_return std::nullopt;
  auto sheet = showTargetSheet(*nav, std::move(current));
  co_return co_await sheet;
}

// Follows the same pattern as pickTarget(): no navigator gives an empty result, without an error.
Task<std::optional<std::string>> NgajiSendiriScreen::pickTime(std::string initial) {
  ui::Navigator* nav = ui::Navigator::of(*this);
  if (!nav) co_return std::nullopt;
  auto picker = ui::showTimePicker(*nav, std::move(initial));
  co_return co_await picker;
}

// Without a navigator there is nowhere to show the text, and it is dropped.
void NgajiSendiriScreen::showMessage(std::string text) {
  if (auto* nav = ui::Navigator::of(*this)) ui::showSnackBar(*nav, text);
}

// Can be called for any load, since maybeShowKhataman() returns at once unless a newly completed
// cycle is named. It is spawned because the celebration lasts until it is closed, and it takes its
// own copy of the data, so the reference need not outlive this call.
void NgajiSendiriScreen::loaded(const api::NgajiSendiri& ngaji) {
  spawn(maybeShowKhataman(context(), app_, ngaji), "[ngaji]");
}

}  // namespace td
