#pragma once
// A navigator (the root one, navigatorKey's) with a home page in a 1280 × 720 offscreen window (or
// a real one that holds the focus), for tests that open dialogs and sheets on it and press them through GTK's event path.
#include <gtest/gtest.h>
#include <gtkmm/label.h>

#include <optional>

#include "support/gtk_events.h"
#include "support/loop.h"
#include "support/widget_fixture.h"
#include "ui/navigator.h"

namespace td::test {

class NavWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    host_.emplace(ScreenHost::Options{.offscreen = !focused_, .basePage = false, .key = &ui::navigatorKey});
    if (focused_) host_->holdFocus();
    nav_ = &host_->nav();
    spawn(nav_->push(ui::InstantRoute<>([](ui::Navigator&) { return std::make_unique<Gtk::Label>("home"); })));
    settle();
  }
  void TearDown() override {
    nav_ = nullptr;
    host_.reset();
  }
  // Lets GTK lay out and map what was just shown.
  void settle() {
    drain();
    runUntil([&] { return !gtk_widget_get_realized(GTK_WIDGET(host_->window().gobj())) ? false : allocated(top()); });
    drain();
  }
  static bool allocated(Gtk::Widget* w) {
    return w && gtk_widget_is_drawable(w->gobj()) && w->get_allocated_width() > 1;
  }
  // The widget of the top route (the dialog's or sheet's content when one is up).
  Gtk::Widget* top() const { return nav_->depth() ? nav_->widgetAt(nav_->depth() - 1) : nullptr; }
  GtkWidget* topW() const { return top() ? top()->gobj() : nullptr; }
  // Presses the button labelled `label` in the top route; fails the test when there is none.
  void press(const std::string& label) {
    GtkWidget* b = findButton(topW(), label);
    ASSERT_NE(b, nullptr) << label;
    // A button made a moment ago is laid out at the next frame.
    runUntil([&] { return gtk_widget_is_drawable(b) && gtk_widget_get_allocated_width(b) > 1; });
    ASSERT_TRUE(tap(b)) << label << " drawable " << gtk_widget_is_drawable(b) << " w "
                        << gtk_widget_get_allocated_width(b);
    drain();
  }
  // A press on the scrim beside the top overlay's content.
  void tapScrim() {
    ASSERT_TRUE(tapAt(GTK_WIDGET(nav_->widget().gobj()), 5, 5));
    drain();
  }

  // A real toplevel that holds the keyboard focus, for keys that need it (set before SetUp).
  bool focused_ = false;
  std::optional<ScreenHost> host_;
  ui::Navigator* nav_ = nullptr;
};

}  // namespace td::test
