#pragma once
// A question in a dialog: "Batal" (false) and a filled answer (true), red when the answer destroys
// something. The account's and the groups' confirmations are built from it.
#include <optional>
#include <string>

#include "core/task.h"
#include "ui/navigator.h"

namespace td::ui {

struct Question {
  std::string title, body, yes;
  bool destructive = false;
  int titleChars = -1;  // the width the title wraps at, in characters (-1: the dialog's)
  int bodyChars = 46;
};

// Pushes the question on `nav`; nullopt when it was dismissed without an answer.
Task<std::optional<bool>> ask(Navigator& nav, Question question);

}  // namespace td::ui
