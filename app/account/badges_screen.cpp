/*
 * Shows the user's badges as a three-column grid of tiles under a line counting the earned ones.
 * The constructor starts the read in the base page, which hands the result to showContent; that
 * builds the tiles, and a click on one opens its dialog. Each tile keeps its own copy of its badge
 * and paints its background itself, with the button drawing just the picture on top.
 */
#include "account/badges_screen.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/grid.h>

#include <cmath>

#include "api/profile.h"
#include "ui/keys.h"
#include "ui/kit.h"
#include "ui/readable_width.h"

namespace td {

// With 5 of 12 badges earned the line begins "5 dari 12"; an empty list gives "0 dari 0".
std::string badgeCountLine(const std::vector<api::AchievementBadge>& badges) {
  std::size_t earned = 0;
  for (const auto& b : badges) earned += b.earned ? 1 : 0;
  return std::to_string(earned) + " dari " + std::to_string(badges.size()) +
         " badge diraih \u00B7 ketuk badge untuk keterangan";
}

BadgeFallback badgeTileFallback(const std::string& code) {
  // A starts-with test: rfind limited to position 0 can match nowhere else, so "tartil_3" gets the
  // sparkle and "my_tartil" the award icon.
  if (code.rfind("tartil", 0) == 0) return BadgeFallback{ui::icons::sparkle, palette::tartilGold, 44};
  return BadgeFallback{ui::Icon{"award"}, palette::green, 44};
}

// ---- Tile ----

namespace {
constexpr double kTileRadius = 18;
constexpr int kTileInset = 14;
}  // namespace

BadgeTile::BadgeTile(api::AchievementBadge badge) : badge_(std::move(badge)) {
  set_relief(Gtk::RELIEF_NONE);
  // The tile draws its own look; the theme's button look would cover it on hover.
  auto css = Gtk::CssProvider::create();
  css->load_from_data("button { background: none; border: none; box-shadow: none; padding: 0; min-width: 0; }");
  // Added to this widget's own style context, one step above the application priority, so that it
  // wins over application-wide button rules.
  get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  const bool earned = badge_.earned;
  // The grey, faded look says nothing to a screen reader, so the missing badge is put into words.
  ui::setAccessibleName(*this, earned ? badge_.name : badge_.name + " (belum diraih)");
  picture_ = Gtk::make_managed<BadgePicture>(badge_.code, 40, 40, badgeTileFallback(badge_.code), !earned,
                                             earned ? 1.0 : 0.45);
  picture_->set_hexpand(true);
  picture_->set_vexpand(true);
  for (auto set : {&Gtk::Widget::set_margin_top, &Gtk::Widget::set_margin_bottom, &Gtk::Widget::set_margin_start,
                   &Gtk::Widget::set_margin_end})
    (picture_->*set)(kTileInset);
  add(*picture_);
  set_hexpand(true);
}

Gtk::SizeRequestMode BadgeTile::get_request_mode_vfunc() const { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }

// Minimum and natural height are equal, both derived from the width, so tiles keep their
// proportions as the columns grow or shrink with the window.
void BadgeTile::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  minimum = natural = static_cast<int>(std::lround(width / kWidthToHeight));
}

bool BadgeTile::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width(), h = get_allocated_height();
  const bool earned = badge_.earned;
  const BoxDecoration look{earned ? palette::paper : palette::sand, earned ? palette::line : palette::transparent,
                           earned ? 1.0 : 0.0, kTileRadius};
  look.paint(cr->cobj(), 0, 0, w, h);
  // The picture stays inside the rounded tile.
  cr->save();
  look.path(cr->cobj(), 0, 0, w, h);
  cr->clip();
  // Drawn over the background but under the picture. A pressed tile usually has the pointer on it
  // too; the active state then decides, with the stronger 0.08 tint.
  if (get_state_flags() & (Gtk::STATE_FLAG_PRELIGHT | Gtk::STATE_FLAG_ACTIVE)) {
    palette::ink.withOpacity(get_state_flags() & Gtk::STATE_FLAG_ACTIVE ? 0.08 : 0.04).setSource(cr->cobj());
    cr->paint();
  }
  Gtk::Button::on_draw(cr);
  cr->restore();
  return true;
}

// ---- Screen ----

BadgesScreen::BadgesScreen(Auth auth) : AchievementsPage(std::move(auth), "Badge") { start("[badges]"); }

void BadgesScreen::showContent(const api::Achievements& a) {
  const std::vector<api::AchievementBadge>& badges = a.badges;
  count_ = ui::styledLabel(badgeCountLine(badges), AppTheme::textTheme().bodySmall.withSize(13));
  count_->set_line_wrap(true);
  count_->set_margin_bottom(14);
  column()->pack_start(*count_, Gtk::PACK_SHRINK);
  auto* grid = Gtk::make_managed<Gtk::Grid>();
  grid->set_column_homogeneous(true);
  grid->set_column_spacing(12);
  grid->set_row_spacing(12);
  for (std::size_t i = 0; i < badges.size(); ++i) {
    auto* tile = Gtk::make_managed<BadgeTile>(badges[i]);
    tile->signal_clicked().connect([this, tile] {
      // A page that is no longer inside a navigator ignores the click.
      if (auto* nav = ui::Navigator::of(*this)) spawn(showBadge(*nav, tile->badge()), "[badges]");
    });
    // Fills row by row: badge 7 goes to column 1 (7 % 3), row 2 (7 / 3).
    grid->attach(*tile, static_cast<int>(i % 3), static_cast<int>(i / 3));
    tiles_.push_back(tile);
  }
  column()->pack_start(*grid, Gtk::PACK_SHRINK);
  // These widgets are created after the read has ended, so they need showing here.
  column()->show_all();
}

Task<void> BadgesScreen::showBadge(ui::Navigator& nav, const api::AchievementBadge& badge) {
  // The fields are copied before the wait, so the open dialog does not rely on the tile that was
  // clicked. The fallback is the green award icon at 48 for every code, including those whose tile
  // uses the sparkle.
  BadgeDialogArgs args{badge.code,
                       badge.name,
                       badge.arab,
                       badge.desc,
                       badge.earned,
                       BadgeFallback{ui::Icon{"award"}, palette::green, 48},
                       /*descWhenEmpty=*/true};
  auto shown = showBadgeDialog(nav, std::move(args));
  co_await shown;
}

}  // namespace td
