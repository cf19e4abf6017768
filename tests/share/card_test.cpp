// The card: what each style shows of the items, the texts, the meta line's cut, the star, the
// scrim and shadows as painted, and the fonts the card's family names reach.
#include <gtest/gtest.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-font.h>

#include <cmath>
#include <numbers>

#include "share/sticker_card.h"
#include "share_env.h"
#include "ui/fonts.h"

namespace td {
namespace {

using Role = CardScene::Role;
using test::sessionCard;

// A context to measure with (and to paint into, at `ratio`).
struct Canvas {
  // The surface is `ratio` times 360 × 640 device pixels, so a ratio of 3 gives 1080 × 1920.
  explicit Canvas(double ratio = 1)
      : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(360 * ratio), int(640 * ratio))),
        cr(cairo_create(surface)) {
    // Painting code keeps working in card units whatever the ratio: at 3, a text at card x 34
    // lands on device pixel 102. `alpha` is not covered by this scale, so its callers multiply by
    // the ratio themselves.
    cairo_scale(cr, ratio, ratio);
  }
  ~Canvas() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  // Alpha at device pixel (x, y).
  int alpha(int x, int y) {
    // Cairo may still hold drawing back; without the flush the direct read below could see old
    // pixels.
    cairo_surface_flush(surface);
    // The stride counts bytes, so the row is found on the byte pointer before the cast to 32-bit
    // pixels. In ARGB32 the alpha is the top eight bits of the pixel.
    auto* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    return int(reinterpret_cast<std::uint32_t*>(row)[x] >> 24);
  }
  // Declared before `cr` because members are initialised in this order and the context is created
  // from the surface.
  cairo_surface_t* surface;
  cairo_t* cr;
};

// The index follows the order of `stickerOptions()`; the emblem test relies on geometri standing
// at 0 and stabilo at 5.
StickerStyle styleAt(std::size_t i) { return stickerOptions()[i].style; }

TEST(ShareCardTest, StylesAndTheirLabels) {
  std::vector<std::string> labels, names;
  for (const auto& o : stickerOptions()) {
    labels.push_back(o.label);
    names.push_back(stickerStyleName(o.style));
  }
  // Both labels and order are fixed here, as other tests reach a style through its position.
  EXPECT_EQ(labels, (std::vector<std::string>{"Geometri", "Kufi", "Naskhi", "Dwibahasa", "Bold", "Stabilo"}));
  EXPECT_EQ(names.front(), "StickerStyle.geometri");
  EXPECT_EQ(names.back(), "StickerStyle.stabilo");
  // A session card offers these six keys. "Ayat", "Khatam" and "Tugas" are not among them, which
  // the per-style test uses to switch on a key that has no item.
  EXPECT_EQ(ShareCard::candidatesFor(sessionCard()),
            (std::vector<std::string>{"Halaman", "Lambang", "Kata", "Sesi", "Kebaikan", "Cahaya"}));
}

TEST(ShareCardTest, ItemTexts) {
  ShareCardData totals = ShareCardData::profile(test::sampleStats("Cahaya Sinar", 3));
  // The enabled set is empty, yet the values below are still expected: `valFor` answers from the
  // data, not from what is switched on.
  ShareCard card(totals, StickerStyle::kufi, {});
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"Halaman", "1.234 halaman"}, {"Ayat", "300 ayat"},        {"Khatam", "3\u00D7 khatam"},
      {"Tugas", "7 tugas"},         {"Kebaikan", "50 kebaikan"}, {"Cahaya", "Cahaya Cahaya Sinar"},
      {"Kata", std::nullopt},       {"Lambang", std::nullopt},
  };
  // An empty optional means the card has no text for that key. "Lambang" has none because it is
  // the emblem, and "Kata" has none on a profile card. "Cahaya" is put before the level's name
  // even when the name begins with the same word, hence the doubled one.
  for (const auto& [key, want] : cases) EXPECT_EQ(card.valFor(key), want) << key;
  ShareCard session(sessionCard(), StickerStyle::kufi, {});
  EXPECT_EQ(session.valFor("Kata"), "1.234 kata");
  EXPECT_EQ(session.valFor("Sesi"), "5 mnt");
  EXPECT_EQ(session.valFor("Halaman"), "12 halaman");
}

// Per style, with "Halaman" on and off: the meta line (or the boxes) and whether the big number
// stands on the card. "Khatam" has no item on a session card: it is skipped without a separator.
TEST(ShareCardTest, ItemsPerStyleWithHalamanOnAndOff) {
  // The separator is a middle dot with three spaces on either side; the spaces are part of the
  // expected text.
  const std::string dot = "   \u00B7   ";
  const std::string items = "1.234 kata" + dot + "Cahaya Pelita";
  // Geometri, naskhi and bold show the pages as the big number whether or not "Halaman" is on, and
  // never repeat them in the meta line. Kufi and dwibahasa have no big number, so the switch adds
  // or removes the first meta item. Stabilo puts its items in upper-case boxes instead.
  struct Case {
    StickerStyle style;
    bool halaman;
    std::string meta;  // the meta line, or the boxes joined by "|"
    bool number;
  } cases[] = {
      {StickerStyle::geometri, true, items, true},
      {StickerStyle::geometri, false, items, true},
      {StickerStyle::naskhi, true, items, true},
      {StickerStyle::naskhi, false, items, true},
      {StickerStyle::bold, true, items, true},
      {StickerStyle::bold, false, items, true},
      {StickerStyle::kufi, true, "12 halaman" + dot + items, false},
      {StickerStyle::kufi, false, items, false},
      {StickerStyle::dwibahasa, true, "12 halaman" + dot + items, false},
      {StickerStyle::dwibahasa, false, items, false},
      {StickerStyle::stabilo, true, "12 HALAMAN|1.234 KATA|CAHAYA PELITA", false},
      {StickerStyle::stabilo, false, "1.234 KATA|CAHAYA PELITA", false},
  };
  Canvas canvas;
  for (const auto& c : cases) {
    SCOPED_TRACE(stickerStyleName(c.style) + (c.halaman ? " with Halaman" : " without Halaman"));
    // A std::set iterates alphabetically, with "Cahaya" first, but the expected texts end with it:
    // the order on the card must not come from this set.
    std::set<std::string> enabled = {"Kata", "Khatam", "Cahaya"};
    if (c.halaman) enabled.insert("Halaman");
    ShareCard card(sessionCard(), c.style, enabled);
    CardScene scene = card.layout(canvas.cr);
    std::string shown;
    // Stabilo's boxes are joined in scene order, so the comparison below checks their order as
    // well as their texts. For the other styles a missing meta line leaves `shown` empty and fails
    // there.
    if (c.style == StickerStyle::stabilo) {
      EXPECT_EQ(scene.find(Role::meta), nullptr);
      for (const auto* box : scene.all(Role::box)) shown += (shown.empty() ? "" : "|") + box->text.text();
    } else if (const auto* meta = scene.find(Role::meta)) {
      shown = meta->text.text();
    }
    EXPECT_EQ(shown, c.meta);
    const auto* number = scene.find(Role::number);
    EXPECT_EQ(number != nullptr, c.number);
    if (number) {
      EXPECT_EQ(number->text.text(), "12");
      // The number and its unit are two texts; the assertion stops before a missing unit would be
      // dereferenced.
      ASSERT_NE(scene.find(Role::unit), nullptr);
      EXPECT_EQ(scene.find(Role::unit)->text.text(), "halaman");
    }
  }
}

TEST(ShareCardTest, TheEmblemOnlyWithLambangTheBrandAlways) {
  Canvas canvas;
  for (std::size_t i = 0; i < stickerOptions().size(); ++i) {
    SCOPED_TRACE(stickerOptions()[i].label);
    for (bool lambang : {true, false}) {
      std::set<std::string> enabled = {"Sesi"};
      if (lambang) enabled.insert("Lambang");
      // The card is a temporary that is gone after this statement, while the scene is read further
      // down, so a scene must not depend on its card staying alive.
      CardScene scene = ShareCard(sessionCard(), styleAt(i), enabled).layout(canvas.cr);
      EXPECT_EQ(scene.emblem.has_value(), lambang);
      ASSERT_NE(scene.find(Role::brand), nullptr);
      EXPECT_EQ(scene.find(Role::brand)->text.text(), "Tadarima");
      if (lambang) {
        // At the end of the top bar, 62 px.
        EXPECT_DOUBLE_EQ(scene.emblem->width, 62);
        // The emblem's right edge keeps the style's side inset: 360 − 30 = 330 for geometri and
        // stabilo, 360 − 34 = 326 for the four between them.
        EXPECT_NEAR(scene.emblem->x + 62, i == 0 || i == 5 ? 330 : 326, 1e-9);
      }
    }
  }
}

TEST(ShareCardTest, OnlyLambang) {
  Canvas canvas;
  CardScene kufi = ShareCard(sessionCard(), StickerStyle::kufi, {"Lambang"}).layout(canvas.cr);
  // With no item on, kufi still has its Arabic word but drops the meta line altogether rather than
  // keeping an empty one.
  ASSERT_NE(kufi.find(Role::arabic), nullptr);
  EXPECT_EQ(kufi.find(Role::arabic)->text.text(), "\u0627\u0642\u0631\u0623");
  EXPECT_EQ(kufi.find(Role::meta), nullptr);
  EXPECT_TRUE(kufi.emblem);
  CardScene stabilo = ShareCard(sessionCard(), StickerStyle::stabilo, {"Lambang"}).layout(canvas.cr);
  // Stabilo without boxes is left with the brand as its sole text. The size is asserted first
  // because the next line indexes into the list.
  ASSERT_EQ(stabilo.texts.size(), 1u);
  EXPECT_EQ(stabilo.texts[0].role, Role::brand);
  EXPECT_TRUE(stabilo.emblem);
  EXPECT_EQ(stabilo.scrimOpacity, 0);
}

TEST(ShareCardTest, TheMetaLineIsCutAfterTwoLines) {
  ShareCardData data = ShareCardData::profile(test::sampleStats("Cahaya Sinar Terang Benderang", 12));
  Canvas canvas;
  // Switching on all keys makes the line long enough to need more than two lines; the check on
  // `neededLines` proves that the cut really happened.
  std::set<std::string> all(canonicalItemOrder().begin(), canonicalItemOrder().end());
  for (StickerStyle style : {StickerStyle::kufi, StickerStyle::geometri}) {
    CardScene scene = ShareCard(data, style, all).layout(canvas.cr);
    const auto* meta = scene.find(Role::meta);
    ASSERT_NE(meta, nullptr);
    EXPECT_GT(meta->text.neededLines(), 2);
    EXPECT_EQ(meta->text.lineCount(), 2);
    // Two lines of 17 × 1.25 make 42.5. With the bottom insets of 34 and 30 the meta line
    // therefore starts at y 563.5 in kufi and 567.5 in geometri.
    EXPECT_NEAR(meta->text.height(), 2 * 17 * 1.25, 1e-6);
    // Cut, not ellipsised: the second line ends in the text's own words.
    const auto lines = meta->text.lineTexts();
    EXPECT_EQ(lines[1].find("\u2026"), std::string::npos);
    // The second line must be a piece of the full text, so nothing may be added at the cut.
    EXPECT_NE(meta->text.text().find(lines[1]), std::string::npos);
    // It sits on the bottom inset.
    EXPECT_NEAR(meta->y + meta->text.height(), 640 - (style == StickerStyle::kufi ? 34 : 30), 1e-6);
  }
}

TEST(ShareCardTest, ALongPageCountShrinksInNaskhiAndBoldOnly) {
  ShareCardData data = sessionCard();
  data.value = "1234567890123";
  Canvas canvas;
  // `data` is captured by reference, so changing `data.value` later changes what the next call
  // lays out.
  auto numberOf = [&](StickerStyle style) {
    CardScene scene = ShareCard(data, style, {}).layout(canvas.cr);
    const auto* n = scene.find(Role::number);
    EXPECT_NE(n, nullptr);
    // A missing number has already failed the expectation above; the zero pair merely avoids a
    // null dereference, since EXPECT does not stop the test.
    return n ? std::pair{n->scale, n->rect()} : std::pair{0.0, CardRect{}};
  };
  for (StickerStyle style : {StickerStyle::naskhi, StickerStyle::bold}) {
    const auto [scale, rect] = numberOf(style);
    EXPECT_LT(scale, 1);
    EXPECT_NEAR(rect.x, 34, 1e-9);  // still at the start
    // The room is 360 − 2 × 34 = 292, and `rect()` has to give the width after scaling for this to
    // hold.
    EXPECT_LE(rect.width, 292 + 1e-6);
  }
  EXPECT_EQ(numberOf(StickerStyle::geometri).first, 1);  // keeps its size
  data.value = "12";
  EXPECT_EQ(numberOf(StickerStyle::bold).first, 1);  // never scaled up
}

TEST(ShareCardTest, TheEmblemClampsItsLevel) {
  Canvas canvas;
  // Levels are held to 1 to 17: −5 and 0 show as 1, 18 shows as 17, and those in between stay as
  // they are.
  const std::pair<std::int64_t, int> cases[] = {{0, 1}, {-5, 1}, {4, 4}, {17, 17}, {18, 17}};
  for (auto [level, shown] : cases) {
    ShareCardData data = sessionCard();
    data.level = level;
    EXPECT_EQ(ShareCard(data, StickerStyle::kufi, {"Lambang"}).layout(canvas.cr).level, shown) << level;
  }
}

TEST(ShareCardTest, StarPath) {
  // The angle is where the first corner lies, seen from the centre (125, 125) at a radius of 120.
  // At −π/2 that is (125, 5), the top; the others follow clockwise because y grows downwards.
  const auto diamond = StarPainter::square(250, 250, -std::numbers::pi / 2);
  const auto upright = StarPainter::square(250, 250, -std::numbers::pi / 4);
  // A corner at 45° lies 120/√2 ≈ 84.85 from the centre on both axes, so the upright square begins
  // at about (209.85, 40.15).
  const double h = 120 / std::sqrt(2.0);
  const StarPoint wantDiamond[] = {{125, 5}, {245, 125}, {125, 245}, {5, 125}};
  const StarPoint wantUpright[] = {{125 + h, 125 - h}, {125 + h, 125 + h}, {125 - h, 125 + h}, {125 - h, 125 - h}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(diamond[k].x, wantDiamond[k].x, 1e-9) << k;
    EXPECT_NEAR(diamond[k].y, wantDiamond[k].y, 1e-9) << k;
    EXPECT_NEAR(upright[k].x, wantUpright[k].x, 1e-9) << k;
    EXPECT_NEAR(upright[k].y, wantUpright[k].y, 1e-9) << k;
  }
  // As stroked: the corners and the two circles are gold, the middle is empty.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 250, 250);
  cairo_t* cr = cairo_create(s);
  StarPainter{}.paint(cr, 250, 250);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  // Coordinates are truncated to a pixel: the outer circle's 125 + 0.66 × 120 = 204.2 reads column
  // 204.
  auto px = [&](double x, double y) {
    auto* row = cairo_image_surface_get_data(s) + int(y) * cairo_image_surface_get_stride(s);
    return reinterpret_cast<std::uint32_t*>(row)[int(x)];
  };
  EXPECT_GT(px(125, 6) >> 24, 0x80u);                 // the diamond's top corner
  EXPECT_GT(px(125 + h - 0.5, 125) >> 24, 0x80u);     // the upright square's side
  EXPECT_GT(px(125 + 0.66 * 120, 125) >> 24, 0x80u);  // the outer circle
  EXPECT_GT(px(125, 125 - 0.4 * 120) >> 24, 0x80u);   // the inner circle
  EXPECT_EQ(px(125, 125), 0u);
  // Gold, un-premultiplied.
  const std::uint32_t edge = px(125, 125 - 0.4 * 120);
  // Cairo stores colour already multiplied by alpha, so it is divided out before comparing. At
  // alpha 204/255 = 0.8 a red of 231 is stored as 185, and 185 / 0.8 gives 231 again.
  const double alpha = (edge >> 24) / 255.0;
  EXPECT_NEAR(((edge >> 16) & 0xFF) / alpha, 0xE7, 3);
  EXPECT_NEAR(((edge >> 8) & 0xFF) / alpha, 0xC1, 3);
  EXPECT_NEAR((edge & 0xFF) / alpha, 0x5C, 3);
  cairo_surface_destroy(s);
  StarPainter a, b;
  EXPECT_FALSE(a.shouldRepaint(b));
  // A change of colour alone must be enough to ask for a repaint.
  b.color = Color{0xFFFFFFFF};
  EXPECT_TRUE(a.shouldRepaint(b));
}

// The scrim as painted on a transparent card, and the brand word's shadow, which reaches three
// times as far in device pixels when the card is painted three times as large.
TEST(ShareCardTest, ScrimAndShadowsAsPainted) {
  // Expected alpha at the card's bottom row, out of 255: 128 is about half opaque, and 0 means no
  // scrim at all.
  const std::pair<StickerStyle, int> scrims[] = {{StickerStyle::geometri, 128},
                                                 {StickerStyle::kufi, 189},
                                                 {StickerStyle::bold, 184},
                                                 {StickerStyle::stabilo, 0}};
  for (auto [style, bottom] : scrims) {
    // A fresh canvas per style, since scrims painted over each other would add up. Column 2 is far
    // left of the texts, so the scrim is measured alone.
    Canvas c;
    ShareCard(sessionCard(), style, {}).paint(c.cr);
    EXPECT_NEAR(c.alpha(2, 639), bottom, 2) << stickerStyleName(style);
    // Row 250 of 640 is at 39 %, just above where the scrim may begin.
    EXPECT_EQ(c.alpha(2, 250), 0) << stickerStyleName(style);  // above 40 %
  }
  Canvas one(1), three(3);
  ShareCard card(sessionCard(), StickerStyle::kufi, {});
  card.paint(one.cr);
  card.paint(three.cr);
  // The scene gives the brand's place in card units, which `darkest` multiplies by the ratio to
  // get device rows.
  const CardScene scene = card.layout(one.cr);
  const auto* brand = scene.find(Role::brand);
  // Four card pixels before the word (it starts at 34): shadow only. At three times the size the
  // same place has about the same shade, so the blur grew with the card.
  auto darkest = [&](Canvas& c, int x, int ratio) {
    // Takes the strongest alpha in one column over the brand's height, so the result does not hang
    // on which letter's shadow is nearest.
    int most = 0;
    for (int y = int(brand->y) * ratio; y < int(brand->y + brand->text.height()) * ratio; ++y)
      most = std::max(most, c.alpha(x, y));
    return most;
  };
  // Column 30 at single size and column 90 at triple size are the same place on the card. A blur
  // fixed in device pixels would have to cross 12 pixels instead of 4 and come out much fainter.
  const int near1 = darkest(one, 30, 1), near3 = darkest(three, 90, 3);
  // Without this, two canvases with no shadow at all would pass the comparison below.
  EXPECT_GT(near1, 8) << near3;
  EXPECT_NEAR(near3, near1, 4);
  EXPECT_EQ(one.alpha(2, 5), 0);
}

TEST(ShareCardTest, TheCardFamiliesReachTheirFonts) {
  // The default font map belongs to Pango and is not released here; the context created from it is
  // ours and is.
  PangoFontMap* map = pango_cairo_font_map_get_default();
  PangoContext* ctx = pango_font_map_create_context(map);
  const std::pair<const char*, const char*> cases[] = {{"PTSerif", "PTSerif-"},
                                                       {"ReemKufi", "ReemKufi-"},
                                                       {"Amiri", "Amiri"}};
  for (auto [family, file] : cases) {
    PangoFontDescription* d = pango_font_description_from_string(family);
    pango_font_description_set_weight(d, PANGO_WEIGHT_BOLD);
    // Fontconfig answers an unknown family with a substitute, so getting a font proves nothing;
    // the file name behind it has to be checked.
    PangoFont* font = pango_font_map_load_font(map, ctx, d);
    ASSERT_TRUE(PANGO_IS_FC_FONT(font)) << family;
    FcChar8* path = nullptr;
    // `path` points into the font's pattern and is not a copy, so it is read before the font is
    // released and is never freed here.
    FcPatternGetString(pango_fc_font_get_pattern(PANGO_FC_FONT(font)), FC_FILE, 0, &path);
    ASSERT_NE(path, nullptr);
    EXPECT_NE(std::string(reinterpret_cast<char*>(path)).find(file), std::string::npos) << family << ": " << path;
    g_object_unref(font);
    pango_font_description_free(d);
  }
  // PT Serif has 400 and 700 only: 900 falls to the bold file.
  PangoFontDescription* heavy = pango_font_description_from_string("PTSerif");
  // PANGO_WEIGHT_HEAVY is 900; the match is expected to settle on the file with "-700-" in its
  // name.
  pango_font_description_set_weight(heavy, PANGO_WEIGHT_HEAVY);
  PangoFont* font = pango_font_map_load_font(map, ctx, heavy);
  FcChar8* path = nullptr;
  FcPatternGetString(pango_fc_font_get_pattern(PANGO_FC_FONT(font)), FC_FILE, 0, &path);
  EXPECT_NE(std::string(reinterpret_cast<char*>(path)).find("-700-"), std::string::npos) << path;
  g_object_unref(font);
  pango_font_description_free(heavy);
  g_object_unref(ctx);
}

}  // namespace
}  // namespace td
