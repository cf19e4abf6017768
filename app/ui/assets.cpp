#include "ui/assets.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>
#include <librsvg/rsvg.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "embed/layout.h"

namespace fs = std::filesystem;

namespace td::ui {

std::string executableDir() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  buf[n] = '\0';
  return fs::path(buf).parent_path().string();
}

std::string assetRoot() {
  if (const char* env = std::getenv("TADARIMA_ASSET_ROOT"); env && *env) return env;
  return embed::dataFolder();
}

std::optional<std::string> resolveAsset(const std::string& name) {
  fs::path rel(name);
  if (rel.is_absolute() || std::any_of(rel.begin(), rel.end(), [](const fs::path& p) { return p == ".."; }))
    return std::nullopt;
  fs::path full = fs::path(assetRoot()) / rel;
  std::error_code ec;
  if (fs::is_regular_file(full, ec)) return full.string();
  fs::path svg = full;
  svg.replace_extension(".svg");
  if (svg != full && fs::is_regular_file(svg, ec)) return svg.string();
  return std::nullopt;
}

AssetPicture::~AssetPicture() { reset(); }

AssetPicture::AssetPicture(AssetPicture&& o) noexcept
    : svg_(std::exchange(o.svg_, nullptr)), pixbuf_(std::exchange(o.pixbuf_, nullptr)), w_(o.w_), h_(o.h_) {}

AssetPicture& AssetPicture::operator=(AssetPicture&& o) noexcept {
  if (this != &o) {
    reset();
    svg_ = std::exchange(o.svg_, nullptr);
    pixbuf_ = std::exchange(o.pixbuf_, nullptr);
    w_ = o.w_;
    h_ = o.h_;
  }
  return *this;
}

void AssetPicture::reset() {
  if (svg_) g_object_unref(svg_);
  if (pixbuf_) g_object_unref(pixbuf_);
  svg_ = pixbuf_ = nullptr;
  w_ = h_ = 0;
}

AssetPicture AssetPicture::load(const std::string& name) {
  AssetPicture pic;
  auto path = resolveAsset(name);
  if (!path) return pic;
  GError* err = nullptr;
  if (path->ends_with(".svg")) {
    RsvgHandle* h = rsvg_handle_new_from_file(path->c_str(), &err);
    if (!h) {
      g_clear_error(&err);
      return pic;
    }
    gdouble w = 0, hh = 0;
    if (!rsvg_handle_get_intrinsic_size_in_pixels(h, &w, &hh) || w <= 0 || hh <= 0) {
      RsvgRectangle ink, logical;
      if (rsvg_handle_get_geometry_for_element(h, nullptr, &ink, &logical, nullptr)) {
        w = logical.width;
        hh = logical.height;
      }
    }
    if (w <= 0 || hh <= 0) w = hh = 24;
    pic.svg_ = h;
    pic.w_ = w;
    pic.h_ = hh;
    return pic;
  }
  GdkPixbuf* pb = gdk_pixbuf_new_from_file(path->c_str(), &err);
  if (!pb) {
    g_clear_error(&err);
    return pic;
  }
  pic.pixbuf_ = pb;
  pic.w_ = gdk_pixbuf_get_width(pb);
  pic.h_ = gdk_pixbuf_get_height(pb);
  return pic;
}

void AssetPicture::drawFit(cairo_t* cr, double x, double y, double w, double h) const {
  if (!*this || w <= 0 || h <= 0) return;
  double scale = std::min(w / w_, h / h_);
  double dw = w_ * scale, dh = h_ * scale;
  double dx = x + (w - dw) / 2, dy = y + (h - dh) / 2;
  cairo_save(cr);
  if (svg_) {
    RsvgRectangle vp{dx, dy, dw, dh};
    rsvg_handle_render_document(static_cast<RsvgHandle*>(svg_), cr, &vp, nullptr);
  } else {
    cairo_translate(cr, dx, dy);
    cairo_scale(cr, scale, scale);
    gdk_cairo_set_source_pixbuf(cr, static_cast<GdkPixbuf*>(pixbuf_), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
  }
  cairo_restore(cr);
}

}  // namespace td::ui
