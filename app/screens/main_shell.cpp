/*
 * Builds the signed-in page: a stack whose four children are named "0" to "3", above a row of text
 * buttons. A button leaves the stack alone and calls requestMainShellTab; the stack follows
 * mainShellTabRequest through a listener, which also starts the refreshes that tabs 0 and 3 need.
 * The first draw queues the call that tells the deep link service the shell is ready, and the
 * destructor tells it the shell is gone.
 */
#include "screens/main_shell.h"

#include <gtkmm/stack.h>

#include <array>

#include "core/liveness.h"
#include "core/scheduler.h"
#include "deeplink/deep_link_service.h"
#include "notifications/push_service.h"
#include "notifications/notif_unread.h"
#include "screens/placeholders.h"
#include "screens/screen_parts.h"

namespace td {

struct MainShell::Impl {
  explicit Impl(Auth a) : auth(std::move(a)) {}
  Auth auth;
  std::function<void()> onLogout;
  Gtk::Stack stack;
  // Kept as a member because the listener captures the shell: the subscription has to live as long
  // as the shell does.
  Subscription tabs;
  bool firstFrame = false;
  LiveToken live;
};

MainShell::MainShell(Auth& auth, std::function<void()> onLogout)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), impl_(std::make_unique<Impl>(auth)) {
  impl_->onLogout = std::move(onLogout);
  get_style_context()->add_class("td-page");

  auto* home = Gtk::make_managed<PlaceholderScreen>("Beranda", false);
  impl_->stack.add(*home, "0");
  impl_->stack.add(*Gtk::make_managed<ExplorerScreen>(impl_->auth), "1");
  impl_->stack.add(*Gtk::make_managed<LeaderboardScreen>(impl_->auth, impl_->onLogout), "2");
  impl_->stack.add(*Gtk::make_managed<MenuScreen>(impl_->auth, impl_->onLogout), "3");
  pack_start(impl_->stack, Gtk::PACK_EXPAND_WIDGET);

  auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  bar->set_halign(Gtk::ALIGN_CENTER);
  bar->set_margin_bottom(12);
  const std::array<const char*, 4> labels{"Beranda", "Jelajah", "Peringkat", "Saya"};
  for (int i = 0; i < 4; ++i) {
    auto* b = screens::textButton(labels[static_cast<std::size_t>(i)]);
    b->signal_clicked().connect([i] { requestMainShellTab(i); });
    bar->pack_start(*b, Gtk::PACK_SHRINK);
  }
  pack_start(*bar, Gtk::PACK_SHRINK);

  // Put back to 0 before this shell starts listening, so a tab number left from earlier does not
  // carry over.
  mainShellTabRequest.set(0);
  impl_->tabs = mainShellTabRequest.listen([this](const int& tab) {
    // The child name is the decimal tab number, so 2 shows the child added as "2"; the names above
    // and the button order must stay in step.
    impl_->stack.set_visible_child(std::to_string(tab));
    if (tab == 0) PushService::bumpDataRevision();
    if (tab == 3) spawn(refreshNotifUnread(impl_->auth), "[shell]");
  });
  spawn(PushService::registerToken(), "[shell]");
  spawn(refreshNotifUnread(impl_->auth), "[shell]");
  signal_draw().connect(
      [this](const Cairo::RefPtr<Cairo::Context>&) {
        if (!impl_->firstFrame) {
          impl_->firstFrame = true;
          // After the frame, not inside it: a pending link pushes a page.
          postIdle([weak = impl_->live.weak()] {
            // The idle call may run after the shell is destroyed, hence the weak token.
            if (weak) DeepLinkService::onShellReady();
          });
        }
        // False lets the normal drawing go on.
        return false;
      },
      false);
  show_all();
}

MainShell::~MainShell() { DeepLinkService::onShellDisposed(); }

}  // namespace td
