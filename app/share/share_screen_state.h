#pragma once
// The share screen's logic, without widgets: the card shown (the first one, then the pending one
// when it arrives), the style, the items and the background the user chose, the photo pick and
// the image share. The view (share_screen.h) is the host that draws, waits for frames and shows
// messages.
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/completer.h"
#include "core/liveness.h"
#include "core/task.h"
#include "share/card_capture.h"
#include "ui/navigator.h"

namespace td {

class ShareScreenHost {
public:
  virtual ~ShareScreenHost() = default;
  // The screen is still in the navigator that showed it.
  virtual bool shown() const = 0;
  // The navigator that shows it (the crop dialog goes there), or nullptr.
  virtual ui::Navigator* navigator() = 0;
  // What the share sheet is anchored at (its box), or nullptr.
  virtual Gtk::Widget* anchor() = 0;
  virtual void rebuild() = 0;
  // Completes once the current frame has been drawn.
  virtual Task<void> afterFrame() = 0;
  // A transient message (a snack bar).
  virtual void showMessage(const std::string& text) = 0;
};

inline constexpr int kSharePhotoMaxWidth = 1600;
inline constexpr int kSharePhotoQuality = 92;
inline constexpr double kSharePhotoRatio = 9.0 / 16;
inline constexpr const char* kSharePhotoTitle = "Sesuaikan foto";

class ShareScreenState {
public:
  // `facility`: where the captured card goes.
  ShareScreenState(ShareCardData data, std::optional<Future<ShareCardData>> dataFuture, ShareScreenHost& host,
                   std::shared_ptr<ui::ShareFacility> facility);
  ~ShareScreenState();
  ShareScreenState(const ShareScreenState&) = delete;
  ShareScreenState& operator=(const ShareScreenState&) = delete;

  CardKey cardKey;

  const ShareCardData& data() const { return data_; }
  int styleIndex() const { return styleIndex_; }
  StickerStyle style() const;
  int bgIndex() const { return bgIndex_; }
  const std::shared_ptr<const CardPhoto>& photo() const { return photo_; }
  bool busy() const { return busy_; }
  const std::set<std::string>& enabled() const { return enabled_; }
  // The item chips: the keys of the first card, whatever card is shown now.
  const std::vector<std::string>& chipKeys() const { return chipKeys_; }
  // What the preview draws and the capture takes.
  ComposedCard composed() const;
  // "Alhamdulillah, <value> <unit> · Tadarima".
  std::string shareText() const;

  // "Halaman", "Lambang" and the first two other keys of the card.
  static std::set<std::string> initialEnabled(const ShareCardData& data);

  void selectStyle(int index);
  void toggleItem(const std::string& key);
  // A prepared background; the photo is dropped.
  void selectBackground(int index);
  // Picker, then the crop dialog; the cropped photo becomes the background.
  Task<void> pickPhoto();
  // The share button.
  Task<void> share();

private:
  Task<void> follow(Future<ShareCardData> future);
  bool shown() const { return host_.shown(); }
  void changed();

  ShareScreenHost& host_;
  std::shared_ptr<ui::ShareFacility> facility_;
  ShareCardData data_;
  std::vector<std::string> chipKeys_;
  int styleIndex_ = 0;
  int bgIndex_ = 0;
  std::shared_ptr<const CardPhoto> photo_;
  bool busy_ = false;
  std::set<std::string> enabled_;
  LiveToken live_;
};

}  // namespace td
