#pragma once
// The desktop share facility: a bottom sheet on navigatorKey's navigator with the text as plain text
// and "Salin" (to the clipboard); for an image file also its preview, "Salin gambar" (the picture to
// the clipboard) and "Simpan…" (a save dialog of the file chooser plug-in). Its own failures go to a
// snack bar. Each share completes when the sheet closes.
#include <functional>
#include <optional>
#include <string>

#include "ui/navigator.h"
#include "ui/share_facility.h"

namespace td::ui {

class DesktopShareSheet : public ShareFacility {
public:
  Task<void> shareText(std::string text, std::optional<ShareRect> anchor) override;
  Task<void> shareFiles(std::vector<ShareFile> files, std::string text, std::optional<ShareRect> anchor) override;
};

// Where "Simpan…" starts: the user's pictures folder, else the home folder.
std::string saveStartFolder();

// Tests: "Simpan…" answers `next(defaultName, folder)` (a path, or nothing) instead of the plug-in's
// dialog; nullptr restores the plug-in.
using SaveChooser =
    std::function<std::optional<std::string>(const std::string& defaultName, const std::string& folder)>;
void setFakeSaveChooserForTests(SaveChooser next);

// Texts of the sheet.
inline constexpr const char* kShareCopyText = "Salin";
inline constexpr const char* kShareCopyImage = "Salin gambar";
inline constexpr const char* kShareSave = "Simpan\u2026";

}  // namespace td::ui
