/*
 * Holds the page view's logic apart from drawing: word colours, page box, row order, zoom limits
 * and the loading of one page. A view state starts its load on construction and on each page
 * change; phase(), layout() and errorText() then read the shared future. The rebuild callback runs
 * when a pending load ends or the zoom crosses its threshold, and generation_ keeps an overtaken
 * load from triggering it.
 */
#include "mushaf/mushaf_page_state.h"

#include <algorithm>

#include "core/errors.h"
#include "mushaf/headings.h"
#include "mushaf/page_font.h"

namespace td {

// The first match wins: a reader's colour, then gold, red and covered. An id in both gold and red
// is drawn gold.
Color wordColour(const PageItem& item, const MushafWordSets& words) {
  if (!item.wordId) return mushaf_colour::noWordId;
  const auto id = *item.wordId;
  if (auto it = words.readerColours.find(id); it != words.readerColours.end()) return it->second;
  if (words.gold.count(id)) return mushaf_colour::gold;
  if (words.red.count(id)) return mushaf_colour::red;
  if (words.covered.count(id)) return mushaf_colour::read;
  return mushaf_colour::unread;
}

PageGeometry pageGeometry(double maxWidth, double maxHeight) {
  PageGeometry g;
  g.width = maxWidth;
  // A view wider than high gets a narrower, centred column: 1000 × 500 gives width 310, x 345 and
  // a glyph size of about 28.2. A 400 × 800 view keeps its full width.
  if (maxWidth > maxHeight) g.width = std::clamp(0.62 * maxHeight, 0.0, maxWidth);
  g.height = maxHeight;
  g.x = (maxWidth - g.width) / 2;
  g.y = 0;
  g.glyphSize = g.width / 11;
  return g;
}

std::vector<PageRow> pageRows(const PageLayout& layout) {
  auto lines = layout.byLine();
  std::vector<std::int64_t> order;
  for (const auto& [line, items] : lines) order.push_back(line);
  std::sort(order.begin(), order.end());
  const auto headings = headingsByLine(layout);

  std::vector<PageRow> rows;
  for (auto line : order) {
    if (auto h = headings.find(line); h != headings.end()) {
      rows.push_back({PageRow::Kind::heading, h->second, line, {}});
      if (basmalahFollows(h->second)) rows.push_back({PageRow::Kind::basmalah, h->second, line, {}});
    }
    rows.push_back({PageRow::Kind::line, 0, line, *lines.find(line)});
  }
  return rows;
}

namespace {
// Keeps the scaled content (w·s × h·s) covering the view: no empty margin shows beside the page.
ZoomTransform bounded(ZoomTransform t, double w, double h) {
  // The scale comes first because the offset limits depend on it. With w = 400 and scale 2, tx
  // stays within -400 to 0; at scale 1 it can only be 0.
  t.scale = std::clamp(t.scale, ZoomTransform::kMinScale, ZoomTransform::kMaxScale);
  t.tx = std::clamp(t.tx, w - w * t.scale, 0.0);
  t.ty = std::clamp(t.ty, h - h * t.scale, 0.0);
  return t;
}
}  // namespace

ZoomTransform ZoomTransform::zoomedAt(double factor, double fx, double fy, double w, double h) const {
  ZoomTransform t = *this;
  double target = std::clamp(scale * factor, kMinScale, kMaxScale);
  // The ratio after clamping, so at a scale limit k is 1 and the page does not drift. Doubling
  // from scale 1 and tx 0 at fx 100 gives tx -100, which puts content point 100 back at 2 · 100 -
  // 100 = 100.
  double k = target / scale;
  // The content point under (fx, fy) stays under it.
  t.tx = fx - (fx - tx) * k;
  t.ty = fy - (fy - ty) * k;
  t.scale = target;
  return bounded(t, w, h);
}

ZoomTransform ZoomTransform::pannedBy(double dx, double dy, double w, double h) const {
  ZoomTransform t = *this;
  t.tx += dx;
  t.ty += dy;
  return bounded(t, w, h);
}

MushafPageViewState::MushafPageViewState(int page, std::function<void()> rebuild)
    : page_(page), rebuild_(std::move(rebuild)) {
  zoomSub_ = zoom_.listen([this](const ZoomTransform& t) { onZoom(t); });
  start();
}

MushafPageViewState::~MushafPageViewState() = default;

// Setting the same page again keeps the zoom and starts no new load.
void MushafPageViewState::setPage(int page) {
  if (page == page_) return;
  page_ = page;
  start();
  resetZoom();
}

Task<PageLayoutPtr> MushafPageViewState::load(int page) {
  // Awaited values are named: GCC 12 may destroy temporaries of a co_await expression twice.
  auto pending = fetchPageLayout(page);
  auto layout = co_await pending;
  // The page counts as ready only after its font step too, so it is not laid out before then.
  auto font = MushafFontManager::ensurePageFont(page);
  co_await font;
  co_return layout;
}

void MushafPageViewState::start() {
  const auto generation = ++generation_;
  future_ = share(load(page_));
  // Already finished: phase() is right at once, and no rebuild is called.
  if (future_.done()) return;
  // Rebuild once this load ends, unless the view is gone or has moved to another load meanwhile.
  spawn(
      [](Future<PageLayoutPtr> f, LiveToken::Weak alive, MushafPageViewState* self,
         std::uint64_t generation) -> Task<void> {
        // The error is not lost: phase() and errorText() read it from future_. Here only the end
        // of the load matters.
        try {
          (void)co_await f;
        } catch (...) {
        }
        // alive is tested first, since self may already be destroyed. If page 6 is set while 5
        // loads, the wait for 5 finds a newer generation and stops.
        if (!alive || self->generation_ != generation) co_return;
        if (self->rebuild_) self->rebuild_();
      }(future_, live_.weak(), this, generation),
      "[mushaf]");
}

MushafPageViewState::Phase MushafPageViewState::phase() const {
  if (!future_.done()) return Phase::loading;
  return future_.error() ? Phase::failed : Phase::ready;
}

PageLayoutPtr MushafPageViewState::layout() const {
  // await_resume() would rethrow a failed load's error, so it is reached only when ready.
  if (phase() != Phase::ready) return nullptr;
  return future_.await_resume();
}

std::string MushafPageViewState::errorText() const {
  if (phase() != Phase::failed) return "";
  return "Gagal memuat halaman:\n" + td::errorText(future_.error());
}

void MushafPageViewState::onZoom(const ZoomTransform& t) {
  bool zoomed = t.maxScale() > kZoomedAbove;
  // Rebuilds only when the threshold is crossed, not on every zoom step.
  if (zoomed == zoomed_) return;
  zoomed_ = zoomed;
  if (rebuild_) rebuild_();
}

}  // namespace td
