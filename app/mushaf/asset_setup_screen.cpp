/*
 * Shows the download of the app's assets as a page that moves between intro, downloading, done and
 * error. The constructor builds all widgets once, including those for phases not yet reached, and
 * rebuild() then copies the state object's current values into them and shows or hides each part.
 * The start and retry buttons both launch the state's run, while finishing and logging out go to
 * the callbacks given by the owner. Widgets that depend on the phase are excluded from show_all,
 * so only rebuild() decides whether they are seen.
 */
#include "mushaf/asset_setup_screen.h"

#include <glibmm/main.h>
#include <gtkmm/scrolledwindow.h>

#include <cmath>

#include "core/task.h"
#include "ui/buttons.h"
#include "ui/keys.h"
#include "ui/kit.h"
#include "ui/navigator.h"
#include "ui/overlays.h"
#include "ui/readable_width.h"

namespace td {

namespace setup_icons {
const ui::Icon hourglass{"hourglass"}, wifi{"wifi"}, lightbulb{"lightbulb"}, exclamation{"exclamation"};
}

// ---- CircleIcon ----

CircleIcon::CircleIcon(double size, Color fill, ui::Icon icon, Color iconColor)
    : size_(size), fill_(fill), icon_(std::move(icon)), iconColor_(iconColor) {
  set_has_window(false);  // only drawn; in a row's button it must not take the pointer's press
  set_size_request(static_cast<int>(size), static_cast<int>(size));
  set_valign(Gtk::ALIGN_CENTER);
}

// Changing the fields alone leaves the old picture on screen; the queued redraw brings the new
// one.
void CircleIcon::set(Color fill, ui::Icon icon, Color iconColor) {
  fill_ = fill;
  icon_ = std::move(icon);
  iconColor_ = iconColor;
  queue_draw();
}

bool CircleIcon::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width(), h = get_allocated_height();
  // The circle takes the smallest of width, height and wanted size, so it stays round and is never
  // stretched. In a 30 by 40 area with size 30 the diameter is 30, and the icon is 16.8 wide,
  // drawn from x 6.6 and y 11.6.
  const double d = std::min({w, h, size_});
  cairo_t* c = cr->cobj();
  cairo_arc(c, w / 2, h / 2, d / 2, 0, 2 * M_PI);
  fill_.setSource(c);
  cairo_fill(c);
  const double inner = d * 0.56;
  ui::drawIcon(c, icon_, (w - inner) / 2, (h - inner) / 2, inner, iconColor_);
  return true;
}

// ---- StepRow ----

namespace {

struct StateLook {
  Color fill;
  ui::Icon icon;
  Color iconColor;
};

// The one place that maps a step's state to its circle, used for a new row and for every update.
StateLook lookOf(StepRow::State s) {
  using S = StepRow::State;
  switch (s) {
    case S::pending: return {palette::sand, setup_icons::hourglass, palette::muted};
    case S::active: return {palette::mint, ui::icons::download, palette::green};
    case S::done: return {palette::green, ui::icons::check, palette::white};
    case S::failed: return {palette::cream, setup_icons::exclamation, palette::gold};
    case S::later: return {palette::sand, ui::icons::clock, palette::muted};
  }
  // Each listed state returns inside the switch, so this is reached only by a value outside them,
  // which then looks like a pending step.
  return {palette::sand, setup_icons::hourglass, palette::muted};
}

// A rounded mint box with an icon and a small deep-green text.
Gtk::Widget* mintNote(const ui::Icon& icon, const std::string& text) {
  auto* box = Gtk::make_managed<ui::CardBox>(
      BoxDecoration{.color = palette::mint, .borderColor = palette::transparent, .borderWidth = 0, .radius = 14},
      Gtk::ORIENTATION_HORIZONTAL);
  box->set_spacing(10);
  auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  inner->set_margin_start(14);
  inner->set_margin_end(14);
  inner->set_margin_top(12);
  inner->set_margin_bottom(12);
  auto* iv = Gtk::make_managed<ui::IconView>(icon, 18, palette::deepGreen);
  iv->set_valign(Gtk::ALIGN_START);
  inner->pack_start(*iv, Gtk::PACK_SHRINK);
  auto* label = ui::styledLabel(text, AppTheme::textTheme().bodySmall.withColor(palette::deepGreen));
  label->set_line_wrap(true);
  inner->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
  box->pack_start(*inner, Gtk::PACK_EXPAND_WIDGET);
  // The caller excludes the returned box from show_all, which then skips its contents as well.
  // They are shown here so that making the box visible later is enough.
  inner->show_all();
  return box;
}

}  // namespace

// A new row looks pending, with no bar and no detail, until the first update.
StepRow::StepRow(const std::string& title) : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12) {
  const StateLook look = lookOf(State::pending);
  circle_ = Gtk::make_managed<CircleIcon>(30, look.fill, look.icon, look.iconColor);
  pack_start(*circle_, Gtk::PACK_SHRINK);
  auto* middle = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  middle->set_valign(Gtk::ALIGN_CENTER);
  title_ = ui::styledLabel(title, AppTheme::textTheme().titleSmall.withColor(palette::muted));
  middle->pack_start(*title_, Gtk::PACK_SHRINK);
  bar_ = Gtk::make_managed<Gtk::ProgressBar>();
  bar_->set_pulse_step(0.08);
  // Without this the show_all below would reveal the bar, and the page's own show_all would do so
  // again.
  bar_->set_no_show_all(true);
  middle->pack_start(*bar_, Gtk::PACK_SHRINK);
  pack_start(*middle, Gtk::PACK_EXPAND_WIDGET);
  detail_ = ui::styledLabel("", AppTheme::textTheme().bodySmall, 1);
  detail_->set_valign(Gtk::ALIGN_CENTER);
  detail_->set_no_show_all(true);
  pack_end(*detail_, Gtk::PACK_SHRINK);
  show_all();
}

// The timer's lambda holds a plain this and would keep firing on a destroyed row if it were left
// connected.
StepRow::~StepRow() { pulse_.disconnect(); }

// The bar has three modes: hidden, filled to a known value, or pulsing when showBar is set without
// a value. A value passed with showBar false is ignored. Every mode but pulsing stops the timer,
// so a hidden or filled bar is not moved by it.
void StepRow::update(State state, const std::string& detail, std::optional<double> value, bool showBar) {
  state_ = state;
  const StateLook look = lookOf(state);
  circle_->set(look.fill, look.icon, look.iconColor);
  applyTextStyle(*title_,
                 AppTheme::textTheme().titleSmall.withColor(state == State::pending ? palette::muted : palette::ink));
  detail_->set_text(detail);
  detail_->set_visible(!detail.empty());
  bar_->set_visible(showBar);
  if (showBar && value) {
    pulse_.disconnect();
    // Keeps the fraction within what the bar accepts: 1.2 becomes 1 and -0.1 becomes 0.
    bar_->set_fraction(std::clamp(*value, 0.0, 1.0));
  } else if (showBar) {
    // Updates can arrive many times while a step pulses. The check keeps the running timer;
    // connecting another each time would speed the bar up and lose the handle to the earlier one,
    // so it could no longer be stopped.
    if (!pulse_.connected())
      pulse_ = Glib::signal_timeout().connect(
          [this] {
            bar_->pulse();
            // Returning true keeps the timeout repeating; false would end it after one pulse.
            return true;
          },
          120);
  } else {
    pulse_.disconnect();
  }
}

// ---- AssetSetupScreen ----

AssetSetupScreen::AssetSetupScreen(const AppContext& context, std::function<void()> onDone,
                                   std::function<void()> onLogout)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      context_(context),
      onDone_(std::move(onDone)),
      onLogout_(std::move(onLogout)),
      state_(AssetSetupScreenState::create(context_, *this)) {
  get_style_context()->add_class("td-page");
  const TextTheme tt = AppTheme::textTheme();

  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  // No horizontal scrolling, so the wrapping labels must fit the page width, and a window that is
  // too low scrolls vertically instead.
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 18);
  // Full width: a content-sized column narrowed and widened between phases.
  column->set_halign(Gtk::ALIGN_FILL);
  // Centres the content when the window is taller than it needs.
  column->set_valign(Gtk::ALIGN_CENTER);
  column->set_margin_top(32);
  column->set_margin_bottom(32);
  column->set_margin_start(24);
  column->set_margin_end(24);
  scroller->add(*ui::readableWidth(column));

  // The verse card.
  auto* verse = Gtk::make_managed<ui::CardBox>(AppTheme::cardDecoration({.radius = 28}));
  auto* verseInner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  verseInner->set_margin_top(22);
  verseInner->set_margin_bottom(20);
  verseInner->set_margin_start(20);
  verseInner->set_margin_end(20);
  TextStyle arabic{.family = AppTheme::kArabicFamily,
                   .size = 32,
                   .weight = 400,
                   .lineHeight = 1.6,
                   .color = AppTheme::scheme().primary};
  auto* ayah = ui::styledLabel("وَرَتِّلِ ٱلْقُرْءَانَ تَرْتِيلًا", arabic, 0.5);
  ayah->set_direction(Gtk::TEXT_DIR_RTL);
  ayah->set_justify(Gtk::JUSTIFY_CENTER);
  verseInner->pack_start(*ayah, Gtk::PACK_SHRINK);
  auto* caption = ui::styledLabel("\"Dan bacalah Al-Quran itu dengan tartil.\" Al-Muzzammil 4", tt.bodySmall, 0.5);
  caption->set_justify(Gtk::JUSTIFY_CENTER);
  caption->set_line_wrap(true);
  verseInner->pack_start(*caption, Gtk::PACK_SHRINK);
  verse->pack_start(*verseInner, Gtk::PACK_EXPAND_WIDGET);
  column->pack_start(*verse, Gtk::PACK_SHRINK);

  title_ = ui::styledLabel("", tt.headlineLarge);
  title_->set_line_wrap(true);
  column->pack_start(*title_, Gtk::PACK_SHRINK);
  subtitle_ = ui::styledLabel("", tt.bodyMedium.withColor(palette::muted));
  subtitle_->set_line_wrap(true);
  column->pack_start(*subtitle_, Gtk::PACK_SHRINK);

  auto* steps = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 14);
  // Rows and titles share the step number as index, and rebuild() later asks the state for step i
  // to update row i.
  for (int i = 0; i < AssetSetupScreenState::kSteps; ++i) {
    steps_[static_cast<std::size_t>(i)] = Gtk::make_managed<StepRow>(AssetSetupScreenState::kStepTitles[i]);
    steps->pack_start(*steps_[static_cast<std::size_t>(i)], Gtk::PACK_SHRINK);
  }
  column->pack_start(*steps, Gtk::PACK_SHRINK);

  wifi_ = mintNote(setup_icons::wifi, "Pakai Wi-Fi bila bisa, biar cepat.");
  wifi_->set_no_show_all(true);
  column->pack_start(*wifi_, Gtk::PACK_SHRINK);

  // The tip card: a new tip cross-fades in over the last one.
  auto* tip = Gtk::make_managed<ui::CardBox>(AppTheme::cardDecoration({.radius = 16}), Gtk::ORIENTATION_HORIZONTAL);
  auto* tipInner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  tipInner->set_margin_start(16);
  tipInner->set_margin_end(16);
  tipInner->set_margin_top(14);
  tipInner->set_margin_bottom(14);
  auto* bulb = Gtk::make_managed<ui::IconView>(setup_icons::lightbulb, 22, palette::gold);
  bulb->set_valign(Gtk::ALIGN_START);
  tipInner->pack_start(*bulb, Gtk::PACK_SHRINK);
  auto* tipColumn = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  tipColumn->pack_start(*ui::styledLabel("Tahukah kamu?", tt.labelSmall.withWeight(700).withColor(palette::gold)),
                        Gtk::PACK_SHRINK);
  tipStack_ = Gtk::make_managed<Gtk::Stack>();
  tipStack_->set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  tipStack_->set_transition_duration(400);
  // The stack takes the height of the tip on show rather than of the taller one, and the next line
  // lets that height glide during the fade instead of jumping.
  tipStack_->set_homogeneous(false);
  tipStack_->set_interpolate_size(true);
  // Two labels are enough for any number of tips: one shows the current text while the other waits
  // to receive the next.
  for (std::size_t i = 0; i < tipLabels_.size(); ++i) {
    tipLabels_[i] = ui::styledLabel("", tt.bodyMedium);
    tipLabels_[i]->set_line_wrap(true);
    tipStack_->add(*tipLabels_[i], i == 0 ? "a" : "b");
  }
  tipColumn->pack_start(*tipStack_, Gtk::PACK_SHRINK);
  tipInner->pack_start(*tipColumn, Gtk::PACK_EXPAND_WIDGET);
  tip->pack_start(*tipInner, Gtk::PACK_EXPAND_WIDGET);
  tipCard_ = tip;
  tipCard_->set_no_show_all(true);
  // The card is excluded from show_all, so its contents are shown here and rebuild() needs to
  // switch only the card itself.
  tipInner->show_all();
  column->pack_start(*tipCard_, Gtk::PACK_SHRINK);

  error_ = ui::styledLabel("", tt.bodyMedium.withColor(AppTheme::scheme().error), 0.5);
  error_->set_justify(Gtk::JUSTIFY_CENTER);
  error_->set_line_wrap(true);
  error_->set_no_show_all(true);
  column->pack_start(*error_, Gtk::PACK_SHRINK);

  start_ = ui::filledIconButton(ui::icons::download, "Unduh sekarang");
  done_ = ui::filledButton("Mulai");
  retry_ = ui::filledIconButton(ui::icons::refresh, "Coba lagi");
  logout_ = ui::textButton("Keluar");
  for (Gtk::Button* b : {start_, done_, retry_, logout_}) {
    b->set_no_show_all(true);
    // The icon and text inside each button need their own show_all for the same reason; otherwise
    // the button would appear empty when its phase comes.
    if (b->get_child()) b->get_child()->show_all();
    column->pack_start(*b, Gtk::PACK_SHRINK);
  }
  logout_->set_halign(Gtk::ALIGN_CENTER);
  // Retry goes through the same start as the first attempt; what differs between them is left to
  // the state.
  start_->signal_clicked().connect([this] { startRun(); });
  retry_->signal_clicked().connect([this] { startRun(); });
  done_->signal_clicked().connect([this] {
    if (onDone_) onDone_();
  });
  logout_->signal_clicked().connect([this] {
    if (onLogout_) onLogout_();
  });

  // Must come before rebuild(): this shows the fixed parts, and rebuild() then picks the phase's
  // parts among the excluded ones.
  show_all();
  // Also the first moment at which rebuild() may run from here, since it uses the title, rows,
  // tips and buttons without checking for null.
  rebuild();
}

// The destructor body runs before the members are destroyed, so the state is told while the screen
// it holds as its host is still whole.
AssetSetupScreen::~AssetSetupScreen() { state_->dispose(); }

// The resulting progress is not handled here; it reaches the widgets when rebuild() reads the
// state.
void AssetSetupScreen::startRun() {
  auto run = state_->run();
  spawn(std::move(run), "[setup]");
}

// Reads the label in front, which during a cross-fade is already the incoming tip.
std::string AssetSetupScreen::tipText() const { return tipLabels_[static_cast<std::size_t>(tipFront_)]->get_text(); }

void AssetSetupScreen::showMessage(std::string text) {
  // Outside a navigator there is nowhere to show the message, and it is dropped.
  if (auto* nav = ui::Navigator::of(*this)) ui::showSnackBar(*nav, text);
}

void AssetSetupScreen::logout() {
  if (onLogout_) onLogout_();
}

// Can be called at any time after construction and as often as needed, because it sets everything
// from the state. Only the tip and the keyboard focus depend on what was shown before, and both
// remember it so that a repeated call does nothing more to them.
void AssetSetupScreen::rebuild() {
  using Phase = AssetSetupScreenState::Phase;
  using State = AssetSetupScreenState::StepState;
  const AssetSetupScreenState& s = *state_;
  title_->set_text(s.title());
  subtitle_->set_text(s.subtitle());
  for (int i = 0; i < AssetSetupScreenState::kSteps; ++i) {
    // Only an active step shows its bar; if the state has no value for it, the row pulses instead.
    const State st = s.stateOf(i);
    steps_[static_cast<std::size_t>(i)]->update(st, s.detailOf(i), s.barValueOf(i), st == State::active);
  }
  wifi_->set_visible(s.phase == Phase::intro || s.phase == Phase::downloading);
  tipCard_->set_visible(s.phase == Phase::downloading);
  // Progress updates leave the index unchanged, and without this test each of them would swap the
  // labels and restart the fade.
  if (s.tipIndex != tipShown_) {
    const std::string text = AssetSetupScreenState::kTips[static_cast<std::size_t>(s.tipIndex)];
    // A negative tipShown_ means no tip has been shown yet, so the text goes straight into the
    // first label with nothing to fade from.
    if (tipShown_ < 0) {
      tipLabels_[0]->set_text(text);
      tipStack_->set_visible_child(*tipLabels_[0]);
      tipFront_ = 0;
    } else {
      // The new text goes into the hidden label before it is brought forward, so the old tip stays
      // readable while it fades out. Three tips in a row use labels 0, 1 and 0.
      tipFront_ = 1 - tipFront_;
      tipLabels_[static_cast<std::size_t>(tipFront_)]->set_text(text);
      tipStack_->set_visible_child(*tipLabels_[static_cast<std::size_t>(tipFront_)]);
    }
    tipShown_ = s.tipIndex;
  }
  error_->set_text(s.errorText.value_or(""));
  // Visibility follows the phase, not the text, so an error text left over in another phase stays
  // hidden.
  error_->set_visible(s.phase == Phase::error);
  // Start, done and retry each belong to a different phase, so at most one of them is visible, and
  // none during the download.
  start_->set_visible(s.phase == Phase::intro);
  done_->set_visible(s.phase == Phase::done);
  retry_->set_visible(s.phase == Phase::error);
  logout_->set_visible(s.phase == Phase::error);
  // The phase's primary button takes the keyboard as it shows, so Return presses it.
  if (s.phase != focusedPhase_) {
    // Recorded so that later rebuilds in the same phase do not pull the focus back from where the
    // user has moved it. The loop relies on the visibility set above, so it must stay after those
    // lines.
    focusedPhase_ = s.phase;
    for (Gtk::Button* b : {start_, done_, retry_})
      if (b->get_visible()) ui::focusSoon(*b);
  }
}

}  // namespace td
