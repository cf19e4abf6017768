#pragma once
// The model and data screen without widgets: whether the phoneme reference and the speech model are
// stored, and their downloads. The screen owns it through a shared pointer and is its host, so a
// download that outlives the screen finishes without redraws.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/task.h"
#include "ui/screen_host.h"

namespace td {

class EngineSetupScreenState : public std::enable_shared_from_this<EngineSetupScreenState> {
public:
  struct Item {
    std::string title;
    std::string detail;
    bool ok = false;
    std::function<void()> onTap;  // empty: none
    // A stored thing cannot be downloaded again from here.
    bool tappable() const { return !ok && static_cast<bool>(onTap); }
  };

  static std::shared_ptr<EngineSetupScreenState> create(ui::ScreenHost& host);

  Task<void> refresh();
  Task<void> downloadMushaf();
  Task<void> downloadModel();
  // The screen is gone: the host is let go.
  void dispose();
  bool shown() const { return host_ && host_->shown(); }

  // The two rows: the phoneme reference, then the model.
  std::vector<Item> items();
  // The bar's percentage ("37%") while a model download shows its bar, else nothing.
  std::optional<std::string> percentText() const;
  // The bar belongs to the model: a phoneme download after a model download does not show the
  // model's last fraction as its own.
  bool barShown() const { return busy && modelDownloading_ && progress.has_value(); }

  std::optional<double> progress;
  std::optional<std::string> message;
  bool modelReady = false;
  long long wordCount = 0;
  bool busy = false;

private:
  explicit EngineSetupScreenState(ui::ScreenHost& host) : host_(&host) {}
  void redraw();

  ui::ScreenHost* host_;  // none once disposed
  bool modelDownloading_ = false;
};

}  // namespace td
