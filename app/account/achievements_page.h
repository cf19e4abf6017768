#pragma once
// The frame of the pages drawn from the user's achievements (badges, levels): the title bar, the
// loading / error / content views, and the read, anew at each opening.
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/stack.h>

#include <string>

#include "api/models/profile.h"
#include "auth/auth.h"
#include "core/liveness.h"
#include "core/task.h"

namespace td {

class AchievementsPage : public Gtk::Box {
public:
  ~AchievementsPage() override;
  bool spinnerShown() const;
  Gtk::Label* errorLabel();

protected:
  AchievementsPage(Auth auth, const std::string& title);
  // Starts the read; the derived page calls it last in its constructor, so showContent finds it built.
  void start(const char* logPrefix);
  // Fills column() once the achievements have arrived.
  virtual void showContent(const api::Achievements& a) = 0;
  Gtk::Box* column() { return column_; }

private:
  Task<void> load();

  Auth auth_;
  Gtk::Stack views_;
  Gtk::Label* error_ = nullptr;
  Gtk::Box* column_ = nullptr;
  LiveToken live_;
};

}  // namespace td
