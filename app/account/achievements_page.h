#pragma once
// The frame of the pages drawn from the user's achievements (badges, levels): the title bar, the
// loading / error / content views over AchievementsScreenState, read anew at each opening.
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/stack.h>

#include <string>

#include "account/achievements_state.h"
#include "api/models/profile.h"
#include "auth/auth.h"
#include "core/liveness.h"

namespace td {

class AchievementsPage : public Gtk::Box, private AchievementsHost {
public:
  ~AchievementsPage() override;
  bool spinnerShown() const;
  Gtk::Label* errorLabel();
  AchievementsScreenState& state() { return state_; }

protected:
  AchievementsPage(Auth auth, const std::string& title);
  // Starts the read; the derived page calls it last in its constructor, so showContent finds it built.
  void start(const char* logPrefix);
  // Fills column() once the achievements have arrived.
  virtual void showContent(const api::Achievements& a) = 0;
  Gtk::Box* column() { return column_; }

private:
  // AchievementsHost
  bool shown() const override { return live_.alive(); }
  void rebuild() override;
  void showMessage(std::string text) override;

  AchievementsScreenState state_;
  bool built_ = false;
  Gtk::Stack views_;
  Gtk::Label* error_ = nullptr;
  Gtk::Box* column_ = nullptr;
  LiveToken live_;
};

}  // namespace td
