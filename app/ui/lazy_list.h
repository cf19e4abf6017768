#pragma once
// A scrolled list whose rows are widgets only while they are in view or within a screen of it, for
// the lists whose length the service decides (conversations, messages, notifications): a list of
// 100,000 rows holds a few dozen widgets. A row's height is measured for the list's width when it
// is built and estimated until then; the row at the top of the view keeps its place when rows above
// it are measured. Rows are placed in the view's own coordinates, so a list of any height draws
// like a short one (cairo's coordinates end at 2^23 px, where a Gtk::Layout stops drawing).
//
// The rows are the caller's: `build(i)` makes row i as a managed widget whenever it comes into
// view, and setCount() says which rows changed. Scrolling, the scroll bar and pull to refresh are
// those of the Gtk::ScrolledWindow it is.
#include <gtkmm/scrolledwindow.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace td::ui {

class LazyList : public Gtk::ScrolledWindow {
public:
  // Makes row `index`: a managed widget, not yet shown.
  using Builder = std::function<Gtk::Widget*(std::size_t index)>;

  LazyList(int estimatedRowHeight, Builder build);
  ~LazyList() override;

  // The list now has `count` rows; rows from `firstChanged` on are built anew when shown (their
  // measured heights serve as estimates), rows before it stay as they are.
  void setCount(std::size_t count, std::size_t firstChanged);
  std::size_t count() const { return heights_.size(); }
  // Space above the first and below the last row, at each side, and the most width a row gets
  // (centred in wider lists; 0: the whole width).
  void setPadding(int top, int bottom, int side);
  void setMaxRowWidth(int width);

  // The widget of row `index` while it is built, else nullptr.
  Gtk::Widget* rowWidget(std::size_t index) const;
  // The rows built now, in order.
  std::vector<std::size_t> builtRows() const;

  // Scrolls to the end over `duration`, easing out (at once when GTK's animations are off); rows
  // measured on the way keep it at the end.
  void scrollToEnd(std::chrono::milliseconds duration);
  // Whether the bottom of the view is within `px` of the end of the list.
  bool withinOfEnd(double px) const;
  // Emitted on idle after a layout that built, measured or moved rows.
  sigc::signal<void()>& signalLaidOut() { return laidOut_; }

  // The row container's side, called from its GTK handlers.
  struct Hooks;

private:
  void layout(int width, int height);
  void measureAndBuild(int rowWidth, double& value, double page);
  void drop(std::size_t index);
  long long topOf(std::size_t index) const;
  void recomputeTops() const;
  void onValueChanged();
  bool tick(const Glib::RefPtr<Gdk::FrameClock>& clock);
  void focusChild(GtkWidget* child);

  Builder build_;
  int estimate_;
  int padTop_ = 0, padBottom_ = 0, side_ = 0, maxWidth_ = 0;
  std::vector<int> heights_;
  mutable std::vector<long long> tops_;  // tops_[i]: the sum of heights before row i (size n + 1)
  mutable bool topsDirty_ = true;
  std::map<std::size_t, Gtk::Widget*> built_;
  int rowWidth_ = -1;
  GtkWidget* view_ = nullptr;  // the row container (owned by this scrolled window)
  bool inLayout_ = false;
  bool laidOutPending_ = false;
  // Scrolling to the end: the animation's start and length, and whether layouts keep the end.
  bool stickToEnd_ = false;
  bool settingValue_ = false;  // the animation moves the view, not the user
  guint tickId_ = 0;
  gint64 tickStart_ = 0;
  double tickFrom_ = 0;
  std::chrono::milliseconds tickLength_{0};
  gulong valueHandler_ = 0;
  GtkAdjustment* watched_ = nullptr;
  sigc::signal<void()> laidOut_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace td::ui
