/*
 * Runs changes to a group under one busy state and reports how they ended. A photo change shows
 * the whole path: changeGroupPhoto picks an image, wraps its upload as an action and hands that to
 * a runner, which leads into runAction. There the host is rebuilt as busy, the action is awaited,
 * and a success counts up the data revision while a failure becomes a message.
 */
#include "groups/group_actions.h"

#include "api/groups.h"
#include "core/errors.h"
#include "core/log.h"
#include "ui/hex_color.h"
#include "ui/image_pick.h"
#include "ui/instant_route.h"
#include "ui/kit.h"
#include "ui/net_image.h"
#include "ui/question.h"

namespace td {

Task<void> GroupActionsMixin::runAction(Action action, std::optional<std::string> label) {
  // Both locals are taken before the first suspension, because `this` may be gone when the
  // coroutine resumes.
  auto weak = live_.weak();
  auto signals = signals_;  // the screen may close while the action runs
  busy_ = true;
  busyLabel_ = std::move(label);
  host_.rebuild();
  std::exception_ptr failure;
  try {
    auto run = action();
    co_await run;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) signals->bumpDataRevision();
  // The lines below use members again, so they run only while this object lives and its host is
  // shown.
  if (!weak || !host_.shown()) co_return;
  if (failure) showMessage(errText(failure));
  busy_ = false;
  busyLabel_.reset();
  host_.rebuild();
}

GroupActionsMixin::Runner GroupActionsMixin::runner() {
  auto weak = live_.weak();
  return [this, weak](Action action) -> Task<void> {
    // A runner can outlive the mixin it came from; it then returns a task that ends at once, and
    // the action is never called.
    if (!weak) return []() -> Task<void> { co_return; }();
    return runAction(std::move(action));
  };
}

void GroupActionsMixin::showMessage(std::string text) {
  if (shown()) host_.showMessage(std::move(text));
}

std::string GroupActionsMixin::errText(const std::exception_ptr& error) { return shownText(error); }

void GroupActionsMixin::setBusy(bool busy) {
  busy_ = busy;
  busyLabel_.reset();
}

Task<void> uploadGroupPhoto(Auth auth, std::int64_t groupId, std::string bytes, std::string mediaType,
                            std::string fileName) {
  auto upload = api::setGroupPhoto(std::move(auth), groupId, std::move(bytes), std::move(mediaType),
                                   std::move(fileName));
  // A new photo may stand at the address of the old one: what is kept of it is fetched afresh.
  ui::NetImageLoader::i().forget(co_await upload);
}

Task<bool> confirmGroupAction(ui::Navigator& nav, std::string message, std::string confirmLabel, std::string title) {
  auto asked = ui::ask(nav, {std::move(title), std::move(message), std::move(confirmLabel), false, 36, 48});
  const auto answer = co_await asked;
  co_return answer.value_or(false);
}

Color hexToColor(const std::optional<std::string>& text) {
  // More than eight digits would not fit a colour: unreadable, like any other bad text.
  return ui::colorFromHex(text, palette::green, ui::LongHex::fallback);
}

Task<void> changeGroupPhoto(Auth auth, std::int64_t groupId, GroupActionsMixin::Runner runAction) {
  std::optional<ui::PickedImage> picked;
  try {
    auto pick = ui::pickImage(ui::ImagePickOptions{.maxWidth = 800, .quality = 85});
    picked = co_await pick;
  } catch (const std::exception& e) {
    logLine("[group]", std::string("photo pick failed: ") + e.what());
    co_return;
  }
  if (!picked || !runAction) co_return;
  // Without a slash, rfind gives npos and adding 1 wraps to 0, so the whole name is kept;
  // "a/b.png" gives 1 + 1 = 2 and so "b.png".
  const std::string lastSegment = picked->name.substr(picked->name.rfind('/') + 1);
  std::string mediaType = picked->mimeType.empty() ? ui::mimeFromName(lastSegment) : picked->mimeType;
  std::string bytes(picked->bytes.begin(), picked->bytes.end());
  std::string fileName = picked->name;
  auto run = runAction(
      [auth, groupId, bytes = std::move(bytes), mediaType = std::move(mediaType), fileName = std::move(fileName)]() {
        // The captures are passed as copies, which leaves the action intact if it is called again.
        return uploadGroupPhoto(auth, groupId, bytes, mediaType, fileName);
      });
  co_await run;
}

}  // namespace td
