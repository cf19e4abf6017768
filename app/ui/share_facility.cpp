/*
 * Supplies a stand-by share facility that shows nothing: each request writes one log line and its
 * task then completes at once.
 */
#include "ui/share_facility.h"

#include "core/log.h"

namespace td::ui {

namespace {
// Without a share sheet (tests that give none).
class LoggingFacility : public ShareFacility {
public:
  Task<void> shareText(std::string text, std::optional<ShareRect>) override {
    // Only the byte count goes into the line, so the shared text itself stays out of the log.
    logLine("[share]", "no share facility; text of " + std::to_string(text.size()) + " bytes not shared");
    co_return;
  }
  Task<void> shareFiles(std::vector<ShareFile> files, std::string, std::optional<ShareRect>) override {
    logLine("[share]", "no share facility; " + std::to_string(files.size()) + " file(s) not shared");
    co_return;
  }
};

}  // namespace

std::shared_ptr<ShareFacility> loggingShareFacility() { return std::make_shared<LoggingFacility>(); }

}  // namespace td::ui
