#pragma once
// Badge pictures and the badge dialog, shared by the badges screen and public profiles. A badge's
// picture is the application image "assets/badges/<code>.png" (or the drawing of that name); only a
// code of the characters A-Z, a-z, 0-9, "_" and "-" can name one. Any other code (a "/" or "..",
// an empty one) has no picture and never reaches the file system: its fallback icon is drawn.
#include <gtkmm/drawingarea.h>

#include <optional>
#include <string>

#include "core/task.h"
#include "ui/assets.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/theme.h"

namespace td {

bool badgeCodeNamesPicture(const std::string& code);
// "assets/badges/<code>.png" for a code that may name a picture; nothing otherwise.
std::optional<std::string> badgeAssetName(const std::string& code);

// Turns a premultiplied ARGB32 image to grey by luminance (0.2126 R + 0.7152 G + 0.0722 B), alpha kept.
void greyByLuminance(cairo_surface_t* image);

// What stands in for a missing picture: an icon, and optionally a rounded tile behind it that fills
// the whole box.
struct BadgeFallback {
  ui::Icon icon;
  Color color;
  double iconSize = 44;
  std::optional<Color> tile;
  double tileRadius = 12;
};

// A badge's picture scaled to fit its box, or the fallback; in grey and faded when asked.
class BadgePicture : public Gtk::DrawingArea {
public:
  BadgePicture(const std::string& code, int width, int height, BadgeFallback fallback, bool grey = false,
               double opacity = 1.0);
  bool showsFallback() const { return !picture_; }
  const BadgeFallback& fallback() const { return fallback_; }
  bool grey() const { return grey_; }
  double opacity() const { return opacity_; }

protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

private:
  void paintContent(cairo_t* cr, double w, double h) const;

  ui::AssetPicture picture_;
  BadgeFallback fallback_;
  bool grey_;
  double opacity_;
};

// The dialog of one badge: the picture at 96 × 96, the name, the Arabic text when there is one, the
// description, and for the user's own badges (earned given) the status pill; "Tutup" closes it.
struct BadgeDialogArgs {
  std::string code, name, arab, desc;
  std::optional<bool> earned;  // own badges only; none: always in colour, no pill
  BadgeFallback fallback;      // for a missing picture
  bool descWhenEmpty = false;  // keep the description's place when it is empty
};
Task<void> showBadgeDialog(ui::Navigator& nav, BadgeDialogArgs args);

inline constexpr const char* kBadgeEarned = "Sudah diraih \u2713";
inline constexpr const char* kBadgeNotEarned = "Belum diraih";

}  // namespace td
