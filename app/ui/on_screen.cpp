#include "ui/on_screen.h"

#include <memory>

namespace td::ui {

namespace {

struct Waiting {
  std::function<void()> then;
  sigc::connection drawn;
  Timer fallback;
  // Runs `then` at most once; what it holds goes with it.
  void run() {
    drawn.disconnect();
    fallback.cancel();
    if (auto fn = std::move(then)) {
      then = nullptr;
      fn();
    }
  }
};

}  // namespace

void afterShownOnScreen(Gtk::Widget& widget, std::function<void()> then, Millis fallback) {
  auto waiting = std::make_shared<Waiting>();
  waiting->then = std::move(then);
  // Held by the handler alone: the widget's end frees it, and the fallback then finds nothing.
  std::weak_ptr<Waiting> weak = waiting;
  waiting->drawn = widget.signal_draw().connect(
      [waiting, &widget](const Cairo::RefPtr<Cairo::Context>&) {
        Gtk::Widget* top = widget.get_toplevel();
        if (!top || !top->get_mapped()) return false;
        auto keep = waiting;  // the disconnect frees this handler
        keep->drawn.disconnect();
        keep->fallback.cancel();
        // After the frame, not inside it.
        postIdle([keep] { keep->run(); });
        return false;
      },
      true);
  waiting->fallback.start(fallback, [weak] {
    if (auto w = weak.lock()) w->run();
  });
}

}  // namespace td::ui
