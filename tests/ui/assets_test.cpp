// Drawing our assets from their raster ladders: the rung picked for the size on the device, the
// picture set on whole pixels, and the SVG and raster files the ladder does not cover.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <glib.h>

#include "ui/assets.h"

namespace fs = std::filesystem;

namespace td::ui {
namespace {

constexpr std::uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;

std::uint32_t pixel(cairo_surface_t* s, int x, int y) {
  cairo_surface_flush(s);
  const unsigned char* row = cairo_image_surface_get_data(s) + std::ptrdiff_t(y) * cairo_image_surface_get_stride(s);
  return reinterpret_cast<const std::uint32_t*>(row)[x];
}

void writeSolid(const fs::path& path, int w, int h, std::uint32_t argb) {
  fs::create_directories(path.parent_path());
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0);
  cairo_paint(cr);
  cairo_destroy(cr);
  ASSERT_EQ(cairo_surface_write_to_png(s, path.c_str()), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(s);
}

// A temporary folder, removed with its files.
struct TempDir {
  TempDir() {
    char tmpl[] = "/tmp/td-assets-XXXXXX";
    dir_ = g_mkdtemp(tmpl);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  const std::string& path() const { return dir_; }

private:
  std::string dir_;
};

class AssetPictureTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A 10 x 10 drawing with three rungs, each its own colour, and no rung below 1x.
    writeSolid(root_.path() + "/assets/t/d@1x.png", 10, 10, kRed);
    writeSolid(root_.path() + "/assets/t/d@2x.png", 20, 20, kGreen);
    writeSolid(root_.path() + "/assets/t/d@4x.png", 40, 40, kBlue);
    setenv("TADARIMA_ASSET_ROOT", root_.path().c_str(), 1);
  }
  void TearDown() override { unsetenv("TADARIMA_ASSET_ROOT"); }

  // The picture drawn into a square of `size` on a surface of device scale `scale`: its centre.
  static std::uint32_t drawnAt(const AssetPicture& pic, double size, double scale) {
    const int px = static_cast<int>(size * scale);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, px, px);
    cairo_surface_set_device_scale(s, scale, scale);
    cairo_t* cr = cairo_create(s);
    pic.drawFit(cr, 0, 0, size, size);
    cairo_destroy(cr);
    const std::uint32_t centre = pixel(s, px / 2, px / 2);
    cairo_surface_destroy(s);
    return centre;
  }

  TempDir root_;
};

TEST_F(AssetPictureTest, DrawsTheSmallestRungNotBelowTheSizeOnTheDevice) {
  const AssetPicture pic = AssetPicture::load("assets/t/d.png");
  ASSERT_TRUE(pic);
  EXPECT_EQ(pic.width(), 10);
  EXPECT_EQ(pic.height(), 10);
  struct Case {
    double size, scale;
    std::uint32_t colour;
  };
  const Case cases[] = {
      {4, 1, kRed},  // below the lowest rung: the lowest
      {10, 1, kRed},  {12, 1, kGreen}, {20, 1, kGreen},
      {21, 1, kBlue}, {100, 1, kBlue},  // above the highest: the highest, scaled up
      {8, 2, kGreen}, {10, 2, kGreen}, {15, 2, kBlue},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " at scale " + std::to_string(c.scale));
    EXPECT_EQ(drawnAt(pic, c.size, c.scale), c.colour);
  }
  // The drawing's other names find the same rasters; a name out of the folder finds nothing.
  EXPECT_EQ(resolveAsset("assets/t/d.svg"), root_.path() + "/assets/t/d@1x.png");
  EXPECT_FALSE(resolveAsset("assets/t/../t/d.png"));
  EXPECT_FALSE(AssetPicture::load("assets/t/none.png"));
}

TEST_F(AssetPictureTest, IsSetOnWholePixelsAtItsSizeAndMasksInAColour) {
  const AssetPicture pic = AssetPicture::load("assets/t/d.png");
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 20, 20);
  cairo_t* cr = cairo_create(s);
  pic.drawFit(cr, 3.4, 2.6, 10, 10);  // rounded to the pixels 3..12 both ways
  cairo_set_source_rgb(cr, 0, 0, 1);
  cairo_translate(cr, 0, 14);
  pic.maskFit(cr, 3.4, 0, 6, 6);  // the rung scaled to 6 x 6, painted in blue
  cairo_destroy(cr);
  for (int i = 3; i <= 12; ++i) {
    EXPECT_EQ(pixel(s, i, 3), kRed) << i;
    EXPECT_EQ(pixel(s, 3, i), kRed) << i;
  }
  for (int i : {2, 13}) {
    EXPECT_EQ(pixel(s, i, 7), 0u) << i;
    EXPECT_EQ(pixel(s, 7, i), 0u) << i;
  }
  EXPECT_EQ(pixel(s, 3, 14), kBlue);
  EXPECT_EQ(pixel(s, 8, 19), kBlue);
  EXPECT_EQ(pixel(s, 9, 19), 0u);
  cairo_surface_destroy(s);
}

TEST_F(AssetPictureTest, AnSvgWithoutRastersAndOtherFilesAreDrawnToo) {
  std::ofstream(root_.path() + "/assets/t/v.svg")
      << R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="8"><rect width="16" height="8" fill="#0f0"/></svg>)";
  const AssetPicture svg = AssetPicture::load("assets/t/v.png");
  ASSERT_TRUE(svg);
  EXPECT_EQ(svg.width(), 16);
  EXPECT_EQ(svg.height(), 8);
  EXPECT_EQ(drawnAt(svg, 64, 1), kGreen);

  writeSolid(root_.path() + "/assets/t/plain.png", 6, 6, kBlue);
  EXPECT_EQ(drawnAt(AssetPicture::load("assets/t/plain.png"), 30, 1), kBlue);

  // Not pictures: nothing to draw.
  std::ofstream(root_.path() + "/assets/t/bad@1x.png") << "not a png";
  std::ofstream(root_.path() + "/assets/t/bad2.svg") << "<svg";
  for (const char* name : {"assets/t/bad.png", "assets/t/bad2.svg"}) EXPECT_FALSE(AssetPicture::load(name)) << name;
}

// Every drawing of ours was rasterised by the build, with a 1x rung of the drawing's own size.
TEST(OurDrawings, EachHasItsRastersBesideTheProgram) {
  int drawings = 0;
  for (const auto& e : fs::recursive_directory_iterator(std::string(TD_SOURCE_DIR) + "/assets")) {
    if (e.path().extension() != ".svg") continue;
    ++drawings;
    const std::string name = fs::relative(e.path(), TD_SOURCE_DIR).string();
    SCOPED_TRACE(name);
    if (name.ends_with("-symbolic.svg")) {
      // GTK's encoding of it, which GTK recolours.
      const std::string encoded = name.substr(0, name.size() - 4) + ".symbolic.png";
      EXPECT_TRUE(resolveAsset(encoded));
      continue;
    }
    auto path = resolveAsset(name);
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->ends_with("@1x.png"));
    const AssetPicture pic = AssetPicture::load(name);
    ASSERT_TRUE(pic);
    std::ifstream svg(e.path());
    const std::string head((std::istreambuf_iterator<char>(svg)), {});
    EXPECT_NE(head.find("width=\"" + std::to_string(int(pic.width())) + "\""), std::string::npos);
    EXPECT_NE(head.find("height=\"" + std::to_string(int(pic.height())) + "\""), std::string::npos);
  }
  EXPECT_GT(drawings, 0);
}

}  // namespace
}  // namespace td::ui
