#pragma once
// Finding the application's files at run time: its assets ("assets/…", copied beside the executable
// at build time, under share/tadarima when installed: embed/layout.h) and the folder of the
// executable itself.
#include <cairo.h>

#include <memory>
#include <optional>
#include <string>

namespace td::ui {

// The folder of the running executable ("" when it cannot be read).
std::string executableDir();

// The folder that holds "assets/": $TADARIMA_ASSET_ROOT when set, else the executable's folder, or
// <prefix>/share/tadarima for an installed program.
std::string assetRoot();

// The file for an asset name such as "assets/levels/level3.png": the drawing's 1x raster
// ("assets/levels/level3@1x.png", which the build renders from level3.svg with the other rungs of its
// ladder) when present, else the file itself, else the SVG drawing of the same name
// ("assets/levels/level3.svg"); nothing when none exists. Names that climb out of the asset folder
// ("..") are refused.
std::optional<std::string> resolveAsset(const std::string& name);

// A drawable asset. A drawing is drawn from the rung of its raster ladder that is the smallest not
// below the size on the device, scaled down (with a good filter) to that size and pixel-aligned;
// what is decoded and scaled is kept for the pictures of the same file on the same thread. An SVG
// without rasters is rendered at the size drawn through GdkPixbuf's SVG loader; other rasters are
// read through GdkPixbuf. Neither load nor drawFit calls GTK: usable off the UI thread.
class AssetPicture {
public:
  AssetPicture();
  ~AssetPicture();
  AssetPicture(AssetPicture&&) noexcept;
  AssetPicture& operator=(AssetPicture&&) noexcept;
  AssetPicture(const AssetPicture&) = delete;
  AssetPicture& operator=(const AssetPicture&) = delete;

  // Loads the asset; an empty picture when it is missing or unreadable.
  static AssetPicture load(const std::string& name);
  explicit operator bool() const { return source_ != nullptr; }
  double width() const;
  double height() const;
  // Draws the whole picture into the box (x, y, w, h), scaled to fit with its aspect kept, centred.
  void drawFit(cairo_t* cr, double x, double y, double w, double h) const;
  // The same box painted with the context's source through the picture's alpha (a one-colour icon).
  void maskFit(cairo_t* cr, double x, double y, double w, double h) const;

  struct Source;

private:
  void place(cairo_t* cr, double x, double y, double w, double h, bool mask) const;
  std::shared_ptr<Source> source_;
};

}  // namespace td::ui
