#pragma once
// The application's one light theme: palette, colour scheme, text roles, the card look, and the CSS
// that carries them into GTK. Everything here but light()/install() works without a display.
#include <cairo.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <pango/pango.h>

#include <cstdint>
#include <optional>
#include <string>

namespace td {

// A 32-bit ARGB colour (0xAARRGGBB).
struct Color {
  std::uint32_t argb = 0;

  constexpr double a() const { return ((argb >> 24) & 0xFF) / 255.0; }
  constexpr double r() const { return ((argb >> 16) & 0xFF) / 255.0; }
  constexpr double g() const { return ((argb >> 8) & 0xFF) / 255.0; }
  constexpr double b() const { return (argb & 0xFF) / 255.0; }
  // The same colour with its alpha multiplied by `opacity` (0..1).
  constexpr Color withOpacity(double opacity) const {
    double alpha = a() * opacity;
    auto a8 = static_cast<std::uint32_t>(alpha * 255.0 + 0.5);
    return Color{(a8 << 24) | (argb & 0x00FFFFFF)};
  }
  constexpr bool operator==(const Color&) const = default;

  // CSS form: "#rrggbb" when opaque, else "rgba(r,g,b,a)" (locale-independent).
  std::string css() const;
  void setSource(cairo_t* cr) const { cairo_set_source_rgba(cr, r(), g(), b(), a()); }
};

// The palette; names describe the colour, the comments its use.
namespace palette {
inline constexpr Color green{0xFF1F6B4A};      // primary: filled buttons, focus, progress
inline constexpr Color deepGreen{0xFF14503A};  // text on the primary container, statistic figures
inline constexpr Color mint{0xFFDDEEDF};       // primary container, icon tiles, selected chip
inline constexpr Color ink{0xFF1C2B24};        // all text by default, icons, snack bar
inline constexpr Color muted{0xFF5F6F66};      // secondary lines, labels
inline constexpr Color faint{0xFF8E9A92};      // outline, hints, chevrons
inline constexpr Color line{0xFFE7DCC5};       // every 1 px border, dividers
inline constexpr Color sand{0xFFF1EBDD};       // chips, tracks, segmented background
inline constexpr Color darkSand{0xFFEAE2D1};   // highest surface container
inline constexpr Color paper{0xFFFBF8F1};      // cards, inputs, popups
inline constexpr Color page{0xFFF7F3EA};       // canvas, dialogs, sheets, behind every screen
inline constexpr Color gold{0xFFB4820A};       // tertiary, level and rank accents, initials
inline constexpr Color cream{0xFFF4E7C6};      // tertiary container, default avatar
inline constexpr Color darkGold{0xFF5C4300};   // text on the tertiary container
inline constexpr Color rose{0xFFB56F86};       // secondary
inline constexpr Color paleRose{0xFFF3E3E8};   // secondary container
inline constexpr Color plum{0xFF6E2A44};       // text on the secondary container
inline constexpr Color errorRed{0xFFA33A2A};   // error role, destructive actions, unread dot
inline constexpr Color white{0xFFFFFFFF};
inline constexpr Color transparent{0x00000000};
inline constexpr Color tartilGold{0xFF9A6B00};  // tartil switched on
}  // namespace palette

// The light Material-style colour scheme of seed 0xFF1F6B4A, every role fixed.
struct ColorScheme {
  Color primary{0xFF1F6B4A}, onPrimary{0xFFFFFFFF}, primaryContainer{0xFFDDEEDF}, onPrimaryContainer{0xFF14503A};
  Color primaryFixed{0xFFABF2CA}, primaryFixedDim{0xFF90D5AF}, onPrimaryFixed{0xFF002113},
      onPrimaryFixedVariant{0xFF005234};
  Color secondary{0xFFB56F86}, onSecondary{0xFFFFFFFF}, secondaryContainer{0xFFF3E3E8},
      onSecondaryContainer{0xFF6E2A44};
  Color secondaryFixed{0xFFD0E8D7}, secondaryFixedDim{0xFFB4CCBC}, onSecondaryFixed{0xFF0B1F15},
      onSecondaryFixedVariant{0xFF364B3F};
  Color tertiary{0xFFB4820A}, onTertiary{0xFFFFFFFF}, tertiaryContainer{0xFFF4E7C6}, onTertiaryContainer{0xFF5C4300};
  Color tertiaryFixed{0xFFC0E9FA}, tertiaryFixedDim{0xFFA4CDDD}, onTertiaryFixed{0xFF001F28},
      onTertiaryFixedVariant{0xFF234C5A};
  Color error{0xFFA33A2A}, onError{0xFFFFFFFF}, errorContainer{0xFFFFDAD6}, onErrorContainer{0xFF410002};
  Color surface{0xFFFBF8F1}, onSurface{0xFF1C2B24}, onSurfaceVariant{0xFF5F6F66};
  Color surfaceDim{0xFFD6DBD5}, surfaceBright{0xFFF5FBF4};
  Color surfaceContainerLowest{0xFFFFFFFF}, surfaceContainerLow{0xFFFBF8F1}, surfaceContainer{0xFFF1EBDD},
      surfaceContainerHigh{0xFFF1EBDD}, surfaceContainerHighest{0xFFEAE2D1};
  Color outline{0xFF8E9A92}, outlineVariant{0xFFE7DCC5};
  Color shadow{0xFF000000}, scrim{0xFF000000};
  Color inverseSurface{0xFF2C322E}, onInverseSurface{0xFFEDF2EC}, inversePrimary{0xFF90D5AF};
  Color surfaceTint{0xFF246A4B};
};

// One text role. Sizes are in logical pixels; lineHeight is a multiple of the size (0 = the font's).
struct TextStyle {
  std::string family;
  double size = 14;
  int weight = 400;
  double lineHeight = 0;
  Color color = palette::ink;
  double letterSpacing = 0;

  TextStyle withSize(double s) const {
    auto t = *this;
    t.size = s;
    return t;
  }
  TextStyle withWeight(int w) const {
    auto t = *this;
    t.weight = w;
    return t;
  }
  TextStyle withColor(Color c) const {
    auto t = *this;
    t.color = c;
    return t;
  }
  TextStyle withLetterSpacing(double l) const {
    auto t = *this;
    t.letterSpacing = l;
    return t;
  }

  // Family, absolute size, weight, colour, letter spacing and line height (lineHeight × size) as
  // Pango attributes (GTK 3 CSS has no line height). The caller owns the list.
  PangoAttrList* attributes() const;
  PangoFontDescription* fontDescription() const;  // caller frees
};

struct TextTheme {
  TextStyle displayLarge, displayMedium, displaySmall;
  TextStyle headlineLarge, headlineMedium, headlineSmall;
  TextStyle titleLarge, titleMedium, titleSmall;
  TextStyle bodyLarge, bodyMedium, bodySmall;
  TextStyle labelLarge, labelMedium, labelSmall;
};

// Adds the rectangle (x, y, w, h) with corners of `radius` (at most half the shorter side) as a new
// sub-path of the current path.
void roundedRectPath(cairo_t* cr, double x, double y, double w, double h, double radius);
// Whether the desktop wants animations (GTK's gtk-enable-animations): changes without them happen at once.
bool animationsEnabled();

// The card look that screens draw themselves: a fill, a 1 px line border, rounded corners, no shadow.
struct BoxDecoration {
  Color color = palette::paper;
  Color borderColor = palette::line;
  double borderWidth = 1;
  double radius = 20;

  // Fills and strokes the rounded rectangle (x, y, w, h), the border inside the bounds.
  void paint(cairo_t* cr, double x, double y, double w, double h) const;
  // Adds the rounded outline (inset by half the border) as the current path.
  void path(cairo_t* cr, double x, double y, double w, double h) const;
};

struct CardDecorationArgs {
  std::optional<Color> color;
  double radius = 20;
};

struct AppTheme {
  AppTheme() = delete;

  static inline constexpr const char* kSansFamily = "PlusJakartaSans";
  static inline constexpr const char* kSerifFamily = "Newsreader";
  static inline constexpr const char* kArabicFamily = "Amiri";

  static const ColorScheme& scheme();
  static TextTheme textTheme();
  // AppTheme::cardDecoration(), cardDecoration({.radius = 16}), cardDecoration({.color = c, .radius = 16}).
  static BoxDecoration cardDecoration(CardDecorationArgs args = {});

  // The whole theme as one style sheet (page canvas, components, the kit's classes).
  static std::string css();
  // The theme's one provider (created on first use; needs GTK initialised).
  static Glib::RefPtr<Gtk::CssProvider> light();
  // Installs light() for the default screen at application priority (once; later calls do nothing).
  static void install();
};

// Text into a label as plain text (never markup), cut and ellipsized as ui/shown_text.h says, with
// the role's attributes.
void setStyledText(Gtk::Label& label, const std::string& text, const TextStyle& style);
void applyTextStyle(Gtk::Label& label, const TextStyle& style);

}  // namespace td
