#include "ui/crop_dialog.h"

#include "core/errors.h"

namespace td::ui {

Task<std::optional<PickedImage>> showCropDialog(Navigator&, PickedImage, double, std::string, ImagePickOptions) {
  co_return std::nullopt;
}
void setFakeCropForTests(std::optional<bool>) {}
CropRect centredCrop(int, int, double) { return {}; }
CropRect cropAt(int, int, double, double, double, double) { return {}; }
PickedImage cropImage(const PickedImage&, const CropRect&, ImagePickOptions) { throw Exception("not yet"); }

}  // namespace td::ui
