#pragma once
// The page view's logic without a display: word colours, page geometry, the column of rows, the
// zoom transformation and the load state of one page.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/completer.h"
#include "core/liveness.h"
#include "core/observable.h"
#include "mushaf/page_layout.h"
#include "ui/theme.h"

namespace td {

// What the owner passes the view: the view reads them only, and draws them anew on every update.
struct MushafWordSets {
  std::unordered_set<std::int64_t> covered;
  std::unordered_map<std::int64_t, Color> readerColours;
  std::unordered_set<std::int64_t> gold;
  std::unordered_set<std::int64_t> red;
};

namespace mushaf_colour {
inline constexpr Color noWordId{0xFFB56F86};  // the theme's secondary
inline constexpr Color gold{0xFF9A6B00};
inline constexpr Color red{0xFFA33A2A};
inline constexpr Color read{0xFF1F6B4A};    // primary
inline constexpr Color unread{0xFF1C2B24};  // on-surface
inline constexpr Color headingFill{0xFFF4E7C6};
inline constexpr Color headingBorder{0xFFB4820A};
inline constexpr Color headingText{0xFF9A6B00};
}  // namespace mushaf_colour

// First rule that applies: no word id, another reader's colour, gold, red, read, unread.
Color wordColour(const PageItem& item, const MushafWordSets& words);

struct PageGeometry {
  double x = 0, y = 0;  // the page box inside the view
  double width = 0, height = 0;
  double glyphSize = 0;
};
// Portrait: the page is the whole width. Landscape (wider than high): 0.62 × the height, clamped
// into 0..width, centred. Glyphs are a page width / 11.
PageGeometry pageGeometry(double maxWidth, double maxHeight);

// One child of the page's column, top to bottom.
struct PageRow {
  enum class Kind { heading, basmalah, line };
  Kind kind = Kind::line;
  std::int64_t surah = 0;  // heading, basmalah
  std::int64_t line = 0;   // line
  std::vector<const PageItem*> items;
};
// Lines in ascending order; above a line on which a surah starts, its heading and (but for surahs
// 1 and 9) the basmalah.
std::vector<PageRow> pageRows(const PageLayout& layout);

// The pan-and-zoom transformation: view point = scale × content point + (tx, ty).
struct ZoomTransform {
  static constexpr double kMinScale = 1.0;
  static constexpr double kMaxScale = 4.0;
  double scale = 1, tx = 0, ty = 0;

  double maxScale() const { return scale; }  // uniform: the same on both axes
  // Zoomed by `factor` about the view point (fx, fy), the scale kept in 1..4 and the content kept
  // covering the view of (w × h).
  ZoomTransform zoomedAt(double factor, double fx, double fy, double w, double h) const;
  ZoomTransform pannedBy(double dx, double dy, double w, double h) const;
  bool operator==(const ZoomTransform&) const = default;
};

class MushafPageViewState {
public:
  static constexpr double kZoomedAbove = 1.01;
  enum class Phase { loading, failed, ready };

  // Starts loading `page` at once. `rebuild` is called whenever what the view shows changes: the
  // load finishing, or panning switching on or off.
  MushafPageViewState(int page, std::function<void()> rebuild);
  ~MushafPageViewState();
  MushafPageViewState(const MushafPageViewState&) = delete;
  MushafPageViewState& operator=(const MushafPageViewState&) = delete;

  int page() const { return page_; }
  // Another page: a new load, and the zoom back to the whole page.
  void setPage(int page);

  // The layout, once its font is registered: fetchPageLayout then ensurePageFont, one after the other.
  static Task<PageLayoutPtr> load(int page);

  const Future<PageLayoutPtr>& future() const { return future_; }
  Phase phase() const;
  PageLayoutPtr layout() const;  // ready only
  // "Gagal memuat halaman:\n" + the error's text form; failed only.
  std::string errorText() const;

  Observable<ZoomTransform>& zoomTransform() { return zoom_; }
  const ZoomTransform& zoom() const { return zoom_.get(); }
  bool zoomed() const { return zoomed_; }
  void resetZoom() { zoom_.set(ZoomTransform{}); }
  void onZoom(const ZoomTransform& t);

private:
  void start();

  int page_;
  std::function<void()> rebuild_;
  Future<PageLayoutPtr> future_;
  std::uint64_t generation_ = 0;
  Observable<ZoomTransform> zoom_;
  Subscription zoomSub_;
  bool zoomed_ = false;
  LiveToken live_;
};

}  // namespace td
