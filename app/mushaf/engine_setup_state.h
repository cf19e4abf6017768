#pragma once
// The model and data screen without widgets: whether the phoneme reference and the speech model are
// stored, and their downloads. The screen owns it through a shared pointer, so a download that
// outlives the screen finishes without redraws.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/task.h"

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

  static std::shared_ptr<EngineSetupScreenState> create();

  std::function<void()> onRedraw;  // called only while the screen is shown

  Task<void> refresh();
  Task<void> downloadMushaf();
  Task<void> downloadModel();
  void dispose();
  bool shown() const { return shown_; }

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
  EngineSetupScreenState() = default;
  void redraw();

  bool shown_ = true;
  bool modelDownloading_ = false;
};

}  // namespace td
