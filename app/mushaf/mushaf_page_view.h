#pragma once
// MushafPageView: one Mushaf page in its printed layout, its words coloured by the owner's sets.
// It loads the page's layout and font itself and shows a progress indicator, the page, or
// "Gagal memuat halaman:\n" and the error. Ctrl+scroll, a pinch or the zoom keys zoom (1 to 4), a
// drag or the arrow and Page keys pan while zoomed, a double click or Ctrl+0 returns to the whole
// page. No callbacks, no taps on words.
//
//   auto words = std::make_shared<MushafWordSets>();
//   auto* view = Gtk::make_managed<MushafPageView>(12, words);
//   words->covered.insert(4021); view->update(12, words);   // after every change of the sets
#include <gtkmm/drawingarea.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/gesturezoom.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stack.h>

#include <memory>

#include "mushaf/mushaf_page_painter.h"
#include "mushaf/mushaf_page_state.h"

namespace td {

class MushafPageView : public Gtk::Stack {
public:
  MushafPageView(int page, std::shared_ptr<const MushafWordSets> words);
  ~MushafPageView() override;

  // Rebuilt by the owner: another page loads anew (zoom reset); the same page only redraws.
  void update(int page, std::shared_ptr<const MushafWordSets> words);

  MushafPageViewState& state() { return state_; }
  const MushafPagePainter* painter() const { return painter_.get(); }
  bool panningEnabled() const { return state_.zoomed(); }
  // The scale in percent (100: the whole page).
  int zoomPercent() const;

  // Zooms by `factor` about the middle of the page shown; pans by (dx, dy) while zoomed.
  void zoomBy(double factor);
  void panBy(double dx, double dy);
  // The desktop's zoom keys, whatever has the focus in the page's screen: Ctrl+plus (or =) and
  // Ctrl+minus step in and out, Ctrl+0 shows the whole page. True when the key was one of them.
  bool zoomKey(const GdkEventKey& e);
  // While zoomed, the arrows and Page Up/Down pan the page (and nothing else: they turn no page
  // then). True when the key was taken.
  bool panKey(const GdkEventKey& e);

  static constexpr double kZoomStep = 1.25;

private:
  class Canvas;
  void rebuild();

  std::shared_ptr<const MushafWordSets> words_;
  std::unique_ptr<MushafPagePainter> painter_;
  Gtk::Spinner spinner_;
  Gtk::Label error_;
  std::unique_ptr<Canvas> canvas_;
  MushafPageViewState state_;
  Subscription zoomRedraw_;
};

}  // namespace td
