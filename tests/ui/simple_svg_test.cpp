// The cairo reader of our own drawings against librsvg, which draws every other SVG: the same
// pixels for every icon and brand mark we ship, and a refusal (so librsvg draws it) for anything
// outside what it reads.
#include "ui/simple_svg.h"

#include <gtest/gtest.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "ui/assets.h"

namespace fs = std::filesystem;
using td::ui::SimpleSvg;

namespace {

// The rows lie packed one after another, size × size × 4 bytes with no padding, so two images of
// the same size can be compared index by index.
struct Image {
  int size;
  std::vector<unsigned char> px;  // ARGB32, premultiplied
};

// Runs `draw` once on a new, fully transparent square surface and copies the pixels out before the
// surface is destroyed, so the returned image owns its bytes.
template <typename Draw>
Image render(int size, Draw draw) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(s);
  draw(cr);
  cairo_destroy(cr);
  // Finishes pending drawing first, as the bytes are read straight from the surface's memory
  // below.
  cairo_surface_flush(s);
  Image out{size, {}};
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  // A surface row may be longer than its pixels, so each row starts at y * stride but only its
  // size * 4 bytes are taken: 80 for a canvas of 20.
  for (int y = 0; y < size; ++y) out.px.insert(out.px.end(), data + y * stride, data + y * stride + size * 4);
  cairo_surface_destroy(s);
  return out;
}

// The largest difference of one channel, and the mean over all channels.
struct Diff {
  int max = 0;
  double mean = 0;
};
// Walks the length of `a`, so both images must have the same size, and `a` must hold pixels
// because the sum is divided by its length. One channel off by 40 on a 24-pixel canvas gives a max
// of 40 but a mean of only 40 / 2304, about 0.017.
Diff compare(const Image& a, const Image& b) {
  Diff d;
  double sum = 0;
  for (size_t i = 0; i < a.px.size(); ++i) {
    const int v = std::abs(int(a.px[i]) - int(b.px[i]));
    d.max = std::max(d.max, v);
    sum += v;
  }
  d.mean = sum / a.px.size();
  return d;
}

// Both renderers into the same box: a whole-pixel one and one at a fractional place and scale.
void expectSame(const std::string& what, const std::string& text) {
  auto mine = SimpleSvg::parse(text);
  ASSERT_TRUE(mine) << what << " is refused";
  GError* err = nullptr;
  RsvgHandle* h = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(text.data()), text.size(), &err);
  ASSERT_NE(h, nullptr) << what << ": " << (err ? err->message : "");
  struct Box {
    int canvas;
    double x, y, w, h;
  };
  // A square drawing of 24 units meets scale 1, then 20 / 24, then a fractional offset that puts
  // its edges between pixels. The last box isn't square: the scale is the smaller of 36 / 24 and
  // 28 / 24, so the drawing is 28 wide and must be centred with 4 pixels free at each side.
  for (const Box& b :
       {Box{24, 0, 0, 24, 24}, Box{20, 0, 0, 20, 20}, Box{48, 3.3, 5.5, 37.4, 37.4}, Box{40, 2, 6, 36, 28}}) {
    const Image ours = render(b.canvas, [&](cairo_t* cr) { mine->render(cr, b.x, b.y, b.w, b.h); });
    const Image theirs = render(b.canvas, [&](cairo_t* cr) {
      RsvgRectangle vp{b.x, b.y, b.w, b.h};
      rsvg_handle_render_document(h, cr, &vp, nullptr);
    });
    const Diff d = compare(ours, theirs);
    // The two arc approximations antialias a few edge pixels apart (up to 40 of 255 seen); a
    // missed stroke, join or fill differs by far more.
    EXPECT_LE(d.max, 48) << what << " in a box of " << b.w << "x" << b.h;
    // Catches what the limit on the largest difference lets through: a colour wrong by 1 in every
    // channel has a max of 1 but also a mean of 1, and fails here.
    EXPECT_LT(d.mean, 0.6) << what << " in a box of " << b.w << "x" << b.h;
  }
  g_object_unref(h);
}

std::string fileText(const fs::path& p) {
  gchar* text = nullptr;
  gsize len = 0;
  if (!g_file_get_contents(p.c_str(), &text, &len, nullptr)) return "";
  std::string s(text, len);
  g_free(text);
  return s;
}

// `root` adds attributes to the svg element itself, so paint given there reaches the body's shapes
// by inheritance alone.
std::string svg(const std::string& body, const std::string& root = "") {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\" " + root + ">" +
         body + "</svg>";
}

}  // namespace

// The first frames' drawings (the icons; the sign-in screen's app icon and WhatsApp mark): none may
// need librsvg.
TEST(SimpleSvg, DrawsEveryIconAndTheSignInMarksAsLibrsvgDoes) {
  const fs::path assets = fs::path(TD_SOURCE_DIR) / "assets";
  std::vector<fs::path> files{assets / "brand" / "whatsapp.svg", assets / "icon" / "tadarima_icon.svg"};
  for (const auto& e : fs::directory_iterator(assets / "icons"))
    if (e.path().extension() == ".svg") files.push_back(e.path());
  // Keeps the loop below from passing on a nearly empty folder: two files are named by hand, so at
  // least 39 icons must have been found.
  EXPECT_GT(files.size(), 40u);
  for (const auto& f : files) expectSame(f.filename().string(), fileText(f));
}

TEST(SimpleSvg, PathSyntaxAndShapesAsLibrsvgReadsThem) {
  const std::string line =
      R"(fill="none" stroke="#000" stroke-width="2" stroke-linecap="round" stroke-linejoin="round")";
  // Some of the expected readings: `0116` in the first path is the flags 0 and 1 and then x = 16;
  // radii of 2 over a chord of 16 grow to 8; `.5.5-1e1 2E-1` is the pairs (0.5, 0.5) and (-10,
  // 0.2); the line after `z` runs from (4, 4) to (10, 14); and `rx=8` on a side of 10 leaves a
  // vertical radius of 5.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"flags packed into the next number", svg(R"(<path d="M4 12a8 8 0 0116 0"/>)", line)},
      {"radii too short for the chord", svg(R"(<path d="M4 12A2 2 0 0 0 20 12"/>)", line)},
      {"a rotated elliptic arc", svg(R"(<path d="M5 8a9 4 30 1 1 12 8"/>)", line)},
      {"smooth curves after a curve and alone", svg(R"(<path d="M3 12c2-6 4-6 6 0s4 6 6 0S19 6 21 12"/>)", line)},
      {"implicit lines after a move, exponents, signs", svg(R"(<path d="m2 2 4 0 .5.5-1e1 2E-1 2.5e+0,3"/>)", line)},
      {"a subpath after a close starts at its start", svg(R"(<path d="M4 4h8v8zl6 10"/>)", line)},
      {"H V and relative h v", svg(R"(<path d="M2 2H10V10h4v4H2z"/>)", line)},
      {"corner radius over half the side", svg(R"(<rect x="2" y="4" width="20" height="10" rx="8"/>)", line)},
      {"rx alone, ry alone",
       svg(R"(<rect x="2" y="2" width="9" height="9" rx="3"/><rect x="13" y="13" width="9" height="9" ry="2"/>)",
           line)},
      {"an ellipse, a line, a polyline and a polygon",
       svg(R"(<ellipse cx="12" cy="12" rx="8" ry="4"/><line x1="2" y1="22" x2="22" y2="2"/><polyline points="2,2 6,8 10,2"/><polygon points="14 14 20 14 17 20"/>)",
           line)},
      {"even-odd fill with its own colour",
       svg(R"(<path fill="#3a7" fill-rule="evenodd" d="M2 2h20v20H2zM7 7h10v10H7z"/>)")},
      {"black fill by default, miter joins",
       svg(R"(<path d="M2 20L12 3l10 17z"/><path stroke="#FFF" stroke-width="3" fill="none" d="M4 4l16 2-16 2"/>)")},
      {"groups setting paint and opacities, nested",
       svg(R"(<g stroke="#c00" stroke-width="3" stroke-opacity="0.5"><path d="M2 4h20"/><g fill="#00f" fill-opacity="40%" stroke="none"><circle cx="12" cy="14" r="6"/></g></g><path d="M2 22h20" stroke="#000"/>)")},
      {"linear gradients of the box, in fractions and percentages",
       svg(R"x(<defs><linearGradient id="a" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#2A7A57"/><stop offset="1" stop-color="#14503A"/></linearGradient><linearGradient id="b" x2="100%"><stop offset="20%" stop-color="#fff" stop-opacity="0.3"/><stop offset="90%" stop-color="#f80"/></linearGradient></defs><rect x="2" y="2" width="20" height="9" rx="3" fill="url(#a)"/><path d="M2 14h20v8H2z" fill="url(#b)" stroke="url(#a)"/>)x")},
      {"a viewBox not at the origin, wider than tall",
       "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30\" height=\"20\" viewBox=\"10 10 30 20\"><circle cx=\"25\" "
       "cy=\"20\" r=\"9\" fill=\"#123456\"/></svg>"},
  };
  for (const auto& [what, text] : cases) expectSame(what, text);
}

TEST(SimpleSvg, RefusesWhatItDoesNotRead) {
  // The cases isolate one construct, so a failure names its cause. In the arc without flags, the 6
  // after the rotation stands where only 0 or 1 may.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"a group's opacity", svg(R"(<g opacity="0.5"><path d="M2 2h4"/></g>)")},
      {"a group left open", svg(R"(<g><path d="M2 2h4"/>)")},
      {"a gradient used before it is defined",
       svg(R"x(<path fill="url(#a)" d="M2 2h4"/><defs><linearGradient id="a"/></defs>)x")},
      {"a radial gradient", svg(R"x(<defs><radialGradient id="a"/></defs><path fill="url(#a)" d="M2 2h4"/>)x")},
      {"a style attribute", svg(R"(<path style="fill:red" d="M2 2h4"/>)")},
      {"a named colour", svg(R"(<path fill="red" d="M2 2h4"/>)")},
      {"opacity", svg(R"(<path opacity="0.5" d="M2 2h4"/>)")},
      {"a quadratic curve", svg(R"(<path d="M2 2Q6 6 10 2"/>)")},
      {"a gradient", svg(R"x(<defs/><path fill="url(#a)" d="M2 2h4"/>)x")},
      {"a length in percent", svg(R"(<rect width="50%" height="4"/>)")},
      {"text", svg("<text>x</text>")},
      {"an entity", svg(R"(<path d="M2 2h4" fill="&#35;000"/>)")},
      {"a transform", svg(R"x(<path transform="scale(2)" d="M2 2h4"/>)x")},
      {"numbers before any command", svg(R"(<path d="2 2h4"/>)")},
      {"a line before any move", svg(R"(<path d="L2 2"/>)")},
      {"an arc missing its flags", svg(R"(<path d="M2 2a4 4 0 6 6"/>)")},
      {"an unclosed root", "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><path d=\"M2 2h4\"/>"},
      {"another root", "<html/>"},
      {"no size at all", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
      {"something after the root", svg("") + "<path d=\"M2 2h4\"/>"},
  };
  for (const auto& [what, text] : cases) EXPECT_FALSE(SimpleSvg::parse(text)) << what;
  // The counter-check: a declaration, comments and an empty body are read, so the refusals above
  // don't come from the wrapper.
  EXPECT_TRUE(SimpleSvg::parse("<?xml version=\"1.0\"?>\n<!-- a mark -->\n" + svg("<!-- none -->")));
}

TEST(SimpleSvg, AssetPictureTakesLibrsvgOnlyForOtherDrawings) {
  // Set before the first load, so that the asset paths resolve in the source tree; taken back at
  // the end for the tests after this one.
  setenv("TADARIMA_ASSET_ROOT", TD_SOURCE_DIR, 1);
  const auto icon = td::ui::AssetPicture::load("assets/icons/lock.svg");
  ASSERT_TRUE(icon);
  EXPECT_FALSE(icon.drawnByLibrsvg());
  EXPECT_EQ(icon.width(), 24);
  // A badge with gradients is librsvg's, and is drawn.
  bool sawOther = false;
  for (const auto& e : fs::directory_iterator(fs::path(TD_SOURCE_DIR) / "assets" / "badges")) {
    if (e.path().extension() != ".svg" || SimpleSvg::parse(fileText(e.path()))) continue;
    const auto badge = td::ui::AssetPicture::load("assets/badges/" + e.path().filename().string());
    ASSERT_TRUE(badge) << e.path();
    EXPECT_TRUE(badge.drawnByLibrsvg());
    const Image img = render(48, [&](cairo_t* cr) { badge.drawFit(cr, 0, 0, 48, 48); });
    // The canvas starts as all zero bytes, so one other byte proves that something was painted.
    EXPECT_TRUE(std::any_of(img.px.begin(), img.px.end(), [](unsigned char c) { return c != 0; }));
    sawOther = true;
    break;
  }
  // Fails if SimpleSvg could read every badge, when the checks in the loop never ran.
  EXPECT_TRUE(sawOther);
  unsetenv("TADARIMA_ASSET_ROOT");
}
