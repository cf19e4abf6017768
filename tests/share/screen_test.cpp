// The share screen in a window, pressed through GTK's event path.
#include <gtest/gtest.h>

#include <algorithm>

#include "share/share_screen.h"
#include "share_env.h"
#include "support/focus_ring.h"
#include "support/gtk_events.h"
#include "ui/crop_dialog.h"
#include "ui/image_pick.h"

namespace td {
namespace {

using test::sessionCard;

class ShareScreenTest : public test::ShareFilesTest {
protected:
  ShareScreen* open(test::ScreenHost& host, ShareCardData data = sessionCard()) {
    auto* screen = host.open<ShareScreen>([this, data] { return std::make_unique<ShareScreen>(facility, data); });
    host.settle();
    return screen;
  }
  static std::vector<bool> pressed(const std::vector<Gtk::ToggleButton*>& buttons) {
    std::vector<bool> out;
    for (auto* b : buttons) out.push_back(b->get_active());
    return out;
  }
};

TEST_F(ShareScreenTest, PillsChipsAndTilesFollowThePointer) {
  test::ScreenHost host({.offscreen = true});
  ShareScreen* screen = open(host);
  auto& state = screen->state();
  ASSERT_EQ(screen->stylePills().size(), 6u);
  EXPECT_EQ(screen->stylePills()[1]->get_label(), "Kufi");
  EXPECT_EQ(pressed(screen->stylePills()), (std::vector<bool>{true, false, false, false, false, false}));

  // A pill sets the style; the pressed one stays pressed.
  for (int twice = 0; twice < 2; ++twice) {
    ASSERT_TRUE(test::tap(*screen->stylePills()[1]));
    host.settle();
    EXPECT_EQ(state.styleIndex(), 1);
    EXPECT_EQ(pressed(screen->stylePills()), (std::vector<bool>{false, true, false, false, false, false}));
  }

  // Chips: the first card's keys, toggling their item.
  ASSERT_EQ(screen->itemChips().size(), 6u);  // Halaman, Lambang, Kata, Sesi, Kebaikan, Cahaya
  EXPECT_EQ(pressed(screen->itemChips()), (std::vector<bool>{true, true, true, true, false, false}));
  Gtk::ToggleButton* kata = screen->itemChips()[2];
  ASSERT_TRUE(test::tap(*kata));
  host.settle();
  EXPECT_FALSE(state.enabled().count("Kata"));
  EXPECT_FALSE(kata->get_active());
  ASSERT_TRUE(test::tap(*kata));
  host.settle();
  EXPECT_TRUE(state.enabled().count("Kata"));
  EXPECT_TRUE(kata->get_active());

  // Tiles: the photo first, then Mandala, Fajar, Polos.
  const auto& tiles = screen->backgroundTiles();
  ASSERT_EQ(tiles.size(), 4u);
  EXPECT_EQ(pressed(tiles), (std::vector<bool>{false, true, false, false}));
  ASSERT_TRUE(test::tap(*tiles[2]));
  host.settle();
  EXPECT_EQ(state.bgIndex(), 1);
  EXPECT_EQ(pressed(tiles), (std::vector<bool>{false, false, true, false}));

  // A photo cancelled in the crop selects nothing; a cropped one selects the photo tile. The real
  // crop dialog, pressed through its buttons (a fake crop consulted late by a slow first pick would
  // leave a real dialog open over the tiles).
  test::writeTwoColourJpeg(dir / "foto.jpg", 900, 1200);
  ui::setFakeImageChooserForTests([this]() -> std::optional<std::string> { return (dir / "foto.jpg").string(); });
  GtkWidget* window = GTK_WIDGET(host.window().gobj());
  auto cropShown = [&] { return test::findButton(window, "Gunakan") != nullptr; };
  ASSERT_TRUE(test::tap(*tiles[0]));
  ASSERT_TRUE(test::runUntil(cropShown));
  host.settle();
  ASSERT_TRUE(test::tap(test::findButton(window, "Batal")));
  ASSERT_TRUE(test::runUntil([&] { return !cropShown(); }));
  host.settle();
  EXPECT_FALSE(state.photo());
  EXPECT_EQ(pressed(tiles), (std::vector<bool>{false, false, true, false}));
  // "Gunakan": the 9:16 crop is the background.
  ASSERT_TRUE(test::tap(*tiles[0]));
  ASSERT_TRUE(test::runUntil(cropShown));
  host.settle();
  const auto texts = test::labelTexts(window);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Sesuaikan foto"), texts.end());
  ASSERT_TRUE(test::tap(test::findButton(window, "Gunakan")));
  ASSERT_TRUE(test::runUntil([&] { return state.photo() != nullptr; }));
  EXPECT_NEAR(double(state.photo()->width()) / state.photo()->height(), 9.0 / 16, 0.01);
  ASSERT_TRUE(test::runUntil([&] { return !cropShown(); }));
  host.settle();
  EXPECT_EQ(pressed(tiles), (std::vector<bool>{true, false, false, false}));
  ASSERT_TRUE(test::tap(*tiles[3]));
  host.settle();
  EXPECT_FALSE(state.photo());
  EXPECT_EQ(pressed(tiles), (std::vector<bool>{false, false, false, true}));
  ui::setFakeImageChooserForTests(nullptr);
}

// In a narrow window: two quick presses share once, the button reads "Menyiapkan…" with its
// spinner until the sheet closes, and the image is 1080 × 1920 whatever the preview's size.
// The pills', chips' and tiles' rings: 2 px of their shape around them, 3:1 at least against the
// page and their border.
TEST_F(ShareScreenTest, TheTogglesRingsFollowTheirShapeAndShow) {
  test::ScreenHost host;
  ShareScreen* screen = open(host);
  host.holdFocus();
  host.settle();
  const auto pill = [](Gtk::Widget& w) { return test::outlineOf(w, w.get_allocated_height() / 2.0); };
  const struct {
    const char* name;
    Gtk::Widget* control;
    test::Outline outline;
  } cases[] = {{"chosen pill", screen->stylePills()[0], pill(*screen->stylePills()[0])},
               {"pill", screen->stylePills()[1], pill(*screen->stylePills()[1])},
               {"chip on", screen->itemChips()[0], pill(*screen->itemChips()[0])},
               {"chip off", screen->itemChips()[4], pill(*screen->itemChips()[4])},
               {"tile", screen->backgroundTiles()[1], test::outlineOf(*screen->backgroundTiles()[1], 14)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(test::ringFollows(test::focusRingAlong(*c.control, c.outline)));
  }
}

TEST_F(ShareScreenTest, TheShareButton) {
  test::ScreenHost host({.width = 480, .offscreen = true});
  ShareScreen* screen = open(host);
  EXPECT_LT(screen->preview().scale(), 1.0);
  EXPECT_EQ(screen->shareLabel().get_text(), "Bagikan");
  facility->holdCalls = true;
  ASSERT_TRUE(test::tap(screen->shareButton()));
  test::tap(screen->shareButton());
  ASSERT_TRUE(test::runUntil([&] { return facility->calls.size() == 1; }));
  host.settle();
  EXPECT_EQ(facility->calls.size(), 1u);
  EXPECT_EQ(screen->shareLabel().get_text(), "Menyiapkan\u2026");
  EXPECT_TRUE(screen->spinnerShown());
  EXPECT_FALSE(screen->shareButton().get_sensitive());
  const auto& call = facility->calls[0];
  ASSERT_TRUE(call.anchor);
  EXPECT_EQ(call.anchor->width, screen->get_allocated_width());
  const auto png = test::readBytes(call.files.at(0).path);
  EXPECT_EQ(test::pngSize(png).width, 1080);
  EXPECT_EQ(test::pngSize(png).height, 1920);

  facility->release();
  host.settle();
  EXPECT_EQ(screen->shareLabel().get_text(), "Bagikan");
  EXPECT_FALSE(screen->spinnerShown());
  EXPECT_TRUE(screen->shareButton().get_sensitive());
  EXPECT_EQ(host.snackText(), "");
}

// GTK cuts what a widget draws at its edge: the preview's soft shadow must fade out inside it,
// else it ends in a hard line under (and over) the card. At the launcher's size the height limits.
TEST_F(ShareScreenTest, ThePreviewsShadowFadesOutInsideItsBox) {
  test::ScreenHost host({.offscreen = true});
  ShareScreen* screen = open(host);
  CardPreview& preview = screen->preview();
  const int w = preview.get_allocated_width(), h = preview.get_allocated_height();
  const CardRect card = preview.cardRect();
  ASSERT_LT(card.height, h);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  gtk_widget_draw(GTK_WIDGET(preview.gobj()), cr);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  auto alphaAt = [&](int x, int y) {
    return reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s) +
                                            y * cairo_image_surface_get_stride(s))[x] >>
           24;
  };
  const int mid = int(card.x + card.width / 2);
  EXPECT_GT(alphaAt(mid, int(card.y + card.height) + 6), 8u);  // the shadow is there under the card
  EXPECT_LE(alphaAt(mid, h - 1), 2u);
  EXPECT_LE(alphaAt(mid, 0), 2u);
  cairo_surface_destroy(s);
}

TEST_F(ShareScreenTest, LeavingWhileTheShareIsPreparedSharesNothing) {
  test::ScreenHost host({.offscreen = true});
  ShareScreen* screen = open(host);
  ASSERT_TRUE(test::tap(screen->shareButton()));
  host.nav().pop();
  test::runFor(std::chrono::milliseconds(400));
  EXPECT_TRUE(facility->calls.empty());
  EXPECT_EQ(host.snackText(), "");
  EXPECT_EQ(host.nav().depth(), 1u);
}

}  // namespace
}  // namespace td
