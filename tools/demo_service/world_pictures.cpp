// The pictures of the demo's social screens, drawn here and served from the demo's own address:
// avatars (a face on a coloured ground) under /media/demo/avatar-<n>.png, and the photos of direct
// messages (a sunrise, a mosque, an open book, a schedule) under /media/demo/photo-<n>.png with
// their thumbnails photo-<n>-thumb.png. Each is drawn on its first request and kept.
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "world.h"
#include "world_photos.h"
#include "world_social.h"

using td::fake::Request;

namespace {

// Valid avatar numbers are 0 to 23. avatarUrl wraps into this range, while the route answers 404
// outside it.
constexpr int kAvatars = 24;
// A higher count needs a new case in drawPhoto, whose default branch draws number 3.
constexpr int kPhotos = 4;

struct Rgb {
  double r, g, b;
};
constexpr Rgb kGrounds[] = {{0.12, 0.42, 0.29}, {0.71, 0.51, 0.04}, {0.43, 0.16, 0.27}, {0.17, 0.43, 0.56},
                            {0.64, 0.23, 0.16}, {0.36, 0.26, 0.00}, {0.43, 0.35, 0.16}, {0.48, 0.31, 0.61}};
constexpr Rgb kSkins[] = {{0.96, 0.84, 0.72}, {0.87, 0.69, 0.53}, {0.72, 0.53, 0.38}, {0.55, 0.38, 0.26}};

// Only sets the source colour. Nothing appears until the caller paints, fills or strokes.
void fill(cairo_t* cr, Rgb c, double alpha = 1) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

// A head and shoulders; every other one wears a headscarf.
std::string drawAvatar(int n) {
  constexpr int size = 160;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, size, size);
  cairo_t* cr = cairo_create(s);
  // The number must not be negative, since it indexes the tables directly; the route checks this
  // before calling.
  const Rgb ground = kGrounds[n % 8];
  // Adding n / 8 shifts the skin each time the grounds start over. Numbers 1, 9 and 17 share
  // ground 1 but get skins 1, 2 and 3.
  const Rgb skin = kSkins[(n / 8 + n) % 4];
  fill(cr, ground);
  cairo_paint(cr);
  fill(cr, {1, 1, 1}, 0.12);
  cairo_arc(cr, size * 0.8, size * 0.2, size * 0.35, 0, 2 * M_PI);
  cairo_fill(cr);
  const bool scarf = n % 2 == 1;
  // An offset of 3 in a table of 8 means the cloth is taken from a different entry than the
  // ground.
  const Rgb cloth = kGrounds[(n + 3) % 8];
  // Shoulders.
  fill(cr, {cloth.r * 0.7 + 0.3, cloth.g * 0.7 + 0.3, cloth.b * 0.7 + 0.3});
  // The centre lies below the bottom edge, at about y 173 of 160, so only the top of the half
  // circle shows, from about y 99 down.
  cairo_arc(cr, size / 2.0, size * 1.08, size * 0.46, M_PI, 2 * M_PI);
  cairo_fill(cr);
  // The scarf has to be drawn before the face, which then covers its middle and leaves a rim of
  // cloth around it.
  if (scarf) {
    // A stronger mix towards white than the shoulders got, so the scarf stands out from them: a
    // channel of 0.12 becomes 0.51 here and 0.384 there.
    fill(cr, {cloth.r * 0.5 + 0.45, cloth.g * 0.5 + 0.45, cloth.b * 0.5 + 0.45});
    cairo_arc(cr, size / 2.0, size * 0.44, size * 0.26, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_move_to(cr, size * 0.24, size * 0.5);
    cairo_line_to(cr, size * 0.76, size * 0.5);
    cairo_line_to(cr, size * 0.84, size * 0.86);
    cairo_line_to(cr, size * 0.16, size * 0.86);
    cairo_close_path(cr);
    cairo_fill(cr);
  }
  fill(cr, skin);
  cairo_save(cr);
  cairo_translate(cr, size / 2.0, size * 0.45);
  // The stretch turns the circle into an upright oval. Restoring before the fill is fine, because
  // the path was already transformed when the arc was added.
  cairo_scale(cr, 1, 1.15);
  cairo_arc(cr, 0, 0, size * (scarf ? 0.16 : 0.19), 0, 2 * M_PI);
  cairo_restore(cr);
  cairo_fill(cr);
  if (!scarf) {
    fill(cr, {0.15, 0.11, 0.08});
    // Filling closes the open arc with a straight chord at about y 59, which makes a cap of hair
    // that ends above the eyes at y 72.
    cairo_arc(cr, size / 2.0, size * 0.4, size * 0.195, M_PI * 1.05, M_PI * 1.95);
    cairo_fill(cr);
  }
  // Eyes and a smile.
  fill(cr, {0.12, 0.1, 0.08});
  cairo_arc(cr, size * 0.44, size * 0.45, size * 0.016, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_arc(cr, size * 0.56, size * 0.45, size * 0.016, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_set_line_width(cr, size * 0.012);
  // With y pointing down, 0.2 pi to 0.8 pi is the lower part of the circle, so the stroke curves
  // like a smile.
  cairo_arc(cr, size / 2.0, size * 0.5, size * 0.06, M_PI * 0.2, M_PI * 0.8);
  cairo_stroke(cr);
  cairo_destroy(cr);
  std::string bytes = demo::pngBytes(s);
  cairo_surface_destroy(s);
  return bytes;
}

void sunrise(cairo_t* cr, double w, double h) {
  cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, h);
  cairo_pattern_add_color_stop_rgb(sky, 0, 0.16, 0.22, 0.45);
  cairo_pattern_add_color_stop_rgb(sky, 0.6, 0.95, 0.62, 0.38);
  cairo_pattern_add_color_stop_rgb(sky, 1, 0.99, 0.86, 0.6);
  cairo_set_source(cr, sky);
  cairo_paint(cr);
  cairo_pattern_destroy(sky);
  fill(cr, {1, 0.93, 0.7});
  cairo_arc(cr, w * 0.62, h * 0.62, h * 0.14, 0, 2 * M_PI);
  cairo_fill(cr);
  const Rgb hills[] = {{0.2, 0.36, 0.3}, {0.12, 0.26, 0.2}};
  // The second, darker hill starts lower and is drawn over the first, so the order gives the
  // depth.
  for (int i = 0; i < 2; ++i) {
    fill(cr, hills[i]);
    cairo_move_to(cr, 0, h * (0.7 + i * 0.08));
    cairo_curve_to(cr, w * 0.3, h * (0.55 + i * 0.1), w * 0.6, h * (0.85 - i * 0.05), w, h * (0.65 + i * 0.1));
    cairo_line_to(cr, w, h);
    cairo_line_to(cr, 0, h);
    cairo_close_path(cr);
    cairo_fill(cr);
  }
}

void mosque(cairo_t* cr, double w, double h) {
  cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, h);
  cairo_pattern_add_color_stop_rgb(sky, 0, 0.05, 0.09, 0.2);
  cairo_pattern_add_color_stop_rgb(sky, 1, 0.2, 0.3, 0.45);
  cairo_set_source(cr, sky);
  cairo_paint(cr);
  cairo_pattern_destroy(sky);
  fill(cr, {0.98, 0.95, 0.8});
  cairo_arc(cr, w * 0.8, h * 0.2, h * 0.08, 0, 2 * M_PI);
  cairo_fill(cr);
  // The covering disc uses the gradient's top colour and sits to the upper right, leaving a
  // crescent at the lower left.
  fill(cr, {0.05, 0.09, 0.2});
  cairo_arc(cr, w * 0.83, h * 0.18, h * 0.07, 0, 2 * M_PI);
  cairo_fill(cr);
  fill(cr, {0.07, 0.07, 0.1});
  cairo_rectangle(cr, w * 0.25, h * 0.55, w * 0.5, h * 0.45);
  cairo_fill(cr);
  cairo_arc(cr, w * 0.5, h * 0.56, w * 0.16, M_PI, 2 * M_PI);
  cairo_fill(cr);
  // The towers span 0.16 to 0.20 and 0.80 to 0.84 of the width, which leaves the same margin on
  // both sides.
  for (double x : {0.16, 0.8}) {
    cairo_rectangle(cr, w * x, h * 0.3, w * 0.04, h * 0.7);
    cairo_fill(cr);
    cairo_move_to(cr, w * x, h * 0.3);
    cairo_line_to(cr, w * (x + 0.02), h * 0.2);
    cairo_line_to(cr, w * (x + 0.04), h * 0.3);
    cairo_fill(cr);
  }
  fill(cr, {0.99, 0.85, 0.45});
  for (int i = 0; i < 3; ++i) {
    cairo_rectangle(cr, w * (0.33 + i * 0.13), h * 0.7, w * 0.06, h * 0.12);
    cairo_fill(cr);
  }
}

void book(cairo_t* cr, double w, double h) {
  fill(cr, {0.93, 0.89, 0.8});
  cairo_paint(cr);
  for (int side = 0; side < 2; ++side) {
    // The pages meet at the middle: 0.08 to 0.50 and 0.50 to 0.92 of the width.
    const double x0 = side == 0 ? w * 0.08 : w * 0.5;
    fill(cr, {1, 0.98, 0.93});
    cairo_rectangle(cr, x0, h * 0.1, w * 0.42, h * 0.8);
    cairo_fill(cr);
    fill(cr, {0.12, 0.42, 0.29}, 0.8);
    cairo_set_line_width(cr, h * 0.006);
    cairo_rectangle(cr, x0 + w * 0.03, h * 0.14, w * 0.36, h * 0.72);
    cairo_stroke(cr);
    fill(cr, {0.2, 0.18, 0.16});
    for (int line = 0; line < 9; ++line) {
      const double y = h * (0.22 + line * 0.07);
      const double len = w * (line % 3 == 2 ? 0.22 : 0.3);
      // Subtracting the length fixes the right end at x0 + 0.37 w, so the shorter third lines fall
      // short on the left, as in text written from right to left.
      cairo_rectangle(cr, x0 + w * 0.39 - len - w * 0.02, y, len, h * 0.012);
      cairo_fill(cr);
    }
  }
  fill(cr, {0.5, 0.4, 0.3}, 0.5);
  // Drawn last so that the fold lies over the edges of both pages.
  cairo_rectangle(cr, w * 0.495, h * 0.1, w * 0.01, h * 0.8);
  cairo_fill(cr);
}

void schedule(cairo_t* cr, double w, double h) {
  fill(cr, {0.95, 0.96, 0.93});
  cairo_paint(cr);
  fill(cr, {0.12, 0.42, 0.29});
  cairo_rectangle(cr, 0, 0, w, h * 0.18);
  cairo_fill(cr);
  for (int row = 0; row < 5; ++row)
    for (int col = 0; col < 7; ++col) {
      // Cells are numbered row by row. In the first three rows all are done except 3, 8, 13 and
      // 18; the last two rows are entirely open.
      const bool done = (row * 7 + col) % 5 != 3 && row < 3;
      fill(cr, done ? Rgb{0.31, 0.62, 0.45} : Rgb{0.85, 0.87, 0.83});
      cairo_rectangle(cr, w * (0.05 + col * 0.13), h * (0.25 + row * 0.14), w * 0.11, h * 0.11);
      cairo_fill(cr);
    }
}

std::string drawPhoto(int n, bool thumb) {
  // Both sizes are 4:3 and the scenes use fractions of w and h, so a thumbnail has the same
  // composition as its photo.
  const int w = thumb ? 240 : 640, h = thumb ? 180 : 480;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(s);
  switch (n % kPhotos) {
    case 0: sunrise(cr, w, h); break;
    case 1: mosque(cr, w, h); break;
    case 2: book(cr, w, h); break;
    default: schedule(cr, w, h); break;
  }
  cairo_destroy(cr);
  std::string bytes = demo::pngBytes(s);
  cairo_surface_destroy(s);
  return bytes;
}

// Reads the digits in [from, to) and returns -1 for an empty range, a non-digit or more than three
// characters. The length limit also rules out overflow. Leading zeros are accepted, so "07" gives
// 7.
int number(const std::string& text, std::size_t from, std::size_t to) {
  if (from >= to || to - from > 3) return -1;
  int n = 0;
  for (std::size_t i = from; i < to; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    n = n * 10 + (text[i] - '0');
  }
  return n;
}

}  // namespace

std::string demo::avatarUrl(const std::string& base, int n) {
  // The remainder of a negative number is negative in C++, so it is shifted and reduced again: -1
  // becomes 23 and 25 becomes 1.
  return base + "/media/demo/avatar-" + std::to_string(((n % kAvatars) + kAvatars) % kAvatars) + ".png";
}

std::string demo::photoUrl(const std::string& base, int n, bool thumb) {
  // The suffix goes between the number and the extension, which is where the route below looks for
  // it.
  return base + "/media/demo/photo-" + std::to_string(((n % kPhotos) + kPhotos) % kPhotos) + (thumb ? "-thumb" : "") +
         ".png";
}

// Reads width and height from the header bytes without decoding the image. PNG and JPEG store them
// with the high byte first, GIF with the low byte first. Unknown or too short data gives nullopt.
std::optional<std::pair<int, int>> demo::imageSize(const std::string& b) {
  // Plain char may be signed, so going through unsigned char keeps bytes from 0x80 up from turning
  // negative.
  auto byte = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(b[i])); };
  auto be16 = [&](std::size_t i) { return static_cast<int>(byte(i) << 8 | byte(i + 1)); };
  // Masking the top bit keeps the result within a non-negative int.
  auto be32 = [&](std::size_t i) { return static_cast<int>((byte(i) & 0x7F) << 24 | byte(i + 1) << 16 | be16(i + 2)); };
  if (b.size() >= 24 && b.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) return std::pair{be32(16), be32(20)};
  if (b.size() >= 10 && (b.compare(0, 6, "GIF87a") == 0 || b.compare(0, 6, "GIF89a") == 0))
    return std::pair{static_cast<int>(byte(6) | byte(7) << 8), static_cast<int>(byte(8) | byte(9) << 8)};
  if (b.size() >= 4 && byte(0) == 0xFF && byte(1) == 0xD8) {
    std::size_t i = 2;
    // The furthest byte read in a round is i + 8, the low byte of the width, so this bound covers
    // every access.
    while (i + 9 < b.size()) {
      if (byte(i) != 0xFF) return std::nullopt;
      const unsigned marker = byte(i + 1);
      // Extra 0xFF bytes may pad the space before a marker, so step over one and look again.
      if (marker == 0xFF) {
        ++i;
        continue;
      }
      const int length = be16(i + 2);
      // Start of frame (baseline, progressive, ...), but not DHT, JPG or DAC.
      if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
        return std::pair{be16(i + 7), be16(i + 5)};
      // The length counts its own two bytes, so a smaller value means broken data.
      if (length < 2) return std::nullopt;
      // The 2 is for the marker itself. A segment at offset 2 with length 16 puts the next marker
      // at 20.
      i += 2 + static_cast<std::size_t>(length);
    }
  }
  return std::nullopt;
}

std::string demo::isoTime(std::time_t t) {
  std::tm tm{};
  // Broken down as UTC, which the literal Z in the format relies on.
  gmtime_r(&t, &tm);
  char out[32];
  std::strftime(out, sizeof out, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return out;
}

DEMO_WORLD_PART(pictures, 50) {
  // Shared with the handler, so the cache lives on after this function returns. Keys are full file
  // names, which keeps a photo and its thumbnail apart, and only pictures that were drawn are
  // stored.
  auto cache = std::make_shared<std::map<std::string, std::string>>();
  world.fake.on("GET", "/media/demo/:file", [cache](const Request& r) {
    const std::string file = r.param("file");
    auto it = cache->find(file);
    if (it != cache->end()) return td::fake::conditional(r, td::fake::bytes(200, it->second, "image/png"));
    const std::string ext = ".png";
    // The size test comes first so that the subtraction cannot wrap below zero, and it also turns
    // away a bare ".png".
    if (file.size() <= ext.size() || file.compare(file.size() - ext.size(), ext.size(), ext) != 0)
      return td::fake::detail(404, "Gambar tidak ditemukan");
    const std::size_t end = file.size() - ext.size();
    std::string bytes;
    if (file.rfind("avatar-", 0) == 0) {
      const int n = number(file, 7, end);
      if (n >= 0 && n < kAvatars) bytes = drawAvatar(n);
    } else if (file.rfind("photo-", 0) == 0) {
      const std::string thumb = "-thumb";
      // Needs at least one character between the prefix and the suffix. For "photo-2-thumb.png"
      // end is 13, above 12, and the number is read from position 6 up to 7.
      const bool small = end > 6 + thumb.size() && file.compare(end - thumb.size(), thumb.size(), thumb) == 0;
      const int n = number(file, 6, small ? end - thumb.size() : end);
      if (n >= 0 && n < kPhotos) bytes = drawPhoto(n, small);
    }
    // Empty bytes mean that the prefix was unknown or the number was missing, malformed or out of
    // range.
    if (bytes.empty()) return td::fake::detail(404, "Gambar tidak ditemukan");
    (*cache)[file] = bytes;
    return td::fake::conditional(r, td::fake::bytes(200, bytes, "image/png"));
  });
}
