// Closing the window while a screen's final work runs: the application stays until the work ends or
// its limit passes. A real GApplication runs the loop, so it ends exactly when nothing holds it.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/label.h>

#include <memory>
#include <optional>

#include "core/completer.h"
#include "core/final_work.h"
#include "core/scheduler.h"
#include "frame/quit_guard.h"
#include "ui/navigator.h"

namespace td::test {
namespace {

Task<void> waitFor(Future<> gate) { co_await gate; }

// Starts its final work when it is taken off the navigator, as the reading screen does.
class ClosingPage : public Gtk::Label {
public:
  ClosingPage(Completer<> gate, bool& limitPassed) : Gtk::Label("membaca") {
    signal_parent_changed().connect([this, gate, &limitPassed](Gtk::Widget*) {
      if (get_parent() || started_) return;
      started_ = true;
      runAsFinalWork(waitFor(gate.future()), "[test]", [&limitPassed] { limitPassed = true; });
    });
  }

private:
  bool started_ = false;
};

struct QuitRun {
  bool workEnds = true;  // the work ends by itself; else the limit ends the wait
  FakeScheduler clock;
  Completer<> gate;
  ui::Navigator navigator{&ui::navigatorKey};
  GApplication* app = nullptr;
  GtkWidget* window = nullptr;
  bool limitPassed = false;
  // Seen on the way.
  bool hiddenAndKeptAtClose = false;
  std::size_t workAtClose = 0;
  bool keptUntilTheEnd = false;  // the window still there just before the work ended
  bool reachedTheEnd = false;    // the application was still running when the work ended
  bool shutDown = false;         // the application's loop has ended (what is queued still runs)
  bool destroyed = false;
  bool timedOut = false;

  static void step(QuitRun* r, void (*fn)(QuitRun*)) {
    g_idle_add(
        +[](gpointer data) {
          auto* call = static_cast<std::pair<QuitRun*, void (*)(QuitRun*)>*>(data);
          call->second(call->first);
          delete call;
          return G_SOURCE_REMOVE;
        },
        new std::pair<QuitRun*, void (*)(QuitRun*)>(r, fn));
  }

  static void activate(GApplication* app, gpointer data) {
    auto* r = static_cast<QuitRun*>(data);
    g_application_hold(app);  // until the close is under way
    r->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(r->window), 400, 300);
    gtk_container_add(GTK_CONTAINER(r->window), GTK_WIDGET(r->navigator.widget().gobj()));
    // The navigator is the test's: out of the window before the window goes.
    g_signal_connect(r->window, "destroy", G_CALLBACK(+[](GtkWidget* w, gpointer d) {
                       static_cast<QuitRun*>(d)->destroyed = true;
                       gtk_container_remove(GTK_CONTAINER(w),
                                            GTK_WIDGET(static_cast<QuitRun*>(d)->navigator.widget().gobj()));
                     }),
                     r);
    guardQuit(r->window);
    auto gate = r->gate;
    bool& limitPassed = r->limitPassed;
    spawn(r->navigator.push(ui::InstantRoute<>(
              [](ui::Navigator&) { return std::unique_ptr<Gtk::Widget>(std::make_unique<Gtk::Label>("beranda")); })),
          "[test]");
    spawn(r->navigator.push(ui::InstantRoute<>([gate, &limitPassed](ui::Navigator&) {
      return std::unique_ptr<Gtk::Widget>(std::make_unique<ClosingPage>(gate, limitPassed));
    })),
          "[test]");
    gtk_widget_show_all(r->window);
    step(r, [](QuitRun* r) {
      gtk_window_close(GTK_WINDOW(r->window));  // the delete event goes through GTK
      step(r, closed);
    });
  }

  static void closed(QuitRun* r) {
    if (gtk_widget_get_visible(r->window) && !r->destroyed) return step(r, closed);
    r->hiddenAndKeptAtClose = !r->destroyed && !gtk_widget_get_visible(r->window);
    r->workAtClose = finalWorkPending();
    g_application_release(r->app);
    // From here only the final work holds the application.
    step(r, [](QuitRun* r) {
      if (r->workEnds) {
        r->keptUntilTheEnd = !r->destroyed;
        r->reachedTheEnd = !r->shutDown;
        r->gate.complete();
        return;
      }
      r->clock.advance(kFinalWorkLimit - Millis(1));
      step(r, [](QuitRun* r) {
        r->keptUntilTheEnd = !r->destroyed && !r->limitPassed;
        r->reachedTheEnd = !r->shutDown;
        r->clock.advance(Millis(1));
      });
    });
  }

  void go() {
    setScheduler(&clock);
    app = g_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
    g_application_set_default(app);
    g_signal_connect(app, "activate", G_CALLBACK(activate), this);
    g_signal_connect(app, "shutdown",
                     G_CALLBACK(+[](GApplication*, gpointer d) { static_cast<QuitRun*>(d)->shutDown = true; }), this);
    // A broken hold must fail the test, not hang it.
    const guint guard = g_timeout_add_seconds(
        20,
        +[](gpointer d) {
          auto* r = static_cast<QuitRun*>(d);
          r->timedOut = true;
          g_application_quit(r->app);
          return G_SOURCE_REMOVE;
        },
        this);
    g_application_run(app, 0, nullptr);
    if (!timedOut) g_source_remove(guard);
    g_application_set_default(nullptr);
    g_object_unref(app);
    gate.complete();  // the work outlived the limit: let it end
    setScheduler(nullptr);
  }
};

TEST(QuitGuard, TheApplicationStaysUntilTheFinalWorkEndsOrItsLimitPasses) {
  for (bool workEnds : {true, false}) {
    SCOPED_TRACE(workEnds ? "the work ends" : "the limit passes");
    QuitRun r;
    r.workEnds = workEnds;
    r.go();
    EXPECT_FALSE(r.timedOut);
    EXPECT_TRUE(r.hiddenAndKeptAtClose);  // hidden at once, not destroyed
    EXPECT_EQ(r.workAtClose, 1u);         // the page's work started as the close took it off
    EXPECT_TRUE(r.keptUntilTheEnd);
    EXPECT_TRUE(r.reachedTheEnd);
    EXPECT_TRUE(r.destroyed);
    EXPECT_EQ(r.limitPassed, !workEnds);
    EXPECT_EQ(finalWorkPending(), 0u);
  }
}

TEST(QuitGuard, WithoutFinalWorkTheWindowClosesAtOnce) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  bool destroyed = false;
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer d) { *static_cast<bool*>(d) = true; }),
                   &destroyed);
  guardQuit(window);
  gtk_widget_show(window);
  gtk_window_close(GTK_WINDOW(window));
  for (int i = 0; i < 1000 && !destroyed; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_TRUE(destroyed);
}

}  // namespace
}  // namespace td::test
