/*
 * Draws the conversation list and the "Privasi chat" dialog with GTK widgets, leaving loading and
 * saving to MessagesScreenState. Clicks, the pull to refresh and the switch start the state's
 * tasks; the state answers through the MessagesHost methods here. Its rebuild() call chooses
 * between spinner, message and list, stores that choice in mode_, message_ and shown_, and hands
 * ListPane a row count, for which buildRow() is asked for the widgets. The state holds a reference
 * to this screen, so it is created after the widgets and destroyed before them.
 */
#include "social/messages_screen.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/spinner.h>

#include "account/account_widgets.h"
#include "social/chat_screen.h"
#include "ui/buttons.h"
#include "ui/card_slice.h"
#include "ui/icons.h"
#include "ui/keys.h"
#include "ui/kit.h"
#include "ui/navigator.h"
#include "ui/overlays.h"
#include "ui/refresh.h"
#include "ui/short_text.h"
#include "ui/title_bar.h"

namespace td {

namespace {

constexpr const char* kEmptyText =
    "Belum ada percakapan. Buka profil seseorang (dari Peringkat atau anggota grup) lalu tekan \"Kirim pesan\".";
// The widget name buildRow() gives the message's label, by which messageLabel() finds it again
// among the boxes around it.
constexpr const char* kMessageName = "td-list-message";

// The provider is parsed once, on the first call, and shared afterwards. It is added to each
// widget because a provider on a style context covers that widget alone.
void addCss(Gtk::Widget& w, const char* cls) {
  static const Glib::RefPtr<Gtk::CssProvider> css = [] {
    auto p = Gtk::CssProvider::create();
    p->load_from_data("label.td-dm-pill { background-color: " + palette::green.css() +
                      "; color: #ffffff; border-radius: 999px; min-width: 20px; padding: 1px 6px; }\n");
    return p;
  }();
  w.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  w.get_style_context()->add_class(cls);
}

// An ellipsizing label may be narrower than its text, so a long name is cut instead of pushing the
// time out of the row.
Gtk::Label* oneLine(Gtk::Label* l) {
  l->set_ellipsize(Pango::ELLIPSIZE_END);
  l->set_single_line_mode(true);
  return l;
}

// Covers the fields a row is drawn from. rebuild() looks for the first row that differs, so a
// field newly drawn in ConversationRow must be compared here too, or its changes would not reach
// the screen.
bool sameConversation(const api::DmConversation& a, const api::DmConversation& b) {
  return a.peerId == b.peerId && a.peerName == b.peerName && a.peerPhoto == b.peerPhoto && a.lastBody == b.lastBody &&
         a.lastImage == b.lastImage && a.lastSender == b.lastSender && a.lastAt == b.lastAt && a.unread == b.unread;
}

// Searches depth first and returns the first match. A null widget gives nullptr, so messageLabel()
// passes on what rowWidget() returns without a check.
Gtk::Label* findNamedLabel(Gtk::Widget* w, const std::string& name) {
  if (!w) return nullptr;
  if (auto* l = dynamic_cast<Gtk::Label*>(w); l && l->get_name() == name) return l;
  if (auto* c = dynamic_cast<Gtk::Container*>(w))
    for (auto* child : c->get_children())
      if (auto* found = findNamedLabel(child, name)) return found;
  return nullptr;
}

}  // namespace

// ---- A row ----

ConversationRow::ConversationRow(const api::DmConversation& c, std::function<void()> onOpen) : peerId_(c.peerId) {
  const TextTheme tt = AppTheme::textTheme();
  const bool unread = c.unread > 0;
  set_relief(Gtk::RELIEF_NONE);
  get_style_context()->add_class("td-row");
  const std::string name = ui::shortText(c.peerName, ui::kLineChars, true);
  if (auto acc = get_accessible()) acc->set_name(name.empty() ? "Percakapan" : name);
  // Keyed by the peer and not by the position, so the key stays the same when the conversation
  // moves in the list.
  ui::setFocusKey(*this, "peer " + std::to_string(c.peerId));
  signal_clicked().connect(std::move(onOpen));

  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  row->set_margin_start(16);
  row->set_margin_end(16);
  row->set_margin_top(12);
  row->set_margin_bottom(12);
  avatar_ = photoAvatar(c.peerPhoto, c.peerName, 44, palette::cream);
  avatar_->set_valign(Gtk::ALIGN_CENTER);
  row->pack_start(*avatar_, Gtk::PACK_SHRINK);

  auto* middle = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  middle->set_valign(Gtk::ALIGN_CENTER);
  name_ = oneLine(ui::styledLabel(name, tt.bodyLarge.withSize(15).withWeight(unread ? 800 : 600)));
  middle->pack_start(*name_, Gtk::PACK_SHRINK);
  preview_ = ui::styledLabel(ui::shortText(conversationPreview(c), 2 * ui::kLineChars, true),
                             unread ? tt.bodyMedium.withSize(13.5).withWeight(600).withColor(palette::ink)
                                    : tt.bodyMedium.withSize(13.5).withWeight(400).withColor(palette::muted));
  preview_->set_line_wrap(true);
  preview_->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  // The limit takes effect only on a label that both wraps and ellipsizes, hence the settings
  // around it.
  preview_->set_lines(2);
  preview_->set_ellipsize(Pango::ELLIPSIZE_END);
  middle->pack_start(*preview_, Gtk::PACK_SHRINK);
  row->pack_start(*middle, Gtk::PACK_EXPAND_WIDGET);

  auto* right = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  right->set_valign(Gtk::ALIGN_CENTER);
  time_ = ui::styledLabel(when(c.lastAt),
                          unread ? tt.labelSmall.withSize(12).withWeight(700).withColor(palette::green)
                                 : tt.labelSmall.withSize(12).withWeight(500).withColor(palette::muted),
                          1);
  right->pack_start(*time_, Gtk::PACK_SHRINK);
  if (unread) {
    pill_ = ui::styledLabel(std::to_string(c.unread),
                            tt.labelSmall.withSize(11.5).withWeight(700).withColor(palette::white), 0.5);
    addCss(*pill_, "td-dm-pill");
    pill_->set_halign(Gtk::ALIGN_END);
    right->pack_start(*pill_, Gtk::PACK_SHRINK);
  }
  row->pack_start(*right, Gtk::PACK_SHRINK);
  add(*row);
}

// ---- The screen ----

MessagesScreen::MessagesScreen(const AppContext& context) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), context_(context) {
  get_style_context()->add_class("td-page");
  auto* bar = ui::titleBar("Pesan", true);
  privacy_ = ui::iconButton(ui::icons::shield, 22);
  privacy_->set_tooltip_text("Privasi chat");
  if (auto acc = privacy_->get_accessible()) acc->set_name("Privasi chat");
  privacy_->signal_clicked().connect([this] { spawn(state_->privacyDialog(), "[dm]"); });
  bar->pack_end(*privacy_, Gtk::PACK_SHRINK);
  pack_start(*bar, Gtk::PACK_SHRINK);

  views_ = Gtk::make_managed<Gtk::Stack>();
  views_->set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
  auto* spinner = ui::centredSpinner();
  views_->add(*spinner, "spinner");
  // A conversation is a button; the message shown in its place is none.
  list_ = Gtk::make_managed<ListPane>([this](std::size_t i) { return buildRow(i); },
                                      [this](std::size_t) { return mode_ == Mode::list; });
  list_->setPadding(12, 48, 16);
  list_->setMaxRowWidth(680);
  views_->add(*list_, "list");
  pack_start(*views_, Gtk::PACK_EXPAND_WIDGET);
  ui::addPullToRefresh(*list_, *this, [this] {
    if (live_.alive()) spawn(state_->load(), "[dm]");
  });

  // The children must be visible before one can become the stack's visible child, so show_all()
  // comes first.
  show_all();
  views_->set_visible_child("spinner");
  // The cast is made here because MessagesHost is a private base, which make_unique could not
  // convert to. state_ is assigned before start(), as rebuild() does nothing while it is null.
  state_ = std::make_unique<MessagesScreenState>(context_.auth, static_cast<MessagesHost&>(*this));
  state_->start();
}

// The explicit reset ends the state while the members it may reach through the host still exist;
// by declaration order live_, shown_ and message_ would go before it. With live_ killed first,
// shown() is false and rebuild() returns at once.
MessagesScreen::~MessagesScreen() {
  live_.kill();
  state_.reset();
}

bool MessagesScreen::shown() const {
  return live_.alive() && ui::Navigator::of(const_cast<MessagesScreen&>(*this)) != nullptr;
}

void MessagesScreen::showMessage(std::string text) {
  if (auto* nav = ui::Navigator::of(*this)) ui::showSnackBar(*nav, text);
}

void MessagesScreen::rebuild() {
  if (!live_.alive() || !state_) return;
  const auto& st = *state_;
  Mode mode = Mode::list;
  std::optional<std::string> message;
  // An error is looked at only while nothing has ever loaded: when a later reload fails, the list
  // loaded before stays.
  if (!st.conversations()) {
    mode = st.error() ? Mode::message : Mode::spinner;
    if (st.error()) message = "Gagal memuat.\n" + *st.error();
  } else if (st.conversations()->empty()) {
    mode = Mode::message;
    message = kEmptyText;
  }
  // The rows are built within setCount, from the members below: they hold the new view first.
  const Mode before = mode_;
  const bool messageChanged = message != message_;
  mode_ = mode;
  message_ = std::move(message);
  if (mode == Mode::list) {
    const auto& now = *st.conversations();
    // The index of the first row that differs. With A, B, C shown, a change in C's unread count
    // gives 2; C moving to the front gives 0, as does coming from the spinner or a message.
    std::size_t first = 0;
    if (before == Mode::list) {
      while (first < now.size() && first < shown_.size() && sameConversation(now[first], shown_[first])) ++first;
      // The last row draws the card's bottom: a row added or gone changes the one before it.
      if (now.size() != shown_.size() && !shown_.empty()) first = std::min(first, shown_.size() - 1);
    }
    // A copy, since the next rebuild() compares with it after the state has replaced its own list.
    shown_ = now;
    list_->setCount(shown_.size(), first);
  } else {
    shown_.clear();
    // The message is a single row and the spinner has none. An unchanged message is left alone,
    // since rebuild() also runs for the privacy switch.
    if (mode != before || messageChanged) list_->setCount(mode == Mode::message ? 1 : 0, 0);
  }
  // The message is shown on the list's page, so pulling to refresh works on it too.
  views_->set_visible_child(mode == Mode::spinner ? "spinner" : "list");
  updatePrivacy();
}

Gtk::Widget* MessagesScreen::buildRow(std::size_t index) {
  const TextTheme tt = AppTheme::textTheme();
  if (mode_ == Mode::message) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
    box->set_margin_top(72);
    box->set_margin_start(24);
    box->set_margin_end(24);
    // Tells the two messages apart: after a failed first load conversations() is absent, so the
    // text is muted and has no icon.
    const bool empty = state_->conversations() && state_->conversations()->empty();
    if (empty) {
      auto* tile = Gtk::make_managed<Gtk::Overlay>();
      tile->add(*Gtk::make_managed<ui::IconTile>(palette::mint, 72, 36));
      tile->add_overlay(*Gtk::make_managed<ui::IconView>(ui::Icon{"chats"}, 34, palette::green));
      tile->set_halign(Gtk::ALIGN_CENTER);
      box->pack_start(*tile, Gtk::PACK_SHRINK);
    }
    auto* label = ui::styledLabel(ui::shortText(message_.value_or(""), ui::kMessageChars, false),
                                  tt.bodyMedium.withColor(empty ? palette::ink : palette::muted), 0.5);
    label->set_name(kMessageName);
    label->set_justify(Gtk::JUSTIFY_CENTER);
    label->set_line_wrap(true);
    label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    label->set_max_width_chars(56);
    box->pack_start(*label, Gtk::PACK_SHRINK);
    return box;
  }
  if (index >= shown_.size()) return nullptr;
  auto* slice = Gtk::make_managed<ui::CardSlice>(index == 0, index + 1 == shown_.size(), 72);
  // The row remembers the peer, not its index: by the time of the click the state's list may be
  // ordered differently, so the index is looked up then. A peer no longer in it opens nothing.
  const std::int64_t peer = shown_[index].peerId;
  slice->pack_start(*Gtk::make_managed<ConversationRow>(shown_[index],
                                                        [this, peer] {
                                                          const auto& all = state_->conversations();
                                                          if (!all) return;
                                                          for (std::size_t i = 0; i < all->size(); ++i)
                                                            if ((*all)[i].peerId == peer) {
                                                              spawn(state_->openRow(i), "[dm]");
                                                              return;
                                                            }
                                                        }),
                    Gtk::PACK_SHRINK);
  return slice;
}

bool MessagesScreen::spinnerShown() const { return mode_ == Mode::spinner; }

Gtk::Label* MessagesScreen::messageLabel() const {
  if (mode_ != Mode::message) return nullptr;
  return findNamedLabel(list_->rowWidget(0), kMessageName);
}

// ListPane's row is the card slice, and the ConversationRow is its child. Rows out of view are not
// built and so are missing here.
std::vector<ConversationRow*> MessagesScreen::rows() const {
  std::vector<ConversationRow*> out;
  if (mode_ != Mode::list) return out;
  for (auto i : list_->builtRows())
    if (auto* slice = dynamic_cast<Gtk::Container*>(list_->rowWidget(i)))
      for (auto* child : slice->get_children())
        if (auto* r = dynamic_cast<ConversationRow*>(child)) out.push_back(r);
  return out;
}

ConversationRow* MessagesScreen::row(std::int64_t peerId) const {
  for (auto* r : rows())
    if (r->peerId() == peerId) return r;
  return nullptr;
}

// Takes the conversation by value: a reload may replace the state's list while the chat is open.
// The coroutine ends when the chat is closed, which lets openRow() reload.
Task<void> MessagesScreen::openChat(api::DmConversation c) {
  auto* nav = ui::Navigator::of(*this);
  if (!nav) co_return;
  ui::InstantRoute<> route([context = context_, c](ui::Navigator&) {
    return std::make_unique<ChatScreen>(context, c.peerId, c.peerName, c.peerPhoto);
  });
  auto shown = nav->push(std::move(route));
  co_await shown;
}

// ---- "Privasi chat" ----

std::unique_ptr<Gtk::Widget> MessagesScreen::privacyWidget() {
  const TextTheme tt = AppTheme::textTheme();
  auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  box->get_style_context()->add_class("td-dialog");
  box->set_size_request(400, -1);
  box->pack_start(*ui::styledLabel("Privasi chat", tt.headlineSmall), Gtk::PACK_SHRINK);

  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  auto* title = ui::styledLabel("Boleh menerima pesan langsung", tt.bodyLarge.withSize(15).withWeight(600));
  title->set_line_wrap(true);
  texts->pack_start(*title, Gtk::PACK_SHRINK);
  auto* sub = ui::styledLabel(
      "Kalau dimatikan, orang lain tak bisa mengirim DM ke kamu. Kamu tetap bisa memulai percakapan lebih dulu.",
      tt.bodySmall.withColor(palette::muted));
  sub->set_line_wrap(true);
  sub->set_max_width_chars(40);
  texts->pack_start(*sub, Gtk::PACK_SHRINK);
  row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  switch_ = Gtk::make_managed<Gtk::Switch>();
  switch_->set_valign(Gtk::ALIGN_CENTER);
  if (auto acc = switch_->get_accessible()) acc->set_name("Boleh menerima pesan langsung");
  switch_->property_active().signal_changed().connect([this] {
    if (!settingSwitch_ && switch_ && state_) spawn(state_->setAllowDm(switch_->get_active()), "[dm]");
  });
  row->pack_start(*switch_, Gtk::PACK_SHRINK);
  box->pack_start(*row, Gtk::PACK_SHRINK);
  switchError_ = ui::styledLabel("", tt.bodySmall.withColor(palette::errorRed));
  switchError_->set_line_wrap(true);
  switchError_->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  switchError_->set_max_width_chars(48);
  // Keeps show_all() below from showing the empty error line; updatePrivacy() shows it when there
  // is an error.
  switchError_->set_no_show_all(true);
  box->pack_start(*switchError_, Gtk::PACK_SHRINK);

  auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  actions->set_halign(Gtk::ALIGN_END);
  auto* close = ui::textButton("Tutup");
  close->signal_clicked().connect([this] {
    if (auto* nav = ui::Navigator::of(*this)) nav->pop();
  });
  actions->pack_start(*close, Gtk::PACK_SHRINK);
  box->pack_start(*actions, Gtk::PACK_SHRINK);
  box->show_all();
  updatePrivacy();
  return box;
}

void MessagesScreen::updatePrivacy() {
  if (!state_ || !switch_) return;
  const auto& p = state_->privacy();
  if (!p) return;
  // set_active() emits the change signal at once, and the flag tells the handler it is not the
  // user's. Otherwise putting the switch back after a failed save would start another save and
  // clear the error.
  settingSwitch_ = true;
  switch_->set_active(p->allow);
  settingSwitch_ = false;
  if (p->error) {
    switchError_->set_text(ui::shortText(*p->error, ui::kMessageChars, false));
    switchError_->show();
  } else {
    switchError_->hide();
  }
}

Task<void> MessagesScreen::showPrivacy() {
  auto* nav = ui::Navigator::of(*this);
  if (!nav) co_return;
  // Taken before the wait, as the screen may be destroyed while the dialog is open.
  auto live = live_.weak();
  auto route = ui::dialogRoute<>([this](ui::Navigator&) { return privacyWidget(); });
  auto shown = nav->push(std::move(route));
  co_await shown;
  if (!live) co_return;
  // Both widgets went with the dialog; null pointers make updatePrivacy() and the switch's handler
  // skip them.
  switch_ = nullptr;
  switchError_ = nullptr;
}

}  // namespace td
