/*
 * Builds the page for a group's current khatam period and acts as the host of its state object.
 * The constructor lays out a scrolling column under the busy overlay, creates the state and fills
 * the column through rebuild(). From then on the state calls rebuild() after changes, and the
 * column is made anew from what the state holds. Taps start coroutines on the state, which come
 * back here for questions, messages and the history screen.
 */
#include "groups/group_khatam_screen.h"

#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>

#include "api/base.h"
#include "groups/group_widgets.h"
#include "groups/khatam_history_screen.h"
#include "groups/khatam_history_state.h"
#include "ui/buttons.h"
#include "ui/navigator.h"
#include "ui/overlays.h"
#include "ui/readable_width.h"
#include "ui/thin_bar.h"
#include "ui/title_bar.h"
#include "ui/widget_tree.h"

namespace td {

GroupKhatamScreen::GroupKhatamScreen(const AppContext& context, api::GroupDetail group,
                                     std::vector<api::KhatamCycle> cycles)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), context_(context) {
  get_style_context()->add_class("td-page");
  pack_start(*ui::titleBar("Periode khatam", true), Gtk::PACK_SHRINK);
  auto* layers = Gtk::make_managed<Gtk::Overlay>();
  pack_start(*layers, Gtk::PACK_EXPAND_WIDGET);
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  column_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  column_->set_margin_start(20);
  column_->set_margin_end(20);
  column_->set_margin_top(8);
  column_->set_margin_bottom(40);
  scroll->add(*ui::readableWidth(column_));
  layers->add(*scroll);
  overlay_ = Gtk::make_managed<ui::BusyOverlay>();
  layers->add_overlay(*overlay_);
  show_all();
  // The row is looked up when focus is needed, not now: it does not exist yet, and rebuild()
  // replaces it.
  focusKeeper_.setFallback([this]() -> Gtk::Widget* { return historyRow_ ? historyRow_->get_child() : nullptr; });
  state_ = std::make_unique<GroupKhatamScreenState>(context_, std::move(group), std::move(cycles),
                                                    static_cast<GroupKhatamHost&>(*this));
  // The first fill needs column_, overlay_ and state_ in place; start() comes last, so no revision
  // change arrives at a half-built page.
  rebuild();
  overlay_->set(false, std::nullopt);
  state_->start();
}

GroupKhatamScreen::~GroupKhatamScreen() {
  // Killed first, so that shown() and rebuild() refuse any call made while the state goes. The
  // state holds a reference to this host and is therefore released before the other members.
  live_.kill();
  state_.reset();
}

bool GroupKhatamScreen::shown() const {
  return live_.alive() && ui::Navigator::of(const_cast<GroupKhatamScreen&>(*this)) != nullptr;
}

void GroupKhatamScreen::rebuild() {
  // Tests liveness instead of shown(), because the constructor calls this before the page is on a
  // navigator.
  if (!live_.alive() || !state_) return;
  const TextTheme tt = AppTheme::textTheme();
  const auto& st = *state_;
  const auto& g = st.g();
  ui::clearLater(*column_);
  stats_.clear();
  // These three are made only under conditions below, so they must be cleared or they would point
  // at widgets of the previous build. title_ and percent_ are replaced on every pass.
  pages_ = nullptr;
  historyRow_ = nullptr;
  close_ = nullptr;

  auto* card = Gtk::make_managed<ui::CardBox>();
  auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
  inner->set_margin_start(20);
  inner->set_margin_end(20);
  inner->set_margin_top(20);
  inner->set_margin_bottom(20);
  title_ = ui::styledLabel(st.title(), tt.titleMedium.withColor(palette::muted));
  inner->pack_start(*title_, Gtk::PACK_SHRINK);
  percent_ = ui::styledLabel(wholePercent(g.khatamPersen) + "%",
                             tt.displaySmall.withColor(khatamBarColor(g.khatamPersen)));
  inner->pack_start(*percent_, Gtk::PACK_SHRINK);
  inner->pack_start(*khatamMiniBar(g.khatamPersen), Gtk::PACK_SHRINK);
  if (const auto line = st.pagesLine()) {
    pages_ = ui::styledLabel(*line, tt.bodyMedium.withColor(palette::muted));
    inner->pack_start(*pages_, Gtk::PACK_SHRINK);
  }
  card->pack_start(*inner, Gtk::PACK_SHRINK);
  column_->pack_start(*card, Gtk::PACK_SHRINK);

  auto* totals = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  totals->set_homogeneous(true);
  // The first element fixes the type as a pair of string and C string, which lets the other two be
  // written as bare braces. Counts get a multiplication sign, so 3 reads "3×"; the ayat total goes
  // through fmtNum instead.
  for (auto [value, label] : {std::pair{std::to_string(g.khatamCount) + "\u00D7", "Khatam"},
                              {std::to_string(g.tadarusCount) + "\u00D7", "Tadarus"},
                              {api::fmtNum(g.totalAyat), "Ayat dibaca"}}) {
    auto* box = Gtk::make_managed<ui::TdStatBox>(value, label);
    stats_.push_back(box);
    totals->pack_start(*box, Gtk::PACK_EXPAND_WIDGET);
  }
  column_->pack_start(*totals, Gtk::PACK_SHRINK);

  if (st.showsHistory()) {
    historyRow_ = Gtk::make_managed<ui::TdRow>(ui::TdRowArgs{
        .icon = ui::icons::history,
        .title = "Riwayat khatam",
        .subtitle = st.historySubtitle(),
        .onTap = [this] { spawn(state_->openHistory(), "[khatam]"); },
    });
    column_->pack_start(*Gtk::make_managed<ui::TdGroup>(std::vector<Gtk::Widget*>{historyRow_}), Gtk::PACK_SHRINK);
  }
  if (st.canClose()) {
    close_ = ui::outlinedButton("");
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    content->set_halign(Gtk::ALIGN_CENTER);
    content->pack_start(*Gtk::make_managed<ui::IconView>(ui::icons::trophy, 18, palette::green), Gtk::PACK_SHRINK);
    content->pack_start(*ui::styledLabel("Tutup periode sekarang", tt.labelLarge.withColor(palette::green)),
                        Gtk::PACK_SHRINK);
    // The button was made with an empty label; a button holds a single child, so that one has to
    // go before the icon and text can be added.
    close_->remove();
    close_->add(*content);
    // The text sits in a nested box rather than in the button's own label, so the name for
    // assistive tools is set by hand.
    close_->get_accessible()->set_name("Tutup periode sekarang");
    close_->set_sensitive(!st.busy());
    close_->signal_clicked().connect([this] { spawn(state_->closeCycle(), "[khatam]"); });
    column_->pack_start(*close_, Gtk::PACK_SHRINK);
  }
  // Only the column is shown here; whether the overlay is visible is left to set() on the next
  // line.
  column_->show_all();
  // Busy reaches the overlay and the close button only through this method, so a change of it has
  // to be followed by a rebuild.
  overlay_->set(st.busy(), st.busyLabel());
  // Comes last, since focus can only return to controls that already exist in the new column.
  focusKeeper_.restore();
}

void GroupKhatamScreen::showMessage(std::string text) {
  if (auto* nav = ui::Navigator::of(*this)) ui::showSnackBar(*nav, text);
}

Task<bool> GroupKhatamScreen::confirm(std::string message, std::string confirmLabel, std::string title) {
  auto* nav = ui::Navigator::of(*this);
  // Without a navigator the answer is no, so closeCycle() stops as if the user had declined.
  if (!nav) co_return false;
  auto asked = confirmGroupAction(*nav, std::move(message), std::move(confirmLabel), std::move(title));
  co_return co_await asked;
}

Task<void> GroupKhatamScreen::openHistory(std::int64_t groupId, std::int64_t khatamCount) {
  auto* nav = ui::Navigator::of(*this);
  if (!nav) co_return;
  // The builder copies the context and both numbers, so making the history screen needs nothing
  // from this page.
  ui::InstantRoute<> route([context = context_, groupId, khatamCount](ui::Navigator&) {
    return std::make_unique<KhatamHistoryScreen>(context, groupId, khatamCount);
  });
  auto shown = nav->push(std::move(route));
  co_await shown;
}

}  // namespace td
