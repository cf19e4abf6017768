#include "ui/share_sheet.h"

namespace td::ui {

Task<void> DesktopShareSheet::shareText(std::string, std::optional<ShareRect>) { co_return; }
Task<void> DesktopShareSheet::shareFiles(std::vector<ShareFile>, std::string, std::optional<ShareRect>) { co_return; }
DesktopShareSheet& DesktopShareSheet::instance() {
  static DesktopShareSheet* sheet = new DesktopShareSheet();
  return *sheet;
}
void DesktopShareSheet::install() { setShareFacility(&instance()); }
void setFakeSaveChooserForTests(SaveChooser) {}
std::string saveStartFolder() { return {}; }

}  // namespace td::ui
