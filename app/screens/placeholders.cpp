/*
 * Builds simple pages out of one base: a title bar, then a centred column with the title, to which
 * the gate and the menu add a sign-out button. Subclasses take their arguments by value and move
 * them into members, so a page does not depend on its opener's variables. The base constructor
 * finishes before a subclass body runs, so body() is ready there, but widgets added then need
 * another show_all. NgajiCard stands apart, as a card with its own label.
 */
#include "screens/placeholders.h"

#include "core/log.h"
#include "screens/screen_parts.h"
#include "ui/kit.h"

namespace td {

PlaceholderScreen::PlaceholderScreen(std::string title, bool pushed)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), title_(std::move(title)) {
  get_style_context()->add_class("td-page");
  // Reads title_, not title: the parameter has already been moved from.
  pack_start(*screens::titleBar(title_, pushed), Gtk::PACK_SHRINK);
  body_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  body_->set_halign(Gtk::ALIGN_CENTER);
  body_->set_valign(Gtk::ALIGN_CENTER);
  body_->pack_start(*ui::styledLabel(title_, AppTheme::textTheme().headlineMedium, 0.5), Gtk::PACK_SHRINK);
  pack_start(*body_, Gtk::PACK_EXPAND_WIDGET);
  show_all();
}

// The base is initialised before the members, so needsProfile is read from the parameter before
// profile_ takes its contents.
ProfileGateScreen::ProfileGateScreen(Auth auth, api::Profile profile, api::AuthMethods methods,
                                     std::function<void()> onDone, std::function<void()> onLogout)
    : PlaceholderScreen(profile.needsProfile ? "Kenalkan dirimu" : "Satu langkah lagi", false),
      auth_(std::move(auth)),
      profile_(std::move(profile)),
      methods_(methods),
      onDone_(std::move(onDone)),
      onLogout_(std::move(onLogout)) {
  logout_ = screens::textButton("Keluar");
  logout_->signal_clicked().connect([this] {
    // Calling an empty std::function throws, so a gate made without a callback ignores the click.
    if (onLogout_) onLogout_();
  });
  body().pack_start(*logout_, Gtk::PACK_SHRINK);
  // The base's show_all ran before this button existed; without a second one it would stay hidden.
  show_all();
}

// A missing name or phone decides at once, whatever the sign-in methods are. A missing e-mail
// alone counts by methods.wa: with wa true the result is false, with wa false it is true.
bool ProfileGateScreen::isNeeded(const api::Profile& profile, const api::AuthMethods& methods) {
  if (profile.needsProfile || profile.needsPhone) return true;
  return profile.needsEmail && !methods.wa;
}

ExplorerScreen::ExplorerScreen(Auth auth) : PlaceholderScreen("Jelajah", false), auth_(std::move(auth)) {}

LeaderboardScreen::LeaderboardScreen(Auth auth, std::function<void()> onLogout)
    : PlaceholderScreen("Peringkat", false), auth_(std::move(auth)), onLogout_(std::move(onLogout)) {}

MenuScreen::MenuScreen(Auth auth, std::function<void()> onLogout)
    : PlaceholderScreen("Saya", false), auth_(std::move(auth)), onLogout_(std::move(onLogout)) {
  logout_ = screens::textButton("Keluar");
  logout_->signal_clicked().connect([this] {
    if (onLogout_) onLogout_();
  });
  body().pack_start(*logout_, Gtk::PACK_SHRINK);
  // Needed again for the button added after the base constructor had shown its own children.
  show_all();
}

TaskDetailScreen::TaskDetailScreen(Auth auth, api::TugasItem task, std::string groupName, bool tartilOn,
                                   std::function<void(bool)> onTartilChanged)
    : PlaceholderScreen("Detail tugas", true),
      auth_(std::move(auth)),
      task_(std::move(task)),
      groupName_(std::move(groupName)),
      tartilOn_(tartilOn),
      onTartilChanged_(std::move(onTartilChanged)) {}

GroupDetailScreen::GroupDetailScreen(Auth auth, std::int64_t groupId)
    : PlaceholderScreen("Grup", true), auth_(std::move(auth)), groupId_(groupId) {}

NotificationsScreen::NotificationsScreen(Auth auth)
    : PlaceholderScreen("Pemberitahuan", true), auth_(std::move(auth)) {}

// The margins go on the label, so the 20 pixels around the text lie inside the card.
NgajiCard::NgajiCard(Auth auth, api::NgajiSendiri ngaji, std::function<void()> onChanged)
    : auth_(std::move(auth)), ngaji_(std::move(ngaji)), onChanged_(std::move(onChanged)) {
  auto* label = ui::styledLabel(title(), AppTheme::textTheme().titleMedium);
  label->set_margin_start(20);
  label->set_margin_end(20);
  label->set_margin_top(20);
  label->set_margin_bottom(20);
  pack_start(*label, Gtk::PACK_SHRINK);
  show_all();
}

KhatamanScreen::KhatamanScreen(std::int64_t cycleNumber, std::optional<std::int64_t> hari)
    : PlaceholderScreen("Khatam", true), cycleNumber_(cycleNumber), hari_(hari) {}

RegisterScreen::RegisterScreen(Auth auth) : PlaceholderScreen("Daftar akun", true), auth_(std::move(auth)) {}

ForgotPasswordScreen::ForgotPasswordScreen(Auth auth, std::string initialEmail)
    : PlaceholderScreen("Lupa kata sandi", true), auth_(std::move(auth)), initialEmail_(std::move(initialEmail)) {}

}  // namespace td
