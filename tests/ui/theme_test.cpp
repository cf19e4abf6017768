/*
 * Checks the theme from its values down to painted pixels: card decoration, colour texts and the
 * style sheet are compared as data, while the page colour, the spinner, the line height and the
 * fonts are judged by what GTK and Pango really draw or lay out. The drawing tests show a window,
 * let the main loop settle, and then paint the widget into a cairo surface of their own, so those
 * steps must keep that order. The locale is state of the whole process, so the test that changes
 * it puts it back.
 */
#include <gtest/gtest.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>
#include <pango/pangocairo.h>

#include <clocale>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "support/loop.h"
#include "support/widget_fixture.h"
#include "ui/assets.h"
#include "ui/fonts.h"
#include "ui/hex_color.h"
#include "ui/navigator.h"
#include "ui/theme.h"

using namespace td;

TEST(Theme, CardDecorationDefaultsAndOverrides) {
  // An override replaces only its own default; the border is the same in all four rows.
  struct Case {
    CardDecorationArgs args;
    Color fill;
    double radius;
  } cases[] = {
      {{}, palette::paper, 20},
      {{.color = Color{0xFFDDEEDF}}, Color{0xFFDDEEDF}, 20},
      {{.radius = 16}, palette::paper, 16},
      {{.color = Color{0xFFF4E7C6}, .radius = 16}, Color{0xFFF4E7C6}, 16},
  };
  for (const auto& c : cases) {
    BoxDecoration d = AppTheme::cardDecoration(c.args);
    EXPECT_EQ(d.color, c.fill);
    EXPECT_EQ(d.radius, c.radius);
    EXPECT_EQ(d.borderColor, Color{0xFFE7DCC5});
    EXPECT_EQ(d.borderWidth, 1);
  }
}

TEST(Theme, CssFormsAreLocaleIndependent) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because the next setlocale call may overwrite the text it points to.
  std::string saved = old ? old : "C";
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // a decimal comma, when the locale exists
  EXPECT_EQ(palette::errorRed.css(), "#a33a2a");
  // The alpha is held as a byte: 0.12 * 255 rounds to 31, and 31 / 255 prints as 0.122. A decimal
  // comma here would break the rgba() list.
  EXPECT_EQ(palette::errorRed.withOpacity(0.12).css(), "rgba(163,58,42,0.122)");
  EXPECT_NE(AppTheme::css().find("rgba(28,43,36,0.039)"), std::string::npos);  // the segment shadow
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(Theme, StyleSheetCarriesThePaletteAndLoadsCleanly) {
  std::string css = AppTheme::css();
  // Canvas, cards/inputs, lines, primary, error red, ink and the sand tracks.
  for (const char* hex : {"#f7f3ea", "#fbf8f1", "#e7dcc5", "#1f6b4a", "#a33a2a", "#1c2b24", "#f1ebdd", "#ddeedf"})
    EXPECT_NE(css.find(hex), std::string::npos) << hex;
  EXPECT_NE(css.find("\"PlusJakartaSans\""), std::string::npos);
  EXPECT_NE(css.find("\"Newsreader\""), std::string::npos);

  auto provider = Gtk::CssProvider::create();
  std::string errors;
  // Parse errors arrive through this signal and a failed load may also throw, so both end in
  // `errors` and a failure prints them all. GTK counts lines from 0.
  provider->signal_parsing_error().connect(
      [&](const Glib::RefPtr<const Gtk::CssSection>& section, const Glib::Error& e) {
        errors += std::to_string(section->get_start_line() + 1) + ": " + e.what() + "\n";
      });
  try {
    provider->load_from_data(css);
  } catch (const Glib::Error& e) {
    errors += e.what();
  }
  EXPECT_EQ(errors, "");
}

TEST(Theme, ErrorRoleIsTheAppRedNotTheSeedOne) {
  EXPECT_EQ(AppTheme::scheme().error, Color{0xFFA33A2A});
  EXPECT_EQ(AppTheme::scheme().surfaceTint, Color{0xFF246A4B});
}

// One reader, each caller's fallback and rule for long texts: the group screens take more than eight
// digits as unreadable, the reading screen keeps the low eight of up to sixteen.
TEST(Theme, HexColourTextsWithTheCallersFallbackAndRule) {
  constexpr Color kFallback{0xFF9E9E9E};
  using ui::LongHex;
  // Six digits get the alpha FF, while three are taken as a plain number: FFF gives 0x00000FFF,
  // not white. Nine digits under the low-eight rule lose the first, so 123456789 gives 0x23456789.
  // A sign makes the text unreadable, though a number parser might accept one.
  struct Case {
    std::optional<std::string> text;
    LongHex rule;
    std::uint32_t argb;
  } cases[] = {
      {"#1F6B4A", LongHex::fallback, 0xFF1F6B4A},
      {"1f6b4a", LongHex::lowEightDigits, 0xFF1F6B4A},
      {" # a33a2a \n", LongHex::fallback, 0xFFA33A2A},
      {"#80a33a2a", LongHex::fallback, 0x80A33A2A},
      {"FFF", LongHex::lowEightDigits, 0x00000FFF},
      {std::nullopt, LongHex::fallback, kFallback.argb},
      {"", LongHex::lowEightDigits, kFallback.argb},
      {"   ", LongHex::fallback, kFallback.argb},
      {"#a33a2g", LongHex::fallback, kFallback.argb},
      {"-1", LongHex::lowEightDigits, kFallback.argb},
      {"+a33a2a", LongHex::fallback, kFallback.argb},
      {"123456789", LongHex::fallback, kFallback.argb},
      {"123456789", LongHex::lowEightDigits, 0x23456789},
      {"#1234567890abcdef", LongHex::lowEightDigits, 0x90ABCDEF},
      {"1234567890abcdef1", LongHex::lowEightDigits, kFallback.argb},  // past 64 bits
  };
  for (const auto& c : cases)
    EXPECT_EQ(ui::colorFromHex(c.text, kFallback, c.rule).argb, c.argb)
        << c.text.value_or("(none)") << (c.rule == LongHex::fallback ? " fallback" : " low eight");
}

TEST(Theme, ScreenWithoutBackgroundShowsThePageColour) {
  ui::Navigator nav;
  auto push = nav.push(ui::InstantRoute<>([](ui::Navigator&) { return std::make_unique<Gtk::Label>(""); }));
  Gtk::Window* win = new Gtk::Window();
  win->set_default_size(200, 120);
  win->add(nav.widget());
  win->show_all();
  td::test::settle();
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 120);
  cairo_t* cr = cairo_create(s);
  gtk_widget_draw(GTK_WIDGET(win->gobj()), cr);
  cairo_destroy(cr);
  // The middle of the window, where the empty label paints nothing; a step of 1 per channel is
  // allowed for rounding.
  EXPECT_LE(td::test::colorDistance(td::test::pixelAt(s, 100, 60), 0xFFF7F3EA), 1);
  cairo_surface_destroy(s);
  // Takes the navigator's widget out first: `nav` lives until the end of the test, longer than the
  // window.
  win->remove();
  delete win;
}

namespace {
// Whether a library is loaded into this process, by searching the kernel's list of mapped files
// (Linux only). A list that can't be read counts as not loaded.
bool mapped(const std::string& library) {
  std::ifstream maps("/proc/self/maps");
  const std::string all((std::istreambuf_iterator<char>(maps)), {});
  return all.find(library) != std::string::npos;
}
}  // namespace

// The busy spinner is our drawing, which GTK recolours in the spinner's colour, not the icon
// theme's SVG: drawing that one loads librsvg, libxml2 and ICU into the process.
TEST(Theme, SpinnerDrawsOurRecolouredDrawing) {
  auto file = ui::resolveAsset("assets/symbolic/process-working-symbolic.symbolic.png");
  ASSERT_TRUE(file);
  EXPECT_NE(AppTheme::css().find("-gtk-recolor(url(\"file://" + *file + "\"))"), std::string::npos);

  // Read before the spinner is drawn, as a library loaded earlier by another test can stay mapped
  // and would be blamed on it.
  const bool svgBefore = mapped("librsvg");
  Gtk::Window* win = new Gtk::Window();
  auto* spinner = Gtk::make_managed<Gtk::Spinner>();
  spinner->set_size_request(32, 32);
  spinner->start();
  win->add(*spinner);
  win->show_all();
  td::test::settle();
  const int w = spinner->get_allocated_width(), h = spinner->get_allocated_height();
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  gtk_widget_draw(GTK_WIDGET(spinner->gobj()), cr);
  cairo_destroy(cr);
  // Somewhere on the ring, the primary green at full strength; nothing in its middle.
  int greenest = 1000;
  // Searches the whole picture for the closest pixel, since the ring's position depends on when it
  // is drawn; the starting 1000 is above any distance, which is at most 255.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      greenest = std::min(greenest, td::test::colorDistance(td::test::pixelAt(s, x, y), 0xFF1F6B4A));
  EXPECT_LE(greenest, 24);
  EXPECT_EQ(td::test::pixelAt(s, w / 2, h / 2) >> 24, 0u);
  cairo_surface_destroy(s);
  delete win;
  // Only telling when nothing in this process had loaded it before.
  if (!svgBefore) EXPECT_FALSE(mapped("librsvg"));
}

TEST(Theme, LineHeightReachesTheLayout) {
  // GTK 3 CSS has no line height: the text roles carry it as a Pango attribute.
  PangoFontMap* map = pango_cairo_font_map_get_default();
  PangoContext* ctx = pango_font_map_create_context(map);
  auto height = [&](const TextStyle& style) {
    PangoLayout* l = pango_layout_new(ctx);
    pango_layout_set_text(l, "Baris satu\nBaris dua", -1);
    PangoAttrList* attrs = style.attributes();
    pango_layout_set_attributes(l, attrs);
    pango_attr_list_unref(attrs);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(l, &w, &h);
    g_object_unref(l);
    return h;
  };
  TextStyle body = AppTheme::textTheme().bodyLarge;  // 16 px at 1.5
  // Two lines of 16 * 1.5 make 48 pixels.
  EXPECT_NEAR(height(body), 2 * 16 * 1.5, 2);
  TextStyle tight = body;
  // Without this height the same text must come out lower, so the 48 isn't just the font's own
  // spacing.
  tight.lineHeight = 0;
  EXPECT_LT(height(tight), height(body));
  g_object_unref(ctx);
}

// The capitals alone don't decide the spaces: PTSerif becomes `PT Serif` but PlusJakartaSans stays
// joined, and Amiri's file gives no name at all.
TEST(Fonts, FamilyForFileName) {
  struct {
    const char* file;
    const char* family;
  } cases[] = {
      {"PlusJakartaSans-plus-jakarta-sans-latin-700-normal.woff2", "PlusJakartaSans"},
      {"Newsreader-newsreader-latin-600-normal.woff2", "Newsreader"},
      {"PTSerif-pt-serif-latin-400-normal.woff2", "PT Serif"},
      {"ReemKufi-reem-kufi-arabic-500-normal.woff2", "Reem Kufi"},
      {"Amiri-Regular.ttf", ""},
  };
  for (auto c : cases) EXPECT_EQ(ui::appFontFamilyFor(c.file), c.family) << c.file;
}

TEST(Fonts, AppFamiliesResolveToOurFiles) {
  // A second registration of the folder the GTK environment already registered must still list the
  // files.
  auto again = ui::registerAppFonts(std::string(TD_TEST_BIN_DIR) + "/fonts");
  ASSERT_FALSE(again.registered.empty()) << "fonts missing in " << TD_TEST_BIN_DIR << "/fonts";
  EXPECT_TRUE(again.failed.empty());

  PangoFontMap* map = pango_cairo_font_map_get_default();
  PangoContext* ctx = pango_font_map_create_context(map);
  // Newsreader's files declare "Newsreader 16pt": the scan rule makes them answer to "Newsreader".
  for (auto [family, weight] : {std::pair{"PlusJakartaSans", 700}, std::pair{"Newsreader", 600},
                                std::pair{"Reem Kufi", 400}, std::pair{"Amiri", 400}}) {
    PangoFontDescription* d = pango_font_description_from_string(family);
    pango_font_description_set_weight(d, static_cast<PangoWeight>(weight));
    // Pango hands out a substitute for a family it can't find, so a font that isn't null proves
    // nothing: the loaded font is described again and its family and weight compared with the
    // request.
    PangoFont* f = pango_font_map_load_font(map, ctx, d);
    ASSERT_NE(f, nullptr);
    PangoFontDescription* got = pango_font_describe(f);
    EXPECT_STREQ(pango_font_description_get_family(got), family);
    EXPECT_EQ(pango_font_description_get_weight(got), weight) << family;
    pango_font_description_free(got);
    g_object_unref(f);
    pango_font_description_free(d);
  }
  g_object_unref(ctx);
}
