#include "ui/assets.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>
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
  fs::path rasters = full;
  rasters.replace_extension();
  rasters += "@1x.png";
  if (fs::is_regular_file(rasters, ec)) return rasters.string();
  if (fs::is_regular_file(full, ec)) return full.string();
  fs::path svg = full;
  svg.replace_extension(".svg");
  if (svg != full && fs::is_regular_file(svg, ec)) return svg.string();
  return std::nullopt;
}

namespace {

using Surface = std::shared_ptr<cairo_surface_t>;

Surface own(cairo_surface_t* s) {
  if (!s) return nullptr;
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  return Surface(s, cairo_surface_destroy);
}

// The rungs a ladder may have: the powers of two from 1/16 to 8, named as the build names them.
constexpr int kLowestRung = -4, kHighestRung = 3;
const char* rungName(int k) {
  static const char* const names[] = {"0.0625", "0.125", "0.25", "0.5", "1", "2", "4", "8"};
  return names[k - kLowestRung];
}
constexpr std::string_view kRasters = "@1x.png";

// A PNG's size from its header, without decoding it.
bool pngSize(const std::string& path, double& w, double& h) {
  unsigned char head[24];
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  const bool read = std::fread(head, 1, sizeof head, f) == sizeof head;
  std::fclose(f);
  if (!read || std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0) return false;
  auto be32 = [&](int at) {
    return std::uint32_t(head[at]) << 24 | std::uint32_t(head[at + 1]) << 16 | std::uint32_t(head[at + 2]) << 8 |
           std::uint32_t(head[at + 3]);
  };
  w = be32(16);
  h = be32(20);
  return w > 0 && h > 0;
}

// A GdkPixbuf's pixels as a cairo image; takes the pixbuf. GDK's conversion needs no display.
Surface fromPixbuf(GdkPixbuf* pb) {
  if (!pb) return nullptr;
  Surface out = own(gdk_cairo_surface_create_from_pixbuf(pb, 1, nullptr));
  g_object_unref(pb);
  return out;
}

Surface scaled(cairo_surface_t* src, int w, int h) {
  Surface out = own(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
  if (!out) return nullptr;
  cairo_t* cr = cairo_create(out.get());
  cairo_scale(cr, double(w) / cairo_image_surface_get_width(src), double(h) / cairo_image_surface_get_height(src));
  cairo_set_source_surface(cr, src, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  // The edge pixels are the picture's own, not a fade into transparency.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(out.get());
  return out;
}

}  // namespace

struct AssetPicture::Source {
  enum class Kind { Rasters, Svg, Raster };
  Kind kind = Kind::Raster;
  std::string path;  // for rasters, the part before "@<scale>x.png"
  double w = 0, h = 0;

  std::mutex lock;
  std::optional<Surface> rungs[kHighestRung - kLowestRung + 1];  // once read; null when missing
  struct Fitted {
    int w, h;
    Surface image;
  };
  std::deque<Fitted> fitted;  // the sizes drawn lately, newest first
  static constexpr std::size_t kFittedKept = 6;

  const Surface& rung(int k) {
    auto& slot = rungs[k - kLowestRung];
    if (!slot) {
      if (kind == Kind::Rasters) {
        slot = own(cairo_image_surface_create_from_png((path + "@" + rungName(k) + "x.png").c_str()));
      } else if (path.ends_with(".png")) {
        slot = own(cairo_image_surface_create_from_png(path.c_str()));
      } else {
        slot = fromPixbuf(gdk_pixbuf_new_from_file(path.c_str(), nullptr));
      }
    }
    return *slot;
  }

  // The picture for a device size of pw x ph, at the nearest size it has: the smallest rung not
  // below it (else the largest), an SVG rendered at that size, a raster as it is.
  Surface nearest(int pw, int ph) {
    if (kind == Kind::Svg) return fromPixbuf(gdk_pixbuf_new_from_file_at_scale(path.c_str(), pw, ph, FALSE, nullptr));
    if (kind == Kind::Raster) return rung(0);
    const double need = std::max(pw / w, ph / h);
    int first = kLowestRung;
    while (first < kHighestRung && std::ldexp(1.0, first) < need * 0.999) ++first;
    for (int k = first; k <= kHighestRung; ++k)
      if (const Surface& s = rung(k)) return s;
    for (int k = first - 1; k >= kLowestRung; --k)
      if (const Surface& s = rung(k)) return s;
    return nullptr;
  }

  // The picture at exactly pw x ph device pixels.
  Surface fit(int pw, int ph) {
    std::lock_guard hold(lock);
    for (auto it = fitted.begin(); it != fitted.end(); ++it) {
      if (it->w != pw || it->h != ph) continue;
      Fitted f = std::move(*it);
      fitted.erase(it);
      fitted.push_front(std::move(f));
      return fitted.front().image;
    }
    Surface s = nearest(pw, ph);
    if (!s) return nullptr;
    if (cairo_image_surface_get_width(s.get()) != pw || cairo_image_surface_get_height(s.get()) != ph)
      s = scaled(s.get(), pw, ph);
    if (!s) return nullptr;
    fitted.push_front({pw, ph, s});
    if (fitted.size() > kFittedKept) fitted.pop_back();
    return s;
  }

  Surface near(int pw, int ph) {
    std::lock_guard hold(lock);
    return nearest(pw, ph);
  }
};

namespace {

// The pictures loaded, by file and thread: pictures of one file drawn on one thread share what they
// decoded and scaled; a worker's never shares a cairo surface with the UI thread's.
std::shared_ptr<AssetPicture::Source> sharedSource(const std::string& path) {
  static std::mutex lock;
  static std::map<std::pair<std::string, std::thread::id>, std::weak_ptr<AssetPicture::Source>> sources;
  const auto key = std::make_pair(path, std::this_thread::get_id());
  std::lock_guard hold(lock);
  if (auto it = sources.find(key); it != sources.end()) {
    if (auto live = it->second.lock()) return live;
  }
  auto src = std::make_shared<AssetPicture::Source>();
  using Kind = AssetPicture::Source::Kind;
  bool sized = false;
  if (path.ends_with(kRasters)) {
    src->kind = Kind::Rasters;
    src->path = path.substr(0, path.size() - kRasters.size());
    sized = pngSize(path, src->w, src->h);
  } else {
    src->kind = path.ends_with(".svg") ? Kind::Svg : Kind::Raster;
    src->path = path;
    if (path.ends_with(".png")) {
      sized = pngSize(path, src->w, src->h);
    } else {
      int w = 0, h = 0;
      sized = gdk_pixbuf_get_file_info(path.c_str(), &w, &h) && w > 0 && h > 0;
      src->w = w;
      src->h = h;
    }
  }
  if (!sized) return nullptr;
  std::erase_if(sources, [](const auto& e) { return e.second.expired(); });
  sources[key] = src;
  return src;
}

}  // namespace

AssetPicture::AssetPicture() = default;
AssetPicture::~AssetPicture() = default;
AssetPicture::AssetPicture(AssetPicture&&) noexcept = default;
AssetPicture& AssetPicture::operator=(AssetPicture&&) noexcept = default;

double AssetPicture::width() const { return source_ ? source_->w : 0; }
double AssetPicture::height() const { return source_ ? source_->h : 0; }

AssetPicture AssetPicture::load(const std::string& name) {
  AssetPicture pic;
  if (auto path = resolveAsset(name)) pic.source_ = sharedSource(*path);
  return pic;
}

void AssetPicture::drawFit(cairo_t* cr, double x, double y, double w, double h) const { place(cr, x, y, w, h, false); }

void AssetPicture::maskFit(cairo_t* cr, double x, double y, double w, double h) const { place(cr, x, y, w, h, true); }

void AssetPicture::place(cairo_t* cr, double x, double y, double w, double h, bool mask) const {
  if (!source_ || w <= 0 || h <= 0) return;
  const double scale = std::min(w / source_->w, h / source_->h);
  const double dw = source_->w * scale, dh = source_->h * scale;
  const double dx = x + (w - dw) / 2, dy = y + (h - dh) / 2;
  auto paint = [&](cairo_surface_t* s) {
    cairo_pattern_t* p = cairo_pattern_create_for_surface(s);
    cairo_pattern_set_filter(p, CAIRO_FILTER_GOOD);
    if (mask) {
      cairo_mask(cr, p);
    } else {
      cairo_set_source(cr, p);
      cairo_paint(cr);
    }
    cairo_pattern_destroy(p);
  };
  // The box in the target's pixels (its device scale and offset on top of the transformation).
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  cairo_surface_t* target = cairo_get_group_target(cr);
  double sx = 1, sy = 1, ox = 0, oy = 0;
  cairo_surface_get_device_scale(target, &sx, &sy);
  cairo_surface_get_device_offset(target, &ox, &oy);
  double x0 = dx, y0 = dy, x1 = dx + dw, y1 = dy + dh;
  cairo_user_to_device(cr, &x0, &y0);
  cairo_user_to_device(cr, &x1, &y1);
  const double bw = (x1 - x0) * sx, bh = (y1 - y0) * sy;
  constexpr double kLargest = 8192;
  if (m.xy == 0 && m.yx == 0 && bw > 0 && bh > 0 && bw <= kLargest && bh <= kLargest) {
    // Scaled once to its pixels and set on whole pixels: as sharp as the drawing drawn there.
    const int pw = std::max(1, int(std::lround(bw))), ph = std::max(1, int(std::lround(bh)));
    const double px = std::round(x0 * sx + ox), py = std::round(y0 * sy + oy);
    Surface s = source_->fit(pw, ph);
    if (!s) return;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_translate(cr, (px - ox) / sx, (py - oy) / sy);
    cairo_scale(cr, 1 / sx, 1 / sy);
    paint(s.get());
    cairo_restore(cr);
    return;
  }
  // Turned, mirrored or huge: the nearest size, transformed with the rest.
  const double along = std::hypot(m.xx, m.yx) * sx, across = std::hypot(m.xy, m.yy) * sy;
  const int pw = int(std::clamp(std::ceil(dw * along), 1.0, 4096.0)),
            ph = int(std::clamp(std::ceil(dh * across), 1.0, 4096.0));
  Surface s = source_->near(pw, ph);
  if (!s) return;
  cairo_save(cr);
  cairo_translate(cr, dx, dy);
  cairo_scale(cr, dw / cairo_image_surface_get_width(s.get()), dh / cairo_image_surface_get_height(s.get()));
  paint(s.get());
  cairo_restore(cr);
}

}  // namespace td::ui
