// The kit's lazy list in a real window: only the rows near the view are widgets, however long the
// list; the scroll range is the whole list's (past cairo's bound, a window onto every row); rows are
// pressed through GTK's event path and reached by Tab to the list's end, scrolled by the wheel,
// rebound rows included; rows set again from a row's own handler.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrollbar.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <optional>
#include <string>

#include "support/gtk_events.h"
#include "support/loop.h"
#include "ui/lazy_list.h"

namespace td {
namespace {

using ui::LazyList;

// A row: its text and a button; kind 1 rows have a second line. Counts the rows alive.
struct Row : Gtk::Box {
  static inline int alive = 0;
  static inline int made = 0;
  Row(std::size_t i, bool tall, std::function<void(std::size_t)> pressed)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), index(i), pressed_(std::move(pressed)) {
    ++alive;
    ++made;
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    line->pack_start(label, Gtk::PACK_EXPAND_WIDGET);
    line->pack_start(button, Gtk::PACK_SHRINK);
    pack_start(*line, Gtk::PACK_SHRINK);
    second.set_text("second line");
    second.set_no_show_all(true);
    pack_start(second, Gtk::PACK_SHRINK);
    button.signal_clicked().connect([this] { pressed_(index); });
    bind(i, tall);
  }
  ~Row() override { --alive; }
  void bind(std::size_t i, bool tall) {
    index = i;
    label.set_text("Baris " + std::to_string(i));
    button.set_label("Buka " + std::to_string(i));
    second.set_visible(tall);
  }
  std::size_t index;
  Gtk::Label label;
  Gtk::Label second;
  Gtk::Button button;
  std::function<void(std::size_t)> pressed_;
};

class LazyListTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!gdk_display_get_default()) GTEST_SKIP() << "no display";
    Row::alive = Row::made = 0;
    window = std::make_unique<Gtk::Window>();
    window->set_default_size(400, 300);
    window->set_size_request(400, 300);
    auto* outer = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    before = Gtk::make_managed<Gtk::Button>("Sebelum");
    column->pack_start(*before, Gtk::PACK_SHRINK);
    list = Gtk::make_managed<LazyList>(1, palette::line);
    column->pack_start(*list, Gtk::PACK_SHRINK);
    after = Gtk::make_managed<Gtk::Button>("Sesudah");
    column->pack_start(*after, Gtk::PACK_SHRINK);
    scroll->add(*column);
    outer->pack_start(*scroll, Gtk::PACK_EXPAND_WIDGET);
    window->add(*outer);
    window->show_all();
    test::runUntil([&] { return window->get_mapped() && window->get_allocated_height() == 300; },
                   std::chrono::seconds(5));
    test::holdKeyboardFocus(*window);
  }
  void TearDown() override {
    window.reset();
    test::drain();
  }
  // `n` rows, every `tallEvery`-th of kind 1 (0: none); recycled with `rebind`.
  void show(std::size_t n, bool rebind, std::size_t tallEvery = 0) {
    LazyList::Rows rows;
    rows.count = n;
    auto tall = [tallEvery](std::size_t i) { return tallEvery > 0 && i % tallEvery == 0; };
    rows.make = [this, tall](std::size_t i) -> Gtk::Widget* {
      return Gtk::make_managed<Row>(i, tall(i), [this](std::size_t pressed) { presses.push_back(pressed); });
    };
    rows.kindOf = [tall](std::size_t i) { return tall(i) ? 1 : 0; };
    if (rebind) rows.rebind = [tall](Gtk::Widget& w, std::size_t i) { dynamic_cast<Row&>(w).bind(i, tall(i)); };
    list->setRows(std::move(rows));
    settle();
  }
  void settle() {
    test::drain();
    test::runFor(std::chrono::milliseconds(40));
    test::drain();
  }
  Row* row(std::size_t i) { return dynamic_cast<Row*>(list->built(i)); }
  Glib::RefPtr<Gtk::Adjustment> adjustment() { return scroll->get_vadjustment(); }
  // The focused widget's row, if it is one.
  std::optional<std::size_t> focusedRow() {
    auto* focus = window->get_focus();
    for (auto [i, w] : list->builtRows())
      if (focus && (focus == w || focus->is_ancestor(*w))) return i;
    return std::nullopt;
  }
  // Whether `w` lies inside the scrolled window's view.
  bool inView(Gtk::Widget& w) {
    int x = 0, y = 0;
    if (!w.translate_coordinates(*scroll, 0, 0, x, y)) return false;
    return y >= 0 && y + w.get_allocated_height() <= scroll->get_allocated_height();
  }

  std::unique_ptr<Gtk::Window> window;
  Gtk::ScrolledWindow* scroll = nullptr;
  Gtk::Button* before = nullptr;
  Gtk::Button* after = nullptr;
  LazyList* list = nullptr;
  std::vector<std::size_t> presses;
};

TEST_F(LazyListTest, BuildsOnlyTheRowsNearTheViewAndScrollsTheWholeList) {
  for (bool rebind : {false, true}) {
    SCOPED_TRACE(rebind ? "rebound" : "made anew");
    show(10000, rebind);
    ASSERT_NE(row(0), nullptr);
    const int h = list->rowHeight(0);
    ASSERT_GT(h, 10);
    // The view (300 px) and half a view, at least 200 px, either side: a few dozen rows at most.
    const auto bound = static_cast<std::size_t>((300 + 2 * 200) / h + 3);
    EXPECT_LE(list->builtRows().size(), bound);
    EXPECT_LE(Row::alive, static_cast<int>(bound) + 2);
    // The scroll range is the whole list's: 10,000 rows and their dividers.
    EXPECT_EQ(list->get_allocated_height(), 10000 * h + 9999);
    EXPECT_EQ(list->rowTop(9999), 9999 * (h + 1));

    // To the end in steps, as a scroll bar dragged: the last row is there, the first ones are gone.
    const int madeBefore = Row::made;
    for (int step = 1; step <= 20; ++step) {
      adjustment()->set_value(adjustment()->get_upper() * step / 20);
      settle();
    }
    ASSERT_NE(row(9999), nullptr);
    EXPECT_EQ(row(9999)->label.get_text(), "Baris 9999");
    EXPECT_TRUE(inView(*row(9999)));
    EXPECT_EQ(row(0), nullptr);
    EXPECT_LE(list->builtRows().size(), bound);
    // Rebinding makes no row beyond the first screenful and what is kept for rebinding.
    if (rebind) EXPECT_LE(Row::made - madeBefore, static_cast<int>(bound));
    if (!rebind) EXPECT_LE(Row::alive, static_cast<int>(bound) + 2);
    list->setRows({});
    settle();
    EXPECT_EQ(Row::alive, 0);
  }
}

TEST_F(LazyListTest, RowsArePressedThroughTheEventPathAlsoWhenRebound) {
  show(5000, true);
  ASSERT_TRUE(test::tap(row(2)->button));
  // The wheel over the list: the rows that come into view are built, and take presses.
  for (int step = 0; step < 30; ++step) {
    ASSERT_TRUE(test::scrollAt(GTK_WIDGET(scroll->gobj()), GDK_SCROLL_DOWN));
    settle();
  }
  ASSERT_GT(adjustment()->get_value(), 0);
  Row* wheeled = nullptr;
  for (auto [i, w] : list->builtRows())
    if (i > 0 && !wheeled && inView(*w) && list->rowTop(i) > adjustment()->get_value() + 100)
      wheeled = dynamic_cast<Row*>(w);
  ASSERT_NE(wheeled, nullptr);
  const std::size_t wheeledIndex = wheeled->index;
  EXPECT_EQ(row(0), nullptr);
  ASSERT_TRUE(test::tap(wheeled->button));
  adjustment()->set_value(adjustment()->get_upper());
  settle();
  ASSERT_NE(row(4999), nullptr);
  ASSERT_TRUE(test::tap(row(4999)->button));
  // A row in the middle, shown by scrolling to it.
  auto* middle = dynamic_cast<Row*>(list->scrollTo(2500));
  ASSERT_NE(middle, nullptr);
  settle();
  ASSERT_TRUE(test::tap(middle->button));
  EXPECT_EQ(presses, (std::vector<std::size_t>{2, wheeledIndex, 4999, 2500}));
}

TEST_F(LazyListTest, TabReachesEveryRowAndLeavesAtTheEnds) {
  show(40, true);
  before->grab_focus();
  // Forward: each Tab is the next row's button, scrolled into view, then the button after the list.
  for (std::size_t i = 0; i < 40; ++i) {
    test::pressKey(*window, GDK_KEY_Tab);
    settle();
    ASSERT_EQ(focusedRow(), i) << "Tab " << i + 1;
    EXPECT_TRUE(inView(row(i)->button)) << i;
  }
  test::pressKey(*window, GDK_KEY_Tab);
  settle();
  EXPECT_EQ(window->get_focus(), after);
  // Back into the list from below: the last row, then upwards.
  test::pressKey(*window, GDK_KEY_Tab, GDK_SHIFT_MASK);
  settle();
  EXPECT_EQ(focusedRow(), 39u);
  test::pressKey(*window, GDK_KEY_Tab, GDK_SHIFT_MASK);
  settle();
  EXPECT_EQ(focusedRow(), 38u);
  // Return on the focused button presses it.
  test::pressKey(*window, GDK_KEY_Return);
  settle();
  EXPECT_EQ(presses, std::vector<std::size_t>{38});

  // The focused row stays while the view goes elsewhere, and Tab goes on from it.
  adjustment()->set_value(0);
  settle();
  ASSERT_NE(row(38), nullptr);
  test::pressKey(*window, GDK_KEY_Tab);
  settle();
  EXPECT_EQ(focusedRow(), 39u);
}

// A row without a control (a heading) is passed over, and the rows after it are reached: a list of
// one kind headed by a title once hid every row from the keyboard. Whether the list says which rows
// have a control or each is asked; by Tab, Shift+Tab and the arrows.
TEST_F(LazyListTest, RowsWithoutAControlArePassedOverNotTheRowsAfterThem) {
  const auto heading = [](std::size_t i) { return i % 10 == 0; };
  std::vector<std::size_t> controls;
  for (std::size_t i = 0; i < 40; ++i)
    if (!heading(i)) controls.push_back(i);
  const std::vector<std::size_t> upwards(controls.rbegin(), controls.rend());
  for (bool declared : {false, true}) {
    SCOPED_TRACE(declared ? "declared" : "asked");
    LazyList::Rows rows;
    rows.count = 40;
    rows.make = [this, heading](std::size_t i) -> Gtk::Widget* {
      if (heading(i)) return Gtk::make_managed<Gtk::Label>("Bagian " + std::to_string(i / 10));
      return Gtk::make_managed<Row>(i, false, [this](std::size_t pressed) { presses.push_back(pressed); });
    };
    if (declared) rows.focusable = [heading](std::size_t i) { return !heading(i); };
    list->setRows(std::move(rows));
    settle();
    // The rows the focus goes through with `key` until it leaves the list, each in view.
    auto walk = [&](guint key, GdkModifierType state) {
      std::vector<std::size_t> reached;
      for (int k = 0; k < 60; ++k) {
        test::pressKey(*window, key, state);
        settle();
        const auto at = focusedRow();
        if (!at) break;
        if (!reached.empty() && reached.back() == *at) break;  // the arrow went no further
        EXPECT_TRUE(inView(*window->get_focus())) << "row " << *at;
        reached.push_back(*at);
      }
      return reached;
    };
    before->grab_focus();
    EXPECT_EQ(walk(GDK_KEY_Tab, GdkModifierType(0)), controls);
    EXPECT_EQ(window->get_focus(), after);
    EXPECT_EQ(walk(GDK_KEY_Tab, GDK_SHIFT_MASK), upwards);
    EXPECT_EQ(window->get_focus(), before);
    ASSERT_NE(row(1), nullptr);
    row(1)->button.grab_focus();
    auto down = walk(GDK_KEY_Down, GdkModifierType(0));
    down.insert(down.begin(), 1);
    EXPECT_EQ(down, controls);
    EXPECT_EQ(window->get_focus(), after);
    EXPECT_EQ(walk(GDK_KEY_Up, GdkModifierType(0)), upwards);
  }
}

// Cairo draws within 2^23 px: a list taller than that showed nothing at all. It keeps to 8,000,000 px
// and is a window onto its rows, every one of which the pointer and the keyboard reach: the scroll
// bar's ends are the list's, its middle the list's middle, and a wheel step moves the rows by a step.
TEST_F(LazyListTest, EveryRowOfAListTallerThanCairoDrawsIsReached) {
  const std::size_t n = 400000, last = n - 1;
  show(n, true);
  ASSERT_NE(row(0), nullptr);
  const int h = list->rowHeight(0) + 1;
  ASSERT_GT(static_cast<std::int64_t>(n) * h, 12'000'000) << "rows too low to pass the bound well";
  EXPECT_EQ(list->get_allocated_height(), 8'000'000);
  // Every built row stands in the list (or just past its edge) and so within cairo's bound.
  auto withinBound = [&] {
    const Gtk::Allocation own = list->get_allocation();
    if (own.get_y() + own.get_height() > (1 << 23)) return false;
    for (auto [i, w] : list->builtRows()) {
      const Gtk::Allocation a = w->get_allocation();
      if (a.get_y() < own.get_y() - a.get_height() || a.get_y() > own.get_y() + own.get_height()) return false;
    }
    return true;
  };
  // The rows in view, by where they stand on the screen.
  auto shown = [&] {
    std::vector<std::size_t> out;
    for (auto [i, w] : list->builtRows())
      if (w->get_child_visible() && inView(*w)) out.push_back(i);
    return out;
  };
  auto screenY = [&](std::size_t i) {
    int x = 0, y = 0;
    return row(i) && row(i)->translate_coordinates(*scroll, 0, 0, x, y) ? y : INT_MIN;
  };
  Gtk::Scrollbar* bar = scroll->get_vscrollbar();
  ASSERT_NE(bar, nullptr);
  const double barLength = bar->get_allocated_height();

  // The pointer comes to the scroll bar first (an overlay bar shows only then).
  ASSERT_TRUE(test::pointAt(GTK_WIDGET(bar->gobj()), bar->get_allocated_width() / 2.0, 2));
  // The scroll bar dragged to its end by the pointer: the last row, at the end of the range.
  ASSERT_TRUE(test::drag(GTK_WIDGET(bar->gobj()), bar->get_allocated_width() / 2.0, 2, 0, barLength));
  settle();
  ASSERT_NE(row(last), nullptr);
  EXPECT_EQ(row(last)->label.get_text(), "Baris 399999");
  EXPECT_TRUE(inView(*row(last)));
  EXPECT_EQ(adjustment()->get_value(), adjustment()->get_upper() - adjustment()->get_page_size());
  EXPECT_TRUE(withinBound());
  // Halfway back up: rows of the list's middle, not of its first 8,000,000 px.
  ASSERT_TRUE(test::drag(GTK_WIDGET(bar->gobj()), bar->get_allocated_width() / 2.0, barLength - 2, 0, -barLength / 2));
  settle();
  auto middle = shown();
  ASSERT_FALSE(middle.empty());
  EXPECT_GT(middle.front(), n / 4);
  EXPECT_LT(middle.front(), n * 3 / 4);
  EXPECT_TRUE(withinBound());

  // Wheel steps there move the rows by one step each, none passed over, and now and then the bar
  // goes back under them (a pixel of the bar is many views).
  const double page = adjustment()->get_page_size();
  const double valueBefore = adjustment()->get_value();
  const std::size_t firstBefore = shown().front();
  double unit = 0;
  for (int step = 0; step < 60; ++step) {
    const std::size_t i = shown().back();
    const int y = screenY(i);
    const double value = adjustment()->get_value();
    ASSERT_TRUE(test::scrollAt(GTK_WIDGET(scroll->gobj()), GDK_SCROLL_DOWN));
    settle();
    if (step == 0) unit = adjustment()->get_value() - value;  // the bar has not gone apart yet
    ASSERT_GT(unit, 10);
    ASSERT_LT(unit, page);
    ASSERT_NEAR(screenY(i), y - unit, 1) << "step " << step;
    ASSERT_TRUE(withinBound());
  }
  const double rowsMoved = static_cast<double>(shown().front() - firstBefore) * h;
  EXPECT_NEAR(rowsMoved, 60 * unit, 2.0 * h);
  EXPECT_LT(adjustment()->get_value() - valueBefore, rowsMoved - page);

  // A scrolling that sets places of its own (a fling) goes on in its own reckoning after the list
  // put the bar back: the rows still move by what it moves, and the bar goes back again.
  double place = adjustment()->get_value();
  bool wentBack = false;
  for (int step = 0; step < 40; ++step) {
    const std::size_t i = shown().back();
    const int y = screenY(i);
    place += 40;
    adjustment()->set_value(place);
    settle();
    wentBack = wentBack || adjustment()->get_value() < place - 1;
    ASSERT_NEAR(screenY(i), y - 40, 1) << "step " << step;
  }
  EXPECT_TRUE(wentBack);

  // Wheel steps go on one by one into the last 1,000,000 px, where the rows are shifted by all the
  // list leaves out (the bar goes back once more at its edge).
  adjustment()->set_value(list->get_allocation().get_y() + 7'000'000 - page);
  settle();
  const double edgeBefore = adjustment()->get_value();
  for (int step = 0; step < 40; ++step) {
    const std::size_t i = shown().back();
    const int y = screenY(i);
    ASSERT_TRUE(test::scrollAt(GTK_WIDGET(scroll->gobj()), GDK_SCROLL_DOWN));
    settle();
    ASSERT_NEAR(screenY(i), y - unit, 1) << "step " << step;
  }
  EXPECT_LT(adjustment()->get_value() - edgeBefore, 40 * unit - page / 2);

  // By keys: End and Home are the list's ends; Tab and Shift+Tab walk the last rows and leave.
  before->grab_focus();
  test::pressKey(*window, GDK_KEY_End);
  settle();
  ASSERT_NE(row(last), nullptr);
  EXPECT_TRUE(inView(*row(last)));
  test::pressKey(*window, GDK_KEY_Home);
  settle();
  ASSERT_NE(row(0), nullptr);
  EXPECT_TRUE(inView(*row(0)));
  EXPECT_EQ(row(last), nullptr);
  after->grab_focus();
  test::pressKey(*window, GDK_KEY_Tab, GDK_SHIFT_MASK);
  settle();
  ASSERT_EQ(focusedRow(), last);
  EXPECT_TRUE(inView(*row(last)));
  test::pressKey(*window, GDK_KEY_Tab, GDK_SHIFT_MASK);
  settle();
  ASSERT_EQ(focusedRow(), last - 1);
  test::pressKey(*window, GDK_KEY_Tab);
  settle();
  ASSERT_EQ(focusedRow(), last);
  EXPECT_TRUE(inView(*row(last)));
  test::pressKey(*window, GDK_KEY_Tab);
  settle();
  EXPECT_EQ(window->get_focus(), after);
  // Tab from a row in the middle walks on row by row, each in view, past where the bar goes back.
  ASSERT_NE(list->scrollTo(n / 2), nullptr);
  settle();
  row(n / 2)->button.grab_focus();
  for (std::size_t i = n / 2 + 1; i < n / 2 + 40; ++i) {
    test::pressKey(*window, GDK_KEY_Tab);
    settle();
    ASSERT_EQ(focusedRow(), i);
    ASSERT_TRUE(inView(row(i)->button)) << i;
  }
  EXPECT_TRUE(withinBound());
  EXPECT_LE(list->builtRows().size(), 60u);
}

TEST_F(LazyListTest, KindsOfOtherHeightsAreMeasuredAheadAndWidthChangesMeasureAgain) {
  show(3000, false, 3);  // every third row is taller
  const int low = list->rowHeight(1), tall = list->rowHeight(0);
  ASSERT_GT(tall, low);
  // The rows measured ahead were on the screen: kept, not made a second time.
  EXPECT_EQ(Row::made, static_cast<int>(list->builtRows().size()));
  // Rows never built have their kind's height: the total is exact before any is seen.
  EXPECT_EQ(list->rowHeight(2998), low);
  EXPECT_EQ(list->rowHeight(2997), tall);
  EXPECT_EQ(list->get_allocated_height(), 1000 * tall + 2000 * low + 2999);
  // Wider: the rows are measured again and laid out anew.
  window->set_size_request(600, 300);
  window->resize(600, 300);
  EXPECT_TRUE(test::runUntil([&] { return list->get_allocated_width() > 500; }));
  settle();
  ASSERT_NE(row(0), nullptr);
  EXPECT_EQ(row(0)->get_allocated_width(), list->get_allocated_width());
  EXPECT_EQ(list->get_allocated_height(), 1000 * list->rowHeight(0) + 2000 * list->rowHeight(1) + 2999);
}

// Rows slow to make: those on the screen come in one go, those of the margin around them in the
// updates after, with frames in between.
TEST_F(LazyListTest, RowsSlowToMakeFillTheMarginAfterTheScreen) {
  LazyList::Rows rows;
  rows.count = 1000;
  rows.make = [](std::size_t i) -> Gtk::Widget* {
    g_usleep(8000);  // longer than an update gives the margin
    return Gtk::make_managed<Row>(i, false, [](std::size_t) {});
  };
  list->setRows(std::move(rows));
  // The rows from `from` (px below the scrolled window's top) to `to`, by where they stand now.
  auto rowsBetween = [&](int from, int to) {
    std::vector<std::size_t> out;
    int x = 0, y = 0;
    if (!list->translate_coordinates(*scroll, 0, 0, x, y)) return out;
    for (std::size_t i = 0; i < list->count() && y + list->rowTop(i) < to; ++i)
      if (y + list->rowTop(i) + list->rowHeight(i) > from) out.push_back(i);
    return out;
  };
  auto shown = [&](std::size_t i) { return row(i) && row(i)->get_child_visible(); };
  const int page = 300;
  ASSERT_TRUE(test::runUntil([&] {
    const auto onScreen = rowsBetween(0, page);
    return list->get_allocated_height() > 1 && !onScreen.empty() &&
           std::all_of(onScreen.begin(), onScreen.end(), shown);
  }));
  const auto margin = rowsBetween(page, page + 200);
  ASSERT_FALSE(margin.empty());
  EXPECT_FALSE(std::all_of(margin.begin(), margin.end(), shown));
  settle();
  EXPECT_TRUE(std::all_of(margin.begin(), margin.end(), shown));
}

TEST_F(LazyListTest, RowsSetAgainFromARowsOwnHandler) {
  for (bool rebind : {false, true}) {
    show(200, rebind);
    // The press replaces every row, the pressed one too, while its handler runs.
    bool replaced = false;
    row(1)->button.signal_clicked().connect([&] {
      LazyList::Rows rows;
      rows.count = 3;
      rows.make = [](std::size_t i) -> Gtk::Widget* { return Gtk::make_managed<Row>(i, false, [](std::size_t) {}); };
      list->setRows(std::move(rows));
      replaced = true;
    });
    ASSERT_TRUE(test::tap(row(1)->button));
    settle();
    EXPECT_TRUE(replaced);
    EXPECT_EQ(list->count(), 3u);
    EXPECT_EQ(list->builtRows().size(), 3u);
    EXPECT_EQ(Row::alive, 3);
  }
}

}  // namespace
}  // namespace td
