/*
 * Draws the settings page as a stack of three views (spinner, error text, list) and leaves the
 * data to the state object it owns. The state gets the screen as its ScreenHost; rebuild() picks
 * the view, then either has the list build its rows again or updates the existing cards in place.
 * A flip travels the other way, from the switch through the card's callback to the state's
 * toggle(). The widgets must exist before the state starts, and the state must go before them.
 */
#include "notifications/notification_settings_screen.h"

#include <gtkmm/spinner.h>

#include "ui/navigator.h"
#include "ui/overlays.h"
#include "ui/short_text.h"
#include "ui/title_bar.h"

namespace td {

namespace {
constexpr const char* kIntro = "Pilih cara kamu ingin diberi tahu untuk tiap jenis kejadian.";
}

// ---- A card ----

PrefCard::PrefCard(const api::NotifPref& pref, std::function<void(std::string, bool)> onFlip)
    : ui::CardBox(AppTheme::cardDecoration()), type_(pref.type) {
  const TextTheme tt = AppTheme::textTheme();
  set_margin_bottom(12);
  auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  inner->set_margin_start(18);
  inner->set_margin_end(14);
  inner->set_margin_top(14);
  inner->set_margin_bottom(10);
  const std::string label = ui::shortText(pref.label, ui::kLineChars, true);
  title_ = ui::styledLabel(label, tt.bodyLarge.withSize(15).withWeight(600));
  title_->set_ellipsize(Pango::ELLIPSIZE_END);
  title_->set_single_line_mode(true);
  title_->set_margin_bottom(4);
  inner->pack_start(*title_, Gtk::PACK_SHRINK);
  // One callback shared by the handlers of all the card's switches, each holding a reference to
  // it.
  auto flip = std::make_shared<std::function<void(std::string, bool)>>(std::move(onFlip));
  for (const auto& c : kNotifChannels) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    auto* name = ui::styledLabel(c.label, tt.bodyMedium.withSize(14));
    name->set_valign(Gtk::ALIGN_CENTER);
    row->pack_start(*name, Gtk::PACK_EXPAND_WIDGET);
    auto* sw = Gtk::make_managed<Gtk::Switch>();
    sw->set_valign(Gtk::ALIGN_CENTER);
    sw->set_margin_top(3);
    sw->set_margin_bottom(3);
    // The switch carries no text of its own, so assistive tools get the card's label and the
    // channel together.
    if (auto acc = sw->get_accessible()) acc->set_name(label + ": " + c.label);
    const std::string key = c.key;
    sw->property_active().signal_changed().connect([this, sw, key, flip] {
      // The signal also fires when code sets the switch, so setting_ tells a user's flip from an
      // update by show().
      if (!setting_ && *flip) (*flip)(key, sw->get_active());
    });
    switches_.push_back({key, sw});
    row->pack_start(*sw, Gtk::PACK_SHRINK);
    inner->pack_start(*row, Gtk::PACK_SHRINK);
  }
  pack_start(*inner, Gtk::PACK_SHRINK);
  show(pref);
}

Gtk::Switch* PrefCard::channelSwitch(const std::string& channel) const {
  for (const auto& [key, sw] : switches_)
    if (key == channel) return sw;
  return nullptr;
}

void PrefCard::show(const api::NotifPref& pref) {
  // set_active() emits its change before it returns, so the flag has to stay up until the loop is
  // done.
  setting_ = true;
  for (const auto& [key, sw] : switches_)
    if (sw->get_active() != channelOn(pref, key)) sw->set_active(channelOn(pref, key));
  setting_ = false;
}

// ---- The screen ----

NotificationSettingsScreen::NotificationSettingsScreen(Auth auth)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), auth_(std::move(auth)) {
  const TextTheme tt = AppTheme::textTheme();
  get_style_context()->add_class("td-page");
  pack_start(*ui::titleBar("Notifikasi", true), Gtk::PACK_SHRINK);
  views_ = Gtk::make_managed<Gtk::Stack>();
  views_->set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
  auto* spinner = ui::centredSpinner();
  views_->add(*spinner, "spinner");
  error_ = ui::centredText("", tt.bodyMedium.withColor(palette::muted));
  error_->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  error_->set_margin_start(24);
  error_->set_margin_end(24);
  views_->add(*error_, "error");
  // The introduction first, then a card of switches per type.
  list_ = Gtk::make_managed<ListPane>([this](std::size_t i) { return buildRow(i); },
                                      [](std::size_t i) { return i > 0; });
  list_->setPadding(8, 48, 16);
  list_->setMaxRowWidth(680);
  views_->add(*list_, "list");
  pack_start(*views_, Gtk::PACK_EXPAND_WIDGET);

  // A GtkStack switches only to a child that is itself visible, so everything is shown before the
  // first view is chosen.
  show_all();
  views_->set_visible_child("spinner");
  // Stored before start() is called, because rebuild() returns early while state_ is null and
  // would miss a change reported during the start.
  state_ = std::make_unique<NotificationSettingsScreenState>(auth_, static_cast<ui::ScreenHost&>(*this));
  state_->start();
}

NotificationSettingsScreen::~NotificationSettingsScreen() {
  // Killed first, so that a call to rebuild() while the state is being torn down does nothing.
  live_.kill();
  state_.reset();
}

bool NotificationSettingsScreen::shown() const {
  return live_.alive() && ui::Navigator::of(const_cast<NotificationSettingsScreen&>(*this)) != nullptr;
}

void NotificationSettingsScreen::showMessage(std::string text) {
  // With no navigator above the screen there is nowhere to show the message, and it is dropped.
  if (auto* nav = ui::Navigator::of(*this)) ui::showSnackBar(*nav, ui::shortText(text, ui::kMessageChars, false));
}

void NotificationSettingsScreen::rebuild() {
  if (!live_.alive() || !state_) return;
  const auto& st = *state_;
  // Loading wins over an error, and the list is shown when there is neither.
  Mode mode = st.loading() ? Mode::spinner : st.error() ? Mode::error : Mode::list;
  if (mode == Mode::error) error_->set_text(ui::shortText(*st.error(), ui::kMessageChars, false));
  if (mode == Mode::list) {
    std::vector<std::pair<std::string, std::string>> now;
    // Preferences not yet there count as an empty list, which leaves the introduction as the only
    // row.
    for (const auto& p : st.prefs().value_or(std::vector<api::NotifPref>{})) now.push_back({p.type, p.label});
    // The same cards: their switches follow the state in place, so a switch keeps the focus.
    const bool same = mode_ == Mode::list && now == shown_;
    shown_ = std::move(now);
    // Only new cards are built again: building them anew would also scroll the list back to its top.
    if (!same)
      list_->setCount(shown_.size() + 1, 0);
    else
      for (auto* c : cards())
        for (const auto& p : *st.prefs())
          if (p.type == c->type()) c->show(p);
  }
  // Set after the comparison above, which needs the previous mode: coming back from the spinner or
  // the error always builds the cards again.
  mode_ = mode;
  views_->set_visible_child(mode == Mode::spinner ? "spinner" : mode == Mode::error ? "error" : "list");
}

// Row 0 is the introduction, so row i shows preference i - 1: with three types the list has 4
// rows, and row 3 shows entry 2. An index past the entries gives null.
Gtk::Widget* NotificationSettingsScreen::buildRow(std::size_t index) {
  const TextTheme tt = AppTheme::textTheme();
  if (index == 0) {
    auto* intro = ui::styledLabel(kIntro, tt.bodySmall.withSize(13).withColor(palette::muted));
    intro->set_line_wrap(true);
    intro->set_margin_top(4);
    intro->set_margin_bottom(14);
    intro->set_margin_start(4);
    return intro;
  }
  const auto& prefs = state_->prefs();
  if (!prefs || index - 1 >= prefs->size()) return nullptr;
  // Copied, since the callback outlives this call and the entry it came from may be replaced. The
  // type, unlike the index, still names the right entry then.
  const std::string type = (*prefs)[index - 1].type;
  return Gtk::make_managed<PrefCard>((*prefs)[index - 1], [this, type](std::string channel, bool value) {
    spawn(state_->toggle(type, std::move(channel), value), "[notif]");
  });
}

bool NotificationSettingsScreen::spinnerShown() const { return mode_ == Mode::spinner; }

Gtk::Label* NotificationSettingsScreen::errorLabel() const { return mode_ == Mode::error ? error_ : nullptr; }

Gtk::Label* NotificationSettingsScreen::introLabel() const {
  return mode_ == Mode::list ? dynamic_cast<Gtk::Label*>(list_->rowWidget(0)) : nullptr;
}

std::vector<PrefCard*> NotificationSettingsScreen::cards() const {
  std::vector<PrefCard*> out;
  if (mode_ != Mode::list) return out;
  // Covers only the rows the list has built; the introduction fails the cast and drops out. Cards
  // not built yet need no update from rebuild(), as buildRow() reads the current preferences.
  for (auto i : list_->builtRows())
    if (auto* c = dynamic_cast<PrefCard*>(list_->rowWidget(i))) out.push_back(c);
  return out;
}

// Null for an unknown type, for a card not built at the moment, and whenever the list is not the
// view shown.
PrefCard* NotificationSettingsScreen::card(const std::string& type) const {
  for (auto* c : cards())
    if (c->type() == type) return c;
  return nullptr;
}

}  // namespace td
