#pragma once
// Small widgets of the reading screen: the icons our icon set lacks, the microphone indicator and
// the pager of Mushaf pages.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/gesturemultipress.h>
#include <gtkmm/gestureswipe.h>
#include <gtkmm/overlay.h>
#include <gtkmm/stack.h>

#include <functional>
#include <map>
#include <memory>

#include "core/stream.h"
#include "mushaf/mushaf_page_view.h"
#include "ui/theme.h"

namespace td {

// Icons drawn here: the stop square, the bookmark, the palette, the microphone (outlined, filled).
class ReadingGlyph : public Gtk::DrawingArea {
public:
  enum class Kind { stop, bookmark, palette, mic, micFilled };
  ReadingGlyph(Kind kind, double size, Color color);
  void set(Kind kind, Color color);
  Kind kind() const { return kind_; }
  Color color() const { return color_; }
  // Draws a glyph into the square (x, y, size).
  static void paint(const Cairo::RefPtr<Cairo::Context>& cr, Kind kind, double x, double y, double size, Color color);

protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

private:
  Kind kind_;
  double size_;
  Color color_;
};

// The microphone indicator: the level as the filled part of a ring over a pale track, green with a
// filled microphone while voiced, grey with an outlined one otherwise.
class MicIndicator : public Gtk::DrawingArea {
public:
  static constexpr Color kTrack{0xFFF1EBDD};
  static constexpr Color kVoiced{0xFF1F6B4A};
  static constexpr Color kQuiet{0xFF8E9A92};
  explicit MicIndicator(double size = 44);
  void set(double level, bool voiced);
  double level() const { return level_; }
  bool voiced() const { return voiced_; }
  Color colour() const { return voiced_ ? kVoiced : kQuiet; }

protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

private:
  double size_;
  double level_ = 0;
  bool voiced_ = false;
};

// One page per view over pages pageStart .. pageStart + count - 1, right to left: index 0 is the
// rightmost page, the next one lies to its left (the left chevron or a swipe to the right turns on).
// Views are made when a page is first shown and the ones far behind are let go.
// Keyboard: the page is a Tab stop (a ring, named "Halaman" and its number) and so is each chevron;
// within the pager Left and Page Down turn to the next page, Right and Page Up to the previous one
// (Left leads on, as a Mushaf is leafed from right to left).
class ReadingPager : public Gtk::Overlay {
public:
  ReadingPager(int pageStart, int count, int initialIndex, std::shared_ptr<const MushafWordSets> words);
  int index() const { return index_; }
  int count() const { return count_; }
  // Shows page index i (clamped); reports a change through onPageChanged.
  void jumpTo(int i);
  void next() { jumpTo(index_ + 1); }
  void previous() { jumpTo(index_ - 1); }
  // Redraws the shown page with the owner's sets (after every change of them).
  void update(std::shared_ptr<const MushafWordSets> words);
  MushafPageView* currentView() const;
  Gtk::Button& nextButton() { return *nextButton_; }
  Gtk::Button& previousButton() { return *previousButton_; }
  // Shown while the page is zoomed in: the scale, and a press returns to the whole page.
  Gtk::Button& zoomButton() { return *zoomButton_; }
  Gtk::Label& zoomLabel() { return *zoomLabel_; }
  // The desktop's zoom keys for the page shown, wherever the focus is in the screen.
  bool zoomKey(const GdkEventKey& e);
  // The page's focus stop, around the page views.
  Gtk::Widget& pageArea() { return area_; }

  std::function<void(int)> onPageChanged;

protected:
  bool on_focus(Gtk::DirectionType direction) override;

private:
  void show(int i);
  bool onKey(GdkEventKey* e);
  void showZoom();

  int pageStart_, count_, index_;
  std::shared_ptr<const MushafWordSets> words_;
  Gtk::Box area_;
  Gtk::Stack stack_;
  std::map<int, std::unique_ptr<MushafPageView>> views_;
  Gtk::Button* nextButton_ = nullptr;      // left edge
  Gtk::Button* previousButton_ = nullptr;  // right edge
  Gtk::Button* zoomButton_ = nullptr;      // bottom middle
  Gtk::Label* zoomLabel_ = nullptr;
  Subscription zoomWatch_;
  Glib::RefPtr<Gtk::GestureSwipe> swipe_;
  Glib::RefPtr<Gtk::GestureMultiPress> press_;
};

}  // namespace td
