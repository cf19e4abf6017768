// Picked images re-encoded (orientation, alpha, width, JPEG), their MIME type from the name, and the
// crop dialog, on generated files.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdkkeysyms.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>

#include "core/errors.h"
#include "nav_window.h"
#include "ui/crop_dialog.h"
#include "ui/image_pick.h"

namespace td {
namespace {

using ui::PickedImage;

// Builds small pictures in memory with known colours, passes them through the picking, re-encoding
// and cropping functions, then decodes the results and samples single pixels. In the picking tests
// a pixbuf becomes encoded bytes, then a file in a temporary folder whose path goes to the encoder
// or the fake chooser; the crop tests encode their picture directly and skip the disk. Output is
// JPEG, which is lossy, so colours are compared within a tolerance. The fake chooser and fake crop
// answer outlive a single test, so each fixture resets its own in TearDown.
struct Rgb {
  int r, g, b;
};
using Rgba = std::array<guint8, 4>;

// A picture of `w` × `h` whose pixels `paint(x, y)` gives as RGBA.
GdkPixbuf* makePixbuf(int w, int h, bool alpha, const std::function<std::array<guint8, 4>(int, int)>& paint) {
  // The caller owns the returned reference and must hand it on, here to saveTo or to Glib::wrap.
  GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, w, h);
  // Rows may be padded, so a row starts at y * stride and not at y * w * n.
  const int n = gdk_pixbuf_get_n_channels(pb), stride = gdk_pixbuf_get_rowstride(pb);
  guchar* px = gdk_pixbuf_get_pixels(pb);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      auto c = paint(x, y);
      // Without alpha n is 3, and the fourth value from paint is dropped.
      for (int i = 0; i < n; ++i) px[y * stride + x * n + i] = c[i];
    }
  return pb;
}

// Encodes the pixbuf in the format named by type and releases it, so the caller must not use pb
// afterwards.
std::string saveTo(GdkPixbuf* pb, const char* type) {
  gchar* buf = nullptr;
  gsize size = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pb, &buf, &size, type, nullptr, nullptr));
  // The size is passed because image bytes contain zeros, which would end a plain C string early.
  std::string out(buf, size);
  g_free(buf);
  g_object_unref(pb);
  return out;
}

// Reads the first three channels, so it works with or without alpha; x and y must lie inside the
// picture.
Rgb pixel(const Glib::RefPtr<Gdk::Pixbuf>& pb, int x, int y) {
  const guint8* p = pb->get_pixels() + y * pb->get_rowstride() + x * pb->get_n_channels();
  return {p[0], p[1], p[2]};
}

// Checks each channel on its own without stopping, so one wrong pixel reports every channel that
// is off.
void expectNear(Rgb got, Rgb want, int tolerance, const std::string& where) {
  EXPECT_LE(std::abs(got.r - want.r), tolerance) << where << " r " << got.r;
  EXPECT_LE(std::abs(got.g - want.g), tolerance) << where << " g " << got.g;
  EXPECT_LE(std::abs(got.b - want.b), tolerance) << where << " b " << got.b;
}

// An APP1 segment right after the JPEG's start marker whose EXIF says "orientation 6" (the stored
// picture is to be turned a quarter clockwise).
std::string withOrientation6(const std::string& jpeg) {
  // The length 34 counts itself but not the two marker bytes: 2 + 6 for the id + 8 for the TIFF
  // header + 2 for the count + 12 for the entry + 4 for the next offset. "II" means little-endian,
  // so 0x12, 0x01 reads as tag 0x0112. Adding an entry means changing both the length and the
  // count.
  const unsigned char app1[] = {0xFF, 0xE1, 0x00, 34,   'E',  'x', 'i', 'f', 0, 0,        // marker, length, id
                                'I',  'I',  0x2A, 0x00, 0x08, 0,   0,   0,                // TIFF header, IFD0 at 8
                                1,    0,                                                  // one entry
                                0x12, 0x01, 3,    0,    1,    0,   0,   0,   6, 0, 0, 0,  // orientation = 6
                                0,    0,    0,    0};                                     // no next IFD
  // The first two bytes are the start marker, which has to stay in front. The segment is copied by
  // its size because it contains zeros.
  return jpeg.substr(0, 2) + std::string(reinterpret_cast<const char*>(app1), sizeof app1) + jpeg.substr(2);
}

// Gives each test its own temporary folder. Files have to be created through write(), which
// records them for removal.
class ImagePickTest : public ::testing::Test {
protected:
  void SetUp() override {
    gchar* d = g_dir_make_tmp("td-pick-XXXXXX", nullptr);
    dir_ = d;
    g_free(d);
  }
  void TearDown() override {
    // The files go first, since g_rmdir removes only an empty folder.
    for (const auto& f : files_) g_unlink(f.c_str());
    g_rmdir(dir_.c_str());
    // A test's chooser may capture that test's locals by reference, so it must not stay installed
    // once the test has ended.
    ui::setFakeImageChooserForTests(nullptr);
  }
  std::string write(const std::string& name, const std::string& bytes) {
    std::string path = dir_ + "/" + name;
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    files_.push_back(path);
    return path;
  }
  std::string dir_;
  std::vector<std::string> files_;
};

TEST_F(ImagePickTest, ReencodesUprightOpaqueAndNoWiderThanAsked) {
  // Left half fully transparent, right half red at half opacity.
  const std::string png = write(
      "foto profil.png",
      saveTo(makePixbuf(64, 32, true,
                        [](int x, int) {
                          return x < 32 ? std::array<guint8, 4>{0, 0, 0, 0} : std::array<guint8, 4>{255, 0, 0, 128};
                        }),
             "png"));
  PickedImage flat = ui::encodePickedImage(png, {});
  EXPECT_EQ(flat.name, "foto profil.jpg");
  EXPECT_EQ(flat.mimeType, "image/jpeg");
  // FF D8 is the JPEG start marker, so the bytes themselves are checked, not just the stated type.
  EXPECT_EQ(std::string(flat.bytes.begin(), flat.bytes.begin() + 2), "\xFF\xD8");
  auto decoded = ui::decodePickedImage(flat);
  EXPECT_FALSE(decoded->get_has_alpha());
  // Columns 8 and 56 lie well away from the edge at 32, where JPEG blurs the two halves. Red at
  // alpha 128 over white leaves green and blue at 255 * 127 / 255 = 127.
  expectNear(pixel(decoded, 8, 16), {255, 255, 255}, 6, "transparent → white");
  expectNear(pixel(decoded, 56, 16), {255, 127, 127}, 10, "half red over white");

  // Stored 40 × 20, left red and right blue, marked to be turned clockwise: upright it is 20 × 40
  // with red on top. Then scaled to 10 wide.
  const std::string jpeg =
      saveTo(makePixbuf(40, 20, false,
                        [](int x, int) {
                          return x < 20 ? std::array<guint8, 4>{255, 0, 0, 255} : std::array<guint8, 4>{0, 0, 255, 255};
                        }),
             "jpeg");
  const std::string turned = write("IMG_0001.JPG", withOrientation6(jpeg));
  // The width limit applies to the upright picture: 20 x 40 becomes 10 x 20. Limiting the stored
  // 40 x 20 first would give 10 x 5, and 5 x 10 once turned.
  PickedImage upright = ui::encodePickedImage(turned, {.maxWidth = 10, .quality = 80});
  EXPECT_EQ(upright.name, "IMG_0001.jpg");
  EXPECT_EQ(upright.width, 10);
  EXPECT_EQ(upright.height, 20);
  auto up = ui::decodePickedImage(upright);
  EXPECT_EQ(up->get_width(), 10);
  // The colours meet at row 10 of 20, so rows 3 and 16 are clear of the blend; the wide tolerance
  // allows for scaling and quality 80.
  expectNear(pixel(up, 5, 3), {255, 0, 0}, 40, "top is red");
  expectNear(pixel(up, 5, 16), {0, 0, 255}, 40, "bottom is blue");

  // A picture narrower than the limit is not enlarged.
  EXPECT_EQ(ui::encodePickedImage(png, {.maxWidth = 1000}).width, 64);
}

TEST_F(ImagePickTest, FilesThatAreNoPictureFail) {
  const std::string text = write("catatan.jpg", "bukan gambar");
  // One file exists but holds text, the other was never written; both must raise the same
  // exception type, with a message.
  for (const std::string& path : {text, dir_ + "/hilang.png"}) {
    try {
      ui::encodePickedImage(path, {});
      // Reached only if nothing was thrown, which would otherwise pass unnoticed.
      ADD_FAILURE() << path;
    } catch (const Exception& e) {
      EXPECT_FALSE(e.message().empty());
    }
  }
}

TEST_F(ImagePickTest, PickGoesThroughTheChooser) {
  const std::string png = write("a.png", saveTo(makePixbuf(300, 100, false,
                                                           [](int, int) {
                                                             return std::array<guint8, 4>{0, 128, 0, 255};
                                                           }),
                                                "png"));
  // One answer per pick, in order: a good picture, a cancelled chooser, and a broken file that is
  // written just below, before any pick reads it.
  std::vector<std::optional<std::string>> answers = {png, std::nullopt, dir_ + "/rusak.png"};
  write("rusak.png", "\x89PNG broken");
  std::size_t asked = 0;
  // at() throws if the chooser is asked a fourth time.
  ui::setFakeImageChooserForTests([&]() { return answers.at(asked++); });

  auto picked = test::await(ui::pickImage({.maxWidth = 150}));
  ASSERT_TRUE(picked);
  EXPECT_EQ(picked->name, "a.jpg");
  EXPECT_EQ(picked->width, 150);
  // 300 x 100 limited to 150 wide is halved, so the height follows to 50.
  EXPECT_EQ(picked->height, 50);
  EXPECT_EQ(test::await(ui::pickImage({})), std::nullopt);  // cancelled
  // An unreadable file surfaces as an exception from the awaited result, distinct from the empty
  // result of a cancel.
  EXPECT_THROW(test::await(ui::pickImage({})), Exception);
  EXPECT_EQ(asked, 3u);
}

// The extension is matched whatever its case. An unlisted one such as heic, or a name with no dot,
// falls back to JPEG.
TEST(ImagePick, MimeFromName) {
  EXPECT_EQ(ui::mimeFromName("foto.PNG"), "image/png");
  EXPECT_EQ(ui::mimeFromName("a.webp"), "image/webp");
  EXPECT_EQ(ui::mimeFromName("a.heic"), "image/jpeg");
  EXPECT_EQ(ui::mimeFromName("png"), "image/jpeg");
}

// Several centres lie on or outside the picture, so the frame must be pushed back in. For 3000 x
// 20 at ratio 1 the frame is 20 x 20, and centre 2990 puts it exactly against the right edge, from
// 2980 to 3000.
TEST(CropGeometryTest, TheFrameKeepsItsRatioInsideThePicture) {
  struct Case {
    int w, h;
    double ratio, zoom, cx, cy;
  } cases[] = {
      {400, 200, 1.0, 1, 200, 100},    {400, 200, 9.0 / 16, 1, 0, 0},   {200, 400, 1.0, 3, 1000, -50},
      {1080, 1920, 9.0 / 16, 1, 0, 0}, {640, 480, 9.0 / 16, 8, 320, 0}, {100, 100, 1.0, 100, 50, 50},
      {3000, 20, 1.0, 1, 2990, 10},
  };
  for (const auto& c : cases) {
    const auto full = ui::centredCrop(c.w, c.h, c.ratio);
    const auto r = ui::cropAt(c.w, c.h, c.ratio, c.zoom, c.cx, c.cy);
    const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + " zoom " + std::to_string(c.zoom);
    EXPECT_NEAR(r.width / r.height, c.ratio, 1e-9) << what;
    EXPECT_GE(r.x, 0) << what;
    EXPECT_GE(r.y, 0) << what;
    EXPECT_LE(r.x + r.width, c.w + 1e-9) << what;
    EXPECT_LE(r.y + r.height, c.h + 1e-9) << what;
    // The largest frame touches two opposite edges.
    EXPECT_TRUE(std::abs(full.width - c.w) < 1e-9 || std::abs(full.height - c.h) < 1e-9) << what;
    // Zoom divides the largest frame and is capped at 8: for the 100 x 100 case, zoom 100 gives a
    // width of 12.5, not 1.
    EXPECT_NEAR(r.width, full.width / std::min(c.zoom, 8.0), 1e-9) << what;
  }
}

class CropDialogTest : public test::NavWindowTest {
protected:
  void TearDown() override {
    // nullopt removes the fake answer, so later tests get the real dialog again.
    ui::setFakeCropForTests(std::nullopt);
    NavWindowTest::TearDown();
  }
  // 400 × 200, red rising from 0 at the left edge to 255 at the right.
  static PickedImage gradient() {
    // The red value tells which column a pixel came from: column x holds x * 255 / 399, so 140
    // gives 89. This lets a test read a crop's position from its pixels.
    GdkPixbuf* pb = makePixbuf(400, 200, false, [](int x, int) {
      return std::array<guint8, 4>{guint8(x * 255 / 399), 0, 0, 255};
    });
    // Passing false makes the wrapper take over the reference, so pb is not released here. Quality
    // 100 keeps the gradient close to its exact values.
    auto img = ui::encodePixbuf(Glib::wrap(pb, false), "g.png", {.quality = 100});
    return img;
  }
  static int redAt(const PickedImage& img, int x, int y) { return pixel(ui::decodePickedImage(img), x, y).r; }
};

TEST_F(CropDialogTest, DragAndZoomMoveTheFrameAndTheCropFollows) {
  auto cropped = ui::showCropDialog(*nav_, gradient(), 1.0, "Sesuaikan foto", {.quality = 100});
  // The dialog has to be laid out before its widgets are looked up and the width of the crop area
  // is read.
  settle();
  auto texts = test::labelTexts(topW());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Sesuaikan foto"), texts.end());
  GtkWidget* area = test::findNamed(topW(), ui::kCropAreaName);
  ASSERT_NE(area, nullptr);
  // Widget pixels per picture pixel, used to turn the drag distance into picture columns.
  const double scale = gtk_widget_get_allocated_width(area) / 400.0;
  // The square starts centred (x = 100); a drag of 40 px moves it right by 40 / scale picture pixels.
  ASSERT_TRUE(test::drag(area, 200, 100, 40, 0));
  press("Gunakan");
  ASSERT_TRUE(cropped.done());
  auto one = cropped.result();
  ASSERT_TRUE(one);
  EXPECT_EQ(one->width, 200);
  EXPECT_EQ(one->height, 200);
  // The crop's left column is picture column 100 + 40 / scale; at scale 1 that is 140, so red is
  // about 89.
  EXPECT_NEAR(redAt(*one, 0, 100), (100 + 40 / scale) * 255 / 399, 6);

  // Zoomed in once, dragged far past the right edge: the frame stops at the edge.
  cropped = ui::showCropDialog(*nav_, gradient(), 1.0, "Sesuaikan foto", {.quality = 100});
  settle();
  area = test::findNamed(topW(), ui::kCropAreaName);
  ASSERT_TRUE(test::tap(test::findNamed(topW(), ui::kCropZoomInName)));
  ASSERT_TRUE(test::drag(area, 100, 100, 1000, 0));
  press("Gunakan");
  auto two = cropped.result();
  ASSERT_TRUE(two);
  // One zoom step shrinks the 200 pixel square to 160, a factor of 1.25.
  EXPECT_EQ(two->width, 160);
  EXPECT_EQ(two->height, 160);
  // With the frame stopped at the edge, its last column is picture column 399, where red is 255.
  EXPECT_NEAR(redAt(*two, 159, 80), 255, 6);
}

TEST_F(CropDialogTest, CancelGivesNothingAndTheFakeAnswersAtOnce) {
  auto cancelled = ui::showCropDialog(*nav_, gradient(), 1.0, "Sesuaikan foto", {});
  settle();
  press("Batal");
  ASSERT_TRUE(cancelled.done());
  EXPECT_EQ(cancelled.result(), std::nullopt);
  // The dialog has left the navigation stack, leaving the page beneath it.
  EXPECT_EQ(nav_->depth(), 1u);

  // true stands for accepting the centred frame and false for cancelling; either way the result is
  // ready with no settling or button press.
  ui::setFakeCropForTests(true);
  auto centred = ui::showCropDialog(*nav_, gradient(), 9.0 / 16, "Sesuaikan foto", {.maxWidth = 90});
  ASSERT_TRUE(centred.done());
  auto bg = centred.result();
  ASSERT_TRUE(bg);
  // The largest 9:16 frame in 400 x 200 is 112.5 x 200, which scaled to 90 wide is 160 high.
  EXPECT_EQ(bg->width, 90);
  EXPECT_NEAR(bg->height, 160, 1);  // 9:16, give or take the rounding to whole pixels
  EXPECT_EQ(bg->name, "g.jpg");
  ui::setFakeCropForTests(false);
  auto refused = ui::showCropDialog(*nav_, gradient(), 1.0, "Sesuaikan foto", {});
  ASSERT_TRUE(refused.done());
  EXPECT_EQ(refused.result(), std::nullopt);
  EXPECT_EQ(nav_->depth(), 1u);
}

// By keys: Return uses the frame as it stands, Escape cancels.
TEST_F(CropDialogTest, ReturnUsesTheCropAndEscapeCancels) {
  for (const guint key : {GDK_KEY_Return, GDK_KEY_Escape}) {
    SCOPED_TRACE(key == GDK_KEY_Return ? "Return" : "Escape");
    auto cropped = ui::showCropDialog(*nav_, gradient(), 1.0, "Sesuaikan foto", {});
    settle();
    GtkWidget* use = test::findButton(topW(), "Gunakan");
    // The key goes to the window, which passes it to the focused widget, so the test waits until
    // the button has the focus.
    ASSERT_TRUE(test::runUntil([&] { return gtk_widget_is_focus(use); }));
    test::pressKey(GTK_WIDGET(host_->window().gobj()), key);
    ASSERT_TRUE(test::runUntil([&] { return cropped.done(); }));
    EXPECT_EQ(cropped.result().has_value(), key == GDK_KEY_Return);
    // The untouched frame is the full 200 pixel square.
    if (key == GDK_KEY_Return) EXPECT_EQ(cropped.result()->width, 200);
    EXPECT_EQ(nav_->depth(), 1u);
  }
}

}  // namespace
}  // namespace td
