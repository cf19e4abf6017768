// The start registers the fonts its first screens draw; the share card's families wait for the
// first frame, and text laid out in a waiting family registers it first. Once they are all in,
// fontconfig's cache of the folder is written, and the next start registers every family from it.
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/label.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-font.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "share/card_capture.h"
#include "share/share_card.h"
#include "support/display.h"
#include "support/loop.h"
#include "ui/fonts.h"

namespace td {
namespace {

class GtkOnly : public ::testing::Environment {
public:
  void SetUp() override {
    test::startGtkOrExit();
    Gtk::Main::init_gtkmm_internals();
  }
};
const auto* env = ::testing::AddGlobalTestEnvironment(new GtkOnly);

const std::string kDir = std::string(TD_TEST_BIN_DIR) + "/fonts";

// The file Pango draws `family` with.
std::string fileFor(const char* family, int weight = 400) {
  PangoFontMap* map = pango_cairo_font_map_get_default();
  PangoContext* ctx = pango_font_map_create_context(map);
  PangoFontDescription* d = pango_font_description_from_string(family);
  pango_font_description_set_weight(d, static_cast<PangoWeight>(weight));
  pango_font_description_set_absolute_size(d, 20 * PANGO_SCALE);
  PangoFont* font = pango_font_map_load_font(map, ctx, d);
  std::string file;
  FcChar8* path = nullptr;
  if (font && PANGO_IS_FC_FONT(font) &&
      FcPatternGetString(pango_fc_font_get_pattern(PANGO_FC_FONT(font)), FC_FILE, 0, &path) == FcResultMatch)
    file = reinterpret_cast<const char*>(path);
  if (font) g_object_unref(font);
  pango_font_description_free(d);
  g_object_unref(ctx);
  return file;
}

bool ours(const std::string& file) { return file.starts_with(kDir + "/"); }

// The card of `style` at its own size, as pixels.
std::string cardPixels(StickerStyle style) {
  api::MyStats stats;
  stats.halaman = 1234;
  stats.level = 4;
  ComposedCard card{
      ShareCardData::session(std::chrono::minutes(5), 12, 1234, stats), style, {"Halaman", "Lambang"}, 0, nullptr};
  CardKey key;
  key.attach([&](cairo_t* cr) { paintComposedCard(cr, card); });
  SurfacePtr image = renderCardImage(key, 1);
  cairo_surface_t* s = image.get();
  return std::string(reinterpret_cast<const char*>(cairo_image_surface_get_data(s)),
                     std::size_t(cairo_image_surface_get_stride(s)) * cairo_image_surface_get_height(s));
}

const FcChar8* dirName() { return reinterpret_cast<const FcChar8*>(kDir.c_str()); }

bool folderCached() {
  FcCache* cache = FcDirCacheLoad(dirName(), FcConfigGetCurrent(), nullptr);
  if (cache != nullptr) FcDirCacheUnload(cache);
  return cache != nullptr;
}

// Runs this program again for the child test `name` (a start of its own: fontconfig keeps what a
// process registered); true when it passed.
bool startAgain(const char* name) {
  g_autofree char* exe = g_file_read_link("/proc/self/exe", nullptr);
  std::string filter = std::string("--gtest_filter=NextStart.") + name;
  char* argv[] = {exe, filter.data(), nullptr};
  gchar** envp = g_environ_setenv(g_get_environ(), "TD_FONTS_NEXT_START", "1", TRUE);
  int status = -1;
  GError* error = nullptr;
  gboolean ran = g_spawn_sync(nullptr, argv, envp, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, nullptr, &status,
                              &error);
  g_strfreev(envp);
  EXPECT_TRUE(ran) << (error ? error->message : "");
  g_clear_error(&error);
  return ran && g_spawn_check_wait_status(status, nullptr);
}

// One story, as fontconfig keeps what a process registered: the start, the card drawn before the
// first frame, the first frame, then the card in the family registered after it; then the next
// starts, with the cache this one wrote and with one another program wrote.
TEST(LateFonts, WaitForTheFirstFrameAndNeverDrawAsAFallback) {
  FcDirCacheUnlink(dirName(), FcConfigGetCurrent());
  ASSERT_FALSE(folderCached());
  auto start = ui::registerStartAppFonts(kDir);
  ASSERT_FALSE(start.registered.empty()) << "fonts missing in " << kDir;
  EXPECT_TRUE(start.failed.empty());
  EXPECT_TRUE(ours(fileFor("PlusJakartaSans", 700)));
  EXPECT_TRUE(ours(fileFor("Newsreader", 600)));
  for (const char* late : {"PTSerif", "PT Serif", "ReemKufi", "Reem Kufi"}) EXPECT_FALSE(ours(fileFor(late))) << late;
  const std::size_t waiting = ui::lateAppFontsWaiting();
  ASSERT_GT(waiting, 0u);

  // The queue waits for the first frame: idle time before it registers nothing.
  Gtk::Window window;
  Gtk::Label label("Masuk");
  window.add(label);
  ui::registerLateAppFontsAfterDraw(GTK_WIDGET(label.gobj()));
  test::drain();
  EXPECT_EQ(ui::lateAppFontsWaiting(), waiting);

  // Drawn before the queue ran, the Naskhi card (PT Serif, Amiri) is the card drawn once every font
  // is there.
  const std::string cold = cardPixels(StickerStyle::naskhi);
  EXPECT_TRUE(ours(fileFor("PTSerif", 700)));
  EXPECT_TRUE(cold == cardPixels(StickerStyle::naskhi)) << "the first card was drawn with a fallback";
  EXPECT_FALSE(ours(fileFor("ReemKufi"))) << "only the family asked for is registered at once";
  ASSERT_GT(ui::lateAppFontsWaiting(), 0u);

  // The first frame starts the queue.
  window.show_all();
  EXPECT_TRUE(test::runUntil([] { return ui::lateAppFontsWaiting() == 0; }));

  // Registered on idle without Pango's refresh, Reem Kufi is refreshed in by the card that draws it.
  const std::string kufi = cardPixels(StickerStyle::kufi);
  EXPECT_TRUE(ours(fileFor("ReemKufi", 700)));
  EXPECT_TRUE(kufi == cardPixels(StickerStyle::kufi)) << "the first card was drawn with a fallback";

  // Every family in, the folder's cache is kept for the next start.
  EXPECT_TRUE(folderCached());
  EXPECT_TRUE(startAgain("ReadsTheCacheOfTheLastStart"));

  // A cache of the folder scanned without our names (another program's) is not taken.
  FcConfig* plain = FcInitLoadConfig();
  ASSERT_NE(plain, nullptr);
  if (FcCache* cache = FcDirCacheRead(dirName(), FcTrue, plain)) FcDirCacheUnload(cache);
  FcConfigDestroy(plain);
  ASSERT_TRUE(folderCached());
  EXPECT_TRUE(startAgain("SkipsACacheWithoutOurNames"));
  FcDirCacheUnlink(dirName(), FcConfigGetCurrent());
}

// The next starts, each run as a program of its own by the story above.
class NextStart : public ::testing::Test {
protected:
  void SetUp() override {
    if (std::getenv("TD_FONTS_NEXT_START") == nullptr) GTEST_SKIP() << "started by LateFonts";
  }
};

TEST_F(NextStart, ReadsTheCacheOfTheLastStart) {
  auto start = ui::registerStartAppFonts(kDir);
  EXPECT_TRUE(start.failed.empty());
  EXPECT_EQ(ui::lateAppFontsWaiting(), 0u) << "every family comes from the cache at once";
  EXPECT_EQ(start.registered.size(), 40u);
  for (const char* family : {"PlusJakartaSans", "Newsreader", "PT Serif", "PTSerif", "Reem Kufi", "ReemKufi"})
    EXPECT_TRUE(ours(fileFor(family, 700))) << family;
}

TEST_F(NextStart, SkipsACacheWithoutOurNames) {
  auto start = ui::registerStartAppFonts(kDir);
  EXPECT_TRUE(start.failed.empty());
  EXPECT_TRUE(ours(fileFor("PlusJakartaSans", 700)));
  EXPECT_TRUE(ours(fileFor("Newsreader", 600)));
  EXPECT_GT(ui::lateAppFontsWaiting(), 0u) << "the start fell back to its own files";
}

}  // namespace
}  // namespace td
