#pragma once
// One text of the share card, laid out with Pango for the cairo context it is drawn on: lines of a
// fixed height (a multiple of the font size, the baseline placed in it in proportion to the font's
// ascent and descent), at most `maxLines` lines (the rest is cut, without an ellipsis), drawn with
// its top-left at a point and, optionally, scaled down.
#include <cairo.h>
#include <pango/pango.h>

#include <string>
#include <vector>

#include "ui/theme.h"

namespace td {

struct CardFont {
  std::string family = "PTSerif";
  double size = 14;
  int weight = 400;
  bool italic = false;
  double lineHeight = 0;  // × size; 0: the font's own height
  double letterSpacing = 0;
  Color color = palette::white;
};

class CardText {
public:
  // `maxWidth` 0: one paragraph without wrapping; `maxLines` 0: every line.
  CardText(cairo_t* cr, std::string text, CardFont font, double maxWidth = 0, int maxLines = 0);
  ~CardText();
  CardText(CardText&& o) noexcept;
  CardText& operator=(CardText&&) = delete;
  CardText(const CardText&) = delete;
  CardText& operator=(const CardText&) = delete;

  const std::string& text() const { return text_; }
  const CardFont& font() const { return font_; }
  // Lines drawn (at most maxLines) and the lines the text needs.
  int lineCount() const { return static_cast<int>(lines_.size()); }
  int neededLines() const { return needed_; }
  // The texts of the drawn lines.
  std::vector<std::string> lineTexts() const;
  // The widest drawn line and the height of the drawn lines, unscaled.
  double width() const { return width_; }
  double height() const { return height_; }
  // Ink of the drawn lines relative to the text's top-left, unscaled.
  double inkLeft() const { return inkL_; }
  double inkTop() const { return inkT_; }
  double inkRight() const { return inkR_; }
  double inkBottom() const { return inkB_; }

  // Each line starts at x + its offset: 0 at the start, (boxWidth − line width) / 2 when centred.
  void paint(cairo_t* cr, double x, double y, double scale = 1, double boxWidth = 0, bool centred = false) const;
  // paint() with `shadow` under it (blurred by `blurRadius`).
  void paintWithShadow(cairo_t* cr, double x, double y, Color shadow, double blurRadius, double scale = 1,
                       double boxWidth = 0, bool centred = false) const;

private:
  struct Line {
    PangoLayoutLine* line;   // owned by layout_
    double width, baseline;  // baseline below the text's top
    int start, length;       // bytes of text_
  };
  void draw(cairo_t* cr, double x, double y, double scale, double boxWidth, bool centred, bool useColor) const;

  std::string text_;
  CardFont font_;
  PangoLayout* layout_ = nullptr;
  std::vector<Line> lines_;
  int needed_ = 0;
  double width_ = 0, height_ = 0;
  double inkL_ = 0, inkT_ = 0, inkR_ = 0, inkB_ = 0;
};

// Unhinted metrics and free glyph positions, so that a text measures the same on screen and in the
// capture at three times the size.
void setCardFontOptions(PangoContext* context);

}  // namespace td
