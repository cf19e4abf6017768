#pragma once
// The themed content of overlay routes: snack bars, dialogs and bottom sheets, shown through the
// navigator so that popping it (logout) closes them too.
#include <gtkmm/widget.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "ui/navigator.h"
#include "ui/theme.h"

namespace td::ui {

// Ink bar with white plain text, radius 12, floating at the bottom.
std::unique_ptr<Gtk::Widget> snackBarWidget(const std::string& text);
// Shows a snack bar for `duration` (replacing one still shown).
void showSnackBar(Navigator& nav, const std::string& text,
                  std::chrono::milliseconds duration = std::chrono::seconds(4));

struct DialogAction {
  std::string label;
  bool destructive = false;  // error red text
};
// Page-coloured card of radius 24: title (headline small), plain body text, actions right-aligned.
// `onAction` gets the index of the pressed action.
std::unique_ptr<Gtk::Widget> dialogWidget(const std::string& title, const std::string& body,
                                          const std::vector<DialogAction>& actions,
                                          std::function<void(std::size_t)> onAction);

// A question with answers: completes with the value of the pressed action, or nothing when the
// dialog is dismissed (scrim, Escape) or popped from outside.
template <typename T>
Task<std::optional<T>> showChoiceDialog(Navigator& nav, std::string title, std::string body,
                                        std::vector<std::pair<DialogAction, T>> actions) {
  std::vector<DialogAction> labels;
  for (auto& [a, v] : actions) labels.push_back(a);
  auto route = dialogRoute<T>([title, body, labels, actions](Navigator& n) {
    return dialogWidget(title, body, labels, [&n, actions](std::size_t i) { n.pop(actions.at(i).second); });
  });
  co_return co_await nav.push(std::move(route));
}

// Bottom sheet content: drag handle, optional title (title large), the content scrolling when it is
// taller than `maxHeight`. Managed `content`.
std::unique_ptr<Gtk::Widget> sheetWidget(Gtk::Widget* content, std::optional<std::string> title = std::nullopt,
                                         int maxHeight = 560);

}  // namespace td::ui
