#pragma once
// The convention of the group screens for actions that change a group on the service: one busy
// state, one way to run an action (a success counts up the data revision, a failure becomes a snack
// bar), the question before a destructive action, and the photo change. Display-free but for the
// question and the photo pick, which go through the kit.
#include <functional>
#include <optional>
#include <string>

#include "auth/auth.h"
#include "core/liveness.h"
#include "core/task.h"
#include "ui/app_context.h"
#include "ui/navigator.h"
#include "ui/screen_host.h"
#include "ui/theme.h"

namespace td {

class GroupActionsMixin {
public:
  using Action = std::function<Task<void>()>;
  // runAction handed on as a value (to changeGroupPhoto): one argument, no label.
  using Runner = std::function<Task<void>(Action)>;

  // `signals`: the data revision a success counts up.
  GroupActionsMixin(ui::ScreenHost& host, std::shared_ptr<AppSignals> signals)
      : host_(host), signals_(std::move(signals)) {}
  virtual ~GroupActionsMixin() = default;
  GroupActionsMixin(const GroupActionsMixin&) = delete;
  GroupActionsMixin& operator=(const GroupActionsMixin&) = delete;

  bool busy() const { return busy_; }
  const std::optional<std::string>& busyLabel() const { return busyLabel_; }

  // Never fails. A success counts up the data revision even when the screen has closed meanwhile.
  Task<void> runAction(Action action, std::optional<std::string> label = std::nullopt);
  Runner runner();
  // A snack bar while the screen is still shown.
  void showMessage(std::string text);
  // The error's text form with a leading "Exception: " removed.
  static std::string errText(const std::exception_ptr& error);

protected:
  // The group page sets it around its claim, always without a label.
  void setBusy(bool busy);
  bool shown() const { return live_.alive() && host_.shown(); }
  LiveToken::Weak weakToken() const { return live_.weak(); }
  ui::ScreenHost& host() { return host_; }
  const std::shared_ptr<AppSignals>& signals() const { return signals_; }

private:
  ui::ScreenHost& host_;
  std::shared_ptr<AppSignals> signals_;
  bool busy_ = false;
  std::optional<std::string> busyLabel_;
  LiveToken live_;
};

// A modal question: "Batal" (false) and a filled confirm button (true); dismissing it is false.
Task<bool> confirmGroupAction(ui::Navigator& nav, std::string message, std::string confirmLabel, std::string title);

// A reader's colour: "#RRGGBB" (or six digits without the hash) opaque, eight digits as ARGB;
// anything else, absent or unreadable, is the app's green.
Color hexToColor(const std::optional<std::string>& text);

// Uploads a photo as the group's; its answer (the new address) reaches the screens by a reload. A new
// photo may stand at the address of the old one: what is kept of it is fetched afresh.
Task<void> uploadGroupPhoto(Auth auth, std::int64_t groupId, std::string bytes, std::string mediaType,
                            std::string fileName);

// Picks an image (at most 800 px wide, JPEG 85) and uploads it as the group's photo through
// `runAction`. Nothing happens when nothing was picked or the pick failed.
Task<void> changeGroupPhoto(Auth auth, std::int64_t groupId, GroupActionsMixin::Runner runAction);

}  // namespace td
