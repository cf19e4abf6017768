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
#include "ui/image_pick.h"
#include "ui/screen_host.h"
#include "ui/share_facility.h"

namespace td {

// The view's side of the screen.
class ShareHost : public ui::ScreenHost {
public:
  // The crop dialog over the picked photo (kSharePhotoRatio, kSharePhotoTitle, the pick's options);
  // nothing when it was cancelled.
  virtual Task<std::optional<ui::PickedImage>> cropPhoto(ui::PickedImage picked) = 0;
  // Where the share sheet is anchored (the screen's box in window coordinates), none before layout.
  virtual std::optional<ui::ShareRect> shareAnchor() const = 0;
  // Completes once the current frame has been drawn: "Menyiapkan…" shows before the capture holds the thread.
  virtual Task<void> afterFrame() = 0;
};

inline constexpr int kSharePhotoMaxWidth = 1600;
inline constexpr int kSharePhotoQuality = 92;
inline constexpr double kSharePhotoRatio = 9.0 / 16;
inline constexpr const char* kSharePhotoTitle = "Sesuaikan foto";

class ShareScreenState {
public:
  // `facility`: where the captured card goes.
  ShareScreenState(ShareCardData data, std::optional<Future<ShareCardData>> dataFuture, ShareHost& host,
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

  ShareHost& host_;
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
