#pragma once
// The rankings' rows, drawn by hand: one widget for the whole list, as tall as all its rows, that
// paints only the rows the screen shows. A ranking has up to 100,000 rows of one fixed height and
// nothing in a row takes the focus but the row itself, so a row needs no widget: a view's worth of
// rows costs one paint, and a list scrolled from the top to the end builds nothing.
//
// Inside the card of the rows (the card look, the first row's top corners and the last row's bottom
// corners curved, dividers between) each row is painted by the screen's `paintRow`. Pictures load
// only for the rows in view (RowPainter::picture), and a load for a row scrolled out of view is
// cancelled. What is in view comes from the scrolled window, never from a paint's clip: a widget
// that paints the list under itself (the main shell's glass bar blurs what lies beneath it) paints a
// few rows only, and the rows outside its clip are still on the screen.
//
// Pointer: a press and release on one row activates it. Keyboard: the list takes the focus as one
// control with a cursor row (drawn with a focus ring once the keyboard is in use, as GTK draws its
// own); Up, Down, Page Up, Page Down, Home and End move it and scroll it into view, Return and space
// activate it. Its accessible name is the cursor row's description. Left by Tab for the controls
// above it (showing them scrolls the view there) and reached by Tab again, it is where it was, on
// its row, unless the user has scrolled meanwhile.
//
// The list must stand in a Gtk::ScrolledWindow (through its viewport, with any boxes between).
#include <gtkmm/adjustment.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/scrolledwindow.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/liveness.h"
#include "core/task.h"
#include "ui/instant_route.h"
#include "ui/net_image.h"
#include "ui/theme.h"

namespace td {

class RankList;

// What a row's painter may ask of the list while painting.
class RowPainter {
public:
  // `ahead`: the row is painted before it comes into view, only to lay its texts out: it loads
  // no picture and sets no tooltip.
  RowPainter(RankList& list, std::size_t index, bool ahead = false) : list_(list), index_(index), ahead_(ahead) {}
  // The picture at `url` if it has loaded; else starts its load for this row (unless one is under
  // way) and gives null.
  Glib::RefPtr<Gdk::Pixbuf> picture(const std::string& url);
  // Whether a load of `url` has ended without a picture since the rows were set (not tried again).
  bool pictureFailed(const std::string& url) const;
  // The picture of `url` kept at its drawn size between paints.
  Glib::RefPtr<Gdk::Pixbuf>& scaled(const std::string& url);
  // Hovering (x, y, w, h) of the row shows `text` as a tooltip.
  void tooltip(double x, double y, double w, double h, std::string text);
  // The asset picture `name` (e.g. a medal) rasterised at `size` × `size`, drawn at (x, y).
  void asset(cairo_t* cr, const std::string& name, double x, double y, double size);
  // Device pixels per logical one on the list's window: pictures are scaled to that many.
  int scale() const;

private:
  RankList& list_;
  std::size_t index_;
  bool ahead_;
};

// Painting helpers for rows. Texts are plain text (never markup), cut to a sane length and
// ellipsized to `maxWidth`.
// Lays `text` out at (x, y) (its top), aligned left (0), centred (0.5) or right (1) in the width;
// gives the laid-out size.
struct TextExtent {
  int width = 0, height = 0;
};
TextExtent paintText(cairo_t* cr, const std::string& text, const TextStyle& style, double x, double y, double maxWidth,
                     double align = 0);
// The height a line of `style` takes.
int lineHeight(cairo_t* cr, const TextStyle& style);
// A photo circle on sand when `photoUrl` has a picture to show (loaded through `painter`; the bare
// sand while it loads), else, with no photo or one that failed, the name's initial on the sand
// colour, as TdInitialAvatar draws it.
// The initial's style in an avatar of `size`.
TextStyle avatarInitialStyle(double size);
void paintAvatar(cairo_t* cr, RowPainter& painter, const std::optional<std::string>& photoUrl, const std::string& name,
                 double x, double y, double size);
// Loads the fonts of `styles` ahead of the rows that draw them: once `widget` is on the screen, one
// style per low-priority idle, a line of letters and digits is laid out and painted in it, both as
// rows lay text out and as a label does, on a surface like the widget's window's. The first
// frame with rows then finds the faces opened and the glyphs rendered. Stops when `live` dies.
void prepareFonts(Gtk::Widget& widget, LiveToken::Weak live, std::vector<TextStyle> styles);

class RankList : public Gtk::DrawingArea {
public:
  struct Rows {
    std::size_t count = 0;
    // Paints row `index` into the box (0, 0, width, height) of the row; `cr` is translated there.
    std::function<void(cairo_t* cr, std::size_t index, int width, int height, RowPainter& painter)> paint;
    // A row's background, when it has one (the user's own row).
    std::function<std::optional<Color>(std::size_t index)> background;
    // What the row says, for assistive technology.
    std::function<std::string(std::size_t index)> describe;
    std::function<void(std::size_t index)> activate;
  };

  RankList(int rowHeight, double cornerRadius);
  ~RankList() override;

  // Shows these rows instead of the ones before; the cursor goes back to the first row.
  void setRows(Rows rows);
  std::size_t count() const { return rows_.count; }
  int rowHeight() const { return rowHeight_; }
  std::size_t cursor() const { return cursor_; }
  // The first and one past the last row painted by the latest paint.
  std::pair<std::size_t, std::size_t> painted() const { return painted_; }
  // Picture loads under way for rows (tests: they go with their rows).
  std::size_t pictureRequests() const;
  // The rows in view, from the scrolled window's adjustment, with a row's margin on each side (all
  // rows when the list stands in none).
  std::pair<std::size_t, std::size_t> inView();
  // Where row `index` stands in the list, for a press on it.
  Gdk::Rectangle rowArea(std::size_t index) const;
  // Moves the cursor to `index` and scrolls it into view.
  void moveCursor(std::size_t index);
  // The bottom `pixels` of the scrolled window's view lie under something floating over it (the
  // main shell's bar): the cursor is scrolled into view above them.
  void setBottomInset(int pixels) { bottomInset_ = pixels; }

protected:
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_button_release_event(GdkEventButton* event) override;
  bool on_motion_notify_event(GdkEventMotion* event) override;
  bool on_leave_notify_event(GdkEventCrossing* event) override;
  bool on_key_press_event(GdkEventKey* event) override;
  bool on_focus_in_event(GdkEventFocus* event) override;
  void on_grab_focus() override;
  bool on_focus_out_event(GdkEventFocus* event) override;
  void on_unmap() override;

private:
  friend class RowPainter;
  std::optional<std::size_t> rowAt(double y) const;
  bool queryTooltip(int x, int y, const Glib::RefPtr<Gtk::Tooltip>& tooltip);
  // The vertical adjustment of the scrolled window the list stands in, and the list's top in it.
  Glib::RefPtr<Gtk::Adjustment> adjustment(int& top);
  void announceCursor();
  // Lays out, on idle, the texts of the rows the next frame is likely to show.
  void scheduleAhead();
  void layOutAhead();
  void paintFrame(cairo_t* cr, std::size_t index, int width) const;
  // Where the keyboard left the list: the view and the cursor, until the user scrolls.
  void keepPlace();
  void watchScrolling();

  int rowHeight_;
  double radius_;
  int bottomInset_ = 0;
  struct Place {
    double value;
    std::size_t cursor;
  };
  std::optional<Place> place_;
  bool pressing_ = false;
  bool placeTaken_ = false;
  sigc::connection scrolled_, dragged_, focusShown_;
  Rows rows_;
  std::size_t cursor_ = 0;
  std::optional<std::size_t> hover_;
  std::optional<std::size_t> pressed_;
  std::pair<std::size_t, std::size_t> painted_{0, 0};
  void onPictureChanged(const std::string& url);
  std::map<std::size_t, std::map<std::string, ui::NetImageLoader::Request>> requests_;
  // Addresses whose load ended without a picture: their rows show the initial.
  std::set<std::string> failed_;
  // Asset pictures by name and size; null while one is being rasterised.
  std::map<std::string, std::shared_ptr<cairo_surface_t>> assets_;
  std::map<std::string, Glib::RefPtr<Gdk::Pixbuf>> scaled_;
  // The first row in view at the latest paint, and how far it moved from the one before.
  std::size_t lastViewFirst_ = 0;
  std::ptrdiff_t step_ = 0;
  bool aheadQueued_ = false;
  std::shared_ptr<cairo_surface_t> aheadSurface_;
  struct TipArea {
    Gdk::Rectangle area;
    std::string text;
  };
  std::map<std::size_t, std::vector<TipArea>> tips_;
  LiveToken live_;
};

// Pushes `route` over the screen that holds `list` (in `scroll`); back from it, the list is where it
// was and keeps the focus it had. `screen` is that screen's token: nothing is touched once it is gone.
Task<void> pushKeepingPlace(ui::InstantRoute<> route, RankList& list, Gtk::ScrolledWindow& scroll,
                            LiveToken::Weak screen);

}  // namespace td
