// The desktop share sheet on the root navigator, pressed through GTK's event path.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdkkeysyms.h>
#include <glib/gstdio.h>
#include <glibmm/miscutils.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtkmm/clipboard.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <fstream>
#include <sstream>

#include "nav_window.h"
#include "ui/share_sheet.h"

namespace td {
namespace {

using testing::HasSubstr;

// Reads the file as raw bytes; one that cannot be opened gives "".
std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Each test opens a sheet over the window's first page, presses its buttons, and then looks at
// three things: the route on top, the snack bar's text and whether the returned task is done.
class ShareSheetTest : public test::NavWindowTest {
protected:
  void SetUp() override {
    NavWindowTest::SetUp();
    // A skip in the base SetUp returns only from that function, so it has to be asked for here
    // before going on.
    if (IsSkipped()) return;
    gchar* d = g_dir_make_tmp("td-share-XXXXXX", nullptr);
    dir_ = d;
    g_free(d);
    // A 60 × 40 picture to share.
    GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 60, 40);
    // A new pixbuf's pixels are not initialised; the fill gives the picture defined contents.
    gdk_pixbuf_fill(pb, 0x1F6B4AFF);
    image_ = dir_ + "/tadarima_share.png";
    ASSERT_TRUE(gdk_pixbuf_save(pb, image_.c_str(), "png", nullptr, nullptr));
    g_object_unref(pb);
  }
  void TearDown() override {
    // The fake choosers capture locals of the test body by reference, and those are gone by now,
    // so the chooser is dropped first.
    ui::setFakeSaveChooserForTests(nullptr);
    NavWindowTest::TearDown();
    for (const char* f : {"/tadarima_share.png", "/saved.png"}) g_unlink((dir_ + f).c_str());
    // g_rmdir removes only an empty folder, so the files go before it. Unlinking a saved.png that
    // was never written just fails.
    g_rmdir(dir_.c_str());
  }
  ui::RouteKind topKind() const { return nav_->kindAt(nav_->depth() - 1); }
  // The text of the snack bar on top, "" when none is.
  std::string snackText() const {
    if (topKind() != ui::RouteKind::snackBar) return "";
    auto texts = test::labelTexts(topW());
    return texts.empty() ? "" : texts.front();
  }
  // Compares the text as displayed, after any markup is parsed, and returns the first match or
  // null.
  Gtk::Label* labelWithText(const std::string& text) {
    for (GtkWidget* w : test::descendants(topW()))
      if (GTK_IS_LABEL(w) && text == gtk_label_get_text(GTK_LABEL(w))) return Glib::wrap(GTK_LABEL(w));
    return nullptr;
  }
  std::string dir_, image_;
  ui::DesktopShareSheet sheet_;
};

TEST_F(ShareSheetTest, TextAsPlainTextAndSalinCopiesIt) {
  // Read as markup, the <b> tags would vanish from the displayed text and the bare & would be an
  // error, so finding this exact text shows that it was set as plain text.
  const std::string text = "Ikut khatam <b>bareng</b> & ngaji 📖\nhttp://127.0.0.1:8765/g/12";
  auto shared = sheet_.shareText(text, ui::ShareRect{10, 10, 40, 20});
  settle();
  ASSERT_EQ(topKind(), ui::RouteKind::sheet);
  Gtk::Label* body = labelWithText(text);
  ASSERT_NE(body, nullptr);
  EXPECT_FALSE(body->get_use_markup());
  EXPECT_EQ(body->get_label(), text);
  EXPECT_EQ(test::findButton(topW(), ui::kShareCopyImage), nullptr);
  EXPECT_EQ(test::findButton(topW(), ui::kShareSave), nullptr);
  EXPECT_FALSE(shared.done());

  press(ui::kShareCopyText);
  EXPECT_EQ(Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD)->wait_for_text(), text);
  // Done when the sheet is: it closed itself and says so.
  EXPECT_TRUE(shared.done());
  EXPECT_EQ(snackText(), "Teks disalin");

  // Closed without an action (scrim, Escape) it is done too.
  auto again = sheet_.shareText("x", std::nullopt);
  settle();
  test::pressKey(topW(), GDK_KEY_Escape);
  test::drain();
  EXPECT_TRUE(again.done());
}

TEST_F(ShareSheetTest, AnImageHasItsPreviewCopyAndSave) {
  std::vector<std::pair<std::string, std::string>> asked;
  const std::string target = dir_ + "/saved.png";
  // Answers at once with `target` and records what it was asked, so the suggested name and the
  // start folder can be checked afterwards.
  ui::setFakeSaveChooserForTests([&](const std::string& name, const std::string& folder) -> std::optional<std::string> {
    asked.emplace_back(name, folder);
    return target;
  });
  auto shared = sheet_.shareFiles({{image_, "image/png"}}, "Alhamdulillah", std::nullopt);
  settle();
  ASSERT_EQ(topKind(), ui::RouteKind::sheet);
  bool preview = false;
  for (GtkWidget* w : test::descendants(topW())) preview = preview || GTK_IS_IMAGE(w);
  EXPECT_TRUE(preview);
  EXPECT_NE(labelWithText("Alhamdulillah"), nullptr);
  EXPECT_NE(test::findButton(topW(), ui::kShareCopyText), nullptr);

  press(ui::kShareCopyImage);
  auto copied = Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD)->wait_for_image();
  ASSERT_TRUE(copied);
  EXPECT_EQ(copied->get_width(), 60);
  EXPECT_TRUE(shared.done());

  shared = sheet_.shareFiles({{image_, "image/png"}}, "", std::nullopt);
  settle();
  press(ui::kShareSave);
  // The save is waited for on the main loop, and `asked` is read only after it has finished.
  ASSERT_TRUE(test::runUntil([&] { return shared.done(); }));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].first, "tadarima_share.png");
  EXPECT_EQ(asked[0].second, ui::saveStartFolder());
  // Asks for the same bytes, which is stricter than a picture that looks the same.
  EXPECT_EQ(fileText(target), fileText(image_));
  // Where the file went, the home folder as "~" (the test's home is its own folder).
  const std::string home = Glib::get_home_dir();
  // With home /h, /h/a/saved.png is shown as ~/a/saved.png. The slash in the prefix keeps
  // /h2/saved.png from matching.
  const std::string shown = target.starts_with(home + "/") ? "~" + target.substr(home.size()) : target;
  EXPECT_EQ(snackText(), "Gambar disimpan di " + shown);
}

TEST_F(ShareSheetTest, ItsOwnFailuresGoToASnackBarAndTheSheetStays) {
  // The chooser succeeds but names a folder that does not exist, so it is the writing that fails.
  ui::setFakeSaveChooserForTests([&](const std::string&, const std::string&) -> std::optional<std::string> {
    return dir_ + "/no/such/dir/x.png";
  });
  auto shared = sheet_.shareFiles({{image_, "image/png"}}, "", std::nullopt);
  settle();
  // Kept now because the snack bar becomes the top route, and topId() would then name that
  // instead.
  const auto sheetId = nav_->topId();
  // The picture is gone by the time it is copied.
  const std::string kept = fileText(image_);
  g_unlink(image_.c_str());
  press(ui::kShareCopyImage);
  EXPECT_EQ(snackText(), "Gagal menyalin gambar");
  EXPECT_TRUE(nav_->isShown(sheetId));
  nav_->remove(nav_->topId());  // the snack bar, which lies over the sheet's buttons

  // The picture is put back so that the failure comes from the target path and not from a missing
  // source.
  std::ofstream(image_, std::ios::binary) << kept;
  press(ui::kShareSave);
  ASSERT_TRUE(test::runUntil([&] { return !snackText().empty(); }));
  EXPECT_THAT(snackText(), testing::StartsWith("Gagal menyimpan: "));
  EXPECT_TRUE(nav_->isShown(sheetId));
  EXPECT_FALSE(shared.done());
  // Taking the sheet away without any successful action still completes the task.
  nav_->remove(sheetId);
  EXPECT_TRUE(shared.done());
}

TEST_F(ShareSheetTest, SavingStartsInThePicturesFolderElseHome) {
  const std::string home = g_get_home_dir();
  const std::string config = std::string(g_getenv("XDG_CONFIG_HOME")) + "/user-dirs.dirs";
  EXPECT_EQ(ui::saveStartFolder(), home);
  const std::string pictures = home + "/Gambar";
  g_mkdir(pictures.c_str(), 0700);
  std::ofstream(config) << "XDG_PICTURES_DIR=\"$HOME/Gambar\"\n";
  // GLib caches the special folders, so the new user-dirs.dirs is not seen until this reload.
  g_reload_user_special_dirs_cache();
  EXPECT_EQ(ui::saveStartFolder(), pictures);
  // Named but missing: home again.
  g_rmdir(pictures.c_str());
  // The cache is not reloaded after the rmdir, so GLib still names Gambar; home comes back because
  // the folder itself is missing.
  EXPECT_EQ(ui::saveStartFolder(), home);
  g_unlink(config.c_str());
  // With the config file gone, this reload makes GLib forget Gambar before later tests ask.
  g_reload_user_special_dirs_cache();
}

}  // namespace
}  // namespace td
