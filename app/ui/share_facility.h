#pragma once
// Sharing on the desktop. Linux has no share sheet: the frame installs the kit's desktop sheet
// (ui/share_sheet.h) at start, tests install a fake. Each operation completes when the sheet
// closes; callers ignore the outcome.
#include <optional>
#include <string>
#include <vector>

#include "core/task.h"

namespace td::ui {

struct ShareRect {  // window coordinates
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const ShareRect&) const = default;
};
struct ShareFile {
  std::string path;
  std::string mimeType;
  bool operator==(const ShareFile&) const = default;
};

class ShareFacility {
public:
  virtual ~ShareFacility() = default;
  virtual Task<void> shareText(std::string text, std::optional<ShareRect> anchor) = 0;
  virtual Task<void> shareFiles(std::vector<ShareFile> files, std::string text, std::optional<ShareRect> anchor) = 0;
};

// The installed facility; without one, a facility that logs and completes.
ShareFacility& shareFacility();
// Installs `f` (nullptr: none). The caller keeps it alive while installed.
void setShareFacility(ShareFacility* f);

}  // namespace td::ui
