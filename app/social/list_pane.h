#pragma once
// The scrolled pane the conversation list, the chat and the inbox draw their rows in: the kit's
// ui::LazyList (only the rows near the view are widgets) with padding, a greatest row width
// (centred in wider windows), an animated scroll to the end that keeps the end in view while rows
// below are measured, and "within so many px of the end" for paging. The rows are the caller's:
// `build(i)` makes row i as a managed widget, `focusable(i)` says from the data whether it has a
// control that takes the keyboard (Tab passes over the others unbuilt: headings, messages), and
// setCount() says how many there are. The keyboard stays on its row when the rows are set again (a
// further page, a new message): rows give their controls a focus key (ui::setFocusKey).
#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

#include "ui/keys.h"
#include "ui/lazy_list.h"

namespace td {

class ListPane : public Gtk::ScrolledWindow {
public:
  // Makes row `index`: a managed widget.
  using Builder = std::function<Gtk::Widget*(std::size_t index)>;
  // Whether row `index` has a control that takes the keyboard focus.
  using Focusable = std::function<bool(std::size_t index)>;

  ListPane(Builder build, Focusable focusable);
  ~ListPane() override;

  // The list now has `count` rows, rows from `firstChanged` on changed (those before keep their
  // widgets, and the view its place).
  void setCount(std::size_t count, std::size_t firstChanged);
  std::size_t count() const { return rows_->count(); }
  void setPadding(int top, int bottom, int side);
  // The most width a row gets (0: the whole width).
  void setMaxRowWidth(int width);

  // The widget of row `index` while it is built, else nullptr.
  Gtk::Widget* rowWidget(std::size_t index) const;
  // The rows built now, in order.
  std::vector<std::size_t> builtRows() const;

  // Scrolls to the end over `duration`, easing out (at once when GTK's animations are off); rows
  // laid out meanwhile, and after it until the user scrolls away, keep the end in view.
  void scrollToEnd(std::chrono::milliseconds duration);
  // Whether the bottom of the view is within `px` of the end of the list.
  bool withinOfEnd(double px) const;
  // Emitted on idle after a layout changed the list's height or the view's.
  sigc::signal<void()>& signalLaidOut() { return laidOut_; }

private:
  class Clamp;
  double end() const;
  void moveTo(double value);
  bool tick(const Glib::RefPtr<Gdk::FrameClock>& clock);
  void onAdjustmentChanged();
  void onValueChanged();

  Builder build_;
  Focusable focusable_;
  Clamp* clamp_ = nullptr;
  ui::LazyList* rows_ = nullptr;
  // The end animation, and whether layouts keep the end in view.
  bool stick_ = false;
  bool moving_ = false;  // the value is set by this pane, not by the user
  guint tickId_ = 0;
  gint64 tickStart_ = 0;
  double tickFrom_ = 0;
  std::chrono::milliseconds tickLength_{0};
  bool laidOutPending_ = false;
  sigc::signal<void()> laidOut_;
  sigc::connection idle_;
  ui::FocusKeeper keeper_{*this};
};

}  // namespace td
