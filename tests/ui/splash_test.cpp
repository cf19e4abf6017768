/*
 * Checks the loading animation in two layers: the pure arithmetic that turns time into a position,
 * bar factors and heights, and then the live widget, whose value must change while its window is
 * shown. The last test needs a running main loop.
 */
#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <cmath>

#include "support/loop.h"
#include "ui/loading_splash.h"

using namespace td::ui;
using S = LoadingSplashState;

TEST(LoadingSplash, ControllerRunsUpAndBack) {
  struct {
    long ms;
    double v;
  } cases[] = {{0, 0}, {550, 0.5}, {1100, 1}, {1650, 0.5}, {2200, 0}, {2750, 0.5}};
  for (auto c : cases) EXPECT_NEAR(S::controllerValue(c.ms), c.v, 1e-9) << c.ms;
}

TEST(LoadingSplash, BarsFormAWaveWithinTheirBounds) {
  // The first bar starts midway: 0.675 is halfway between 0.35 and 1, and 35 halfway between 22
  // and 48.
  EXPECT_NEAR(S::factor(0, 0), 0.675, 1e-9);
  EXPECT_NEAR(S::barHeight(S::factor(0, 0)), 35, 1e-9);
  // Neighbours are one phase step apart: bar i at v equals bar 0 a seventh of a turn later.
  for (int i = 1; i < S::kBars; ++i) EXPECT_NEAR(S::factor(i, 0), S::factor(0, i / 7.0), 1e-9);
  for (double v = 0; v <= 1; v += 0.01)
    for (const Bar& b : S::bars(v)) {
      EXPECT_GE(b.factor, 0.35 - 1e-9);
      EXPECT_LE(b.factor, 1 + 1e-9);
      EXPECT_GE(S::barHeight(b.factor), 22 - 1e-9);
      EXPECT_LE(S::barHeight(b.factor), 48 + 1e-9);
    }
  EXPECT_EQ(S::barHeight(1.7), 48);
  EXPECT_EQ(S::bars(0)[4].color, td::palette::green);
}

TEST(LoadingSplash, AnimatesWhileShown) {
  auto* win = new Gtk::Window();
  auto* splash = Gtk::make_managed<LoadingSplash>("Menyiapkan pengenalan bacaan…");
  win->add(*splash);
  win->show_all();
  double first = -1;
  bool moved = td::test::runUntil(
      [&] {
        // Keeps the first value above zero, then waits for a different one, so a value that jumps
        // once and stays doesn't pass.
        if (first < 0 && splash->value() > 0) first = splash->value();
        return first >= 0 && splash->value() != first;
      },
      std::chrono::seconds(5));
  EXPECT_TRUE(moved);
  delete win;  // the tick callback goes with the view
  td::test::runFor(std::chrono::milliseconds(40));
}
