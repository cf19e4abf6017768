/*
 * Runs the searches, the creation of groups and the switch between list and grid, without touching
 * widgets. Each search gets a generation number, and only the answer to the latest one becomes the
 * results. Changes reach the screen through host_.rebuild(), called only while the host is shown.
 * Coroutines check a weak live token after a wait, before they use members.
 */
#include "groups/explorer_state.h"

#include <cmath>

#include "account/form_text.h"
#include "api/groups.h"
#include "core/attempt.h"
#include "core/charset.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/whole_number.h"
#include "groups/group_actions.h"

namespace td {

// ---- The create sheet ----

bool CreateGroupSheetState::canCreate() const { return utf16Length(trimText(name_)) >= 3; }

std::optional<NewGroup> CreateGroupSheetState::result() const {
  if (!canCreate()) return std::nullopt;
  // The three photo fields are set together or not at all, and createGroup() uploads only when it
  // has all of them.
  NewGroup out{trimText(name_), trimText(description_), std::nullopt, std::nullopt, std::nullopt};
  if (photo_) {
    out.photoBytes = std::string(photo_->bytes.begin(), photo_->bytes.end());
    out.mime = photo_->mimeType;
    out.fileName = photo_->name;
  }
  return out;
}

Task<bool> CreateGroupSheetState::pickPhoto() {
  // The picture is read and re-encoded off the UI thread: the sheet may be dismissed meanwhile.
  auto live = live_.weak();
  std::optional<ui::PickedImage> picked;
  try {
    auto pick = ui::pickImage(ui::ImagePickOptions{.maxWidth = 800, .quality = 85});
    picked = co_await pick;
  } catch (const std::exception& e) {
    logLine("[explore]", std::string("photo pick failed: ") + e.what());
    co_return false;
  }
  // Nothing is stored without a pick, so a cancelled one keeps the earlier photo.
  if (!live || !picked) co_return false;
  // Only the part after the last slash counts: "a/b.png" gives "b.png". Without a slash, npos + 1
  // wraps to 0 and the whole name is used.
  if (picked->mimeType.empty()) picked->mimeType = ui::mimeFromName(picked->name.substr(picked->name.rfind('/') + 1));
  photo_ = std::move(picked);
  co_return true;
}

std::string groupMetaLine(const api::GroupSummary& group) {
  std::string line = std::to_string(group.anggota) + " anggota";
  // Without tasks the percentage is left out: "12 anggota" instead of "12 anggota · 40% khatam".
  if (group.tugas < 1) return line;
  return line + " \u00B7 " + std::to_string(roundedWhole(group.khatamPersen)) + "% khatam";
}

// ---- The explorer ----

ExplorerScreenState::ExplorerScreenState(const AppContext& context, ExplorerHost& host)
    : auth_(context.auth), settings_(context.settings), host_(host) {}

void ExplorerScreenState::start() { reload(); }

void ExplorerScreenState::setText(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  reload();
}

void ExplorerScreenState::reload() {
  // The new number makes any search still running stale. It and pending_ are set before the spawn,
  // so that an immediate answer is not overwritten.
  const std::uint64_t generation = ++generation_;
  pending_ = true;
  spawn(search(trimText(text_), generation), "[explore]");
  if (host_.shown()) host_.rebuild();
}

Task<void> ExplorerScreenState::search(std::string query, std::uint64_t generation) {
  auto weak = live_.weak();
  std::optional<std::vector<api::GroupSummary>> found;
  const auto failure = co_await attempt(api::searchGroups(auth_, std::move(query)), found);
  // An earlier request's answer that comes later is dropped.
  if (!weak || generation != generation_) co_return;
  pending_ = false;
  // A failed search ends as an empty result, not as the previous list.
  results_ = failure || !found ? std::vector<api::GroupSummary>{} : std::move(*found);
  ++resultsVersion_;
  if (host_.shown()) host_.rebuild();
}

std::string ExplorerScreenState::emptyText() const {
  return text_.empty() ? "Belum ada grup. Buat yang pertama!" : "Grup tak ditemukan.";
}

void ExplorerScreenState::toggleView() {
  // The choice changes in memory first, so the view switches without waiting for the save.
  settings_->exploreGrid = !settings_->exploreGrid;
  if (host_.shown()) host_.rebuild();
  // Saves run one at a time and the last lands last; a failure leaves the choice to this run.
  spawn(
      [](std::shared_ptr<Settings> settings) -> Task<void> {
        try {
          auto save = settings->save();
          co_await save;
        } catch (const std::exception& e) {
          logLine("[explore]", std::string("settings not saved: ") + e.what());
        }
      }(settings_),
      "[explore]");
}

Task<void> ExplorerScreenState::openGroup(std::int64_t groupId) {
  auto weak = live_.weak();
  auto page = host_.openGroupPage(groupId);
  co_await page;
  // Searching again on return also triggers the rebuild in which the screen gives the group's
  // entry the keyboard.
  if (weak && host_.shown()) reload();
}

Task<void> ExplorerScreenState::createGroup() {
  auto weak = live_.weak();
  auto sheet = host_.showCreateSheet();
  const std::optional<NewGroup> made = co_await sheet;
  if (!made || !weak) co_return;
  // A copy in the coroutine's own frame: the photo upload goes on even if the explorer closes
  // after the group was created.
  const Auth auth = auth_;
  std::optional<std::int64_t> id;
  const auto failure = co_await attempt(api::createGroup(auth, made->name, made->description), id);
  if (failure) {
    // Nothing else changes: the results and their place in the list stay as they are.
    if (weak && host_.shown()) host_.showMessage(shownText(failure));
    co_return;
  }
  if (made->photoBytes && made->mime && made->fileName) {
    const auto photoFailure = co_await attempt(
        uploadGroupPhoto(auth, *id, *made->photoBytes, *made->mime, *made->fileName));
    // The group already exists by now, so a failed photo is only logged and the page still opens.
    if (photoFailure) logLine("[explore]", "group photo not uploaded: " + shownText(photoFailure));
  }
  if (!weak || !host_.shown()) co_return;
  auto open = openGroup(*id);
  co_await open;
}

}  // namespace td
