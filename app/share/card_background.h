#pragma once
// The ground under the share card: one of three prepared backgrounds (two pictures of our own and a
// plain gradient) or the user's cropped photo, always covering the whole 360 × 640 box.
#include <cairo.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/image_pick.h"
#include "ui/theme.h"

namespace td {

struct Bg {
  std::string label;                   // not shown
  std::optional<std::string> picture;  // asset name
  std::vector<Color> gradient;         // top to bottom
};
// "Mandala", "Fajar", "Polos".
const std::vector<Bg>& shareBackgrounds();
// The green gradient, also in place of a picture that cannot be loaded.
const std::vector<Color>& defaultBackgroundGradient();

// The user's photo, decoded once.
class CardPhoto {
public:
  // Throws td::Exception when the bytes are no picture.
  static std::shared_ptr<const CardPhoto> decode(const ui::PickedImage& image);
  ~CardPhoto();
  CardPhoto(const CardPhoto&) = delete;
  CardPhoto& operator=(const CardPhoto&) = delete;
  const ui::PickedImage& image() const { return image_; }
  int width() const { return width_; }
  int height() const { return height_; }
  // Scaled to cover the box (x, y, w, h), centred, what overflows cut.
  void paintCover(cairo_t* cr, double x, double y, double w, double h) const;

private:
  CardPhoto() = default;
  ui::PickedImage image_;
  cairo_surface_t* surface_ = nullptr;
  int width_ = 0, height_ = 0;
};

// The vertical gradient of `colors` over the box.
void paintGradient(cairo_t* cr, const std::vector<Color>& colors, double x, double y, double w, double h);
// A prepared background over the box: its picture scaled to cover (the default gradient when the
// picture cannot be loaded), or its gradient. False when a picture was wanted and is missing.
bool paintPreparedBackground(cairo_t* cr, const Bg& bg, double x, double y, double w, double h);

}  // namespace td
