/*
 * Draws the inbox from the state's list and turns scrolling, pulling and clicks into calls on that
 * state. The state reports each change through rebuild(), which picks a mode, flattens the
 * notifications into shown_ (headings, rows, end spinner) and gives the list pane a count; the
 * pane then asks buildRow() for widgets by index. checkEnd() closes the loop: near the end it asks
 * the state for another page, which leads to the next rebuild(). The accessors at the bottom find
 * widgets by the mode, by shown_ and by the names given while building.
 */
#include "notifications/notifications_screen.h"

#include <gtkmm/adjustment.h>
#include <gtkmm/overlay.h>
#include <gtkmm/spinner.h>

#include "ui/buttons.h"
#include "ui/card_slice.h"
#include "ui/icons.h"
#include "ui/keys.h"
#include "ui/kit.h"
#include "ui/navigator.h"
#include "ui/overlays.h"
#include "ui/refresh.h"
#include "ui/short_text.h"
#include "ui/shown_text.h"
#include "ui/theme.h"
#include "ui/title_bar.h"

namespace td {

namespace {

// A letter-spaced label that may be cut: its natural width, rounded to whole pixels, can fall short
// of what its text needs, which then shows cut however wide the row is. One pixel more keeps it whole.
class SpacedLabel : public Gtk::Label {
protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    Gtk::Label::get_preferred_width_vfunc(minimum, natural);
    natural += 1;
  }
};

constexpr double kPageEnd = 300;  // px from the end at which the next page loads
// These widget names tie buildRow(), which sets them, to the accessors that look widgets up again;
// the two sides must use the same ones.
constexpr const char* kStateName = "td-list-state";
constexpr const char* kRetryName = "td-list-retry";
constexpr const char* kSectionName = "td-notif-section";
constexpr const char* kEndName = "td-list-end";

// Searches depth first, starting with the widget itself, and returns the first match. A null
// widget is accepted, so callers can pass on the result for a row that is not built.
Gtk::Widget* findNamed(Gtk::Widget* w, const std::string& name) {
  if (!w) return nullptr;
  if (w->get_name() == name) return w;
  if (auto* c = dynamic_cast<Gtk::Container*>(w))
    for (auto* child : c->get_children())
      if (auto* found = findNamed(child, name)) return found;
  return nullptr;
}

}  // namespace

// ---- A row ----

NotificationRow::NotificationRow(const api::AppNotification& n, std::function<void()> onOpen)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  const TextTheme tt = AppTheme::textTheme();
  // Without a title the label takes the title's place, and the footer then leaves it out so that
  // it does not show twice. A row with title and link has three footer texts, one with a link
  // alone has just "Lihat detail →", and one with neither has no footer.
  const bool hasTitle = n.title && !n.title->empty();
  const bool hasLink = n.url.has_value();
  const std::string label = n.label.empty() ? "Pemberitahuan" : n.label;
  const NotifTone tone = toneFor(n.type);

  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 14);
  row->set_margin_start(16);
  row->set_margin_end(16);
  row->set_margin_top(14);
  row->set_margin_bottom(14);
  auto* tile = Gtk::make_managed<Gtk::Overlay>();
  tile->add(*Gtk::make_managed<ui::IconTile>(tone.tile, 40, 12));
  icon_ = Gtk::make_managed<ui::IconView>(iconFor(n.type), 20, tone.icon);
  tile->add_overlay(*icon_);
  // The icon lies over the tile; letting input through it keeps clicks on the icon going to what
  // is below, such as the row's button.
  tile->set_overlay_pass_through(*icon_, true);
  tile->set_valign(Gtk::ALIGN_START);
  row->pack_start(*tile, Gtk::PACK_SHRINK);

  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  auto* first = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  const std::string title = ui::shortText(hasTitle ? *n.title : label, ui::kLineChars, true);
  title_ = ui::styledLabel(title, tt.bodyLarge.withSize(14.5).withWeight(600));
  title_->set_ellipsize(Pango::ELLIPSIZE_END);
  title_->set_single_line_mode(true);
  // The title takes the width that the age leaves and is cut with an ellipsis, so a long title
  // does not push the age out.
  first->pack_start(*title_, Gtk::PACK_EXPAND_WIDGET);
  age_ = ui::styledLabel(timeAgo(n.createdAt), tt.bodySmall.withSize(12).withColor(palette::muted), 1);
  age_->set_valign(Gtk::ALIGN_START);
  first->pack_start(*age_, Gtk::PACK_SHRINK);
  texts->pack_start(*first, Gtk::PACK_SHRINK);
  if (n.body && !n.body->empty()) {
    // Whole and wrapped, bounded as a message's text: the row is as tall as it needs.
    body_ = Gtk::make_managed<Gtk::Label>();
    ui::setShownText(*body_, ui::shortText(*n.body, ui::kMessageChars, false), true,
                     {ui::kMessageChars + 1, ui::kMessageLines});
    applyTextStyle(*body_, tt.bodySmall.withSize(13));
    body_->set_xalign(0);
    body_->set_line_wrap(true);
    body_->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    texts->pack_start(*body_, Gtk::PACK_SHRINK);
  }
  if (hasTitle || hasLink) {
    const TextStyle small = tt.bodySmall.withSize(12).withColor(palette::muted).withLetterSpacing(0.2);
    auto* footer = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
    // Collects each text in footer_ in the order it is packed, which is the order footer() hands
    // out.
    auto add = [&](const std::string& text, const TextStyle& style) {
      auto* l = Gtk::make_managed<SpacedLabel>();
      setStyledText(*l, text, style);
      l->set_xalign(0);
      l->set_ellipsize(Pango::ELLIPSIZE_END);
      l->set_single_line_mode(true);
      footer_.push_back(l);
      footer->pack_start(*l, Gtk::PACK_SHRINK);
    };
    if (hasTitle) add(ui::shortText(label, ui::kLineChars, true), small);
    if (hasTitle && hasLink) add("  \u00B7  ", small);
    if (hasLink) add("Lihat detail \u2192", small.withColor(palette::green).withWeight(700));
    texts->pack_start(*footer, Gtk::PACK_SHRINK);
  }
  row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);

  if (hasLink) {
    button_ = Gtk::make_managed<Gtk::Button>();
    button_->set_relief(Gtk::RELIEF_NONE);
    button_->get_style_context()->add_class("td-row");
    // The button holds a box instead of a text label, so a screen reader needs the name set here.
    if (auto acc = button_->get_accessible()) acc->set_name(title);
    ui::setFocusKey(*button_, "notif " + std::to_string(n.id));  // titles repeat
    button_->add(*row);
    button_->signal_clicked().connect(std::move(onOpen));
    pack_start(*button_, Gtk::PACK_SHRINK);
  } else {
    pack_start(*row, Gtk::PACK_SHRINK);
  }
}

// ---- The screen ----

NotificationsScreen::NotificationsScreen(const AppContext& context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), context_(context) {
  get_style_context()->add_class("td-page");
  pack_start(*ui::titleBar("Pemberitahuan", true), Gtk::PACK_SHRINK);
  views_ = Gtk::make_managed<Gtk::Stack>();
  views_->set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
  auto* spinner = ui::centredSpinner();
  views_->add(*spinner, "spinner");
  // The pane knows rows only by index; both callbacks look the index up in mode_ and shown_ when
  // they are called.
  list_ = Gtk::make_managed<ListPane>([this](std::size_t i) { return buildRow(i); },
                                      [this](std::size_t i) { return rowFocusable(i); });
  list_->setPadding(4, 48, 16);
  list_->setMaxRowWidth(680);
  views_->add(*list_, "list");
  pack_start(*views_, Gtk::PACK_EXPAND_WIDGET);
  ui::addPullToRefresh(*list_, *this, [this] {
    if (live_.alive()) spawn(state_->loadFirst(), "[notif]");
  });
  // Near the end: when the user scrolls there, and after a layout that leaves the end in view (a
  // window taller than the first page).
  list_->get_vadjustment()->signal_value_changed().connect([this] { checkEnd(); });
  list_->signalLaidOut().connect([this] { checkEnd(); });

  // A stack can switch only to a child that is itself visible, so everything is shown before the
  // spinner is chosen.
  show_all();
  views_->set_visible_child("spinner");
  // Created after views_ and list_, because the state's loads call rebuild(), which uses both. The
  // cast is spelled out here because ScreenHost is a private base, reachable only from within the
  // class.
  state_ = std::make_unique<NotificationsScreenState>(context_, static_cast<ui::ScreenHost&>(*this));
  state_->start();
}

NotificationsScreen::~NotificationsScreen() {
  // With the token dead, checkEnd() and rebuild() return at once if a signal still arrives during
  // teardown. The state goes next, while the host it refers to still exists.
  live_.kill();
  state_.reset();
}

bool NotificationsScreen::shown() const {
  // The screen counts as shown while a navigator can be found for it. The const_cast is there
  // because the lookup is given a non-const widget.
  return live_.alive() && ui::Navigator::of(const_cast<NotificationsScreen&>(*this)) != nullptr;
}

void NotificationsScreen::showMessage(std::string text) {
  if (auto* nav = ui::Navigator::of(*this)) ui::showSnackBar(*nav, text);
}

void NotificationsScreen::checkEnd() {
  if (!live_.alive() || !state_ || mode_ != Mode::list) return;
  const double value = list_->get_vadjustment()->get_value();
  // Tells a scroll from a mere layout, since both signals lead here. Scrolling to 900 gives true,
  // and a layout that follows at 900 gives false, so it does not retry a failed page. lastValue_
  // starts at -1, so the first call counts as moved even at position 0.
  const bool moved = value != lastValue_;
  lastValue_ = value;
  if (list_->withinOfEnd(kPageEnd)) spawn(state_->loadMore(moved), "[notif]");
}

// Flattens the list into what the pane shows. With three notifications, the first two from today,
// and more to load, the result is: heading 0, row 0 (first), row 1 (last), heading 1, row 2 (first
// and last), end. An empty section gets no heading.
std::vector<NotificationsScreen::Item> NotificationsScreen::items() const {
  std::vector<Item> out;
  const auto& all = state_->items();
  // Positions in the state's list, not copies; within each section they keep that list's order.
  std::vector<std::size_t> today, earlier;
  for (std::size_t i = 0; i < all.size(); ++i) (isToday(all[i].createdAt) ? today : earlier).push_back(i);
  auto section = [&](std::size_t which, const std::vector<std::size_t>& rows) {
    if (rows.empty()) return;
    // Here first marks the heading at the very top of the list, which gets the smaller top margin;
    // for rows it marks the start of a section.
    out.push_back({Item::Kind::heading, which, out.empty(), false});
    for (std::size_t k = 0; k < rows.size(); ++k)
      out.push_back({Item::Kind::row, rows[k], k == 0, k + 1 == rows.size()});
  };
  section(0, today);
  section(1, earlier);
  if (!state_->exhausted()) out.push_back({Item::Kind::end});
  return out;
}

void NotificationsScreen::rebuild() {
  if (!live_.alive() || !state_) return;
  const auto& st = *state_;
  // The order matters: a reload shows the spinner even while old items remain, and a failed one
  // shows its error instead of them.
  Mode mode = Mode::list;
  if (st.loading())
    mode = Mode::spinner;
  else if (st.error())
    mode = Mode::error;
  else if (st.items().empty())
    mode = Mode::empty;
  if (mode == Mode::list) {
    auto now = items();
    // Counts the leading entries that are the same as before. When row 2 joins a section of rows 0
    // and 1, the heading and row 0 match, but row 1 is no longer the last, so first is 2. Entries
    // hold positions, not contents, so they can be compared only within one generation; after a
    // reload the count stays 0.
    std::size_t first = 0;
    if (mode_ == Mode::list && shownGeneration_ == st.generation())
      while (first < now.size() && first < shown_.size() && now[first] == shown_[first]) ++first;
    shown_ = std::move(now);
    shownGeneration_ = st.generation();
    list_->setCount(shown_.size(), first);
  } else {
    shown_.clear();
    // The error and empty messages are drawn as a single row of the list, so the pull to refresh,
    // which is attached to the list, is there for them too.
    list_->setCount(mode == Mode::spinner ? 0 : 1, 0);
  }
  mode_ = mode;
  views_->set_visible_child(mode == Mode::spinner ? "spinner" : "list");
}

Gtk::Widget* NotificationsScreen::buildRow(std::size_t index) {
  const TextTheme tt = AppTheme::textTheme();
  // In these two modes the list has one row, so the index is not looked at.
  if (mode_ == Mode::error || mode_ == Mode::empty) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
    box->set_margin_top(72);
    box->set_margin_start(24);
    box->set_margin_end(24);
    if (mode_ == Mode::empty) {
      auto* tile = Gtk::make_managed<Gtk::Overlay>();
      tile->add(*Gtk::make_managed<ui::IconTile>(palette::mint, 72, 36));
      tile->add_overlay(*Gtk::make_managed<ui::IconView>(ui::icons::bell, 34, palette::green));
      tile->set_halign(Gtk::ALIGN_CENTER);
      box->pack_start(*tile, Gtk::PACK_SHRINK);
    }
    const std::string text = mode_ == Mode::empty ? "Belum ada pemberitahuan." : state_->error().value_or("");
    auto* label = ui::styledLabel(ui::shortText(text, ui::kMessageChars, false),
                                  tt.bodyMedium.withColor(mode_ == Mode::empty ? palette::ink : palette::errorRed),
                                  0.5);
    label->set_name(kStateName);
    label->set_justify(Gtk::JUSTIFY_CENTER);
    label->set_line_wrap(true);
    label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    label->set_max_width_chars(56);
    box->pack_start(*label, Gtk::PACK_SHRINK);
    if (mode_ == Mode::error) {
      auto* retry = ui::textButton("Coba lagi");
      retry->set_name(kRetryName);
      retry->set_halign(Gtk::ALIGN_CENTER);
      retry->signal_clicked().connect([this] { spawn(state_->loadFirst(), "[notif]"); });
      box->pack_start(*retry, Gtk::PACK_SHRINK);
    }
    return box;
  }
  // From here on the mode's single row is ruled out and the index refers to shown_.
  if (index >= shown_.size()) return nullptr;
  const Item item = shown_[index];
  switch (item.kind) {
    case Item::Kind::heading: {
      auto* l = ui::styledLabel(item.index == 0 ? "Hari ini" : "Sebelumnya",
                                tt.labelLarge.withSize(13).withWeight(700).withColor(palette::muted));
      l->set_name(kSectionName);
      l->set_margin_top(item.first ? 8 : 22);
      l->set_margin_bottom(8);
      l->set_margin_start(4);
      return l;
    }
    case Item::Kind::end: {
      auto* spinner = Gtk::make_managed<Gtk::Spinner>();
      spinner->set_name(kEndName);
      spinner->set_size_request(22, 22);
      spinner->set_margin_top(16);
      spinner->set_margin_bottom(16);
      spinner->start();
      return spinner;
    }
    case Item::Kind::row: break;
  }
  const auto& all = state_->items();
  if (item.index >= all.size()) return nullptr;
  // Each row is its own slice of the section's card; first and last tell it where the card begins
  // and ends.
  auto* slice = Gtk::make_managed<ui::CardSlice>(item.first, item.last, 70);
  // The click handler keeps a generation and a position instead of a reference, because adding a
  // page can move the vector's elements. Pages are added at the back, so a position stays right
  // within one generation. After a reload it may mean another notification, and the click is then
  // ignored.
  const std::uint64_t generation = state_->generation();
  const std::size_t at = item.index;
  slice->pack_start(*Gtk::make_managed<NotificationRow>(all[at],
                                                        [this, generation, at] {
                                                          if (state_->generation() != generation ||
                                                              at >= state_->items().size())
                                                            return;
                                                          spawn(state_->open(state_->items()[at]), "[notif]");
                                                        }),
                    Gtk::PACK_SHRINK);
  return slice;
}

// Answers from the data alone, without building the row, so it must agree with what buildRow() and
// NotificationRow make: a button for the error row and for linked rows, none for headings, the end
// spinner or the empty message.
bool NotificationsScreen::rowFocusable(std::size_t index) const {
  if (mode_ == Mode::error) return true;  // "Coba lagi"
  if (mode_ != Mode::list || index >= shown_.size() || shown_[index].kind != Item::Kind::row) return false;
  const auto& all = state_->items();
  return shown_[index].index < all.size() && all[shown_[index].index].url.has_value();  // a link is a button
}

bool NotificationsScreen::spinnerShown() const { return mode_ == Mode::spinner; }

Gtk::Label* NotificationsScreen::errorLabel() const {
  // The message is row 0 in this mode. If that row is not built, the null passes through
  // findNamed() and the cast, and the result is nullptr.
  return mode_ == Mode::error ? dynamic_cast<Gtk::Label*>(findNamed(list_->rowWidget(0), kStateName)) : nullptr;
}

Gtk::Button* NotificationsScreen::retryButton() const {
  return mode_ == Mode::error ? dynamic_cast<Gtk::Button*>(findNamed(list_->rowWidget(0), kRetryName)) : nullptr;
}

Gtk::Label* NotificationsScreen::emptyLabel() const {
  return mode_ == Mode::empty ? dynamic_cast<Gtk::Label*>(findNamed(list_->rowWidget(0), kStateName)) : nullptr;
}

std::vector<Gtk::Label*> NotificationsScreen::sectionLabels() const {
  std::vector<Gtk::Label*> out;
  if (mode_ != Mode::list) return out;
  // A heading is itself the row's widget, so the name is compared directly, without a search below
  // it.
  for (auto i : list_->builtRows())
    if (auto* l = dynamic_cast<Gtk::Label*>(list_->rowWidget(i)); l && l->get_name() == kSectionName) out.push_back(l);
  return out;
}

std::vector<std::pair<std::size_t, NotificationRow*>> NotificationsScreen::rows() const {
  std::vector<std::pair<std::size_t, NotificationRow*>> out;
  if (mode_ != Mode::list) return out;
  for (auto i : list_->builtRows()) {
    // Skips headings and the end spinner, and any built index that shown_ does not cover.
    if (i >= shown_.size() || shown_[i].kind != Item::Kind::row) continue;
    // buildRow() packs the NotificationRow straight into the slice, so looking at direct children
    // is enough.
    if (auto* slice = dynamic_cast<Gtk::Container*>(list_->rowWidget(i)))
      for (auto* child : slice->get_children())
        if (auto* r = dynamic_cast<NotificationRow*>(child)) out.push_back({shown_[i].index, r});
  }
  return out;
}

bool NotificationsScreen::endIndicatorBuilt() const {
  // items() adds the end entry last, so only the back of shown_ needs a look.
  if (mode_ != Mode::list || shown_.empty() || shown_.back().kind != Item::Kind::end) return false;
  return list_->rowWidget(shown_.size() - 1) != nullptr;
}

}  // namespace td
