#pragma once
// The kit's list for rows whose number the service decides (tasks, members, readers, sessions,
// assignments, rankings). Only the rows in view, and half a view above and below, exist as widgets;
// the others are numbers: a height each, so the list asks its scrolled window for the height of all
// rows and the scroll bar is right.
//
// Why real widgets and not cells: rows here are rich (avatars, chips, buttons that take presses
// through GTK's event path, are reached by Tab and have accessible names), and GTK 3's cells give
// none of that. A widget per row of the whole list is what froze the group page (604 tasks: 1 s;
// 10,000 members: minutes, and as long again to go back), and a Gtk::ListBox of 100,000 rows took
// 24 s and 1.7 GB. So rows are widgets only while they are near the view: a row that leaves it is
// destroyed, or, when the list is given `rebind`, kept and shown again as another row of its kind
// (a list scrolled from the top to the end then builds nothing new: it relabels a view's worth of
// widgets). A list of 100,000 rows costs its heights (4 bytes a row) and a screenful of widgets.
//
// Tall lists: a list is never taller than cairo draws in (2^23 px: a scrolled window's content taller
// than that drew nothing at all, and GTK's sizes are ints), yet every row of it can be reached. Rows
// adding up to more than 8,000,000 px make a list of 8,000,000 px that is a window onto them: a row
// stands at its offset less the list's shift. A scroll step (the wheel, a fling, the keys' steps and
// pages, a control taking the focus: any move of a view or less) moves the rows as far as it moves
// the view, as in a list that fits; a jump (the scroll bar dragged, Home, End: a move of more than a
// view) shows the rows at that place of the whole list, the ends of the scroll range being the ends
// of the list; and while steps go on, the list puts the scroll bar back under the rows in view now
// and then (by two views at most: not a pixel of the bar). Within 1,000,000 px of either end the
// shift is nothing or the whole excess, so the first and the last rows stand where they would in a
// list that fits. Why so: a scroll bar scaled over all rows would move a wheel step many rows' worth
// in a list long enough, passing over rows; a window that slides as the view nears its ends makes
// the bar jump under the pointer, and a drag to its end no end of the list. A list that fits has no
// shift and is laid out as it always was.
// What a screen may rely on: rowTop() is the row's place in the list as laid out now (rows far from
// the view of a list taller than that may lie outside it); scrollTo() reaches any row; a scrolled
// window holds at most one list that grows to that height (two would pass cairo's bound together).
//
// Heights: rows of one kind are taken to be as tall as the first of them measured, until a row is
// built and measured itself (at the list's width; again when the width changes). So rows that
// wrap text may change the total a little as they come into view; rows of fixed height never do.
//
// Pictures in rows load only for rows in view: NetImage starts its load when mapped, and rows
// exist only near the view. A row that leaves the view keeps its load (a rebound row drops it).
//
// Keyboard: Tab and the arrow keys move from the last control of a row to the next row, building
// and scrolling it into view, so every row of the list can be reached (to the list's end, where
// the focus leaves the list). The focused row stays built while it is out of view (far from it, in
// a tall list, just past the list's edge: never in view, and within cairo's bound). Rows without a
// control are passed over: a list that knows which rows have one says so (`focusable`, answered
// from the data), and those without are neither built nor scrolled to; without it, each row on the
// way is built and asked. A list whose rows are mostly without controls (headings, messages) says so,
// or a Tab past them builds every one.
//
// The list must stand in a Gtk::ScrolledWindow (through its viewport, with any boxes between):
// it watches that window's vertical adjustment. Rows are shown with show_all() when made; give a
// part that must stay hidden set_no_show_all().
#include <gtkmm/adjustment.h>
#include <gtkmm/container.h>
#include <gtkmm/viewport.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/liveness.h"
#include "ui/theme.h"

namespace td::ui {

class LazyList : public Gtk::Container {
public:
  struct Rows {
    std::size_t count = 0;
    // A new managed widget showing row `index`.
    std::function<Gtk::Widget*(std::size_t index)> make;
    // Rows of one kind share their height until measured, and are recycled into one another.
    // Default: every row is of kind 0.
    std::function<int(std::size_t index)> kindOf;
    // Shows row `index` in `row`, which this list made for another row of the same kind. Without
    // it a row that leaves the view is destroyed and made again when it comes back.
    std::function<void(Gtk::Widget& row, std::size_t index)> rebind;
    // Whether row `index` has a control that takes the keyboard focus. Default: build it and ask.
    std::function<bool(std::size_t index)> focusable;
  };

  // `spacing` pixels between rows; with `divider`, a line of that colour fills the spacing.
  explicit LazyList(int spacing = 0, std::optional<Color> divider = std::nullopt);
  ~LazyList() override;

  // Shows these rows instead of the ones before (whose widgets go, or wait to be rebound). The first
  // `unchanged` rows show what they showed before (a page appended, a message added): their widgets
  // and heights stay, and so does the view.
  void setRows(Rows rows, std::size_t unchanged = 0);
  std::size_t count() const { return rows_.count; }
  // Whether the rows set last are still to be built: a list made anew builds them at its first
  // layout, once it has its width.
  bool rowsPending() const { return pending_; }

  // The widget of row `index` while it is built, else nullptr.
  Gtk::Widget* built(std::size_t index) const;
  // The rows built now, in order of their index.
  std::vector<std::pair<std::size_t, Gtk::Widget*>> builtRows() const;
  // The built rows that are a `Row`, in order of their index.
  template <class Row>
  std::vector<Row*> builtRowsOf() const {
    std::vector<Row*> out;
    for (auto [i, w] : builtRows())
      if (auto* r = dynamic_cast<Row*>(w)) out.push_back(r);
    return out;
  }
  // The row a built widget shows.
  std::optional<std::size_t> indexOf(const Gtk::Widget& row) const;
  // Scrolls the list's scrolled window so that row `index` is in view, and builds it now.
  Gtk::Widget* scrollTo(std::size_t index);
  // Where row `index` stands in the list (its top) and how tall it is, as laid out now.
  int rowTop(std::size_t index);
  int rowHeight(std::size_t index) const;

protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  bool on_focus(Gtk::DirectionType direction) override;
  void on_set_focus_child(Gtk::Widget* child) override;
  void on_hierarchy_changed(Gtk::Widget* previousToplevel) override;
  void on_add(Gtk::Widget* child) override;
  void on_remove(Gtk::Widget* child) override;
  void forall_vfunc(gboolean includeInternals, GtkCallback callback, gpointer data) override;
  GType child_type_vfunc() const override;

private:
  struct View {
    double top = 0, bottom = 0;            // with the margin
    double shownTop = 0, shownBottom = 0;  // what is on the screen
  };
  int kindOf(std::size_t index) const { return rows_.kindOf ? rows_.kindOf(index) : 0; }
  // Builds the rows near the view and lets go of the others.
  void update();
  // update() from the idle after a layout (a layout must not add children).
  void updateLater();
  // update() after the next frame: the rows of the margin left over by a busy update.
  void updateAfterFrame();
  void updateOnIdle(sigc::connection& slot, int priority);
  // The rows [first, last) that `v` (or its part on the screen) reaches.
  std::pair<std::size_t, std::size_t> rangeOf(double top, double bottom);
  // Measures one row of each kind at the current width, once per width.
  void measureKinds();
  // A built widget for `index` (from the pool when it can be rebound), measured.
  Gtk::Widget* acquire(std::size_t index);
  void release(std::size_t index);
  // Allocates a built row at its place in the list's allocation.
  void place(std::size_t index, Gtk::Widget& row);
  // Measures a built row; true when its height changed.
  bool measure(std::size_t index, Gtk::Widget& row);
  int measuredHeight(Gtk::Widget& row) const;
  void destroyLater(Gtk::Widget* row);
  // The built rows from `first` on and the pool go.
  void dropFrom(std::size_t first);
  const std::vector<std::int64_t>& offsets();
  // The list's own height (its rows' up to the height cairo draws in), and what the rows have beyond.
  std::int64_t height();
  std::int64_t excess();
  // The shift that a view whose top stands at `top` of the list shows, the scroll bar being at the
  // same place of the whole list; and the reverse: where the top of a view of the rows from `rowsTop`
  // stands in the list.
  double shiftAt(double top);
  double topAt(double rowsTop);
  // Follows the scroll bar: keeps the shift for a step, takes the one of its place for a jump, and
  // puts the bar back under the view when it has gone apart from it.
  // True when the shift changed.
  bool follow();
  bool setShift(std::int64_t shift);
  // Scrolls the view to the rows from `rowsTop`.
  void moveTo(double rowsTop, int listTop);
  // The part of the rows in view and the margin around it (the rows' offsets, not the list's place).
  std::optional<View> view();
  // The list's top inside its scrolled window's content, or nothing before it is laid out there.
  std::optional<int> topInContent();
  void watchScroller();
  bool ready() const;

  int spacing_;
  std::optional<Color> divider_;
  Rows rows_;
  std::vector<int> heights_;  // measured at measuredWidth_, -1 where not yet
  std::map<int, int> kindHeight_;
  int estimate_ = 0;
  std::vector<std::int64_t> offsets_;  // top of each row, then the total
  bool offsetsDirty_ = true;
  std::int64_t shift_ = 0;           // a row stands at its offset less this
  std::optional<double> lastTop_;    // the view's top in the list when last followed
  std::optional<double> sourceTop_;  // where the scrolling had put it when the list put the bar back
  std::int64_t sourceShift_ = 0;     // and the shift then
  int width_ = 0;
  int measuredWidth_ = -1;
  std::map<std::size_t, Gtk::Widget*> built_;
  std::unordered_map<const Gtk::Widget*, std::size_t> indexOf_;
  std::map<int, std::vector<Gtk::Widget*>> pool_;
  bool resize_ = false;
  bool pending_ = false;
  Gtk::Viewport* viewport_ = nullptr;
  Glib::RefPtr<Gtk::Adjustment> adjustment_;
  sigc::connection valueChanged_, adjustmentChanged_;
  sigc::connection idle_, afterFrame_;
  bool updating_ = false;
  LiveToken live_;
};

}  // namespace td::ui
