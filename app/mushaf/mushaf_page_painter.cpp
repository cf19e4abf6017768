#include "mushaf/mushaf_page_painter.h"

#include <algorithm>
#include <cmath>

#include "mushaf/headings.h"
#include "mushaf/page_font.h"
#include "ui/theme.h"

namespace td {

namespace {

// Each word is wrapped in FIRST STRONG ISOLATE … POP DIRECTIONAL ISOLATE: in the right-to-left
// paragraph the isolates are neutrals, so the words run right to left in their reading order even
// when their glyphs are private-use characters (bidi class L), which would otherwise lay the line
// out left to right.
constexpr const char* kFsi = "\xE2\x81\xA8";  // U+2068
constexpr const char* kPdi = "\xE2\x81\xA9";  // U+2069
constexpr int kIsolateBytes = 3;

constexpr double kBasmalahSize = 22;
constexpr double kBasmalahPad = 2;
constexpr double kHeadingSize = 20;
constexpr double kHeadingPadX = 16, kHeadingPadY = 4, kHeadingMargin = 2, kHeadingRadius = 12;
// The least free space before, between and after the rows of a page fitted to its box, in glyph
// sizes: lines of exactly the font's height would otherwise touch.
constexpr double kFitGap = 0.12;

void insert(PangoAttrList* list, PangoAttribute* a, int start, int end) {
  a->start_index = static_cast<guint>(start);
  a->end_index = static_cast<guint>(end);
  pango_attr_list_insert(list, a);
}

PangoLayout* textLayout(PangoContext* ctx, const std::string& text, const char* family, double size, int weight,
                        Color colour) {
  PangoLayout* l = pango_layout_new(ctx);
  pango_layout_set_auto_dir(l, FALSE);
  pango_layout_set_text(l, text.c_str(), -1);
  PangoFontDescription* d = pango_font_description_new();
  if (family) pango_font_description_set_family(d, family);
  pango_font_description_set_absolute_size(d, size * PANGO_SCALE);
  pango_font_description_set_weight(d, static_cast<PangoWeight>(weight));
  pango_layout_set_font_description(l, d);
  pango_font_description_free(d);
  PangoAttrList* attrs = pango_attr_list_new();
  auto c16 = [](double v) { return static_cast<guint16>(std::lround(v * 65535)); };
  insert(attrs, pango_attr_foreground_new(c16(colour.r()), c16(colour.g()), c16(colour.b())), 0,
         static_cast<int>(text.size()));
  pango_layout_set_attributes(l, attrs);
  pango_attr_list_unref(attrs);
  return l;
}

}  // namespace

MushafPagePainter::MushafPagePainter(PangoContext* context) : context_(PANGO_CONTEXT(g_object_ref(context))) {
  // The page's column stands right to left whatever the widget's direction.
  pango_context_set_base_dir(context_, PANGO_DIRECTION_RTL);
}

MushafPagePainter::~MushafPagePainter() {
  clear();
  g_object_unref(context_);
}

PangoContext* MushafPagePainter::createContext() {
  PangoContext* ctx = pango_font_map_create_context(pango_cairo_font_map_get_default());
  pango_cairo_context_set_resolution(ctx, 96);
  return ctx;
}

void MushafPagePainter::clear() {
  for (auto& r : rows_)
    if (r.text) g_object_unref(r.text);
  rows_.clear();
  spans_.clear();
}

void MushafPagePainter::layout(const PageLayoutPtr& page, int pageNumber, const MushafWordSets& words, double width,
                               double height) {
  if (page == page_ && width == width_ && height == height_) {
    colourLines(words);
    return;
  }
  clear();
  page_ = page;
  width_ = width;
  height_ = height;
  geometry_ = pageGeometry(width, height);
  if (!page) return;
  pango_context_changed(context_);

  const std::string family = MushafFontManager::familyFor(pageNumber);
  double used = 0;
  for (auto& row : pageRows(*page)) {
    LaidRow laid;
    laid.row = row;
    std::vector<std::pair<int, int>> spans;
    if (row.kind == PageRow::Kind::heading) {
      laid.text = textLayout(context_, surahHeadingText(row.surah), "Amiri", kHeadingSize, 600,
                             mushaf_colour::headingText);
    } else if (row.kind == PageRow::Kind::basmalah) {
      laid.text = textLayout(context_, kBasmalah, nullptr, kBasmalahSize, 400, palette::ink);
    } else {
      std::string text;
      for (const PageItem* item : row.items) {
        text += kFsi;
        int start = static_cast<int>(text.size());
        text += item->glyph;
        spans.emplace_back(start, static_cast<int>(text.size()));
        text += kPdi;
      }
      laid.text = textLayout(context_, text, family.c_str(), geometry_.glyphSize, 400, palette::ink);
    }
    PangoRectangle ink, logical;
    pango_layout_get_extents(laid.text, &ink, &logical);
    double tw = logical.width / double(PANGO_SCALE), th = logical.height / double(PANGO_SCALE);
    if (row.kind == PageRow::Kind::line && ink.width > 0) {
      // Arabic strokes reach past their advance: fit the ink too, so no word is cut at the page edge.
      int l = std::min(ink.x, logical.x), r = std::max(ink.x + ink.width, logical.x + logical.width);
      tw = (r - l) / double(PANGO_SCALE);
      laid.left = l / double(PANGO_SCALE);
    } else {
      laid.left = logical.x / double(PANGO_SCALE);
    }
    if (row.kind == PageRow::Kind::heading) {
      laid.width = tw + 2 * kHeadingPadX;
      laid.height = th + 2 * kHeadingPadY + 2 * kHeadingMargin;
    } else if (row.kind == PageRow::Kind::basmalah) {
      laid.width = tw;
      laid.height = th + 2 * kBasmalahPad;
    } else {
      // Exactly the font size high; scaled down as a whole when wider than the page, never enlarged.
      laid.scale = tw > geometry_.width && tw > 0 ? geometry_.width / tw : 1.0;
      laid.width = tw * laid.scale;
      laid.height = geometry_.glyphSize * laid.scale;
    }
    used += laid.height;
    rows_.push_back(laid);
    spans_.push_back(std::move(spans));
  }
  // A column taller than the page box (headings and basmalahs beside 15 lines, a short window) is
  // scaled down as a whole, so every line keeps one size and nothing is cut.
  const double minGaps = kFitGap * geometry_.glyphSize * double(rows_.size() + 1);
  fit_ = used + minGaps > geometry_.height && used > 0 ? geometry_.height / (used + minGaps) : 1.0;
  if (fit_ < 1) {
    for (auto& r : rows_) {
      r.scale *= fit_;
      r.width *= fit_;
      r.height *= fit_;
    }
    used *= fit_;
  }
  // Equal free space before, between and after the rows.
  double gap = std::max(0.0, (geometry_.height - used) / double(rows_.size() + 1));
  double y = geometry_.y + gap;
  for (auto& r : rows_) {
    r.x = geometry_.x + (geometry_.width - r.width) / 2;
    r.y = y;
    y += r.height + gap;
  }
  colourLines(words);
}

void MushafPagePainter::colourLines(const MushafWordSets& words) {
  auto c16 = [](double v) { return static_cast<guint16>(std::lround(v * 65535)); };
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const LaidRow& r = rows_[i];
    if (r.row.kind != PageRow::Kind::line) continue;
    PangoAttrList* attrs = pango_attr_list_new();
    // Line height exactly the font size.
    insert(attrs, pango_attr_line_height_new_absolute(static_cast<int>(std::lround(geometry_.glyphSize * PANGO_SCALE))),
           0, G_MAXINT);
    for (std::size_t k = 0; k < r.row.items.size(); ++k) {
      Color c = wordColour(*r.row.items[k], words);
      auto [start, end] = spans_[i][k];
      // The isolates take the word's colour too, so the span is one run of it.
      insert(attrs, pango_attr_foreground_new(c16(c.r()), c16(c.g()), c16(c.b())), start - kIsolateBytes,
             end + kIsolateBytes);
    }
    pango_layout_set_attributes(r.text, attrs);
    pango_attr_list_unref(attrs);
  }
}

std::vector<WordRun> MushafPagePainter::runsOf(const LaidRow& row) const {
  std::vector<WordRun> runs;
  std::size_t i = &row - rows_.data();
  if (row.row.kind != PageRow::Kind::line || i >= rows_.size()) return runs;
  PangoRectangle logical;
  pango_layout_get_extents(row.text, nullptr, &logical);
  for (std::size_t k = 0; k < row.row.items.size(); ++k) {
    auto [start, end] = spans_[i][k];
    if (start == end) continue;
    PangoRectangle a, b;
    pango_layout_index_to_pos(row.text, start, &a);
    int last = g_utf8_prev_char(pango_layout_get_text(row.text) + end) - pango_layout_get_text(row.text);
    pango_layout_index_to_pos(row.text, last, &b);
    double left = std::min({a.x, a.x + a.width, b.x, b.x + b.width}) / double(PANGO_SCALE);
    double right = std::max({a.x, a.x + a.width, b.x, b.x + b.width}) / double(PANGO_SCALE);
    double off = row.left;
    runs.push_back({k, row.x + (left - off) * row.scale, (right - left) * row.scale, Color{}});
  }
  // Colours as the attributes give them.
  PangoAttrList* attrs = pango_layout_get_attributes(row.text);
  for (auto& run : runs) {
    auto [start, end] = spans_[i][run.item];
    PangoAttrIterator* it = pango_attr_list_get_iterator(attrs);
    do {
      int s, e;
      pango_attr_iterator_range(it, &s, &e);
      if (s <= start && start < e) {
        if (auto* fg = reinterpret_cast<PangoAttrColor*>(pango_attr_iterator_get(it, PANGO_ATTR_FOREGROUND))) {
          auto c = fg->color;
          run.colour = Color{0xFF000000u | (unsigned(c.red >> 8) << 16) | (unsigned(c.green >> 8) << 8) |
                             unsigned(c.blue >> 8)};
        }
        break;
      }
    } while (pango_attr_iterator_next(it));
    pango_attr_iterator_destroy(it);
  }
  std::sort(runs.begin(), runs.end(), [](const WordRun& a, const WordRun& b) { return a.x > b.x; });
  return runs;
}

void MushafPagePainter::paint(cairo_t* cr) const {
  for (const auto& r : rows_) {
    PangoRectangle logical;
    pango_layout_get_extents(r.text, nullptr, &logical);
    double lx = logical.x / double(PANGO_SCALE), ly = logical.y / double(PANGO_SCALE);
    cairo_save(cr);
    // Each row in its own units from its top left, at its scale.
    cairo_translate(cr, r.x, r.y);
    cairo_scale(cr, r.scale, r.scale);
    if (r.row.kind == PageRow::Kind::heading) {
      double bw = r.width / r.scale, bh = r.height / r.scale - 2 * kHeadingMargin;
      roundedRectPath(cr, 0.5, kHeadingMargin + 0.5, bw - 1, bh - 1, kHeadingRadius);
      mushaf_colour::headingFill.setSource(cr);
      cairo_fill_preserve(cr);
      cairo_set_line_width(cr, 1);
      mushaf_colour::headingBorder.setSource(cr);
      cairo_stroke(cr);
      cairo_move_to(cr, kHeadingPadX - lx, kHeadingMargin + kHeadingPadY - ly);
    } else if (r.row.kind == PageRow::Kind::basmalah) {
      cairo_move_to(cr, -lx, kBasmalahPad - ly);
    } else {
      cairo_move_to(cr, -r.left, -ly);
    }
    pango_cairo_show_layout(cr, r.text);
    cairo_restore(cr);
  }
}

}  // namespace td
