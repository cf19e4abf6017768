#include "frame/main_shell_state.h"

#include "api/base.h"
#include "frame/deep_link_service.h"
#include "notifications/notif_unread.h"
#include "notifications/push_service.h"

namespace td {

MainShellState::MainShellState(AppContext context, MainShellHost& host) : context_(std::move(context)), host_(host) {}

MainShellState::~MainShellState() { dispose(); }

void MainShellState::initState() {
  spawn(PushService::registerToken(), "[shell]");
  spawn(loadRank(), "[shell]");
  spawn(refreshNotifUnread(context_.auth, context_.signals), "[shell]");
  // The notifier outlives every shell: set it first so that the request and `tab` agree.
  context_.signals->mainShellTabRequest.set(0);
  tabRequests_ = context_.signals->mainShellTabRequest.listen([this](const int& v) { onTabRequest(v); });
}

void MainShellState::firstFrameDrawn() {
  if (disposed_) return;
  DeepLinkService::onShellReady();
  // Opening a waiting link may have replaced the tree.
  if (live_.alive() && !disposed_ && host_.shown()) host_.openInvitations();
}

void MainShellState::dispose() {
  if (disposed_) return;
  disposed_ = true;
  tabRequests_ = Subscription();
  DeepLinkService::onShellDisposed();
}

void MainShellState::onTabRequest(int value) {
  if (value < 0 || value > 3 || disposed_) return;
  tab_ = value;
  host_.rebuild();
  if (value == 2) {
    spawn(loadRank(), "[shell]");
  } else if (value == 3) {
    spawn(refreshNotifUnread(context_.auth, context_.signals), "[shell]");
  } else if (value == 0) {
    context_.signals->bumpDataRevision();
  }
}

Task<void> MainShellState::loadRank() {
  auto weak = live_.weak();
  auto lastStats = context_.lastStats;  // kept even when the shell has gone meanwhile
  std::optional<api::MyStats> stats;
  try {
    auto t = api::fetchStats(context_.auth);
    stats = co_await t;
  } catch (...) {
    co_return;  // the badge keeps its last value
  }
  *lastStats = *stats;
  if (!weak || disposed_) co_return;
  rank_ = stats->rank;
  host_.rebuild();
}

}  // namespace td
