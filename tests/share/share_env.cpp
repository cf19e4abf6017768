/*
 * Sample cards, image files and a test fixture for the share tests. PNG bytes can be checked at
 * two depths: pngSize reads only the header, while decodePng has cairo decode the image, pulling
 * the bytes from memory through readChunk. The fixture points the share code at a folder named for
 * the running test in SetUp and withdraws that setting in TearDown.
 */
#include "share_env.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <fstream>

namespace td::test {

api::MyStats sampleStats(std::string levelName, std::int64_t khatam) {
  api::MyStats s;
  s.ayat = 300;
  s.halaman = 1234;
  s.tugas = 7;
  s.kebaikan = 50;
  s.level = 4;
  s.levelName = std::move(levelName);
  s.khatam = khatam;
  return s;
}

ShareCardData sessionCard(std::string levelName, std::int64_t words) {
  return ShareCardData::session(std::chrono::minutes(5), 12, words, sampleStats(std::move(levelName)));
}

PngSize pngSize(const std::vector<std::uint8_t>& b) {
  static const std::uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The width sits at bytes 16 to 19 and the height at 20 to 23, so anything shorter than 24 bytes
  // would be read past its end.
  if (b.size() < 24 || !std::equal(sig, sig + 8, b.begin())) return {};
  // Big-endian: the bytes 00 00 04 38 (hex) give 4 * 256 + 56 = 1080.
  auto be = [&](std::size_t i) { return int(b[i]) << 24 | int(b[i + 1]) << 16 | int(b[i + 2]) << 8 | int(b[i + 3]); };
  return {be(16), be(20)};
}

std::vector<std::uint8_t> readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

namespace {
struct Reader {
  const std::vector<std::uint8_t>* bytes;
  std::size_t at = 0;
};
cairo_status_t readChunk(void* closure, unsigned char* data, unsigned int length) {
  auto* r = static_cast<Reader*>(closure);
  // All or nothing: a short read is an error to cairo, so truncated data gives a surface with an
  // error status, not a null pointer.
  if (r->at + length > r->bytes->size()) return CAIRO_STATUS_READ_ERROR;
  std::copy_n(r->bytes->data() + r->at, length, data);
  r->at += length;
  return CAIRO_STATUS_SUCCESS;
}
}  // namespace

cairo_surface_t* decodePng(const std::vector<std::uint8_t>& bytes) {
  Reader r{&bytes};
  return cairo_image_surface_create_from_png_stream(readChunk, &r);
}

void writeTwoColourJpeg(const std::filesystem::path& path, int width, int height) {
  GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  guchar* px = gdk_pixbuf_get_pixels(pb);
  const int rs = gdk_pixbuf_get_rowstride(pb);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Rows may be padded, so they are rowstride bytes apart, not width * 3.
      guchar* p = px + y * rs + x * 3;
      const bool left = x < width / 2;
      p[0] = left ? 220 : 20;
      p[1] = 20;
      p[2] = left ? 20 : 220;
    }
  gdk_pixbuf_save(pb, path.c_str(), "jpeg", nullptr, "quality", "95", nullptr);
  g_object_unref(pb);
}

void ShareFilesTest::SetUp() {
  dir = std::filesystem::temp_directory_path() / ("td-share-" + std::to_string(::getpid()) + "-" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
  // A leftover folder with the same process id and test name would add its files to shareFiles().
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  setShareTempDirForTests(dir.string());
  facility = std::make_shared<FakeShareFacility>();
}

void ShareFilesTest::TearDown() {
  facility.reset();
  setShareTempDirForTests(std::nullopt);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

std::vector<std::filesystem::path> ShareFilesTest::shareFiles() const {
  std::vector<std::filesystem::path> out;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().starts_with("tadarima_share_")) out.push_back(e.path());
  // directory_iterator promises no order; sorted, the list can be compared whole.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace td::test
