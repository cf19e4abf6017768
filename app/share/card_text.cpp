/*
 * Lays a text out once, in the constructor, and replays the stored lines on every paint. The
 * constructor cuts the lines to the limit, gives each a baseline in its fixed-height box and
 * gathers the total size and ink bounds. Painting and the shadow share draw(), so both put the
 * glyphs in the same places. The stored lines point into layout_, which therefore has to live as
 * long as they do.
 */
#include "share/card_text.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/alpha_blur.h"
#include "ui/fonts.h"

namespace td {

void setCardFontOptions(PangoContext* context) {
  cairo_font_options_t* o = cairo_font_options_create();
  cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
  pango_cairo_context_set_font_options(context, o);
  cairo_font_options_destroy(o);
  pango_context_set_round_glyph_positions(context, FALSE);
}

CardText::CardText(cairo_t* cr, std::string text, CardFont font, double maxWidth, int maxLines)
    : text_(std::move(text)), font_(std::move(font)) {
  ui::ensureAppFontFamily(font_.family);
  layout_ = pango_cairo_create_layout(cr);
  setCardFontOptions(pango_layout_get_context(layout_));
  // The layout has to be told that its context changed, or it could keep measurements made with
  // the earlier font options.
  pango_layout_context_changed(layout_);

  PangoFontDescription* fd = pango_font_description_new();
  pango_font_description_set_family(fd, font_.family.c_str());
  // An absolute size is in device units, not points, so the screen's font resolution does not
  // alter the card.
  pango_font_description_set_absolute_size(fd, font_.size * PANGO_SCALE);
  pango_font_description_set_weight(fd, static_cast<PangoWeight>(font_.weight));
  pango_font_description_set_style(fd, font_.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  pango_layout_set_font_description(layout_, fd);
  pango_font_description_free(fd);
  if (font_.letterSpacing != 0) {
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_letter_spacing_new(
                                      static_cast<int>(std::lround(font_.letterSpacing * PANGO_SCALE))));
    pango_layout_set_attributes(layout_, attrs);
    pango_attr_list_unref(attrs);
  }
  if (maxWidth > 0) {
    pango_layout_set_width(layout_, static_cast<int>(maxWidth * PANGO_SCALE));
    // Breaks between words, and inside a word only when it is too long for a line of its own.
    pango_layout_set_wrap(layout_, PANGO_WRAP_WORD_CHAR);
  }
  pango_layout_set_text(layout_, text_.c_str(), static_cast<int>(text_.size()));

  // Counted before the cut, so neededLines() above lineCount() tells the caller that text was
  // dropped.
  needed_ = pango_layout_get_line_count(layout_);
  const int shown = maxLines > 0 ? std::min(needed_, maxLines) : needed_;
  double top = 0;
  // Starts as an inverted box so that the first line with ink replaces every bound; if none has
  // ink it is still inverted after the loop and is reset to zero.
  inkL_ = inkT_ = std::numeric_limits<double>::max();
  inkR_ = inkB_ = std::numeric_limits<double>::lowest();
  for (int i = 0; i < shown; ++i) {
    PangoLayoutLine* line = pango_layout_get_line_readonly(layout_, i);
    PangoRectangle ink, logical;
    pango_layout_line_get_extents(line, &ink, &logical);
    // Pango measures from the baseline with y downwards, so the top of the logical box is negative
    // and its negation is the ascent.
    const double asc = -logical.y / double(PANGO_SCALE);
    const double desc = (logical.height + logical.y) / double(PANGO_SCALE);
    const double natural = asc + desc;
    const double box = font_.lineHeight > 0 ? font_.lineHeight * font_.size : natural;
    // The ascent keeps its share of the box: ascent 12 and descent 4 in a box of 20 put the
    // baseline 12 × 20 / 16 = 15 below the line's top.
    const double baseline = top + (natural > 0 ? asc * box / natural : 0);
    const double w = logical.width / double(PANGO_SCALE);
    lines_.push_back({line, w, baseline, line->start_index, line->length});
    width_ = std::max(width_, w);
    // A blank line has no ink and must not stretch the bounds.
    if (ink.width > 0 && ink.height > 0) {
      inkL_ = std::min(inkL_, ink.x / double(PANGO_SCALE));
      inkR_ = std::max(inkR_, (ink.x + ink.width) / double(PANGO_SCALE));
      inkT_ = std::min(inkT_, baseline + ink.y / double(PANGO_SCALE));
      inkB_ = std::max(inkB_, baseline + (ink.y + ink.height) / double(PANGO_SCALE));
    }
    top += box;
  }
  height_ = top;
  if (inkL_ > inkR_) inkL_ = inkR_ = inkT_ = inkB_ = 0;
}

CardText::~CardText() {
  if (layout_) g_object_unref(layout_);
}

CardText::CardText(CardText&& o) noexcept
    : text_(std::move(o.text_)),
      font_(std::move(o.font_)),
      layout_(std::exchange(o.layout_, nullptr)),
      lines_(std::move(o.lines_)),
      needed_(o.needed_),
      width_(o.width_),
      height_(o.height_),
      inkL_(o.inkL_),
      inkT_(o.inkT_),
      inkR_(o.inkR_),
      inkB_(o.inkB_) {}

std::vector<std::string> CardText::lineTexts() const {
  std::vector<std::string> out;
  for (const Line& l : lines_) {
    // Pango's start and length count bytes, as substr does, so UTF-8 text is cut at the right
    // places.
    std::string s = text_.substr(static_cast<std::size_t>(l.start), static_cast<std::size_t>(l.length));
    // A wrapped line keeps the blanks it broke at; they are not drawn.
    while (!s.empty() && s.back() == ' ') s.pop_back();
    out.push_back(std::move(s));
  }
  return out;
}

void CardText::draw(cairo_t* cr, double x, double y, double scale, double boxWidth, bool centred, bool useColor) const {
  cairo_save(cr);
  cairo_translate(cr, x, y);
  if (scale != 1) cairo_scale(cr, scale, scale);
  if (useColor) font_.color.setSource(cr);
  const double box = boxWidth > 0 ? boxWidth / scale : width_;
  for (const Line& l : lines_) {
    const double off = centred ? (box - l.width) / 2 : 0;
    cairo_move_to(cr, off, l.baseline);
    pango_cairo_show_layout_line(cr, l.line);
  }
  cairo_restore(cr);
}

void CardText::paint(cairo_t* cr, double x, double y, double scale, double boxWidth, bool centred) const {
  draw(cr, x, y, scale, boxWidth, centred, true);
}

void CardText::paintWithShadow(cairo_t* cr, double x, double y, Color shadow, double blurRadius, double scale,
                               double boxWidth, bool centred) const {
  // The ink may reach past the line boxes (tall Arabic marks, a line height under 1).
  const double box = boxWidth > 0 ? boxWidth : width_ * scale;
  const double l = std::min(0.0, inkL_ * scale), r = std::max(box, inkR_ * scale);
  // Takes the larger of line boxes and ink: at scale 0.5, a height of 40 with ink down to 46 gives
  // 23 instead of 20, so the shadow is not cut.
  const double t = std::min(0.0, inkT_ * scale), b = std::max(height_ * scale, inkB_ * scale);
  paintShadow(cr, x + l, y + t, r - l, b - t, blurSigmaOf(blurRadius), shadow,
              [&](cairo_t* mc) { draw(mc, x, y, scale, boxWidth, centred, false); });
  paint(cr, x, y, scale, boxWidth, centred);
}

}  // namespace td
