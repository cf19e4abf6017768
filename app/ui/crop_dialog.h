#pragma once
// The crop dialog of the kit: the picture under a crop frame of a fixed ratio that the user moves
// (drag) and scales (scroll, "+"/"−"); the result is the framed part re-encoded.
#include <optional>
#include <string>

#include "core/task.h"
#include "ui/image_pick.h"
#include "ui/navigator.h"

namespace td::ui {

// Titled `title` ("Sesuaikan foto"); `ratio` is width / height (1.0 for a profile photo, 9.0 / 16
// for a share background). "Batal", Escape or the scrim give nothing; "Gunakan" gives the crop
// re-encoded with `options`.
Task<std::optional<PickedImage>> showCropDialog(Navigator& nav, PickedImage image, double ratio, std::string title,
                                                ImagePickOptions options);

// Tests: the next crop dialogs answer at once with the centred crop (true) or nothing (false);
// nullopt restores the real dialog.
void setFakeCropForTests(std::optional<bool> accept);

// The crop geometry, in picture pixels.
struct CropRect {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const CropRect&) const = default;
};
// The largest rectangle of `ratio` inside a picture of (width × height), centred.
CropRect centredCrop(int width, int height, double ratio);
// The crop of `ratio` at `zoom` (1 = the largest, 2 = half its size...) around `centre`, kept
// inside the picture.
CropRect cropAt(int width, int height, double ratio, double zoom, double centreX, double centreY);
// The crop of `image` cut out and re-encoded.
PickedImage cropImage(const PickedImage& image, const CropRect& rect, ImagePickOptions options);

// Widget names inside the crop dialog, for tests.
inline constexpr const char* kCropAreaName = "td-crop-area";
inline constexpr const char* kCropZoomInName = "td-crop-zoom-in";
inline constexpr const char* kCropZoomOutName = "td-crop-zoom-out";

}  // namespace td::ui
