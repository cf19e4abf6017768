/*
 * Turns a badge code into a picture or its fallback icon, and shows one badge in a dialog. The
 * code is checked before a path is built from it, and a BadgePicture without a loaded picture
 * draws its fallback. Drawing takes one of three ways: directly, through a group when only faded,
 * or through an off-screen image when grey. The dialog reuses the same widget and derives greyness
 * and fading from the optional earned state.
 */
#include "account/badge_art.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ui/buttons.h"
#include "ui/kit.h"
#include "ui/overlays.h"

namespace td {

// The empty check is needed because all_of is true for an empty range. The ranges are spelled out
// so that the result does not depend on the locale, and neither "." nor "/" passes: "level_2" is
// accepted, "../x" is not.
bool badgeCodeNamesPicture(const std::string& code) {
  if (code.empty()) return false;
  return std::all_of(code.begin(), code.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

std::optional<std::string> badgeAssetName(const std::string& code) {
  if (!badgeCodeNamesPicture(code)) return std::nullopt;
  return "assets/badges/" + code + ".png";
}

void greyByLuminance(cairo_surface_t* image) {
  // Finishes pending cairo drawing before the pixels are read directly; the mark_dirty call at the
  // end tells cairo that they have changed.
  cairo_surface_flush(image);
  unsigned char* data = cairo_image_surface_get_data(image);
  if (!data || cairo_image_surface_get_format(image) != CAIRO_FORMAT_ARGB32) return;
  const int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
  const int stride = cairo_image_surface_get_stride(image);
  for (int y = 0; y < h; ++y) {
    // Rows are stepped by the stride, in bytes, since it may be larger than w * 4.
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < w; ++x) {
      const std::uint32_t p = row[x];
      // Premultiplied channels: the weighted sum of premultiplied values is the premultiplied grey.
      const double r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      // The weights add up to 1, so the grey cannot exceed the alpha and the pixel stays validly
      // premultiplied. For 0xFF336699: 10.84 + 72.95 + 11.05 = 94.84, rounded to 95, giving
      // 0xFF5F5F5F.
      const auto l = static_cast<std::uint32_t>(std::lround(0.2126 * r + 0.7152 * g + 0.0722 * b));
      row[x] = (p & 0xFF000000u) | (l << 16) | (l << 8) | l;
    }
  }
  cairo_surface_mark_dirty(image);
}

BadgePicture::BadgePicture(const std::string& code, int width, int height, BadgeFallback fallback, bool grey,
                           double opacity)
    : fallback_(std::move(fallback)), grey_(grey), opacity_(opacity) {
  set_has_window(false);  // only drawn, also inside the tile's button
  set_size_request(width, height);
  // A code that cannot name a picture leaves picture_ empty, which is what selects the fallback
  // when drawing.
  if (auto name = badgeAssetName(code)) picture_ = ui::AssetPicture::load(*name);
}

void BadgePicture::paintContent(cairo_t* cr, double w, double h) const {
  if (picture_) {
    picture_.drawFit(cr, 0, 0, w, h);
    return;
  }
  if (fallback_.tile) {
    BoxDecoration{*fallback_.tile, palette::transparent, 0, fallback_.tileRadius}.paint(cr, 0, 0, w, h);
  }
  // The icon shrinks to the smaller side and is centred: size 44 in a 40 × 40 box is drawn at 40
  // with no offset, while in a 96 × 96 box it keeps 44 with an offset of 26.
  const double s = std::min({fallback_.iconSize, w, h});
  ui::drawIcon(cr, fallback_.icon, (w - s) / 2, (h - s) / 2, s, fallback_.color);
}

bool BadgePicture::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  cairo_t* c = cr->cobj();
  const double w = get_allocated_width(), h = get_allocated_height();
  if (!grey_ && opacity_ >= 1.0) {
    paintContent(c, w, h);
    return true;
  }
  if (!grey_) {
    // Painted opaque into a group and faded once as a whole. Fading each shape on its own would
    // let the fallback's tile show through its icon.
    cairo_push_group(c);
    paintContent(c, w, h);
    cairo_pop_group_to_source(c);
    cairo_paint_with_alpha(c, opacity_);
    return true;
  }
  // The image is made in device pixels to stay sharp on scaled displays. At scale 2, a 40 × 40
  // widget gets an 80 × 80 image, and the device scale lets paintContent go on using 40 × 40
  // coordinates.
  const int scale = std::max(1, get_scale_factor());
  cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(std::ceil(w)) * scale,
                                                    static_cast<int>(std::ceil(h)) * scale);
  cairo_surface_set_device_scale(img, scale, scale);
  cairo_t* ic = cairo_create(img);
  paintContent(ic, w, h);
  cairo_destroy(ic);
  greyByLuminance(img);
  cairo_set_source_surface(c, img, 0, 0);
  cairo_paint_with_alpha(c, opacity_);
  // Drops this function's reference; the context holds its own for as long as the image is its
  // source.
  cairo_surface_destroy(img);
  return true;
}

Task<void> showBadgeDialog(ui::Navigator& nav, BadgeDialogArgs args) {
  // The arguments are captured by copy, so the builder does not depend on this coroutine's
  // parameter.
  auto route = ui::dialogRoute<>([args](ui::Navigator& n) -> std::unique_ptr<Gtk::Widget> {
    const TextTheme tt = AppTheme::textTheme();
    auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
    box->get_style_context()->add_class("td-dialog");
    box->set_size_request(340, -1);
    // True only when earned holds false. An empty optional does not equal false, so a badge
    // without a known state keeps its colours; `!args.earned` would grey it.
    const bool faded = args.earned == false;
    auto* picture = Gtk::make_managed<BadgePicture>(args.code, 96, 96, args.fallback, faded, faded ? 0.5 : 1.0);
    picture->set_halign(Gtk::ALIGN_CENTER);
    box->pack_start(*picture, Gtk::PACK_SHRINK);
    auto* name = ui::centredText(args.name, tt.titleLarge);
    name->set_max_width_chars(30);
    box->pack_start(*name, Gtk::PACK_SHRINK);
    if (!args.arab.empty()) {
      auto* arab = ui::centredText(args.arab, tt.bodySmall);
      box->pack_start(*arab, Gtk::PACK_SHRINK);
    }
    if (!args.desc.empty() || args.descWhenEmpty) {
      auto* desc = ui::centredText(args.desc, tt.bodyMedium);
      desc->set_max_width_chars(40);
      desc->set_name("td-badge-desc");
      box->pack_start(*desc, Gtk::PACK_SHRINK);
    }
    // Tests whether a state was given at all, not its value; the line below reads the value.
    if (args.earned) {
      const bool earned = *args.earned;
      auto* pill = Gtk::make_managed<ui::CardBox>(BoxDecoration{earned ? palette::mint : palette::sand,
                                                                palette::transparent, 0, 999},
                                                  Gtk::ORIENTATION_HORIZONTAL);
      pill->set_halign(Gtk::ALIGN_CENTER);
      pill->set_margin_top(4);
      auto* text = ui::styledLabel(earned ? kBadgeEarned : kBadgeNotEarned,
                                   tt.labelMedium.withWeight(700).withColor(earned ? palette::deepGreen
                                                                                   : palette::muted),
                                   0.5);
      text->set_margin_start(14);
      text->set_margin_end(14);
      text->set_margin_top(6);
      text->set_margin_bottom(6);
      pill->pack_start(*text, Gtk::PACK_SHRINK);
      box->pack_start(*pill, Gtk::PACK_SHRINK);
    }
    auto* close = ui::textButton("Tutup");
    close->set_halign(Gtk::ALIGN_END);
    close->signal_clicked().connect([&n] { n.pop(); });
    box->pack_start(*close, Gtk::PACK_SHRINK);
    box->show_all();
    return box;
  });
  auto shown = nav.push(std::move(route));
  co_await shown;
}

}  // namespace td
