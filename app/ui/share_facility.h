#pragma once
// Sharing on the desktop. Linux has no share sheet: the frame puts the kit's desktop sheet
// (ui/share_sheet.h) in the context it hands down (ui/app_context.h), tests a fake. Each operation
// completes when the sheet closes; callers ignore the outcome.
#include <memory>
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

// A facility that only logs and completes (a context without a share sheet).
std::shared_ptr<ShareFacility> loggingShareFacility();

}  // namespace td::ui
