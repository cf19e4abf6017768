#pragma once
// The main shell's logic, without widgets: the tab shown, the user's rank for the bar's badge, and
// the answers to tab requests that come through the context's mainShellTabRequest.
#include <cstdint>
#include <optional>

#include "auth/auth.h"
#include "core/liveness.h"
#include "core/stream.h"
#include "core/task.h"
#include "ui/app_context.h"
#include "ui/screen_host.h"

namespace td {

// The view's side of the shell; rebuild() follows a new tab or rank.
class MainShellHost : public ui::ScreenHost {
public:
  // The organisation invitations, once the first frame is drawn.
  virtual void openInvitations() = 0;
};

class MainShellState {
public:
  MainShellState(AppContext context, MainShellHost& host);
  ~MainShellState();
  MainShellState(const MainShellState&) = delete;
  MainShellState& operator=(const MainShellState&) = delete;

  // Push registration, the rank, the unread count, then tab 0 requested and only then listened to.
  void initState();
  // The end of the first frame: the link service may open links now; then, while the shell is
  // still here, the organisation invitations.
  void firstFrameDrawn();
  // Stops listening; links wait for the next shell.
  void dispose();

  int tab() const { return tab_; }
  std::optional<std::int64_t> rank() const { return rank_; }

  void onTabRequest(int value);
  Task<void> loadRank();

private:
  AppContext context_;
  MainShellHost& host_;
  int tab_ = 0;
  std::optional<std::int64_t> rank_;
  Subscription tabRequests_;
  bool disposed_ = false;
  LiveToken live_;
};

}  // namespace td
