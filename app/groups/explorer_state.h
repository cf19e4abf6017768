#pragma once
// The explorer's logic, without widgets: the search (every change of the text, the latest answer
// wins), the list or grid choice kept in the settings, opening a group and creating one through
// the create sheet. The view (explorer_screen.h) is the host that pushes the pages and the sheet.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/models/groups.h"
#include "auth/auth.h"
#include "core/liveness.h"
#include "core/task.h"
#include "ui/app_context.h"
#include "ui/image_pick.h"
#include "ui/screen_host.h"

namespace td {

// What the create sheet closes with: the trimmed texts and the picked photo, if any.
struct NewGroup {
  std::string name;
  std::string description;
  std::optional<std::string> photoBytes;
  std::optional<std::string> mime;
  std::optional<std::string> fileName;
};

// The create sheet's logic: its two texts and the picked photo.
class CreateGroupSheetState {
public:
  void setName(std::string name) { name_ = std::move(name); }
  void setDescription(std::string description) { description_ = std::move(description); }
  const std::string& name() const { return name_; }
  const std::string& description() const { return description_; }
  // The trimmed name has at least 3 UTF-16 units.
  bool canCreate() const;
  // Only when canCreate().
  std::optional<NewGroup> result() const;
  // Asks for an image (800 px wide at most, JPEG 85); cancelling or a failed pick changes nothing,
  // and nor does a pick that ends after this state is gone (the sheet dismissed meanwhile).
  // True when a photo was taken.
  Task<bool> pickPhoto();
  const std::optional<ui::PickedImage>& photo() const { return photo_; }
  void setPhoto(ui::PickedImage photo) { photo_ = std::move(photo); }

private:
  std::string name_;
  std::string description_;
  std::optional<ui::PickedImage> photo_;
  LiveToken live_;
};

// "<a> anggota", with " · <p>% khatam" when the group has tasks (p rounded half away from zero).
std::string groupMetaLine(const api::GroupSummary& group);

class ExplorerHost : public ui::ScreenHost {
public:
  // Ends when the group page is closed.
  virtual Task<void> openGroupPage(std::int64_t groupId) = 0;
  // The create sheet; nothing when it was dismissed.
  virtual Task<std::optional<NewGroup>> showCreateSheet() = 0;
};

class ExplorerScreenState {
public:
  ExplorerScreenState(const AppContext& context, ExplorerHost& host);

  // The first search.
  void start();
  // The search field's raw text; every change searches again.
  void setText(std::string text);
  const std::string& text() const { return text_; }
  // A search for the trimmed text; only its answer is shown.
  void reload();

  bool pending() const { return pending_; }
  // The latest answer (empty after a failure).
  const std::vector<api::GroupSummary>& results() const { return results_; }
  // Counts every change of the results, so the view redraws the list only then.
  std::uint64_t resultsVersion() const { return resultsVersion_; }
  // The empty view's text, and whether it offers the create button.
  std::string emptyText() const;
  bool emptyOffersCreate() const { return text_.empty(); }

  bool grid() const { return settings_->exploreGrid; }
  // Flips the view and saves it without waiting (a failed save is ignored).
  void toggleView();

  Task<void> openGroup(std::int64_t groupId);
  Task<void> createGroup();

private:
  Task<void> search(std::string query, std::uint64_t generation);

  Auth auth_;
  std::shared_ptr<Settings> settings_;
  ExplorerHost& host_;
  std::string text_;
  bool pending_ = false;
  std::vector<api::GroupSummary> results_;
  std::uint64_t generation_ = 0;
  std::uint64_t resultsVersion_ = 0;
  LiveToken live_;
};

}  // namespace td
