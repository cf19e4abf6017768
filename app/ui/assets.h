#pragma once
// Finding the application's files at run time: its assets ("assets/…", copied beside the executable
// at build time, under share/tadarima when installed: embed/layout.h) and the folder of the
// executable itself.
#include <cairo.h>

#include <optional>
#include <string>

namespace td::ui {

// The folder of the running executable ("" when it cannot be read).
std::string executableDir();

// The folder that holds "assets/": $TADARIMA_ASSET_ROOT when set, else the executable's folder, or
// <prefix>/share/tadarima for an installed program.
std::string assetRoot();

// The file for an asset name such as "assets/levels/level3.png": the file itself when present, else
// the SVG drawing of the same name ("assets/levels/level3.svg"); nothing when neither exists. Names
// that climb out of the asset folder ("..") are refused.
std::optional<std::string> resolveAsset(const std::string& name);

// A drawable asset (SVG through librsvg, raster images through GdkPixbuf).
class AssetPicture {
public:
  AssetPicture() = default;
  ~AssetPicture();
  AssetPicture(AssetPicture&&) noexcept;
  AssetPicture& operator=(AssetPicture&&) noexcept;
  AssetPicture(const AssetPicture&) = delete;
  AssetPicture& operator=(const AssetPicture&) = delete;

  // Loads the asset; an empty picture when it is missing or unreadable.
  static AssetPicture load(const std::string& name);
  explicit operator bool() const { return svg_ || pixbuf_; }
  double width() const { return w_; }
  double height() const { return h_; }
  // Draws the whole picture into the box (x, y, w, h), scaled to fit with its aspect kept, centred.
  void drawFit(cairo_t* cr, double x, double y, double w, double h) const;

private:
  void reset();
  void* svg_ = nullptr;     // RsvgHandle*
  void* pixbuf_ = nullptr;  // GdkPixbuf*
  double w_ = 0, h_ = 0;
};

}  // namespace td::ui
