// The profile screen as real widgets against the fake service: its rows, a 401 signing out, the
// dialog the WhatsApp flag picks and the claim alert, the hidden footer entry, account deletion,
// the photo (picked, cropped, uploaded; cancelled at either step), the name, and sign-out.
#include <gdk/gdkkeysyms.h>
#include <gdkmm/pixbuf.h>

#include <gtkmm/window.h>

#include <filesystem>

#include "account/account_dialogs.h"
#include "account/account_widgets.h"
#include "account/profile_screen.h"
#include "groups/group_widgets.h"
#include "mushaf/engine_setup_screen.h"
#include "screens_env.h"
#include "ui/crop_dialog.h"
#include "ui/image_pick.h"
#include "ui/net_image.h"

namespace td {
namespace {

namespace routes = fake::routes;
using fake::Json;
using test::runUntil;

// Fixture for the profile tests. The fake service must have its answers before a screen opens, so
// a test goes through show(), or sets its routes and calls open() itself. A reference from show()
// belongs to a page of the navigator and must not be used once that page is popped.
class Profile : public test::ScreenTest {
protected:
  // The two fakes are set through free functions and outlive a test body, while a chooser lambda
  // may capture locals of that body by reference. They are cleared here before the base tears
  // down, so the next test starts without them.
  void TearDown() override {
    ui::setFakeImageChooserForTests(nullptr);
    ui::setFakeCropForTests(std::nullopt);
    ScreenTest::TearDown();
  }
  // Opens the screen on the usual profile with the given fields laid over it: with no argument the
  // name is still "Ani". Both routes are set first because the screen asks for them while it
  // loads. The wait is checked with EXPECT rather than ASSERT, since a gtest ASSERT cannot be used
  // in a function that returns a value.
  ProfileScreen& show(const Json& profile = Json::object(), bool wa = true) {
    routes::on(fake, routes::kMe, fake::json(200, routes::profile(profile)));
    routes::on(fake, routes::kAuthMethods, fake::json(200, {{"wa", wa}, {"email", true}}));
    auto* s = open<ProfileScreen>([this] { return std::make_unique<ProfileScreen>(*auth, onLogout); });
    EXPECT_TRUE(runUntil([&] { return !s->state().loading(); }));
    settle();
    return *s;
  }
  // Pops whichever route is on top, so after another screen was opened from the profile this
  // returns to the profile and its reference stays usable.
  void back() {
    nav().pop();
    settle();
  }
  // Presses the "Ubah" of a row.
  void change(ProfileScreen& s, ProfileChange which) {
    // The row is looked up at each call, because a reload draws the rows anew and an older pointer
    // would be stale. A failed ASSERT leaves this helper but not the calling test.
    const auto* row = s.rowFor(which);
    ASSERT_NE(row, nullptr);
    test::tapWidget(*row->edit);
    settle();
  }
  // The picture is wider than it is high on purpose: a square crop of it has a size that tells it
  // from the whole picture.
  std::string pngFile() {
    const std::string path = dir + "/foto.png";
    test::pngPicture(320, 200)->save(path, "png");
    return path;
  }
};

TEST_F(Profile, RowsFollowTheProfile) {
  struct Case {
    Json profile;
    std::string whatsapp, email;
    std::optional<std::string> password;  // none: no "Kata sandi" row
  };
  // A number starting with 62 is shown with "+", one starting with 0 as stored. A pending claim
  // takes the place of the missing number. The third case names no has_password and still expects
  // "Sudah diatur", which comes from the usual profile; with neither phone nor email the password
  // row is absent altogether.
  const Case cases[] = {
      {{{"phone", "6281234567890"}, {"has_password", true}}, "+6281234567890", "ani@example.com", "Sudah diatur"},
      {{{"phone", "081234567890"}, {"has_password", false}}, "081234567890", "ani@example.com", "Belum diatur"},
      {{{"phone", nullptr}, {"claim_pending", true}},
       "Klaim akun lama sedang ditinjau admin",
       "ani@example.com",
       "Sudah diatur"},
      {{{"phone", nullptr}, {"email", nullptr}}, "Belum diatur", "Belum diatur", std::nullopt},
  };
  // A fresh screen is opened for each case and popped at the end, so no row of an earlier profile
  // can satisfy a later check.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.whatsapp);
    auto& s = show(c.profile);
    EXPECT_EQ(s.nameLabel()->get_text(), "Ani");
    ASSERT_NE(s.rowFor(ProfileChange::name), nullptr);
    EXPECT_EQ(s.rowFor(ProfileChange::name)->value->get_text(), "Ani");
    EXPECT_EQ(s.rowFor(ProfileChange::phone)->value->get_text(), c.whatsapp);
    EXPECT_EQ(s.rowFor(ProfileChange::email)->value->get_text(), c.email);
    const auto* password = s.rowFor(ProfileChange::password);
    if (c.password) {
      ASSERT_NE(password, nullptr);
      EXPECT_EQ(password->value->get_text(), *c.password);
    } else {
      EXPECT_EQ(password, nullptr);
    }
    EXPECT_FALSE(showsPhoto(s.avatarPicture()));  // no photo: the initial
    back();
  }
}

TEST_F(Profile, A401SignsOutAndAnotherFailureStaysOnTheErrorView) {
  routes::on(fake, routes::kMe, fake::detail(401, "Sesi berakhir"));
  auto* s = open<ProfileScreen>([this] { return std::make_unique<ProfileScreen>(*auth, onLogout); });
  ASSERT_TRUE(runUntil([&] { return !logouts.empty(); }));
  // One failed load must sign out once, not once for each request the screen makes.
  EXPECT_EQ(logouts.size(), 1u);
  back();

  routes::on(fake, routes::kMe, fake::detail(500, "rusak"));
  s = open<ProfileScreen>([this] { return std::make_unique<ProfileScreen>(*auth, onLogout); });
  ASSERT_TRUE(runUntil([&] { return s->errorLabel() != nullptr; }));
  // The text names the request and its status; the "rusak" from the service is not what the user
  // reads.
  EXPECT_EQ(s->errorLabel()->get_text(), "GET /me \u2192 500");
  // The count still includes the sign-out of the 401 above, so 1 means that the 500 added none.
  EXPECT_EQ(logouts.size(), 1u);
}

TEST_F(Profile, TheWhatsAppFlagPicksTheDialogAndClaimShowsTheAlert) {
  // With sign-in by WhatsApp code: the change with a code; "Batal" changes nothing.
  {
    auto& s = show();
    change(s, ProfileChange::phone);
    ASSERT_NE(dynamic_cast<PhoneChangeDialog*>(topRoute()), nullptr);
    // show() has already fetched the profile once, so the log is cleared for the count below to
    // tell whether "Batal" caused a reload.
    fake.clearLog();
    press("Batal");
    EXPECT_EQ(topRoute(), &s);
    EXPECT_EQ(routes::count(fake, routes::kMe), 0u);
    back();
  }
  // Without it: the number stored directly; "claim" reloads, then explains.
  auto& s = show({}, /*wa=*/false);
  routes::on(fake, routes::kMePhone, fake::json(200, {{"ok", true}, {"claim_pending", true}}));
  change(s, ProfileChange::phone);
  auto* d = dynamic_cast<PhoneSetDialog*>(topRoute());
  ASSERT_NE(d, nullptr);
  test::type(d->phoneEntry(), "081211112222");
  fake.clearLog();
  press("Simpan");
  ASSERT_TRUE(runUntil([&] { return test::hasText(topRoute(), "Nomor ini sudah punya akun"); }));
  // The clearing above leaves exactly the reload that follows the save. The alert replaces the
  // usual message, hence the empty snack bar text.
  EXPECT_EQ(routes::count(fake, routes::kMe), 1u);
  EXPECT_EQ(snackText(), "");
  press("Mengerti");
  EXPECT_EQ(topRoute(), &s);

  // Setting the route again replaces its earlier answer. Without a claim the same dialog ends in
  // the message and no alert is left on top.
  routes::on(fake, routes::kMePhone, fake::json(200, {{"ok", true}, {"claim_pending", false}}));
  change(s, ProfileChange::phone);
  test::type(dynamic_cast<PhoneSetDialog*>(topRoute())->phoneEntry(), "081211113333");
  press("Simpan");
  ASSERT_TRUE(runUntil([&] { return snackText() == "Nomor WhatsApp diperbarui"; }));
  EXPECT_EQ(topRoute(), &s);
}

TEST_F(Profile, EmailAndPasswordOpenTheirDialogs) {
  auto& s = show({{"has_password", true}});
  change(s, ProfileChange::email);
  ASSERT_TRUE(test::hasText(topRoute(), "Ketik email lalu masukkan kode yang kami kirim ke sana."));
  press("Pakai kode email");
  ASSERT_NE(dynamic_cast<EmailAttachDialog*>(topRoute()), nullptr);
  test::type(dynamic_cast<EmailAttachDialog*>(topRoute())->emailEntry(), "baru@example.id");
  press("Kirim kode");
  // The code entry exists before it can be used, so the wait is for it to be mapped, which happens
  // once the dialog has moved on to its code step.
  ASSERT_TRUE(runUntil([&] { return dynamic_cast<EmailAttachDialog*>(topRoute())->codeEntry().get_mapped(); }));
  // No button is pressed after this: the sixth digit itself sends the code.
  test::type(dynamic_cast<EmailAttachDialog*>(topRoute())->codeEntry(), "123456");
  ASSERT_TRUE(runUntil([&] { return snackText() == "Email diperbarui: baru@example.id"; }));

  change(s, ProfileChange::password);
  auto* p = dynamic_cast<PasswordDialog*>(topRoute());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->titleLabel().get_text(), "Ubah kata sandi");
  // The entry for the current password is a pointer because it need not exist; here has_password
  // is true, so it must be there and take the focus first.
  ASSERT_NE(p->currentEntry(), nullptr);
  EXPECT_TRUE(p->currentEntry()->is_focus());
  test::type(*p->currentEntry(), "lama1234");
  test::type(p->newEntry(), "baru12345");
  test::type(p->repeatEntry(), "baru12345");
  press("Simpan");
  ASSERT_TRUE(runUntil([&] { return snackText() == "Kata sandi disimpan"; }));
  // The comparison is of the dumped text, so the order of the keys counts too. The repeated
  // password is checked in the dialog and not sent.
  EXPECT_EQ(routes::last(fake, routes::kMePassword)->json().dump(),
            R"({"password":"baru12345","current_password":"lama1234"})");
}

TEST_F(Profile, SevenFooterTapsOpenTheModelScreenAndTheCountStartsAgain) {
  auto& s = show();
  // The taps follow one another without settling in between; the screen is looked at only after
  // the last one.
  auto tapFooter = [&](int times) {
    for (int i = 0; i < times; ++i) ASSERT_TRUE(test::tap(*s.footerButton()));
    settle();
  };
  tapFooter(6);
  EXPECT_EQ(topRoute(), &s);
  tapFooter(1);  // 7
  ASSERT_NE(dynamic_cast<EngineSetupScreen*>(topRoute()), nullptr);
  back();
  // Taps 8 to 13 open nothing, which shows that opening the screen set the count back to zero. A
  // count that ran on past seven would have opened it again at tap 8.
  tapFooter(6);  // 13
  EXPECT_EQ(topRoute(), &s);
  tapFooter(1);  // 14
  EXPECT_NE(dynamic_cast<EngineSetupScreen*>(topRoute()), nullptr);
}

TEST_F(Profile, ADeletionRefusedStaysSignedInAndOneAcceptedSignsOut) {
  auto del = routes::on(fake, routes::kDeleteAccount, fake::json(200, {{"ok", true}}));
  // The scripted 403 is used up by the first request; later ones get the standing 200 set above.
  // So the same button is refused first and accepted the second time.
  fake.script(del, {fake::Fault::status(403, Json{{"detail", "Akun demo tidak dapat dihapus"}})});
  auto& s = show();
  test::tapWidget(*s.deleteButton());
  settle();
  ASSERT_TRUE(test::hasText(topRoute(), "Hapus akun?"));
  press("Batal");
  EXPECT_EQ(routes::count(fake, routes::kDeleteAccount), 0u);

  test::tapWidget(*s.deleteButton());
  press("Hapus permanen");
  ASSERT_TRUE(runUntil([&] { return !snackText().empty(); }));
  // The reason given by the service is appended to the screen's own words, so the user learns why.
  EXPECT_EQ(snackText(), "Gagal menghapus akun: Akun demo tidak dapat dihapus");
  EXPECT_EQ(topRoute(), &s);  // the progress dialog closed
  EXPECT_TRUE(logouts.empty());
  EXPECT_TRUE(auth->isLoggedIn());

  test::tapWidget(*s.deleteButton());
  press("Hapus permanen");
  ASSERT_TRUE(runUntil([&] { return !logouts.empty(); }));
  EXPECT_FALSE(auth->isLoggedIn());
}

TEST_F(Profile, APhotoIsPickedCroppedAndUploadedAndCancellingEitherStepDoesNothing) {
  auto& s = show();
  // The chooser reads this variable at each call: empty stands for a cancelled picker, a path for
  // a picked file. Changing it between steps changes what the same fake answers.
  std::optional<std::string> next;
  ui::setFakeImageChooserForTests([&] { return next; });

  // The menu without a photo offers no removal; cancelling the picker does nothing.
  test::tapWidget(*s.avatarButton());
  // Depth counts the routes, so the top one is at depth minus one.
  ASSERT_EQ(nav().kindAt(nav().depth() - 1), ui::RouteKind::sheet);
  EXPECT_FALSE(test::hasText(topRoute(), "Hapus foto"));
  EXPECT_FALSE(test::hasText(topRoute(), "Ambil foto"));
  // Cleared once and not again in this test: the counts further down cover both cancelled attempts
  // as well as the upload.
  fake.clearLog();
  press("Pilih dari galeri");
  EXPECT_FALSE(s.state().busy());
  EXPECT_EQ(snackText(), "");
  EXPECT_EQ(topRoute(), &s);

  // Cancelling the crop does nothing either: the real crop dialog, pressed through its buttons once
  // the picture is read (a fake crop would be consulted whenever a slow read ends, by then perhaps
  // answering for the next step).
  next = pngFile();
  test::tapWidget(*s.avatarButton());
  press("Pilih dari galeri");
  // The file is read in the background, so the crop dialog appears some time after the press and
  // has to be waited for.
  ASSERT_TRUE(runUntil([&] { return button("Gunakan") != nullptr; }));
  press("Batal");
  ASSERT_TRUE(runUntil([&] { return button("Gunakan") == nullptr; }));
  settle();
  EXPECT_EQ(topRoute(), &s);
  EXPECT_FALSE(s.state().busy());
  EXPECT_EQ(snackText(), "");
  EXPECT_EQ(routes::count(fake, routes::kMePhotoUpload), 0u);

  // From here on the crop is accepted without its dialog being shown.
  ui::setFakeCropForTests(true);
  routes::on(fake, routes::kMePhotoUpload, fake::json(200, {{"photo_url", fake.baseUrl() + "/media/baru.jpg"}}));
  test::tapWidget(*s.avatarButton());
  press("Pilih dari galeri");
  ASSERT_TRUE(runUntil([&] { return snackText() == "Foto profil diperbarui"; }));
  const auto upload = routes::last(fake, routes::kMePhotoUpload);
  ASSERT_TRUE(upload);
  const auto parts = upload->multipart();
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].name, "file");
  EXPECT_EQ(parts[0].filename, "foto.jpg");
  EXPECT_EQ(parts[0].contentType, "image/jpeg");
  // The sent bytes are decoded again to check what the service really received: the picked file
  // was a PNG, while the part is named and typed as a JPEG.
  ui::PickedImage sent;
  sent.bytes.assign(parts[0].body.begin(), parts[0].body.end());
  const auto picture = ui::decodePickedImage(sent);
  // The largest square in 320 × 200 has the shorter side, 200, as its edge.
  EXPECT_EQ(picture->get_width(), 200);  // the square crop of a 320 × 200 picture
  EXPECT_EQ(picture->get_height(), 200);
  // A single load since the log was cleared, so neither cancelled step reloaded the profile.
  EXPECT_EQ(routes::count(fake, routes::kMe), 1u);  // reloaded
  EXPECT_FALSE(s.state().busy());
}

// The service keeps the new photo at the old one's address: what the run and the disk kept of the
// old one goes, and the avatar shows the new one.
TEST_F(Profile, AnUploadedPhotoIsShownNotTheOneKeptOfItsAddress) {
  const std::string address = fake.baseUrl() + "/media/ani.png";
  // The handler below captures this by reference, so assigning it later changes what the same
  // address serves.
  std::string served = test::pngBytes();  // 0x3366CC
  fake.on("GET", "/media/ani.png",
          [&](const fake::Request& r) { return fake::conditional(r, fake::bytes(200, served, "image/png")); });
  auto& s = show({{"photo_url", address}});
  // Both the copy in memory and the one on disk must exist before the upload. Otherwise the test
  // would pass even if one of them were never dropped.
  ASSERT_TRUE(runUntil([&] { return static_cast<bool>(ui::NetImageLoader::i().cached(address)); }));
  ASSERT_TRUE(
      runUntil([&] { return g_file_test(ui::NetImageLoader::cacheFileFor(address).c_str(), G_FILE_TEST_EXISTS); }));

  auto green = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, true, 8, 64, 64);
  // fill() takes the colour as RGBA: red 1F, green 6B, blue 4A, opaque.
  green->fill(0x1F6B4AFF);
  gchar* buffer = nullptr;
  gsize size = 0;
  ASSERT_TRUE(gdk_pixbuf_save_to_buffer(green->gobj(), &buffer, &size, "png", nullptr, nullptr));
  // Copied with its size because a PNG contains zero bytes. The buffer was allocated by GLib and
  // is released with g_free.
  const std::string uploaded(buffer, size);
  g_free(buffer);
  ui::setFakeImageChooserForTests([&] { return std::optional(pngFile()); });
  ui::setFakeCropForTests(true);
  // The served bytes change inside the upload handler, so a request made before the upload still
  // gets the old picture.
  routes::on(fake, routes::kMePhotoUpload, [&](const fake::Request&) {
    served = uploaded;
    return fake::json(200, {{"photo_url", address}});
  });
  test::tapWidget(*s.avatarButton());
  press("Pilih dari galeri");
  ASSERT_TRUE(runUntil([&] { return snackText() == "Foto profil diperbarui"; }));
  // The first request came from opening the screen. A second one proves that the address was asked
  // again and not answered from what was kept.
  ASSERT_TRUE(runUntil([&] { return fake.count("GET", "/media/ani.png") == 2; }));
  ASSERT_TRUE(runUntil([&] {
    auto pb = ui::NetImageLoader::i().cached(address);
    // Byte 1 is the green of the first pixel: 0x6B in the new picture, 0x66 in the old one. PNG
    // loses nothing, so the exact value can be compared.
    return pb && pb->get_pixels()[1] == 0x6B;
  }));
  settle();
  Gtk::Widget* avatar = s.avatarPicture();
  ASSERT_NE(avatar, nullptr);
  const int w = avatar->get_allocated_width(), h = avatar->get_allocated_height();
  // The avatar is drawn into an image of its own, since a fresh picture in the loader does not yet
  // prove that the widget shows it.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(surface);
  gtk_widget_draw(GTK_WIDGET(avatar->gobj()), cr);
  cairo_destroy(cr);
  // Cairo requires a flush before the pixels of a surface are read directly.
  cairo_surface_flush(surface);
  // Here the colour is written ARGB, unlike in fill() above. The tolerance of 4 allows for
  // rounding when the picture is scaled, and is far from the old colour, whose blue is CC against
  // 4A.
  EXPECT_LE(test::colorDistance(test::pixelAt(surface, w / 2, h / 2), 0xFF1F6B4A), 4);
  cairo_surface_destroy(surface);
}

TEST_F(Profile, ARemovedPhotoGoesWithoutAMessage) {
  fake.serveBlob("/media/ani.png", test::pngBytes(), {.contentType = "image/png"});
  auto& s = show({{"photo_url", fake.baseUrl() + "/media/ani.png"}});
  EXPECT_TRUE(showsPhoto(s.avatarPicture()));
  // Set before the removal, because the reload after it has to find a profile without a photo.
  routes::on(fake, routes::kMe, fake::json(200, routes::profile()));
  test::tapWidget(*s.avatarButton());
  press("Hapus foto");
  // Waiting for both flags covers the removal and the reload that follows it.
  ASSERT_TRUE(runUntil([&] { return !s.state().busy() && !s.state().loading(); }));
  settle();
  EXPECT_EQ(routes::count(fake, routes::kMePhotoDelete), 1u);
  EXPECT_FALSE(showsPhoto(s.avatarPicture()));
  EXPECT_EQ(snackText(), "");
}

TEST_F(Profile, TheNameChangesOnlyForANewNonBlankName) {
  auto& s = show();
  // Empty, blank, and a name that equals the current one once its spaces are trimmed: each closes
  // the dialog without a request.
  for (const std::string typed : {"", "   ", "Ani "}) {
    SCOPED_TRACE("[" + typed + "]");
    change(s, ProfileChange::name);
    auto* entry = dynamic_cast<Gtk::Entry*>(
        Glib::wrap(test::findNamed(GTK_WIDGET(topRoute()->gobj()), "td-name-entry")));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->get_text(), "Ani");
    // set_text replaces the "Ani" already in the entry, whereas typing would add to it.
    entry->set_text(typed);
    press("Simpan");
    EXPECT_EQ(topRoute(), &s);
  }
  EXPECT_EQ(routes::count(fake, routes::kMeName), 0u);
  EXPECT_EQ(snackText(), "");

  routes::on(fake, routes::kMeName, fake::json(200, {{"ok", true}}));
  change(s, ProfileChange::name);
  auto* entry = dynamic_cast<Gtk::Entry*>(Glib::wrap(test::findNamed(GTK_WIDGET(topRoute()->gobj()), "td-name-entry")));
  entry->set_text(" Ani Rahma ");
  press("Simpan");
  ASSERT_TRUE(runUntil([&] { return snackText() == "Nama diperbarui"; }));
  // The outer spaces are trimmed before sending, the inner one stays. The session's own name
  // follows as well, as the next check shows.
  EXPECT_EQ(routes::last(fake, routes::kMeName)->json()["name"], "Ani Rahma");
  EXPECT_EQ(auth->name(), "Ani Rahma");
}

TEST_F(Profile, KeluarAsksFirst) {
  auto& s = show();
  test::tapWidget(*s.logoutButton());
  settle();
  ASSERT_TRUE(test::hasText(topRoute(), "Keluar dari akun?"));
  press("Batal");
  EXPECT_TRUE(logouts.empty());
  test::tapWidget(*s.logoutButton());
  press("Keluar");
  // The cancelled dialog added nothing, so the one sign-out comes from this confirmation.
  EXPECT_EQ(logouts.size(), 1u);
}

// By keys in a window that holds the focus: a change saved reloads the profile and draws its rows
// anew, and the keyboard stays on the control it was on, so Tab goes on from there.
class ProfileKeys : public Profile {
protected:
  // Set in the constructor, which gtest runs before SetUp. An offscreen window would not take the
  // keyboard focus these tests depend on.
  ProfileKeys() { hostOptions.offscreen = false; }
  // Tab until `target` has the focus (fails after a screenful of controls).
  void tabTo(Gtk::Widget& target) {
    // The limit of 40 keeps an unreachable target from looping for good; if the target already has
    // the focus, no key is pressed.
    for (int i = 0; i < 40 && focused() != &target; ++i) test::pressKey(window(), GDK_KEY_Tab);
    ASSERT_EQ(focused(), &target);
  }
};

TEST_F(ProfileKeys, AfterAChangeTheFocusIsBackOnItsControl) {
  auto& s = show();
  holdFocus();

  routes::on(fake, routes::kMeName, fake::json(200, {{"ok", true}}));
  // Kept to be compared with the button found after the reload. From then on it serves as an
  // address and must not be dereferenced.
  Gtk::Button* edit = s.rowFor(ProfileChange::name)->edit;
  tabTo(*edit);
  test::pressKey(window(), GDK_KEY_Return);
  ASSERT_TRUE(runUntil([&] { return test::findNamed(GTK_WIDGET(topRoute()->gobj()), "td-name-entry"); }));
  // The entry can exist before it holds the focus, and keys typed too early would go elsewhere.
  ASSERT_TRUE(runUntil([&] { return focused() && focused()->get_name() == "td-name-entry"; }));
  test::typeText(window(), " R");
  test::pressKey(window(), GDK_KEY_Return);
  ASSERT_TRUE(runUntil([&] { return snackText() == "Nama diperbarui"; }));
  // The row is looked up inside the condition, since the new one appears at some point during the
  // wait.
  ASSERT_TRUE(runUntil([&] { return focused() == s.rowFor(ProfileChange::name)->edit; }));
  EXPECT_NE(s.rowFor(ProfileChange::name)->edit, edit) << "the rows were drawn anew";
  test::pressKey(window(), GDK_KEY_Tab);
  // The next Tab lands on the following row, so the focus is really in its place in the order and
  // not merely reported there.
  EXPECT_EQ(focused(), s.rowFor(ProfileChange::phone)->row);

  // The photo: Return on the avatar, Return on the menu's first entry, picked and cropped.
  ui::setFakeImageChooserForTests([&] { return std::optional(pngFile()); });
  ui::setFakeCropForTests(true);
  routes::on(fake, routes::kMePhotoUpload, fake::json(200, {{"photo_url", fake.baseUrl() + "/media/baru.jpg"}}));
  Gtk::Button* avatar = s.avatarButton();
  tabTo(*avatar);
  test::pressKey(window(), GDK_KEY_Return);
  ASSERT_TRUE(runUntil([&] { return focused() && test::showsText(focused(), "Pilih dari galeri"); }));
  test::pressKey(window(), GDK_KEY_Return);
  ASSERT_TRUE(runUntil([&] { return snackText() == "Foto profil diperbarui"; }));
  ASSERT_TRUE(runUntil([&] { return focused() == s.avatarButton(); }));
  EXPECT_NE(s.avatarButton(), avatar);
}

TEST_F(Profile, AMillionCharacterNameIsCutAndDrawnInARealWindow) {
  // A real toplevel on the X server: a label as wide or as tall as such a name once failed there
  // with BadAlloc, and GDK's X error handler ended the program.
  std::string name;
  while (name.size() < 1000000) name += "Namasangatpanjang";
  routes::on(fake, routes::kMe, fake::json(200, routes::profile({{"name", name}})));
  routes::on(fake, routes::kAuthMethods, fake::json(200, {{"wa", true}, {"email", true}}));
  Gtk::Window window;
  window.set_default_size(1280, 720);
  ui::Navigator nav;
  window.add(nav.widget());
  window.show_all();
  ProfileScreen* s = nullptr;
  spawn(nav.push(ui::InstantRoute<>([&](ui::Navigator&) {
    auto page = std::make_unique<ProfileScreen>(*auth, onLogout);
    // The pointer is taken before the page is handed over to the navigator, which owns it from
    // then on.
    s = page.get();
    return page;
  })),
        "[test]");
  ASSERT_TRUE(runUntil([&] { return s && !s->state().loading(); }));
  // Loading may end before the first drawing, and it is the drawing that has to be survived, so
  // the loop runs on for a while.
  test::runFor(std::chrono::milliseconds(300));
  EXPECT_EQ(s->state().name(), name);  // the state keeps it; only what is shown is cut
  const Glib::ustring shown = s->nameLabel()->get_text();
  // Glib::ustring counts characters, not bytes, so the three-byte ellipsis at the end counts as
  // one.
  EXPECT_LT(shown.size(), 2000u);
  EXPECT_TRUE(g_str_has_prefix(shown.c_str(), "Namasangatpanjang"));
  EXPECT_TRUE(g_str_has_suffix(shown.c_str(), "\u2026"));
  // The window kept its size on the screen, and it drew.
  EXPECT_LE(window.get_allocated_width(), 1920);
  EXPECT_LE(window.get_allocated_height(), 1080);
  // Open routes are closed and what they left pending is run while the navigator and window still
  // exist. The navigator's widget is then taken out of the window, because the navigator is
  // destroyed first, being declared later.
  nav.popUntilFirst();
  test::drain();
  window.remove();
}

}  // namespace
}  // namespace td
