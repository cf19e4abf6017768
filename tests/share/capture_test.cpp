// The composed card's backgrounds, its capture to PNG and the share file in the temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "core/errors.h"
#include "core/scheduler.h"
#include "share_env.h"
#include "ui/image_pick.h"

namespace td {
namespace {

namespace fs = std::filesystem;

unsigned rgbAt(cairo_surface_t* s, int x, int y) {
  cairo_surface_flush(s);
  auto* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
  return reinterpret_cast<std::uint32_t*>(row)[x] & 0xFFFFFF;
}

int distance(unsigned a, unsigned b) {
  int d = 0;
  for (int shift : {0, 8, 16}) d = std::max(d, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
  return d;
}

using CaptureTest = test::ShareFilesTest;

TEST_F(CaptureTest, ThePngIsTheFullRectangleAtThreeTimesTheSize) {
  CardKey key;
  EXPECT_THROW(
      {
        try {
          captureCardPng(key);
        } catch (const StateError& e) {
          EXPECT_STREQ(e.what(), "Bad state: Kartu belum siap dirender");
          throw;
        }
      },
      StateError);
  ComposedCard card{test::sessionCard(), StickerStyle::geometri, {"Halaman", "Lambang"}, 2, nullptr};
  key.attach([&](cairo_t* cr) { paintComposedCard(cr, card); });
  const auto png = captureCardPng(key);
  EXPECT_EQ(test::pngSize(png).width, 1080);
  EXPECT_EQ(test::pngSize(png).height, 1920);
  cairo_surface_t* img = test::decodePng(png);
  ASSERT_EQ(cairo_surface_status(img), CAIRO_STATUS_SUCCESS);
  // Square corners: the gradient reaches every corner.
  EXPECT_LE(distance(rgbAt(img, 0, 0), 0x1F6B4A), 3);
  EXPECT_LE(distance(rgbAt(img, 1079, 0), 0x1F6B4A), 3);
  cairo_surface_destroy(img);
}

// Read back by cairo's decoder, every pixel of a busy card (photo-like picture, texts, emblem)
// comes back exactly, and what the encoder cannot take fails as the capture says.
TEST_F(CaptureTest, ThePngHoldsExactlyThePaintedPixels) {
  CardKey key;
  ComposedCard card{
      test::sessionCard(), StickerStyle::stabilo, {"Halaman", "Lambang", "Kata", "Sesi", "Cahaya"}, 0, nullptr};
  key.attach([&](cairo_t* cr) { paintComposedCard(cr, card); });
  SurfacePtr painted = renderCardImage(key);
  cairo_surface_t* back = test::decodePng(encodePng(painted.get()));
  ASSERT_EQ(cairo_surface_status(back), CAIRO_STATUS_SUCCESS);
  ASSERT_EQ(cairo_image_surface_get_width(back), 1080);
  ASSERT_EQ(cairo_image_surface_get_height(back), 1920);
  int wrong = 0;
  for (int y = 0; y < 1920; ++y)
    for (int x = 0; x < 1080; ++x) wrong += rgbAt(painted.get(), x, y) != rgbAt(back, x, y);
  EXPECT_EQ(wrong, 0);
  cairo_surface_destroy(back);

  SurfacePtr alpha(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4), cairo_surface_destroy);
  for (cairo_surface_t* bad : {static_cast<cairo_surface_t*>(nullptr), alpha.get()}) {
    try {
      encodePng(bad);
      ADD_FAILURE() << "encoded";
    } catch (const StateError& e) {
      EXPECT_STREQ(e.what(), "Bad state: Gagal encode PNG");
    }
  }
}

TEST_F(CaptureTest, BackgroundsCoverTheBox) {
  auto paint = [](const std::function<void(cairo_t*)>& fn) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 360, 640);
    cairo_t* cr = cairo_create(s);
    fn(cr);
    cairo_destroy(cr);
    return s;
  };
  // A prepared picture that cannot be loaded shows the green gradient.
  Bg missing{"Hilang", "assets/share/tidak_ada.jpg", {}};
  bool loaded = true;
  cairo_surface_t* s = paint([&](cairo_t* cr) { loaded = paintPreparedBackground(cr, missing, 0, 0, 360, 640); });
  EXPECT_FALSE(loaded);
  EXPECT_LE(distance(rgbAt(s, 10, 0), 0x1F6B4A), 3);
  EXPECT_LE(distance(rgbAt(s, 10, 639), 0x14503A), 3);
  cairo_surface_destroy(s);
  // Our two pictures are there and fill the box.
  for (int i : {0, 1}) {
    s = paint([&](cairo_t* cr) { loaded = paintPreparedBackground(cr, shareBackgrounds()[i], 0, 0, 360, 640); });
    EXPECT_TRUE(loaded) << shareBackgrounds()[i].label;
    cairo_surface_flush(s);
    for (auto [x, y] : {std::pair{0, 0}, {359, 639}, {0, 639}})
      EXPECT_EQ(reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s) +
                                                 y * cairo_image_surface_get_stride(s))[x] >>
                    24,
                0xFFu);
    cairo_surface_destroy(s);
  }
  // A wide photo covers the box centred: its middle shows, red on the left, blue on the right.
  test::writeTwoColourJpeg(dir / "lebar.jpg", 400, 100);
  auto photo = CardPhoto::decode(ui::encodePickedImage((dir / "lebar.jpg").string(), {}));
  s = paint([&](cairo_t* cr) { photo->paintCover(cr, 0, 0, 360, 640); });
  EXPECT_LE(distance(rgbAt(s, 20, 320), 0xDC1414), 30);
  EXPECT_LE(distance(rgbAt(s, 340, 320), 0x1414DC), 30);
  EXPECT_LE(distance(rgbAt(s, 0, 0), 0xDC1414), 30);
  cairo_surface_destroy(s);
}

TEST_F(CaptureTest, TheShareFileIsPrivateAndNothingPlantedIsFollowed) {
  const std::vector<std::uint8_t> bytes = {1, 2, 3, 4};
  const std::string path = shareImagePath(1700000000123);
  EXPECT_EQ(path, (dir / "tadarima_share_1700000000123.png").string());

  // A link planted under the name, pointing at a file of the user's: replaced, never written through.
  const fs::path victim = dir / "korban.txt";
  std::ofstream(victim) << "punya pengguna";
  fs::create_symlink(victim, path);
  writeShareFile(path, bytes);
  EXPECT_FALSE(fs::is_symlink(path));
  EXPECT_EQ(test::readBytes(path), bytes);
  EXPECT_EQ(test::readBytes(victim).size(), std::string("punya pengguna").size());
  struct stat st {};
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A file of the same name is replaced by a new one.
  writeShareFile(path, {9});
  EXPECT_EQ(test::readBytes(path), std::vector<std::uint8_t>{9});

  // Something that cannot be removed (here a folder) fails, naming the path.
  const std::string blocked = shareImagePath(1700000000999);
  fs::create_directories(fs::path(blocked) / "isi");
  try {
    writeShareFile(blocked, bytes);
    FAIL() << "written over a folder";
  } catch (const Exception& e) {
    EXPECT_NE(e.message().find("Tidak bisa menulis " + blocked), std::string::npos) << e.what();
  }
  EXPECT_TRUE(fs::is_directory(blocked));
}

}  // namespace
}  // namespace td
