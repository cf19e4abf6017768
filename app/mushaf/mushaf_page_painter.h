#pragma once
// Lays one page out with Pango and draws it with cairo: the column of headings, basmalahs and
// lines of the page box, in the page's own font family.
#include <pango/pangocairo.h>

#include <memory>
#include <string>
#include <vector>

#include "mushaf/mushaf_page_state.h"

namespace td {

// One word as laid out on a line, in view coordinates before any zoom.
struct WordRun {
  std::size_t item = 0;  // index in the line's items
  double x = 0, width = 0;
  Color colour;
};

struct LaidRow {
  PageRow row;
  PangoLayout* text = nullptr;   // owned by the painter
  double x = 0, y = 0;           // top left of the row's box
  double width = 0, height = 0;  // as drawn, every scale applied
  // Drawn at this scale: a line wider than the page is scaled down as a whole, and a column taller
  // than the page box is scaled down with all its rows (the page's fit).
  double scale = 1;
  double left = 0;  // a line's left edge in its text's units: ink overhang included
};

class MushafPagePainter {
public:
  // `context`: the Pango context to lay out with (a widget's, or one of the cairo font map).
  explicit MushafPagePainter(PangoContext* context);
  ~MushafPagePainter();
  MushafPagePainter(const MushafPagePainter&) = delete;
  MushafPagePainter& operator=(const MushafPagePainter&) = delete;

  // Lays the page out for a view of (width × height); cheap when nothing but the words changed.
  void layout(const PageLayoutPtr& page, int pageNumber, const MushafWordSets& words, double width, double height);
  void paint(cairo_t* cr) const;

  const PageGeometry& geometry() const { return geometry_; }
  // Below 1 when the page's column was taller than the page box and is drawn smaller as one.
  double fit() const { return fit_; }
  const std::vector<LaidRow>& rows() const { return rows_; }
  // The words of a line row, right to left as drawn.
  std::vector<WordRun> runsOf(const LaidRow& row) const;

  // A Pango context of the default cairo font map at 96 dpi, for drawing without a widget.
  static PangoContext* createContext();

private:
  void clear();
  void colourLines(const MushafWordSets& words);

  PangoContext* context_;
  PageLayoutPtr page_;
  double width_ = -1, height_ = -1;
  PageGeometry geometry_;
  double fit_ = 1;
  std::vector<LaidRow> rows_;
  // Byte offsets of each item's glyph inside its line's text.
  std::vector<std::vector<std::pair<int, int>>> spans_;
};

}  // namespace td
