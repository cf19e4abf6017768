#include "ui/share_facility.h"

#include "core/log.h"

namespace td::ui {

namespace {
// Without an installed facility (tests that install none, a start that has not got that far).
class LoggingFacility : public ShareFacility {
public:
  Task<void> shareText(std::string text, std::optional<ShareRect>) override {
    logLine("[share]", "no share facility; text of " + std::to_string(text.size()) + " bytes not shared");
    co_return;
  }
  Task<void> shareFiles(std::vector<ShareFile> files, std::string, std::optional<ShareRect>) override {
    logLine("[share]", "no share facility; " + std::to_string(files.size()) + " file(s) not shared");
    co_return;
  }
};

ShareFacility* gInstalled = nullptr;
}  // namespace

ShareFacility& shareFacility() {
  static LoggingFacility fallback;
  return gInstalled ? *gInstalled : fallback;
}

void setShareFacility(ShareFacility* f) { gInstalled = f; }

}  // namespace td::ui
