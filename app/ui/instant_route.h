#pragma once
// Routes pushed on a Navigator. Every screen goes on an InstantRoute: it appears and disappears at
// once, with no slide or fade; the route below stays alive while others lie above it. Dialogs, bottom
// sheets and snack bars are overlay routes of the same stack, so popping the navigator closes them.
#include <gtkmm/widget.h>

#include <chrono>
#include <functional>
#include <memory>
#include <variant>

namespace td::ui {

class Navigator;

enum class RouteKind {
  page,      // covers the screen (in the navigator's Gtk::Stack)
  dialog,    // centred over a scrim, modal
  sheet,     // bottom sheet over a scrim, modal
  snackBar,  // floating at the bottom, not modal, closes itself after its duration
};

// Builds the route's widget when the route is pushed; the navigator owns it until it is popped.
using RouteBuilder = std::function<std::unique_ptr<Gtk::Widget>(Navigator&)>;

struct RouteSpec {
  RouteKind kind = RouteKind::page;
  RouteBuilder builder;
  // Overlays: a tap on the scrim or Escape pops the route without a result.
  bool dismissible = true;
  // Snack bars: how long they stay.
  std::chrono::milliseconds duration{4000};
};

// T: what the page hands back when it is popped (std::monostate for pages that return nothing).
template <typename T = std::monostate>
struct InstantRoute {
  explicit InstantRoute(RouteBuilder b) : builder(std::move(b)) {}
  RouteBuilder builder;
  RouteSpec spec() const { return RouteSpec{RouteKind::page, builder}; }
};

template <typename T = std::monostate>
struct OverlayRoute {
  RouteSpec route;
  RouteSpec spec() const { return route; }
};

template <typename T = std::monostate>
OverlayRoute<T> dialogRoute(RouteBuilder b, bool dismissible = true) {
  return {RouteSpec{RouteKind::dialog, std::move(b), dismissible}};
}
template <typename T = std::monostate>
OverlayRoute<T> sheetRoute(RouteBuilder b, bool dismissible = true) {
  return {RouteSpec{RouteKind::sheet, std::move(b), dismissible}};
}
inline OverlayRoute<> snackBarRoute(RouteBuilder b, std::chrono::milliseconds duration = std::chrono::seconds(4)) {
  return {RouteSpec{RouteKind::snackBar, std::move(b), false, duration}};
}

}  // namespace td::ui
