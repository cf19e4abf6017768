#pragma once
// The signed-in application: the four tabs behind the bottom bar. A minimal shell for now: the tab
// screens and a plain bar.
#include <gtkmm/box.h>

#include <functional>
#include <memory>

#include "auth/auth.h"

namespace td {

class MainShell : public Gtk::Box {
public:
  MainShell(Auth& auth, std::function<void()> onLogout);
  ~MainShell() override;

  struct Impl;

private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace td
