#pragma once
// The page stack of the application (navigatorKey is the root one). Pages live in a Gtk::Stack
// without transition; dialogs, sheets and snack bars are overlay routes above them. push() gives a
// task of the route's optional result: the value it was popped with, or nothing (back arrow, scrim,
// Escape, popUntilFirst, a snack bar running out).
#include <gtkmm/eventbox.h>
#include <gtkmm/overlay.h>
#include <gtkmm/stack.h>

#include <any>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/completer.h"
#include "core/scheduler.h"
#include "core/task.h"
#include "ui/instant_route.h"

namespace td::ui {

class NavigatorKey;

class Navigator {
public:
  using RouteId = std::uint64_t;

  // `key`, when given, answers with this navigator while it lives.
  explicit Navigator(NavigatorKey* key = nullptr);
  ~Navigator();
  Navigator(const Navigator&) = delete;
  Navigator& operator=(const Navigator&) = delete;

  // The widget to place in the window.
  Gtk::Widget& widget() { return overlay_; }
  // The navigator that holds `w` (walking up its parents), or nullptr.
  static Navigator* of(Gtk::Widget& w);

  template <typename T>
  Task<std::optional<T>> push(InstantRoute<T> route) {
    return pushSpec<T>(route.spec(), false, {});
  }
  template <typename T>
  Task<std::optional<T>> push(OverlayRoute<T> route) {
    return pushSpec<T>(route.spec(), false, {});
  }
  // Pushes `route` and removes the route that was on top, which completes with `result`.
  template <typename T, typename R = std::monostate>
  Task<std::optional<T>> pushReplacement(InstantRoute<T> route, std::optional<R> result = std::nullopt) {
    return pushSpec<T>(route.spec(), true, result ? std::any(*result) : std::any());
  }

  // Pops the top route (snack bars aside, as they belong to no screen) with a result (its push
  // completes with it) or without. The first route is never popped: false then.
  template <typename R>
  bool pop(R result) {
    return popWith(std::any(std::move(result)));
  }
  bool pop(const char* result) { return popWith(std::any(std::string(result))); }
  bool pop() { return popWith(std::any()); }
  // Pops every route above the first one (overlays too), each completing with nothing.
  void popUntilFirst();
  // Removes one route wherever it stands, completing it with nothing; false when it is gone already.
  bool remove(RouteId id);

  bool canPop() const { return topRouteIndex() > 0; }
  std::size_t depth() const { return entries_.size(); }
  RouteKind kindAt(std::size_t i) const { return entries_.at(i).kind; }
  Gtk::Widget* widgetAt(std::size_t i) const { return entries_.at(i).widget.get(); }
  RouteId idAt(std::size_t i) const { return entries_.at(i).id; }
  RouteId topId() const { return entries_.empty() ? 0 : entries_.back().id; }
  // The page the stack shows (the topmost page route), or nullptr.
  Gtk::Widget* visiblePage() const;
  // Whether the route's widget is on screen: pages below the top page and overlays below it are not.
  bool isShown(RouteId id) const;

private:
  struct Entry {
    RouteId id = 0;
    RouteKind kind = RouteKind::page;
    bool dismissible = true;
    std::unique_ptr<Gtk::Widget> widget;   // the built page or overlay content
    std::unique_ptr<Gtk::EventBox> frame;  // overlays: the scrim (or holder) around the content
    std::function<void(std::any)> complete;
    std::unique_ptr<Timer> timer;
  };

  template <typename T>
  Task<std::optional<T>> pushSpec(RouteSpec spec, bool replace, std::any replaceResult) {
    Completer<std::optional<T>> done;
    auto complete = [done](std::any v) mutable {
      if (const T* t = std::any_cast<T>(&v))
        done.complete(std::optional<T>(*t));
      else
        done.complete(std::optional<T>());
    };
    pushEntry(std::move(spec), std::move(complete), replace, std::move(replaceResult));
    co_return co_await done.future();
  }

  std::ptrdiff_t topRouteIndex() const;
  void pushEntry(RouteSpec spec, std::function<void(std::any)> complete, bool replace, std::any replaceResult);
  bool popWith(std::any result);
  // Takes entry `index` out of the stack and the widget tree; its widgets are freed on idle, so a
  // route may pop itself from its own signal handlers.
  Entry detach(std::size_t index);
  void retire(Entry e);
  void updateVisibility();
  bool onKey(GdkEventKey* e);

  Gtk::Overlay overlay_;
  Gtk::Stack stack_;
  std::vector<Entry> entries_;
  RouteId nextId_ = 1;
  NavigatorKey* key_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// navigatorKey.currentState(): the root navigator, or nullptr while none exists.
class NavigatorKey {
public:
  Navigator* currentState() const { return current_; }

private:
  friend class Navigator;
  Navigator* current_ = nullptr;
};

extern NavigatorKey navigatorKey;

}  // namespace td::ui
