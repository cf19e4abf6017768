#pragma once
// "Badge": every badge the service defines for the user, earned or not, as a grid of pictures with
// how many are earned; a tap shows what a badge means. Each opening reads anew.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/stack.h>

#include <string>
#include <vector>

#include "account/achievements_page.h"
#include "account/badge_art.h"
#include "api/models/profile.h"
#include "auth/auth.h"
#include "core/liveness.h"
#include "core/task.h"

namespace td {

// "<earned> dari <total> badge diraih · ketuk badge untuk keterangan".
std::string badgeCountLine(const std::vector<api::AchievementBadge>& badges);
// The icon for a badge without a picture: sparkles for a tartil badge, else the award ribbon.
BadgeFallback badgeTileFallback(const std::string& code);

// One badge of the grid: a rounded tile (paper with a border when earned, sand when not) whose
// height is its width / 0.82, holding the picture.
class BadgeTile : public Gtk::Button {
public:
  static constexpr double kWidthToHeight = 0.82;
  explicit BadgeTile(api::AchievementBadge badge);
  const api::AchievementBadge& badge() const { return badge_; }
  BadgePicture& picture() { return *picture_; }

protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

private:
  api::AchievementBadge badge_;
  BadgePicture* picture_ = nullptr;
};

class BadgesScreen : public AchievementsPage {
public:
  explicit BadgesScreen(Auth auth);

  Gtk::Label* countLabel() { return count_; }
  const std::vector<BadgeTile*>& tiles() const { return tiles_; }

  static Task<void> showBadge(ui::Navigator& nav, const api::AchievementBadge& badge);

private:
  void showContent(const api::Achievements& a) override;

  Gtk::Label* count_ = nullptr;
  std::vector<BadgeTile*> tiles_;
};

}  // namespace td
