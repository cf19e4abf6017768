/*
 * Shows the account menu: a header made once in the constructor, and a body of totals, cards and
 * links that is thrown away and built anew on each refresh. Profile and totals arrive through
 * MenuScreenState, which drives rebuild(); the unread count arrives through the notifUnread
 * signal, which rebuilds the body alone. Rows open their screens through push(), a task that ends
 * when the opened screen closes. rows_, statBoxes_, pill_ and delete_ point into the current body,
 * so pointers taken from them do not outlast the next build.
 */
#include "account/menu_screen.h"

#include <gtkmm/scrolledwindow.h>

#include "account/account_confirm.h"
#include "account/account_widgets.h"
#include "account/badges_screen.h"
#include "account/form_text.h"
#include "account/levels_screen.h"
#include "account/profile_screen.h"
#include "api/base.h"
#include "api/personal.h"
#include "api/profile.h"
#include "frame/about_screen.h"
#include "notifications/notif_unread.h"
#include "notifications/notification_settings_screen.h"
#include "notifications/notifications_screen.h"
#include "personal/ngaji_sendiri_screen.h"
#include "personal/session_archive_screen.h"
#include "share/share_card.h"
#include "share/share_screen.h"
#include "social/messages_screen.h"
#include "ui/level_emblem.h"
#include "ui/overlays.h"
#include "ui/readable_width.h"
#include "ui/widget_tree.h"

namespace td {

// ---- Avatar ----

MenuAvatar::MenuAvatar(Auth auth, std::string name, int size)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0), name_(std::move(name)), size_(size), state_(std::move(auth), *this) {
  set_size_request(size, size);
  set_valign(Gtk::ALIGN_CENTER);
  // Draws an avatar from the name before start() asks for the photo, so the space is filled from
  // the beginning.
  rebuild();
  state_.start();
}

void MenuAvatar::setName(std::string name) {
  // The header passes the name again at every refresh; an unchanged one must not cost a redraw.
  if (name == name_) return;
  name_ = std::move(name);
  // Forgets the shown address, as rebuild() would otherwise find the same photo address and keep
  // the picture made for the old name.
  shownUrl_.reset();
  rebuild();
}

void MenuAvatar::rebuild() {
  const auto& url = state_.photoUrl();
  const bool photo = url && !url->empty();
  // An empty address counts as no photo, the same as an address not yet known.
  const std::optional<std::string> wanted = photo ? url : std::nullopt;
  if (shownUrl_ && *shownUrl_ == wanted) return;
  shownUrl_ = wanted;
  if (picture_) ui::clearLater(*this);
  picture_ = photoAvatar(wanted, name_, size_, palette::sand);
  pack_start(*picture_, Gtk::PACK_SHRINK);
  // A widget packed into a parent that is already visible stays hidden until it is shown itself.
  picture_->show();
}

namespace {

// The unread count: white bold 12 on red, fully rounded, at least 24 wide.
Gtk::Widget* countPill(const std::string& text, Gtk::Label** label) {
  auto* pill = Gtk::make_managed<ui::CardBox>(BoxDecoration{palette::errorRed, palette::transparent, 0, 999},
                                              Gtk::ORIENTATION_HORIZONTAL);
  pill->set_size_request(24, 22);
  auto* l = ui::styledLabel(text,
                            AppTheme::textTheme().labelMedium.withSize(12).withWeight(700).withColor(palette::white),
                            0.5);
  l->set_margin_start(7);
  l->set_margin_end(7);
  l->set_margin_top(2);
  l->set_margin_bottom(2);
  pill->pack_start(*l, Gtk::PACK_EXPAND_WIDGET);
  *label = l;
  return pill;
}

const ui::Icon kShare{"share"};

}  // namespace

MenuScreen::MenuScreen(const AppContext& context, std::function<void()> onLogout)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      context_(context),
      onLogout_(std::move(onLogout)),
      state_(context, *this) {
  get_style_context()->add_class("td-page");
  const TextTheme tt = AppTheme::textTheme();
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->set_margin_start(20);
  column->set_margin_end(20);
  column->set_margin_top(20);
  column->set_margin_bottom(120);  // room for the floating bar
  scroll->add(*ui::readableWidth(column));
  pack_start(*scroll, Gtk::PACK_EXPAND_WIDGET);

  // The header, kept across builds so that its avatar lives on.
  header_ = Gtk::make_managed<Gtk::Button>();
  header_->set_relief(Gtk::RELIEF_NONE);
  header_->get_style_context()->add_class("td-row");
  auto* headerRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
  headerRow->set_margin_start(8);
  headerRow->set_margin_end(8);
  headerRow->set_margin_top(8);
  headerRow->set_margin_bottom(8);
  // Starts without a name; refreshHeader() hands it over once the state has one.
  avatar_ = Gtk::make_managed<MenuAvatar>(context_.auth, "", 64);
  headerRow->pack_start(*avatar_, Gtk::PACK_SHRINK);
  auto* text = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  text->set_valign(Gtk::ALIGN_CENTER);
  title_ = ui::styledLabel("", tt.headlineSmall);
  title_->set_ellipsize(Pango::ELLIPSIZE_END);
  title_->set_single_line_mode(true);
  text->pack_start(*title_, Gtk::PACK_SHRINK);
  levelRow_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  level_ = ui::styledLabel("", tt.bodyMedium.withColor(palette::muted));
  level_->set_ellipsize(Pango::ELLIPSIZE_END);
  // Packed from the end so that the emblem, which is added and removed later from the start,
  // stands to its left.
  levelRow_->pack_end(*level_, Gtk::PACK_EXPAND_WIDGET);
  text->pack_start(*levelRow_, Gtk::PACK_SHRINK);
  headerRow->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
  headerRow->pack_end(*Gtk::make_managed<ui::IconView>(ui::icons::chevronRight, 22, palette::faint), Gtk::PACK_SHRINK);
  header_->add(*headerRow);
  header_->signal_clicked().connect([this] {
    spawn(
        [](MenuScreen* self) -> Task<void> {
          // Taken before the wait. The profile page receives onLogout, so the menu may be gone
          // when it closes; the token decides whether reload() may still be called.
          auto weak = self->live_.weak();
          auto shown = self->push([auth = self->context_.auth, onLogout = self->onLogout_](ui::Navigator&) {
            return std::make_unique<ProfileScreen>(auth, onLogout);
          });
          co_await shown;
          // Every avatar shown reads the profile again; the header shows a name changed there.
          avatarRev.set(avatarRev.get() + 1);
          if (weak) self->reload();
        }(this),
        "[menu]");
  });
  column->pack_start(*header_, Gtk::PACK_SHRINK);

  body_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->pack_start(*body_, Gtk::PACK_SHRINK);
  show_all();

  // Comes after body_ exists, because the listener builds into it. The header and its avatar are
  // untouched when the count changes.
  unread_ = context_.signals->notifUnread.listen([this](const std::int64_t&) { buildBody(); });
  state_.build();
}

MenuScreen::~MenuScreen() {
  // Killed first, so coroutines still waiting on an opened screen or a dialog find their token
  // dead. The listener goes next, since its lambda holds this.
  live_.kill();
  unread_ = Subscription();
}

void MenuScreen::reload() { state_.build(); }

void MenuScreen::showMessage(std::string text) {
  if (auto* nav = ui::Navigator::of(*this)) ui::showSnackBar(*nav, text);
}

// Finishes when the pushed screen closes, or at once when there is no navigator.
Task<void> MenuScreen::push(ui::RouteBuilder screen) {
  ui::Navigator* nav = ui::Navigator::of(*this);
  if (!nav) co_return;
  auto shown = nav->push(ui::InstantRoute<>(std::move(screen)));
  co_await shown;
}

// Looks a row up by its visible title and gives null when the current body lacks it, as with
// "Bagikan pencapaian" while there are no totals.
ui::TdRow* MenuScreen::row(const std::string& title) {
  for (auto* r : rows_)
    if (r->titleLabel().get_text() == title) return r;
  return nullptr;
}

void MenuScreen::rebuild() {
  refreshHeader();
  buildBody();
}

void MenuScreen::refreshHeader() {
  title_->set_text(state_.title());
  avatar_->setName(state_.name());
  // The old emblem goes first, or each refresh would add one more beside it. The pointer is
  // cleared because the level line may be absent this time.
  if (emblem_) {
    levelRow_->remove(*emblem_);
    emblem_ = nullptr;
  }
  if (auto line = state_.levelLine()) {
    // Relies on levelLine() having a value only when stats() has one, as stats() is dereferenced
    // here.
    emblem_ = levelEmblem(static_cast<int>(state_.stats()->level), 18);
    levelRow_->pack_start(*emblem_, Gtk::PACK_SHRINK);
    emblem_->show();
    level_->set_text(*line);
  } else {
    level_->set_text("Foto, nama, identitas");
  }
}

void MenuScreen::buildBody() {
  ui::clearLater(*body_);
  // These point at widgets of the body just cleared, so they are emptied with it. pill_ stays null
  // when nothing is unread.
  statBoxes_.clear();
  rows_.clear();
  pill_ = nullptr;
  const auto& stats = state_.stats();

  // Without totals the row is left out rather than filled with zeros.
  if (stats) {
    auto* totals = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
    totals->set_homogeneous(true);
    totals->set_margin_top(16);
    for (auto [value, label] : {std::pair{stats->halaman, "halaman"}, std::pair{stats->ayat, "ayat"},
                                std::pair{stats->tugas, "tugas selesai"}}) {
      auto* box = Gtk::make_managed<ui::TdStatBox>(api::fmtNum(value), label);
      statBoxes_.push_back(box);
      totals->pack_start(*box, Gtk::PACK_EXPAND_WIDGET);
    }
    body_->pack_start(*totals, Gtk::PACK_SHRINK);
  }

  // Turns a list of row arguments into one group and records the rows in rows_ in the order they
  // appear on the page.
  auto card = [this](std::vector<ui::TdRowArgs> rows) {
    auto* group = Gtk::make_managed<ui::TdGroup>();
    group->set_margin_top(16);
    for (auto& args : rows) {
      auto* r = Gtk::make_managed<ui::TdRow>(std::move(args));
      rows_.push_back(r);
      group->append(r);
    }
    body_->pack_start(*group, Gtk::PACK_SHRINK);
  };
  // Makes a click handler that owns its builder. push() takes the builder by value, so each click
  // uses a copy and the same row can be opened again.
  auto open = [this](ui::RouteBuilder screen) { return [this, screen] { spawn(push(screen), "[menu]"); }; };
  const AppContext context = context_;
  const Auth auth = context.auth;
  const std::int64_t unread = context_.signals->notifUnread.get();
  Gtk::Widget* pill = nullptr;
  // No text means no pill, and the row is then given a null widget.
  if (auto text = MenuScreenState::pillText(unread)) pill = countPill(*text, &pill_);

  card({
      {ui::icons::book, "Ngaji Sendiri", state_.ngajiSubtitle(),
       open([context](ui::Navigator&) { return std::make_unique<NgajiSendiriScreen>(context); }), palette::gold},
      {ui::icons::bell, "Pemberitahuan", MenuScreenState::notifSubtitle(unread),
       [this, context] {
         spawn(
             [](MenuScreen* self, AppContext context) -> Task<void> {
               auto shown = self->push(
                   [context](ui::Navigator&) { return std::make_unique<NotificationsScreen>(context); });
               co_await shown;
               // Works from the coroutine's own context and not from self, as the menu may be gone
               // by now. A new count comes back through the notifUnread listener, which rebuilds
               // the body.
               spawn(refreshNotifUnread(context.auth, context.signals), "[menu]");
             }(this, context),
             "[menu]");
       },
       std::nullopt, pill},
      {ui::icons::chat, "Pesan", std::string("Chat langsung dengan sesama pembaca"),
       open([context](ui::Navigator&) { return std::make_unique<MessagesScreen>(context); })},
      {ui::Icon{"tune"}, "Pengaturan notifikasi", std::string("Push, WhatsApp, email"),
       open([auth](ui::Navigator&) { return std::make_unique<NotificationSettingsScreen>(auth); })},
  });

  // Collected in a vector first because the share row joins only when there are totals: three rows
  // without them, four with them.
  std::vector<ui::TdRowArgs> second = {
      {ui::icons::sparkle, "Level Cahaya", std::string("Tingkat & cara naik"),
       open([auth](ui::Navigator&) { return std::make_unique<LevelsScreen>(auth); })},
      {ui::Icon{"award"}, "Badge", std::string("Pencapaian & cara mendapatnya"),
       open([auth](ui::Navigator&) { return std::make_unique<BadgesScreen>(auth); })},
      {ui::Icon{"history"}, "Arsip sesi", std::string("Bagikan ulang recap bacaanmu"),
       open([context](ui::Navigator&) { return std::make_unique<SessionArchiveScreen>(context); })},
  };
  if (stats) {
    // The totals shown now (lastStats included), not a fresh read.
    const ShareCardData data = ShareCardData::profile(*stats);
    second.push_back(
        {kShare, "Bagikan pencapaian", std::string("Kartu kebaikan & bacaanmu"),
         open([share = context.share, data](ui::Navigator&) { return std::make_unique<ShareScreen>(share, data); })});
  }
  card(std::move(second));

  card({
      {ui::icons::info, "Tentang Tadarima", std::string("Versi & info app"),
       open([opener = context.urlOpener](ui::Navigator&) { return std::make_unique<AboutScreen>(opener); })},
      {ui::icons::logout, "Keluar", std::nullopt,
       [this] {
         // The dialog waits for the user, so it gets a weak token along with the widget and can
         // tell whether the menu still exists.
         spawn(confirmLogout(ScreenContext{this, live_.weak()}, onLogout_), "[menu]");
       },
       AppTheme::scheme().error},
  });

  delete_ = underlinedLink("Hapus akun & semua data");
  delete_->set_margin_top(20);
  delete_->signal_clicked().connect([this] {
    spawn(confirmDeleteAccount(ScreenContext{this, live_.weak()}, context_.auth, onLogout_), "[menu]");
  });
  body_->pack_start(*delete_, Gtk::PACK_SHRINK);
  // Shows the freshly made children, which GTK 3 creates hidden. Focus is restored after it,
  // because a hidden widget cannot take the keyboard.
  body_->show_all();
  focusKeeper_.restore();
}

}  // namespace td
