/*
 * Holds what the user chose for the card and runs the slow steps around it as coroutines: waiting
 * for newer data, picking a photo and sharing the image. Each change ends in changed(), which has
 * the host rebuild its view from the getters. A coroutine takes a liveness token before it first
 * waits and checks it afterwards, because the screen may be closed in the meantime.
 */
#include "share/share_screen_state.h"

#include <algorithm>

#include "core/errors.h"
#include "ui/image_pick.h"

namespace td {

ShareScreenState::ShareScreenState(ShareCardData data, std::optional<Future<ShareCardData>> dataFuture, ShareHost& host,
                                   std::shared_ptr<ui::ShareFacility> facility)
    : host_(host), facility_(std::move(facility)), data_(std::move(data)) {
  // Taken from the first card before a finished future can replace data_ below, so the chips and
  // their starting choice do not depend on how early the newer data came.
  chipKeys_ = ShareCard::candidatesFor(data_);
  enabled_ = initialEnabled(data_);
  if (!dataFuture || !dataFuture->valid()) return;
  if (dataFuture->done()) {
    // Arrived before the screen was built: shown at once (a failure leaves the first card).
    if (!dataFuture->error()) data_ = dataFuture->await_resume();
    return;
  }
  spawn(follow(*dataFuture), "[share]");
}

ShareScreenState::~ShareScreenState() { live_.kill(); }

std::set<std::string> ShareScreenState::initialEnabled(const ShareCardData& data) {
  std::set<std::string> out = {kItemHalaman, kItemLambang};
  int taken = 0;
  for (const std::string& key : ShareCard::candidatesFor(data)) {
    if (key == kItemHalaman || key == kItemLambang) continue;
    // Stops at the third other key: with stats Sesi, Kata and Ayat, the first two are switched on
    // and Ayat is left off.
    if (taken++ == 2) break;
    out.insert(key);
  }
  return out;
}

Task<void> ShareScreenState::follow(Future<ShareCardData> future) {
  // Taken before the wait, since afterwards the object may be gone and its members may not be
  // read.
  auto alive = live_.weak();
  std::optional<ShareCardData> next;
  try {
    next = co_await future;
  } catch (...) {
    co_return;  // the first card stays
  }
  if (!alive) co_return;
  // Only the values change: style, items and background stay as chosen.
  data_ = std::move(*next);
  changed();
}

StickerStyle ShareScreenState::style() const {
  const auto& options = stickerOptions();
  return options[static_cast<std::size_t>(std::clamp(styleIndex_, 0, int(options.size()) - 1))].style;
}

ComposedCard ShareScreenState::composed() const { return ComposedCard{data_, style(), enabled_, bgIndex_, photo_}; }

std::string ShareScreenState::shareText() const {
  return "Alhamdulillah, " + data_.value + " " + data_.unit + " \u00B7 Tadarima";
}

void ShareScreenState::selectStyle(int index) {
  if (index < 0 || index >= int(stickerOptions().size())) return;
  styleIndex_ = index;
  changed();
}

void ShareScreenState::toggleItem(const std::string& key) {
  // erase() returns 0 when the key was not there, and just then it is inserted, so each call flips
  // the item.
  if (!enabled_.erase(key)) enabled_.insert(key);
  changed();
}

void ShareScreenState::selectBackground(int index) {
  if (index < 0 || index >= int(shareBackgrounds().size())) return;
  // The photo takes precedence over bgIndex_, so it has to go for the chosen ground to show.
  photo_.reset();
  bgIndex_ = index;
  changed();
}

Task<void> ShareScreenState::pickPhoto() {
  auto alive = live_.weak();
  try {
    const ui::ImagePickOptions options{kSharePhotoMaxWidth, kSharePhotoQuality};
    auto picking = ui::pickImage(options);
    std::optional<ui::PickedImage> picked = co_await picking;
    // The token is tested before shown(), which reads host_ through this object.
    if (!picked || !alive) co_return;
    if (!shown()) co_return;
    auto cropping = host_.cropPhoto(std::move(*picked));
    std::optional<ui::PickedImage> cropped = co_await cropping;
    if (!cropped || !alive || !shown()) co_return;
    // Decoded into a local first, so if this throws, the earlier background stays.
    auto photo = CardPhoto::decode(*cropped);
    photo_ = std::move(photo);
    changed();
  } catch (...) {
    if (alive && shown()) host_.showMessage("Gagal memuat foto: " + errorText(std::current_exception()));
  }
}

Task<void> ShareScreenState::share() {
  if (busy_) co_return;
  auto alive = live_.weak();
  busy_ = true;
  changed();
  // "Menyiapkan…" is on screen before the capture holds the thread.
  auto frame = host_.afterFrame();
  co_await frame;
  if (!alive || !shown()) co_return;
  try {
    auto sharing = shareCardImage(facility_, host_.shareAnchor(), cardKey, shareText(),
                                  [alive, this] { return alive && shown(); });
    co_await sharing;
  } catch (...) {
    if (alive && shown()) host_.showMessage("Gagal membagikan: " + errorText(std::current_exception()));
  }
  if (!alive || !shown()) co_return;
  busy_ = false;
  changed();
}

void ShareScreenState::changed() { host_.rebuild(); }

}  // namespace td
