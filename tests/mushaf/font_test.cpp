// Page fonts: file names and families, the download into the documents directory, registration
// under the page's family, and the faults a stored file can have.
#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/errors.h"
#include "core/paths.h"
#include "core/scheduler.h"
#include "fake_service/fake_service.h"
#include "mushaf/page_font.h"
#include "mushaf/page_layout.h"
#include "net/net.h"
#include "support/loop.h"

namespace fs = std::filesystem;

namespace td {
namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> filesIn(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The family Pango actually draws a family name with.
std::string resolvedFamily(const std::string& family) {
  PangoFontMap* map = pango_cairo_font_map_get_default();
  PangoContext* ctx = pango_font_map_create_context(map);
  PangoFontDescription* d = pango_font_description_from_string(family.c_str());
  PangoFont* font = pango_font_map_load_font(map, ctx, d);
  PangoFontDescription* got = pango_font_describe(font);
  std::string name = pango_font_description_get_family(got);
  pango_font_description_free(got);
  g_object_unref(font);
  pango_font_description_free(d);
  g_object_unref(ctx);
  return name;
}

TEST(PageFontNames, FilesAndFamilies) {
  setDocumentsDirectory("/docs");
  struct Case {
    int page;
    const char* file;
    const char* family;
  } cases[] = {{1, "/docs/mushaf_fonts/QCF2001.ttf", "QCF2P1"},
               {58, "/docs/mushaf_fonts/QCF2058.ttf", "QCF2P58"},
               {604, "/docs/mushaf_fonts/QCF2604.ttf", "QCF2P604"}};
  for (auto& c : cases) {
    EXPECT_EQ(MushafFontManager::fileFor(c.page), c.file);
    EXPECT_EQ(MushafFontManager::familyFor(c.page), c.family);
  }
  for (int bad : {0, 605, -1}) EXPECT_THROW(MushafFontManager::fileFor(bad), ArgumentError) << bad;
  setDocumentsDirectory(std::nullopt);
}

class PageFont : public ::testing::Test {
protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("td-mushaf-fonts-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    setDocumentsDirectory((dir / "Documents").string());
    setBaseUrl(fake.baseUrl());
    font = readFile(TD_MUSHAF_TEST_FONT);
    ASSERT_FALSE(font.empty());
  }
  void TearDown() override {
    setBaseUrl(std::nullopt);
    setDocumentsDirectory(std::nullopt);
    fs::remove_all(dir);
  }
  fs::path fontsDir() const { return dir / "Documents" / "mushaf_fonts"; }

  fs::path dir;
  std::string font;
  fake::FakeService fake;
};

TEST_F(PageFont, DownloadsOnceStoresUnderItsNameAndRegistersTheFamily) {
  fake.serveBlob("/fonts/QCF2011.ttf", font);
  EXPECT_NE(resolvedFamily("QCF2P11"), "QCF2P11");  // unknown before
  test::await(MushafFontManager::ensurePageFont(11));
  EXPECT_EQ(filesIn(fontsDir()), std::vector<std::string>{"QCF2011.ttf"});  // no temporary left
  EXPECT_EQ(readFile(MushafFontManager::fileFor(11)), font);
  EXPECT_TRUE(MushafFontManager::loaded().count(11));
  // Pango's cached fallback is dropped: the family now draws with the page's file.
  EXPECT_EQ(resolvedFamily("QCF2P11"), "QCF2P11");
  auto req = fake.last("GET", "/fonts/*");
  ASSERT_TRUE(req);
  EXPECT_FALSE(req->findHeader("Authorization"));

  test::await(MushafFontManager::ensurePageFont(11));
  test::await(MushafFontManager::downloadPageFont(11));
  EXPECT_EQ(fake.count("GET", "/fonts/*"), 1u);
}

TEST_F(PageFont, AnExistingFileIsUsedUncheckedEvenWhenEmpty) {
  fs::create_directories(fontsDir());
  std::ofstream(fontsDir() / "QCF2012.ttf").close();
  test::await(MushafFontManager::downloadPageFont(12));
  EXPECT_EQ(fake.count("GET", "/fonts/*"), 0u);
}

TEST_F(PageFont, AFailedDownloadWritesNothing) {
  fake.on("GET", "/fonts/*", fake::detail(404, "tidak ada"));
  try {
    test::await(MushafFontManager::ensurePageFont(13));
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Exception: font halaman 13 → 404");
  }
  // A body cut short by the connection: nothing under the final name either.
  fake.serveBlob("/fonts/QCF2013.ttf", font);
  fake.script("GET /fonts/QCF2013.ttf", {fake::Fault::shortBody(100)});
  EXPECT_THROW(test::await(MushafFontManager::ensurePageFont(13)), ConnectionError);
  EXPECT_FALSE(fs::exists(MushafFontManager::fileFor(13)));
  EXPECT_FALSE(MushafFontManager::loaded().count(13));
  // A folder that cannot be made: the file-system error passes through.
  fs::remove_all(fontsDir());
  fs::create_directories(dir / "Documents");
  std::ofstream(fontsDir()).close();  // a file where the folder should be
  EXPECT_THROW(test::await(MushafFontManager::ensurePageFont(13)), Exception);
}

// A font whose body stalls after its head fails at the layouts' I/O limit and writes nothing, so
// the page shows its error and its retry fetches the font anew.
TEST_F(PageFont, AStalledBodyFailsAtTheIoLimit) {
  fake.serveBlob("/fonts/QCF2015.ttf", font);
  fake.script("GET /fonts/QCF2015.ttf", {fake::Fault::stallBody(100)});
  FakeScheduler clock;
  setScheduler(&clock);
  auto t = MushafFontManager::ensurePageFont(15);
  test::runUntil([&] { return fake.count("GET", "/fonts/*") == 1; });
  test::runFor(Millis(200));  // the head and the first bytes arrive; virtual time stands still
  clock.advance(kPageLayoutIoLimit - Millis(1));
  test::drain();
  EXPECT_FALSE(t.done());
  clock.advance(Millis(1));
  test::runUntil([&] { return t.done(); });
  setScheduler(nullptr);
  ASSERT_TRUE(t.done());
  EXPECT_THROW(t.result(), TimeoutException);
  EXPECT_FALSE(fs::exists(MushafFontManager::fileFor(15)));
  EXPECT_FALSE(MushafFontManager::loaded().count(15));

  test::await(MushafFontManager::ensurePageFont(15));
  EXPECT_EQ(readFile(MushafFontManager::fileFor(15)), font);
  EXPECT_EQ(fake.count("GET", "/fonts/*"), 2u);
}

TEST_F(PageFont, AStoredFileFontconfigRejectsIsDeletedAndFetchedAgain) {
  fs::create_directories(fontsDir());
  std::ofstream(fontsDir() / "QCF2014.ttf") << "not a font";
  fake.serveBlob("/fonts/QCF2014.ttf", font);
  try {
    test::await(MushafFontManager::ensurePageFont(14));
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Exception: font halaman 14 tidak dapat dimuat");
  }
  EXPECT_FALSE(fs::exists(MushafFontManager::fileFor(14)));
  EXPECT_FALSE(MushafFontManager::loaded().count(14));
  EXPECT_EQ(fake.count("GET", "/fonts/*"), 0u);

  test::await(MushafFontManager::ensurePageFont(14));
  EXPECT_EQ(fake.count("GET", "/fonts/*"), 1u);
  EXPECT_EQ(resolvedFamily("QCF2P14"), "QCF2P14");
}

}  // namespace
}  // namespace td
