/*
 * Shows a group's ranking in two nested stacks: the outer one switches between spinner and body,
 * the inner one between error, empty and content. GroupRankingScreenState fetches and owns the
 * rows and calls rebuild() on this screen, its host. When the rows' version has moved, rebuild()
 * binds them anew: the first three become podium widgets, the others are painted by RankList
 * through callbacks. Those callbacks look rows up in the state by index and hold no copies, so the
 * list's count has to be bound again for each answer. Taps go back through the state, which asks
 * this screen to push the profile.
 */
#include "social/group_ranking_screen.h"

#include <gtkmm/button.h>
#include <gtkmm/grid.h>
#include <gtkmm/spinner.h>

#include <algorithm>

#include "account/public_profile_screen.h"
#include "api/base.h"
#include "groups/group_widgets.h"
#include "social/ranking_rows.h"
#include "ui/instant_route.h"
#include "ui/kit.h"
#include "ui/level_emblem.h"
#include "ui/navigator.h"
#include "ui/overlays.h"
#include "ui/readable_width.h"
#include "ui/refresh.h"
#include "ui/shown_text.h"
#include "ui/title_bar.h"

namespace td {

namespace {
constexpr int kPlaceRowHeight = 62;

// Replaces the theme's line height for text that is painted by hand and placed by its measured
// height. podiumNameStyle, used for a label, keeps the theme's value.
TextStyle flatLine(TextStyle s) {
  s.lineHeight = 0;
  return s;
}

// The text styles before their colours, written once for the paint and for the fonts loaded ahead.
TextStyle placeStyle() { return flatLine(AppTheme::textTheme().labelMedium); }
TextStyle memberNameStyle(bool own) {
  return flatLine(AppTheme::textTheme().bodyLarge.withWeight(own ? 800 : 600).withSize(15));
}
TextStyle memberSubtitleStyle() { return flatLine(AppTheme::textTheme().bodySmall.withSize(12)); }
TextStyle memberValueStyle() { return flatLine(AppTheme::textTheme().titleMedium); }
TextStyle memberValueLabelStyle() { return flatLine(AppTheme::textTheme().labelSmall); }
TextStyle pedestalNumberStyle() { return flatLine(AppTheme::textTheme().displaySmall.withWeight(700)); }
TextStyle pedestalPointsStyle() { return flatLine(AppTheme::textTheme().labelMedium); }
TextStyle podiumNameStyle(bool own) { return AppTheme::textTheme().titleSmall.withWeight(own ? 800 : 700); }

// The pedestal of a podium place: its number in large figures over the points, shrunk to fit.
class Pedestal : public Gtk::DrawingArea {
public:
  Pedestal(std::size_t place, std::int64_t kebaikan, bool own)
      : place_(place), points_(api::fmtNum(kebaikan)), own_(own) {
    // Only the height is requested; the width comes from the grid's equal columns. As the columns
    // are aligned at the bottom, 124, 96 and 84 make the steps of the podium.
    set_size_request(-1, place == 1 ? 124 : place == 2 ? 96 : 84);
    set_hexpand(true);
  }

protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    cairo_t* c = cr->cobj();
    const double w = get_allocated_width(), h = get_allocated_height();
    const bool first = place_ == 1;
    // First place stays green even when it is the user's own; mint marks the own place only on the
    // two lower cards.
    BoxDecoration deco = first ? BoxDecoration{palette::green, palette::green, 0, 16}
                               : AppTheme::cardDecoration(
                                     {.color = own_ ? std::optional(palette::mint) : std::nullopt, .radius = 16});
    deco.paint(c, 0, 0, w, h);
    auto number = pedestalNumberStyle().withColor(first ? palette::white : palette::ink);
    auto points = pedestalPointsStyle().withColor(first ? palette::white.withOpacity(0.85) : palette::muted);
    const int nh = lineHeight(c, number);
    const double top = first ? 22 : 14;
    paintText(c, std::to_string(place_), number, 0, top, w, 0.5);
    // Shrunk to fit the width rather than cut.
    const double room = std::max(1.0, w - 12);
    // Measured at full size first. The room leaves 6 px on both sides and is at least 1, so a very
    // narrow allocation cannot lead to a zero or negative font size.
    auto size = paintTextWidth(c, points_, points);
    // Scales the font by the overrun: with 80 px of room, a text 100 px wide at size 12 is painted
    // at 9.6.
    if (size > room) points = points.withSize(points.size * room / size);
    paintText(c, points_, points, 6, top + nh + 2, room, 0.5);
    return true;
  }

private:
  // Measures by painting under an empty clip, so nothing reaches the surface. The width of 100000
  // keeps the text from being cut, and the save and restore keep the clip from affecting later
  // painting.
  static double paintTextWidth(cairo_t* c, const std::string& text, const TextStyle& style) {
    cairo_save(c);
    cairo_rectangle(c, 0, 0, 0, 0);
    cairo_clip(c);
    auto e = paintText(c, text, style, 0, 0, 100000);
    cairo_restore(c);
    return e.width;
  }
  std::size_t place_;
  std::string points_;
  bool own_;
};
}  // namespace

GroupRankingScreen::GroupRankingScreen(const AppContext& context, std::int64_t groupId, std::string name)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), context_(context), groupId_(groupId), name_(std::move(name)) {
  const TextTheme tt = AppTheme::textTheme();
  get_style_context()->add_class("td-page");
  pack_start(*ui::titleBar("Peringkat · " + name_, true), Gtk::PACK_SHRINK);
  views_ = Gtk::make_managed<Gtk::Stack>();
  auto* spinner = ui::centredSpinner();
  views_->add(*spinner, "spinner");

  scroll_ = Gtk::make_managed<Gtk::ScrolledWindow>();
  // There is no sideways scrolling, so the content has to fit the width; hence the ellipsis on
  // podium names and the shrinking points.
  scroll_->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  auto* inner = Gtk::make_managed<Gtk::Stack>();
  inner_ = inner;
  // Lets the stack take the height of its visible page. Otherwise the short error and empty pages
  // would scroll over the height of the longest one.
  inner->set_vhomogeneous(false);
  // Failure and empty list: centred near the top.
  auto* failure = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  failure->set_margin_top(48);
  failure->set_margin_start(24);
  failure->set_margin_end(24);
  failure->set_valign(Gtk::ALIGN_START);
  failure->pack_start(*ui::styledLabel("Gagal memuat peringkat.", tt.titleSmall, 0.5), Gtk::PACK_SHRINK);
  errorText_ = ui::styledLabel("", tt.bodySmall, 0.5);
  errorText_->set_line_wrap(true);
  errorText_->set_justify(Gtk::JUSTIFY_CENTER);
  failure->pack_start(*errorText_, Gtk::PACK_SHRINK);
  inner->add(*failure, "error");
  auto* empty = ui::styledLabel("Belum ada anggota.", tt.bodyMedium.withColor(palette::muted), 0.5);
  empty->set_valign(Gtk::ALIGN_START);
  empty->set_margin_top(48);
  inner->add(*empty, "empty");
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 18);
  column->set_margin_start(20);
  column->set_margin_end(20);
  column->set_margin_top(16);
  column->set_margin_bottom(40);
  podiumBox_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->pack_start(*podiumBox_, Gtk::PACK_SHRINK);
  list_ = Gtk::make_managed<RankList>(kPlaceRowHeight, 19);
  // Keeps show_all() from revealing the list; rebuild() shows it only when there is a fourth
  // place.
  list_->set_no_show_all(true);
  column->pack_start(*list_, Gtk::PACK_SHRINK);
  inner->add(*column, "content");
  scroll_->add(*ui::readableWidth(inner));
  views_->add(*scroll_, "body");
  pack_start(*views_, Gtk::PACK_EXPAND_WIDGET);
  // state_ does not exist yet at this point; the callback reads the member when the user pulls.
  ui::addPullToRefresh(*scroll_, *this, [this] {
    if (live_.alive()) state_->reload();
  });
  show_all();
  // The cast is needed because the host is a private base: the conversion is allowed in this class
  // but not inside make_unique.
  state_ = std::make_unique<GroupRankingScreenState>(context_.auth, groupId_, static_cast<GroupRankingHost&>(*this));
  // Runs once the widgets exist and state_ is assigned, because reload() calls rebuild() at once
  // to show the spinner, and rebuild() does nothing while state_ is null.
  state_->reload();
  // The podium's and the rows' fonts, while the answer is awaited rather than in the frame that first
  // shows them.
  prepareFonts(*this, live_.weak(),
               {podiumNameStyle(true), podiumNameStyle(false), pedestalNumberStyle(), pedestalPointsStyle(),
                memberNameStyle(true), memberNameStyle(false), memberSubtitleStyle(), placeStyle(), memberValueStyle(),
                memberValueLabelStyle(), avatarInitialStyle(36), avatarInitialStyle(48), avatarInitialStyle(60)});
}

GroupRankingScreen::~GroupRankingScreen() {
  // The token goes first, so callbacks and coroutines that look at it stop. The state is then
  // destroyed while the widgets and the other members still exist.
  live_.kill();
  state_.reset();
}

std::string GroupRankingScreen::shownView() const {
  // The inner stack's page counts only when the outer one shows the body; behind the spinner it is
  // still that of the previous answer.
  if (views_->get_visible_child_name() == "spinner") return "spinner";
  return inner_->get_visible_child_name();
}

// A screen without a parent counts as not shown. The state then stores an answer without calling
// rebuild().
bool GroupRankingScreen::shown() const { return live_.alive() && get_parent() != nullptr; }

void GroupRankingScreen::showMessage(std::string text) {
  // Without a navigator above this widget there is nowhere to show the message, and it is dropped.
  if (auto* nav = ui::Navigator::of(*this)) ui::showSnackBar(*nav, text);
}

Task<void> GroupRankingScreen::openProfile(std::int64_t userId) {
  // The context is copied into the factory, so that building the profile page does not depend on
  // this screen.
  ui::InstantRoute<> route(
      [context = context_, userId](ui::Navigator&) { return std::make_unique<PublicProfileScreen>(context, userId); });
  co_await pushKeepingPlace(std::move(route), *list_, *scroll_, live_.weak());
}

void GroupRankingScreen::rebuild() {
  if (!live_.alive() || !state_) return;
  // During a reload the earlier rows stay bound behind the spinner until the new answer comes.
  if (state_->pending()) {
    views_->set_visible_child("spinner");
    return;
  }
  // Bound to every answer, a failed or empty one included: a list left with the rows of an earlier
  // answer would paint and describe rows that are gone.
  if (boundVersion_ != state_->rowsVersion()) bindRows();
  // Tested before the empty list, because a failed answer has no rows either and would read as a
  // group without members.
  if (state_->error()) {
    ui::setShownText(*errorText_, *state_->error(), false);
    inner_->set_visible_child("error");
  } else if (state_->rows().empty()) {
    inner_->set_visible_child("empty");
  } else {
    // With one to three members the podium holds them all, and an empty card would be left below
    // it.
    list_->set_visible(state_->listCount() > 0);
    inner_->set_visible_child("content");
  }
  // Switched last, when the inner page is already the right one.
  views_->set_visible_child("body");
}

void GroupRankingScreen::bindRows() {
  // Both versions start at 0 and the first answer makes the state's 1, so the first rebuild after
  // it always binds. An answer stored while the screen was hidden is noticed by the same
  // comparison at the next rebuild.
  boundVersion_ = state_->rowsVersion();
  buildPodium();
  RankList::Rows rows;
  // The list starts after the podium: its index 0 is rows()[3], the fourth place. Each callback
  // below therefore adds 3 for the row, and those that need the place add 4.
  rows.count = state_->listCount();
  rows.paint = [this](cairo_t* cr, std::size_t i, int w, int h, RowPainter& p) { paintRow(cr, i, w, h, p); };
  rows.background = [this](std::size_t i) -> std::optional<Color> {
    if (state_->isOwn(state_->rows()[i + 3])) return palette::mint.withOpacity(0.6);
    return std::nullopt;
  };
  // The rows are painted and not widgets, so this sentence carries in words what the painting
  // shows.
  rows.describe = [this](std::size_t i) {
    const auto& r = state_->rows()[i + 3];
    return "Peringkat " + std::to_string(i + 4) + ": " + r.name + ", " + api::fmtNum(r.kebaikan) + " kebaikan";
  };
  rows.activate = [this](std::size_t i) {
    if (live_.alive()) spawn(state_->openProfile(state_->rows()[i + 3]), "[group-ranking]");
  };
  list_->setRows(std::move(rows));
}

void GroupRankingScreen::buildPodium() {
  // get_children() returns a separate vector, so deleting while looping over it is sound. Deleting
  // a child also takes it out of the box.
  for (auto* c : podiumBox_->get_children()) delete c;
  // The old pointers led into the grid just deleted.
  podium_ = {};
  auto* grid = Gtk::make_managed<Gtk::Grid>();
  grid->set_column_homogeneous(true);
  grid->set_column_spacing(10);
  // Columns follow the podium's order, not the ranking's: with two rows the left cell holds index
  // 1, the middle one index 0, and the right one stays blank.
  const auto columns = podiumColumns(state_->rows().size());
  for (int c = 0; c < 3; ++c) {
    Gtk::Widget* cell = nullptr;
    if (columns[c]) {
      cell = podiumPlace(*columns[c]);
      podium_[c] = cell;
    } else {
      cell = Gtk::make_managed<Gtk::Box>();  // an empty column keeps its width
    }
    // Puts the pedestals on a common base line, whatever their heights.
    cell->set_valign(Gtk::ALIGN_END);
    cell->set_hexpand(true);
    grid->attach(*cell, c, 0);
  }
  podiumBox_->pack_start(*grid, Gtk::PACK_SHRINK);
  podiumBox_->show_all();
}

Gtk::Widget* GroupRankingScreen::podiumPlace(std::size_t index) {
  const auto& row = state_->rows()[index];
  const std::size_t place = index + 1;
  const bool own = state_->isOwn(row);
  auto* button = Gtk::make_managed<Gtk::Button>();
  // The kit's tile: the rows' hover highlight, rounded, and no frame of the toolkit's.
  button->get_style_context()->add_class("td-tile");
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  auto* avatar = groupMiniAvatar(row.photoUrl, row.name, place == 1 ? 30 : 24);
  avatar->set_halign(Gtk::ALIGN_CENTER);
  box->pack_start(*avatar, Gtk::PACK_SHRINK);
  auto* nameLine = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  nameLine->set_halign(Gtk::ALIGN_CENTER);
  auto* name = ui::styledLabel(row.name, podiumNameStyle(own), 0.5);
  name->set_ellipsize(Pango::ELLIPSIZE_END);
  nameLine->pack_start(*name, Gtk::PACK_SHRINK);
  if (!row.levelName.empty())
    nameLine->pack_start(*levelEmblem(static_cast<int>(row.level), 15, row.levelName), Gtk::PACK_SHRINK);
  box->pack_start(*nameLine, Gtk::PACK_SHRINK);
  box->pack_start(*Gtk::make_managed<Pedestal>(place, row.kebaikan, own), Gtk::PACK_SHRINK);
  button->add(*box);
  // The button holds a box of widgets instead of a label, so its accessible name has to be put
  // together here.
  button->get_accessible()->set_name("Peringkat " + std::to_string(place) + ": " + ui::shownText(row.name) + ", " +
                                     api::fmtNum(row.kebaikan) + " kebaikan");
  // The level its emblem names, for a reader that has the place in focus.
  if (!row.levelName.empty()) button->get_accessible()->set_description(ui::shownText(row.levelName));
  // Captures the index and not the row, since a reload replaces the vector. The bound check covers
  // a newer answer with fewer rows; the tap then opens whoever holds that place now.
  button->signal_clicked().connect([this, index] {
    if (live_.alive() && index < state_->rows().size())
      spawn(state_->openProfile(state_->rows()[index]), "[group-ranking]");
  });
  return button;
}

// Lays out one row from left to right: place, avatar, name over reading line, and the value at the
// right edge. x runs from 14 to 54 for the avatar and 102 for the text, so a row 400 px wide
// leaves 186 px for the text.
void GroupRankingScreen::paintRow(cairo_t* cr, std::size_t index, int width, int height, RowPainter& painter) {
  const auto& row = state_->rows()[index + 3];
  const std::size_t place = index + 4;
  const bool own = state_->isOwn(row);
  double x = 14;
  // Place cell, 30 px: a medal to 10, the plain number after.
  if (auto medal = medalOf(static_cast<std::int64_t>(place))) {
    // The 28 px medal is set 1 px into the 30 px cell, which centres it.
    painter.asset(cr, medalPath(*medal), x + 1, (height - 28) / 2.0, 28);
  } else {
    auto style = placeStyle().withColor(palette::faint);
    // The box is 46 px wide and begins 8 px early, so its middle is still that of the 30 px cell
    // while a longer number has more room.
    paintText(cr, std::to_string(place), style, x - 8, (height - lineHeight(cr, style)) / 2.0, 46, 0.5);
  }
  x += 30 + 10;
  paintAvatar(cr, painter, row.photoUrl, row.name, x, (height - 36) / 2.0, 36);
  x += 36 + 12;
  const double valueWidth = 96;
  const double textWidth = std::max(0.0, width - x - valueWidth - 16);
  const TextStyle nameText = memberNameStyle(own), subStyle = memberSubtitleStyle();
  const int nameH = lineHeight(cr, nameText), subH = lineHeight(cr, subStyle);
  // Centres both lines and the 2 px between them as one block: in a height of 62, lines of 20 and
  // 16 start at 12.
  const double top = (height - nameH - subH - 2) / 2.0;
  const bool emblem = !row.levelName.empty();
  // The 22 px held back are the emblem's 16 and its gap of 6. A long name is thus cut early enough
  // for the emblem to stay clear of the value column.
  auto name = paintText(cr, row.name, nameText, x, top, textWidth - (emblem ? 22 : 0));
  if (emblem) {
    // Follows the width really painted, so the emblem sits right after a short name.
    const double ex = x + name.width + 6, ey = top + (nameH - 16) / 2.0;
    painter.asset(cr, levelAssetName(static_cast<int>(row.level)), ex, ey, 16);
    painter.tooltip(ex, ey, 16, 16, row.levelName);
  }
  paintText(cr, readingLine(row), subStyle, x, top + nameH + 2, textWidth);
  // This is exactly where the text column ends, as both are reckoned from the same 96 and 16.
  const double vx = width - valueWidth - 16;
  const TextStyle value = memberValueStyle().withColor(palette::deepGreen), label = memberValueLabelStyle();
  const int vh = lineHeight(cr, value), lh = lineHeight(cr, label);
  // Figure and caption are centred as a block of their own, independent of the lines on the left.
  const double vtop = (height - vh - lh) / 2.0;
  paintText(cr, api::fmtNum(row.kebaikan), value, vx, vtop, valueWidth, 1);
  paintText(cr, "kebaikan", label, vx, vtop + vh, valueWidth, 1);
}

}  // namespace td
