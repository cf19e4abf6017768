#pragma once
// "Bagikan recap": the composed share card previewed over its background, with the style pills,
// the item chips, the background row (an own photo and the three prepared grounds) and the share
// button, which captures the card and hands the image to the share facility.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>
#include <gtkmm/togglebutton.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/completer.h"
#include "core/liveness.h"
#include "share/card_preview.h"
#include "share/share_card.h"
#include "share/share_screen_state.h"
#include "ui/share_facility.h"

namespace td {

class LucideShare;

class ShareScreen : public Gtk::Box, private ShareHost {
public:
  // `share`: where the captured card goes (the context's share facility).
  ShareScreen(std::shared_ptr<ui::ShareFacility> share, ShareCardData data,
              std::optional<Future<ShareCardData>> dataFuture = std::nullopt);
  ~ShareScreen() override;

  const ShareCardData& data() const { return state_->data(); }
  ShareScreenState& state() { return *state_; }

  // For tests: the widgets the user presses.
  CardPreview& preview() { return *preview_; }
  const std::vector<Gtk::ToggleButton*>& stylePills() const { return pills_; }
  const std::vector<Gtk::ToggleButton*>& itemChips() const { return chips_; }
  // The photo tile first, then one per prepared background.
  const std::vector<Gtk::ToggleButton*>& backgroundTiles() const { return tiles_; }
  Gtk::Button& shareButton() { return *shareButton_; }
  Gtk::Label& shareLabel() { return *shareLabel_; }
  bool spinnerShown() const;

private:
  // ShareHost
  bool shown() const override;
  void rebuild() override;
  void showMessage(std::string text) override;
  Task<std::optional<ui::PickedImage>> cropPhoto(ui::PickedImage picked) override;
  std::optional<ui::ShareRect> shareAnchor() const override;
  Task<void> afterFrame() override;

  Gtk::Widget* buildStyleRow();
  Gtk::Widget* buildChipRow();
  Gtk::Widget* buildBackgroundRow();
  Gtk::Widget* buildShareButton();
  // Sets a toggle's pressed state without it counting as a press.
  void setPressed(Gtk::ToggleButton* button, bool pressed);

  std::unique_ptr<ShareScreenState> state_;
  CardPreview* preview_ = nullptr;
  Gtk::Label* note_ = nullptr;
  std::vector<Gtk::ToggleButton*> pills_, chips_, tiles_;
  std::vector<Gtk::Widget*> chipChecks_;
  std::vector<BackgroundTile*> tileViews_;
  Gtk::Button* shareButton_ = nullptr;
  Gtk::Label* shareLabel_ = nullptr;
  LucideShare* shareIcon_ = nullptr;
  Gtk::Spinner* spinner_ = nullptr;
  bool syncing_ = false;
  LiveToken live_;
};

}  // namespace td
