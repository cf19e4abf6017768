/*
 * Builds the signed-in shell and is the widget side of MainShellState. All four tab screens live
 * in one stack, with the navigation bar laid over its lower edge. A tap on the bar goes out as a
 * tab request; the state takes up the request and calls rebuild(), which brings stack, bar and
 * badge into line with it. Work that may outlive the shell holds a weak token from `live`, which
 * the destructor ends.
 */
#include "frame/main_shell.h"

#include <algorithm>

#include <gtkmm/overlay.h>
#include <gtkmm/stack.h>

#include "account/menu_screen.h"
#include "core/liveness.h"
#include "core/scheduler.h"
#include "frame/home_tab.h"
#include "frame/main_shell_state.h"
#include "groups/explorer_screen.h"
#include "groups/org_invites.h"
#include "social/leaderboard_screen.h"
#include "ui/focus_scroll.h"
#include "ui/nav_bar.h"
#include "ui/navigator.h"
#include "ui/overlays.h"
#include "ui/readable_width.h"

namespace td {

struct MainShell::Impl {
  explicit Impl(AppContext c) : context(std::move(c)) {}
  AppContext context;
  std::function<void()> onLogout;
  Gtk::Overlay overlay;
  Gtk::Stack stack;
  HomeScreen* home = nullptr;
  MenuScreen* menu = nullptr;
  ui::GlassNav* nav = nullptr;
  ui::GlassNavTabs* tabs = nullptr;
  std::unique_ptr<MainShellState> state;
  // The keyboard's control stays clear of the bar on every tab.
  std::unique_ptr<ui::BottomClearance> clearance;
  bool firstFrame = false;
  LiveToken live;
};

MainShell::MainShell(const AppContext& context, std::function<void()> onLogout)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), impl_(std::make_unique<Impl>(context)) {
  auto& d = *impl_;
  d.onLogout = std::move(onLogout);
  get_style_context()->add_class("td-page");

  d.state = std::make_unique<MainShellState>(d.context, static_cast<MainShellHost&>(*this));

  // All four at once, so that each starts its first load now, whichever is shown.
  d.home = Gtk::make_managed<HomeScreen>(d.context, d.onLogout);
  // The child names are the tab numbers as text: rebuild() finds the page with
  // std::to_string(tab()), so tab 2 needs a child named "2". A new tab needs its name here and a
  // wider range in MainShellState::onTabRequest.
  d.stack.add(*d.home, "0");
  d.stack.add(*Gtk::make_managed<ExplorerScreen>(d.context), "1");
  d.stack.add(*Gtk::make_managed<LeaderboardScreen>(d.context, d.onLogout), "2");
  d.menu = Gtk::make_managed<MenuScreen>(d.context, d.onLogout);
  d.stack.add(*d.menu, "3");
  d.stack.set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
  d.stack.set_hhomogeneous(false);
  d.stack.set_vhomogeneous(false);
  d.overlay.add(d.stack);

  // The callback holds the signals, not the shell, and moves nothing itself; the shown tab changes
  // in rebuild().
  d.tabs = Gtk::make_managed<ui::GlassNavTabs>(
      0, [signals = d.context.signals](int index) { signals->requestMainShellTab(index); }, std::nullopt,
      d.context.signals->notifUnread);
  d.nav = &d.tabs->bar();
  d.tabs->set_halign(Gtk::ALIGN_FILL);
  d.nav->set_halign(Gtk::ALIGN_FILL);
  d.nav->setBackdrop(&d.stack);
  // The bar follows the tabs' readable column. Its window covers the bar only, so beside it the
  // pointer reaches the tab; a pass-through window over the whole width kept the X pointer's
  // presses from the bar's own tabs.
  auto* barColumn = ui::readableWidth(d.tabs);
  barColumn->set_valign(Gtk::ALIGN_END);
  d.overlay.add_overlay(*barColumn);
  // Places the bar by hand and leaves other overlay children to GTK by returning false; it is
  // connected ahead of the default handler. With an overlay of 1000 by 800, a maximum width of 600
  // and a natural height of 80, the bar gets x 200, y 720, width 600.
  d.overlay.signal_get_child_position().connect(
      [barColumn](Gtk::Widget* child, Gdk::Rectangle& where) {
        if (child != barColumn) return false;
        auto& overlay = *static_cast<Gtk::Widget*>(barColumn->get_parent());
        const int width = std::min(overlay.get_allocated_width(),
                                   static_cast<ui::ReadableWidth*>(barColumn)->maxWidth());
        int minimum = 0, natural = 0;
        barColumn->get_preferred_height_for_width(width, minimum, natural);
        where.set_x((overlay.get_allocated_width() - width) / 2);
        where.set_width(width);
        where.set_height(natural);
        where.set_y(overlay.get_allocated_height() - natural);
        return true;
      },
      false);
  pack_start(d.overlay, Gtk::PACK_EXPAND_WIDGET);
  d.clearance = std::make_unique<ui::BottomClearance>(d.stack, ui::GlassNavGeometry::kCovered);

  // Must follow the stack, tabs and bar: the rank load starts in here and may call rebuild(),
  // which uses all three.
  d.state->initState();

  // Draw comes many times, so the flag posts the first-frame work once. Returning false lets the
  // normal drawing go on.
  signal_draw().connect(
      [this](const Cairo::RefPtr<Cairo::Context>&) {
        if (!impl_->firstFrame) {
          impl_->firstFrame = true;
          // After the frame, not inside it: a waiting link pushes a page.
          postIdle([this, weak = impl_->live.weak()] {
            if (!weak) return;
            impl_->state->firstFrameDrawn();
          });
        }
        return false;
      },
      false);
  show_all();
}

MainShell::~MainShell() {
  // Ended before dispose(), so that shown() is already false and a posted first-frame call does
  // nothing.
  impl_->live.kill();
  impl_->state->dispose();
}

bool MainShell::shown() const { return impl_->live.alive(); }

// Runs for a new rank as well as a new tab. A request for tab 2 therefore leads here twice: at
// once, and again when the rank has loaded.
void MainShell::rebuild() {
  auto& i = *impl_;
  i.stack.set_visible_child(std::to_string(i.state->tab()));
  i.tabs->setTab(i.state->tab());
  i.nav->setRank(i.state->rank());
  // Where the shell would build its tabs again: the menu reads its totals anew.
  if (i.menu) i.menu->reload();
}

void MainShell::showMessage(std::string text) {
  if (auto* nav = ui::Navigator::of(*this)) ui::showSnackBar(*nav, text);
}

// The task comes back through askOrgInvite() and openGroup(); the weak token tells it when the
// shell has gone.
void MainShell::openInvitations() {
  spawn(showOrgInvites(static_cast<OrgInvitesHost&>(*this), impl_->live.weak(), impl_->context.auth), "[org]");
}

// Without a navigator above the shell the question is not put, and the answer is nullopt.
Task<std::optional<bool>> MainShell::askOrgInvite(api::OrgInvite invite) {
  auto* nav = ui::Navigator::of(*this);
  if (!nav) co_return std::nullopt;
  auto asked = pushOrgInviteDialog(*nav, impl_->context.auth, std::move(invite));
  co_return co_await asked;
}

Task<void> MainShell::openGroup(std::int64_t groupId) {
  auto* nav = ui::Navigator::of(*this);
  if (!nav) co_return;
  auto opened = pushGroupPage(*nav, impl_->context, groupId);
  co_await opened;
}

MainShellState& MainShell::state() { return *impl_->state; }
ui::GlassNav& MainShell::nav() { return *impl_->nav; }
HomeScreen& MainShell::home() { return *impl_->home; }
Gtk::Widget* MainShell::visibleTab() { return impl_->stack.get_visible_child(); }

}  // namespace td
