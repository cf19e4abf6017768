#pragma once
// The emblem image of a level-ladder step, "assets/levels/level<n>.png" for n in 1..17, with a gold
// sparkle in its place when the image cannot be loaded.
#include <gtkmm/drawingarea.h>

#include <optional>
#include <string>

#include "ui/assets.h"

namespace td {

int clampLevel(int level);              // 1..17
std::string levelAssetName(int level);  // of the clamped level
inline constexpr double kEmblemFallbackScale = 0.82;

class LevelEmblemView : public Gtk::DrawingArea {
public:
  LevelEmblemView(int level, double size);
  int level() const { return level_; }
  double size() const { return size_; }
  bool showsFallback() const { return !picture_; }
  double fallbackIconSize() const { return kEmblemFallbackScale * size_; }
  // Draws the emblem into the square at (x, y) (also for share images).
  void paint(cairo_t* cr, double x, double y) const;

protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

private:
  int level_;
  double size_;
  ui::AssetPicture picture_;
};

// The emblem as an element: the view itself, or, with a non-empty tooltip, an event box around it
// that shows the tooltip on a tap or a hover. Managed.
Gtk::Widget* levelEmblem(int level, double size, std::optional<std::string> tooltip = std::nullopt);

}  // namespace td
