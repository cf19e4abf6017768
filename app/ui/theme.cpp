#include "ui/theme.h"

#include <gtkmm/stylecontext.h>

#include <charconv>
#include <cmath>
#include <numbers>

#include "ui/assets.h"
#include "ui/focus_scroll.h"
#include "ui/fonts.h"
#include "ui/keys.h"
#include "ui/shown_text.h"

namespace td {

namespace {

// Locale-independent short decimal ("0.12", "15", "12.5").
std::string num(double v) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::round(v * 1000) / 1000, std::chars_format::general);
  return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

std::string px(double v) { return num(v) + "px"; }

}  // namespace

std::string Color::css() const {
  auto byte = [](std::uint32_t v) { return static_cast<int>(v & 0xFF); };
  if (((argb >> 24) & 0xFF) == 0xFF) {
    static const char* hex = "0123456789abcdef";
    std::string s = "#";
    for (int shift = 20; shift >= 0; shift -= 4) s += hex[(argb >> shift) & 0xF];
    return s;
  }
  return "rgba(" + std::to_string(byte(argb >> 16)) + "," + std::to_string(byte(argb >> 8)) + "," +
         std::to_string(byte(argb)) + "," + num(a()) + ")";
}

PangoFontDescription* TextStyle::fontDescription() const {
  ui::ensureAppFontFamily(family);
  PangoFontDescription* d = pango_font_description_new();
  pango_font_description_set_family(d, family.c_str());
  pango_font_description_set_absolute_size(d, size * PANGO_SCALE);
  pango_font_description_set_weight(d, static_cast<PangoWeight>(weight));
  return d;
}

PangoAttrList* TextStyle::attributes() const {
  PangoAttrList* list = pango_attr_list_new();
  PangoFontDescription* d = fontDescription();
  pango_attr_list_insert(list, pango_attr_font_desc_new(d));
  pango_font_description_free(d);
  auto c16 = [](double v) { return static_cast<guint16>(std::lround(v * 65535)); };
  pango_attr_list_insert(list, pango_attr_foreground_new(c16(color.r()), c16(color.g()), c16(color.b())));
  if (color.a() < 1) pango_attr_list_insert(list, pango_attr_foreground_alpha_new(c16(color.a())));
  if (letterSpacing != 0)
    pango_attr_list_insert(list,
                           pango_attr_letter_spacing_new(static_cast<int>(std::lround(letterSpacing * PANGO_SCALE))));
  // A multiple of the font size (not of the font's own height, which Pango's factor form would use).
  if (lineHeight > 0)
    pango_attr_list_insert(list, pango_attr_line_height_new_absolute(
                                     static_cast<int>(std::lround(lineHeight * size * PANGO_SCALE))));
  return list;
}

bool animationsEnabled() {
  gboolean enabled = TRUE;
  g_object_get(gtk_settings_get_default(), "gtk-enable-animations", &enabled, nullptr);
  return enabled;
}

void roundedRectPath(cairo_t* cr, double x, double y, double w, double h, double radius) {
  const double r = std::max(0.0, std::min({radius, w / 2, h / 2}));
  constexpr double pi = std::numbers::pi;
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -pi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, pi / 2);
  cairo_arc(cr, x + r, y + h - r, r, pi / 2, pi);
  cairo_arc(cr, x + r, y + r, r, pi, 3 * pi / 2);
  cairo_close_path(cr);
}

void BoxDecoration::path(cairo_t* cr, double x, double y, double w, double h) const {
  const double inset = borderWidth / 2;
  roundedRectPath(cr, x + inset, y + inset, w - 2 * inset, h - 2 * inset, radius - inset);
}

void BoxDecoration::paint(cairo_t* cr, double x, double y, double w, double h) const {
  cairo_save(cr);
  path(cr, x, y, w, h);
  color.setSource(cr);
  cairo_fill_preserve(cr);
  if (borderWidth > 0) {
    borderColor.setSource(cr);
    cairo_set_line_width(cr, borderWidth);
    cairo_stroke(cr);
  }
  cairo_new_path(cr);
  cairo_restore(cr);
}

const ColorScheme& AppTheme::scheme() {
  static const ColorScheme s;
  return s;
}

TextTheme AppTheme::textTheme() {
  auto serif = [](double size, int weight, double lh) {
    return TextStyle{kSerifFamily, size, weight, lh, palette::ink, -0.2};
  };
  auto sans = [](double size, int weight, double lh, Color c = palette::ink) {
    return TextStyle{kSansFamily, size, weight, lh, c, 0};
  };
  return TextTheme{
      .displayLarge = serif(52, 500, 1.05),
      .displayMedium = serif(42, 500, 1.05),
      .displaySmall = serif(34, 500, 1.1),
      .headlineLarge = serif(30, 600, 1.15),
      .headlineMedium = serif(28, 600, 1.15),
      .headlineSmall = serif(24, 600, 1.2),
      .titleLarge = serif(22, 600, 1.2),
      .titleMedium = sans(16, 700, 1.3),
      .titleSmall = sans(14, 700, 1.3),
      .bodyLarge = sans(16, 400, 1.5),
      .bodyMedium = sans(14, 400, 1.45),
      .bodySmall = sans(12.5, 400, 1.4, palette::muted),
      .labelLarge = sans(15, 700, 0),
      .labelMedium = sans(12.5, 600, 0),
      .labelSmall = sans(11, 600, 0, palette::muted),
  };
}

BoxDecoration AppTheme::cardDecoration(CardDecorationArgs args) {
  return BoxDecoration{args.color.value_or(palette::paper), palette::line, 1, args.radius};
}

std::string AppTheme::css() {
  using namespace palette;
  const auto& s = scheme();
  const std::string sansFamily = std::string("\"") + kSansFamily + "\", sans-serif";
  const std::string serifFamily = std::string("\"") + kSerifFamily + "\", serif";
  auto rule = [](const std::string& sel, const std::string& body) { return sel + " {\n" + body + "}\n"; };
  auto decl = [](const std::string& k, const std::string& v) { return "  " + k + ": " + v + ";\n"; };
  auto flat = decl("background-image", "none") + decl("box-shadow", "none") + decl("text-shadow", "none") +
              decl("-gtk-icon-shadow", "none");
  std::string c;
  // Canvas: the page colour behind every screen; screens themselves stay transparent.
  c += rule("window, .td-canvas",
            decl("background-color", page.css()) + decl("color", ink.css()) + decl("font-family", sansFamily));
  c += rule(".td-page, .td-appbar, stack", decl("background-color", transparent.css()));
  c += rule(".td-appbar", decl("color", ink.css()) + decl("padding", "4px 8px") + decl("min-height", "56px"));
  c += rule(".td-appbar-title",
            decl("font-family", serifFamily) + decl("font-size", px(22)) + decl("font-weight", "600"));
  c += rule("image, .td-icon", decl("color", ink.css()));

  // Buttons.
  c += rule("button.td-filled", flat + decl("min-height", px(52)) + decl("min-width", px(64)) +
                                    decl("padding", "0 22px") + decl("border-radius", px(14)) + decl("border", "none") +
                                    decl("background-color", s.primary.css()) + decl("color", s.onPrimary.css()) +
                                    decl("font-family", sansFamily) + decl("font-size", px(15)) +
                                    decl("font-weight", "700") + decl("transition", "background-color 150ms ease-out"));
  c += rule("button.td-filled:hover", decl("background-color", Color{0xFF2A7855}.css()));
  c += rule("button.td-filled:active", decl("background-color", deepGreen.css()));
  c += rule("button.td-filled:disabled",
            decl("background-color", ink.withOpacity(0.12).css()) + decl("color", ink.withOpacity(0.38).css()));
  c += rule("button.td-outlined",
            flat + decl("min-height", px(52)) + decl("min-width", px(64)) + decl("padding", "0 20px") +
                decl("border-radius", px(14)) + decl("border", "1px solid " + line.css()) +
                decl("background-color", paper.css()) + decl("color", ink.css()) + decl("font-family", sansFamily) +
                decl("font-size", px(15)) + decl("font-weight", "600"));
  c += rule("button.td-outlined:hover", decl("background-color", sand.css()));
  c += rule("button.td-outlined:disabled", decl("color", ink.withOpacity(0.38).css()));
  c += rule("button.td-elevated", decl("border-radius", px(14)));
  c += rule("button.td-text", flat + decl("border", "none") + decl("background-color", transparent.css()) +
                                  decl("color", s.primary.css()) + decl("font-family", sansFamily) +
                                  decl("font-size", px(14)) + decl("font-weight", "700") +
                                  decl("border-radius", px(20)) + decl("padding", "8px 12px"));
  c += rule("button.td-text:hover", decl("background-color", green.withOpacity(0.08).css()));
  c += rule("button.td-text:disabled", decl("color", ink.withOpacity(0.38).css()));
  c += rule("button.td-icon-button", flat + decl("border", "none") + decl("background-color", transparent.css()) +
                                         decl("border-radius", px(20)) + decl("padding", px(8)) +
                                         decl("color", ink.css()));
  c += rule("button.td-icon-button:hover", decl("background-color", ink.withOpacity(0.06).css()));
  // Keyboard focus: a ring in the primary colour inside the control (GTK draws it once the keyboard
  // is used in the window); on a filled button, where green would not show, a light one.
  auto ring = [&](Color colour, double offset, double radius) {
    return decl("outline-color", colour.css()) + decl("outline-style", "solid") + decl("outline-width", px(2)) +
           decl("outline-offset", px(offset)) + decl("-gtk-outline-radius", px(radius));
  };
  // The radius is that of the ring's outer edge: concentric with the control's corners, it is the
  // control's radius less the ring's distance from its edge (offset + width).
  c += rule("button:focus", ring(s.primary, -2, 14));
  c += rule("button.td-filled:focus", ring(white.withOpacity(0.9), -4, 12));
  c += rule("button.td-text:focus, button.td-icon-button:focus", ring(s.primary, -2, 18));
  // A row's ring has the row's square shape, clear of the 1 px border of a card it stands in; in a
  // card of rows (TdGroup, ui::CardBox clipping its rows) the card's curve at its first and last
  // rows (a square ring there was cut off by the card's corners).
  c += rule("button.td-row:focus", ring(s.primary, -4, 0));
  const std::string cardRing = px(AppTheme::cardDecoration().radius - 2);
  c += rule(".td-rows-card > :first-child button.td-row:focus, .td-rows-card > button.td-row:first-child:focus",
            decl("-gtk-outline-top-left-radius", cardRing) + decl("-gtk-outline-top-right-radius", cardRing));
  c += rule(".td-rows-card > :last-child button.td-row:focus, .td-rows-card > button.td-row:last-child:focus",
            decl("-gtk-outline-bottom-left-radius", cardRing) + decl("-gtk-outline-bottom-right-radius", cardRing));
  c += rule("button.td-segment:focus", ring(s.primary, -2, 10));
  // A round button (the chat's send, the explorer's "+"), filled: a round ring just outside it, on
  // the ground it stands on (inside, a small circle left the ring a thin line).
  c += rule("button.td-round:focus", ring(s.primary, 2, 999));
  // A tappable tile (a podium place), with cards of its own inside (a dark green one): the ring
  // just outside it, on the ground it stands on.
  c += rule("button.td-tile:focus", ring(s.primary, 2, 16 + 4));
  // Panels made controls (ui/keys.h) draw their ring themselves; without this, GTK's faint dashed one.
  c += rule(".td-activatable", ring(s.primary, -2, 12));
  // A scrolled window holding the keyboard itself, to scroll by keys (ui/focus_scroll.h).
  c += rule(".td-scroll-pane", ring(s.primary, 0, 12));
  // A switch's ring goes round the whole switch, on the ground it stands on, so it shows on a green
  // track as on a sand one (drawn by switchesShowTheirFocus; GTK's own went on the thumb alone).
  c += rule("switch:focus", ring(s.primary, 2, 999));
  c += rule("switch slider", decl("outline-style", "none"));

  // Text input.
  c += rule("entry.td-input, .td-input entry", flat + decl("background-color", paper.css()) + decl("color", ink.css()) +
                                                   decl("border", "1px solid " + line.css()) +
                                                   decl("border-radius", px(14)) + decl("padding", px(16)) +
                                                   decl("font-family", sansFamily) + decl("caret-color", green.css()));
  c += rule("entry.td-input:focus, .td-input entry:focus",
            decl("border-color", s.primary.css()) + decl("box-shadow", "inset 0 0 0 0.5px " + s.primary.css()));
  c += rule("entry.td-input image", decl("color", faint.css()));
  c += rule(".td-input-label", decl("color", muted.css()) + decl("font-family", sansFamily));
  c += rule(".td-hint", decl("color", faint.css()) + decl("font-family", sansFamily));

  // Chips.
  c += rule(".td-chip", flat + decl("background-color", sand.css()) + decl("border", "none") +
                            decl("border-radius", "999px") + decl("padding", "6px 14px") + decl("color", ink.css()) +
                            decl("font-family", sansFamily) + decl("font-size", px(12.5)) + decl("font-weight", "600"));
  c += rule(".td-chip:checked, .td-chip.selected", decl("background-color", mint.css()));
  c += rule(".td-chip:focus", decl("-gtk-outline-radius", "999px"));

  // Switch.
  c += rule("switch", flat + decl("background-color", sand.css()) + decl("border", "1px solid " + line.css()) +
                          decl("border-radius", "999px") + decl("color", transparent.css()));
  c += rule("switch:checked", decl("background-color", s.primary.css()) + decl("border-color", transparent.css()));
  c += rule("switch image", decl("color", transparent.css()));
  // A switch the user may not change says so: faded, as disabled controls are.
  c += rule("switch:disabled", decl("opacity", "0.45"));
  c += rule("switch slider", flat + decl("background-color", white.css()) + decl("border", "none") +
                                 decl("border-radius", "999px") + decl("min-width", px(22)) +
                                 decl("min-height", px(22)));

  // Progress.
  c += rule("progressbar trough", decl("background-color", sand.css()) + decl("border", "none") +
                                      decl("min-height", px(6)) + decl("border-radius", px(4)));
  c += rule("progressbar progress", flat + decl("background-color", s.primary.css()) + decl("border", "none") +
                                        decl("min-height", px(6)) + decl("border-radius", px(4)));
  c += rule("progressbar.td-error progress", decl("background-color", s.error.css()));
  // Our own spinner drawing, encoded for GTK at build time: the theme's one is an SVG, and drawing
  // it would load librsvg (with libxml2 and ICU) for the first screen that waits.
  std::string spinner = decl("color", s.primary.css());
  if (auto file = ui::resolveAsset("assets/symbolic/process-working-symbolic.symbolic.png")) {
    if (char* uri = g_filename_to_uri(file->c_str(), nullptr, nullptr)) {
      spinner += decl("-gtk-icon-source", "-gtk-recolor(url(\"" + std::string(uri) + "\"))");
      g_free(uri);
    }
  }
  c += rule("spinner", spinner);

  // Overlay routes: scrim, dialog, bottom sheet, snack bar.
  c += rule(".td-scrim", decl("background-color", s.scrim.withOpacity(0.54).css()));
  c += rule(".td-scrim.td-sheet-scrim", decl("background-color", s.scrim.withOpacity(0.32).css()));
  c += rule(".td-dialog", decl("background-color", page.css()) + decl("border-radius", px(24)) +
                              decl("padding", px(24)) +
                              decl("box-shadow", "0 8px 28px " + ink.withOpacity(0.18).css()));
  c += rule(".td-dialog-title",
            decl("font-family", serifFamily) + decl("font-size", px(24)) + decl("font-weight", "600"));
  c += rule(".td-sheet",
            decl("background-color", page.css()) + decl("border-radius", "28px 28px 0 0") + decl("border", "none"));
  c += rule(".td-sheet-handle", decl("background-color", line.css()) + decl("min-width", px(32)) +
                                    decl("min-height", px(4)) + decl("border-radius", px(2)));
  c += rule(".td-snackbar", decl("background-color", ink.css()) + decl("color", white.css()) +
                                decl("border-radius", px(12)) + decl("padding", "14px 16px") +
                                decl("font-family", sansFamily) + decl("font-size", px(14)) +
                                decl("box-shadow", "0 4px 12px " + ink.withOpacity(0.2).css()));
  c += rule(".td-snackbar label", decl("color", white.css()));

  // Popups and tooltips (popovers).
  c += rule("popover, menu, .td-popup", flat + decl("background-color", paper.css()) +
                                            decl("border", "1px solid " + line.css()) + decl("border-radius", px(16)) +
                                            decl("color", ink.css()));
  c += rule("popover.td-tooltip", decl("padding", "6px 10px") + decl("border-radius", px(8)) +
                                      decl("background-color", ink.withOpacity(0.9).css()) +
                                      decl("border-color", transparent.css()) + decl("color", white.css()));
  c += rule("popover.td-tooltip label", decl("color", white.css()));

  // Dividers.
  c += rule("separator, .td-divider", decl("background-color", line.css()) + decl("min-height", px(1)) +
                                          decl("min-width", px(1)) + decl("margin", "0"));

  // List tile and tab bar.
  c += rule(".td-list-tile image", decl("color", muted.css()));
  c += rule(".td-list-tile-title", decl("font-size", px(15)) + decl("font-weight", "600") + decl("color", ink.css()));
  c += rule(".td-list-tile-subtitle", decl("font-size", px(12.5)) + decl("color", muted.css()));
  c += rule(".td-tabbar", decl("border-bottom", "1px solid " + line.css()));
  c += rule(".td-tab", flat + decl("border", "none") + decl("border-radius", "0") +
                           decl("background-color", transparent.css()) + decl("color", muted.css()) +
                           decl("font-size", px(13.5)) + decl("font-weight", "500") +
                           decl("border-bottom", "2px solid transparent"));
  c += rule(".td-tab:checked, .td-tab.selected",
            decl("color", ink.css()) + decl("font-weight", "700") + decl("border-bottom-color", s.primary.css()));

  // Kit: a tappable row and the segmented switch.
  c += rule("button.td-row", flat + decl("border", "none") + decl("border-radius", "0") + decl("padding", "0") +
                                 decl("background-color", transparent.css()) +
                                 decl("transition", "background-color 120ms ease-out"));
  c += rule("button.td-row:hover", decl("background-color", ink.withOpacity(0.04).css()));
  c += rule("button.td-row:active", decl("background-color", ink.withOpacity(0.09).css()));
  // A tappable tile: the row's highlight in a rounded shape, no frame of the toolkit's.
  c += rule("button.td-tile", flat + decl("border", "none") + decl("border-radius", px(16)) + decl("padding", "0") +
                                  decl("background-color", transparent.css()) +
                                  decl("transition", "background-color 120ms ease-out"));
  c += rule("button.td-tile:hover", decl("background-color", ink.withOpacity(0.04).css()));
  c += rule("button.td-tile:active", decl("background-color", ink.withOpacity(0.09).css()));
  // The bar's sand and the selected segment's shadow are drawn by the switch itself.
  c += rule(".td-segmented", decl("padding", px(4)));
  c += rule("button.td-segment", flat + decl("border", "none") + decl("min-height", px(38)) + decl("padding", "0 8px") +
                                     decl("border-radius", px(10)) + decl("background-color", transparent.css()) +
                                     decl("color", muted.css()) + decl("font-family", sansFamily) +
                                     decl("font-size", px(13.5)) + decl("font-weight", "500") +
                                     decl("transition", "background-color 180ms ease-out, color 180ms ease-out"));
  c += rule("button.td-segment.selected",
            decl("background-color", paper.css()) + decl("color", ink.css()) + decl("font-weight", "700"));
  return c;
}

Glib::RefPtr<Gtk::CssProvider> AppTheme::light() {
  static Glib::RefPtr<Gtk::CssProvider> provider = [] {
    auto p = Gtk::CssProvider::create();
    p->load_from_data(css());
    return p;
  }();
  return provider;
}

namespace {
// GTK 3 draws a switch's focus on its thumb only: the ring of the switch as a whole is drawn here,
// after the switch itself, as the theme styles it.
gboolean drawSwitch(GtkWidget* widget, cairo_t* cr) {
  gboolean done = FALSE;
  g_signal_chain_from_overridden_handler(widget, cr, &done);
  if (gtk_widget_has_visible_focus(widget))
    gtk_render_focus(gtk_widget_get_style_context(widget), cr, 0, 0, gtk_widget_get_allocated_width(widget),
                     gtk_widget_get_allocated_height(widget));
  return done;
}
}  // namespace

void AppTheme::install() {
  static bool done = false;
  if (done) return;
  done = true;
  Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), light(),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  ui::nameButtonsByTooltips();
  ui::scrollPanesShowTheirFocus();
  g_signal_override_class_handler("draw", GTK_TYPE_SWITCH, G_CALLBACK(drawSwitch));
}

void applyTextStyle(Gtk::Label& label, const TextStyle& style) {
  PangoAttrList* attrs = style.attributes();
  gtk_label_set_attributes(label.gobj(), attrs);
  pango_attr_list_unref(attrs);
}

void setStyledText(Gtk::Label& label, const std::string& text, const TextStyle& style) {
  ui::setShownText(label, text, style.letterSpacing == 0);
  applyTextStyle(label, style);
}

}  // namespace td
