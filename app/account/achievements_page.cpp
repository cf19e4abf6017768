#include "account/achievements_page.h"

#include "account/account_widgets.h"
#include "api/profile.h"
#include "core/attempt.h"
#include "core/errors.h"
#include "ui/title_bar.h"

namespace td {

AchievementsPage::AchievementsPage(Auth auth, const std::string& title)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), auth_(std::move(auth)) {
  get_style_context()->add_class("td-page");
  pack_start(*ui::titleBar(title, true), Gtk::PACK_SHRINK);
  const LoadingViews parts = addLoadingViews(views_, 8);
  error_ = parts.error;
  column_ = parts.column;
  pack_start(views_, Gtk::PACK_EXPAND_WIDGET);
  show_all();
  views_.set_visible_child("loading");
}

AchievementsPage::~AchievementsPage() { live_.kill(); }

void AchievementsPage::start(const char* logPrefix) { spawn(load(), logPrefix); }

bool AchievementsPage::spinnerShown() const { return views_.get_visible_child_name() == "loading"; }

Gtk::Label* AchievementsPage::errorLabel() { return views_.get_visible_child_name() == "error" ? error_ : nullptr; }

Task<void> AchievementsPage::load() {
  auto weak = live_.weak();
  std::optional<api::Achievements> achievements;
  const auto failure = co_await attempt(api::fetchAchievements(auth_), achievements);
  if (!weak) co_return;
  if (failure) {
    // The full text form, prefix and all.
    error_->set_text("Gagal memuat.\n" + errorText(failure));
    views_.set_visible_child("error");
    co_return;
  }
  showContent(*achievements);
  views_.set_visible_child("content");
}

}  // namespace td
