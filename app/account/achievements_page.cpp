/*
 * Shows a page that loads achievements and then switches from a spinner to either an error text or
 * the content. The constructor only builds the views; start() begins the load, and rebuild() picks
 * the view from the state's result.
 */
#include "account/achievements_page.h"

#include "account/account_widgets.h"
#include "ui/navigator.h"
#include "ui/overlays.h"
#include "ui/title_bar.h"

namespace td {

AchievementsPage::AchievementsPage(Auth auth, const std::string& title)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), state_(std::move(auth), static_cast<AchievementsHost&>(*this)) {
  get_style_context()->add_class("td-page");
  pack_start(*ui::titleBar(title, true), Gtk::PACK_SHRINK);
  const LoadingViews parts = addLoadingViews(views_, 8);
  error_ = parts.error;
  column_ = parts.column;
  pack_start(views_, Gtk::PACK_EXPAND_WIDGET);
  show_all();
  views_.set_visible_child("loading");
}

// Ends live_ first, before any member is destroyed.
AchievementsPage::~AchievementsPage() { live_.kill(); }

void AchievementsPage::start(const char* logPrefix) { spawn(state_.load(), logPrefix); }

bool AchievementsPage::spinnerShown() const { return views_.get_visible_child_name() == "loading"; }

// Null unless the error view is the one on show, although the label itself exists from the start.
Gtk::Label* AchievementsPage::errorLabel() { return views_.get_visible_child_name() == "error" ? error_ : nullptr; }

// An error goes before loaded data, and with neither of them the current view stays. Further calls
// after the content was built change nothing unless an error is set.
void AchievementsPage::rebuild() {
  if (state_.error()) {
    error_->set_text(*state_.error());
    views_.set_visible_child("error");
  } else if (state_.achievements() && !built_) {
    built_ = true;  // read once per opening: the content is built once
    showContent(*state_.achievements());
    views_.set_visible_child("content");
  }
}

void AchievementsPage::showMessage(std::string text) {
  // Outside a navigator there is nowhere to show the text, so it is dropped.
  if (auto* nav = ui::Navigator::of(*this)) ui::showSnackBar(*nav, text);
}

}  // namespace td
