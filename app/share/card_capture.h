#pragma once
// The composed card (background and card) as one picture: painted in the preview, captured at
// three times its size to PNG, written to the temporary folder and shared as a file.
#include <cairo.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtkmm/widget.h>
#include "core/task.h"
#include "share/card_background.h"
#include "share/sticker_card.h"

#include "ui/share_facility.h"

namespace td {

// The 360 × 640 box of the capture: the background and over it the card.
struct ComposedCard {
  ShareCardData data;
  StickerStyle style = StickerStyle::geometri;
  std::set<std::string> enabled;
  int bgIndex = 0;                         // used when there is no photo
  std::shared_ptr<const CardPhoto> photo;  // the background when set
};
void paintComposedBackground(cairo_t* cr, const ComposedCard& card);
void paintComposedCard(cairo_t* cr, const ComposedCard& card);

// Marks the capture boundary: the element that carries it attaches the painter of its 360 × 640
// box (in its own coordinates) while it exists.
class CardKey {
public:
  using Painter = std::function<void(cairo_t*)>;
  void attach(Painter painter) { painter_ = std::move(painter); }
  void detach() { painter_ = nullptr; }
  bool attached() const { return static_cast<bool>(painter_); }
  const Painter& painter() const { return painter_; }

private:
  Painter painter_;
};

inline constexpr double kCaptureRatio = 3;

using SurfacePtr = std::shared_ptr<cairo_surface_t>;
// The boundary of `key` painted at `ratio` (1080 × 1920 at 3), opaque. Throws the state error
// "Kartu belum siap dirender" when nothing carries the key.
SurfacePtr renderCardImage(const CardKey& key, double ratio = kCaptureRatio);
// PNG bytes of an image; the state error "Gagal encode PNG" when the encoder gives none.
std::vector<std::uint8_t> encodePng(cairo_surface_t* image);
// Both: the PNG bytes of the boundary that carries `key`.
std::vector<std::uint8_t> captureCardPng(const CardKey& key);

// "<temporary folder>/tadarima_share_<epoch ms>.png".
std::string shareImagePath(std::int64_t epochMs);
// Writes `bytes` to `path` so that nothing planted there is followed: an old file of that name is
// removed, the new one created exclusively, without following links, mode 0600, and flushed to
// disk. Throws td::Exception naming the path when it cannot.
void writeShareFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
// The share file of the last share in this process (removed when the next one is written).
std::optional<std::string> lastShareFile();

// Captures the boundary of `key`, writes it to a new share file and, if `stillShown()` holds then
// (the screen may go while the file is written), shares the file ("image/png") with `text` through
// `facility`, anchored at `anchor`. Completes when the facility returns; failures
// propagate.
Task<void> shareCardImage(std::shared_ptr<ui::ShareFacility> facility, std::optional<ui::ShareRect> anchor,
                          const CardKey& key, std::string text, std::function<bool()> stillShown);
// The context's box in window coordinates; none when it has not been laid out.
std::optional<ui::ShareRect> renderBoxOf(Gtk::Widget* context);

// Tests: the temporary folder of the share files (nullopt: the system's).
void setShareTempDirForTests(std::optional<std::string> dir);

}  // namespace td
