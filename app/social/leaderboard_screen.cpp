/*
 * Shows a ranking in one scrolled column: a kind switch, the user's own card or an empty-state
 * text, then rows that RankList paints through callbacks. The state object owns the rows and
 * drives this page as its host. A reload calls rebuild() while the answer is pending, which shows
 * the spinner and lets the old rows go; the answer calls it again to renew the head, bind the rows
 * and show the content. The keyboard's place is noted before the spinner covers it and given back
 * once the rows are laid out.
 */
#include "social/leaderboard_screen.h"

#include <gtkmm/spinner.h>
#include <gtkmm/window.h>

#include "account/public_profile_screen.h"
#include "api/base.h"
#include "core/scheduler.h"
#include "social/medal_view.h"
#include "social/ranking_rows.h"
#include "ui/icons.h"
#include "ui/instant_route.h"
#include "ui/kit.h"
#include "ui/level_emblem.h"
#include "ui/nav_bar.h"
#include "ui/navigator.h"
#include "ui/overlays.h"
#include "ui/readable_width.h"
#include "ui/refresh.h"

namespace td {

namespace {
constexpr int kRowHeight = 68;
constexpr double kAvatarSize = 40;
// Room under the last row for the main shell's floating bar.
constexpr int kBottomSpace = 120;

// The row styles below all pass through here, so the theme's own line heights do not reach
// paintRow(), which stacks its lines by measured height.
TextStyle flat(TextStyle s) {
  s.lineHeight = 0;
  return s;
}

// The rows' text styles before their colours: painted by paintRow, their fonts loaded ahead by the
// constructor.
TextStyle placeStyle(std::int64_t rank) {
  // Five-digit ranks and longer get the smaller size: 9.999 is set at 12.5, 10.000 at 11.
  return flat(AppTheme::textTheme().labelMedium.withSize(rank >= 10000 ? 11 : 12.5));
}
TextStyle nameStyle(bool bold) {
  return flat(AppTheme::textTheme().bodyLarge.withWeight(bold ? 700 : 600).withSize(15));
}
TextStyle subtitleStyle() { return flat(AppTheme::textTheme().bodySmall.withSize(12)); }
TextStyle valueStyle() { return flat(AppTheme::textTheme().titleMedium); }
TextStyle valueLabelStyle() { return flat(AppTheme::textTheme().labelSmall); }
}  // namespace

// The order matters: the widgets come first, then the state, then reload(), because reload() calls
// rebuild() before it returns and that already switches views_.
LeaderboardScreen::LeaderboardScreen(const AppContext& context, std::function<void()> onLogout)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), context_(context) {
  get_style_context()->add_class("td-page");
  views_ = Gtk::make_managed<Gtk::Stack>();
  auto* spinner = ui::centredSpinner();
  views_->add(*spinner, "spinner");

  scroll_ = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll_->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  column->set_margin_start(20);
  column->set_margin_end(20);
  column->set_margin_top(16);
  column->set_margin_bottom(kBottomSpace);
  head_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  column->pack_start(*head_, Gtk::PACK_SHRINK);
  list_ = Gtk::make_managed<RankList>(kRowHeight, 20);
  // Keeps the show_all() below from revealing a list without rows; rebuild() decides its
  // visibility from each answer.
  list_->set_no_show_all(true);
  // The shell's bar floats over the view's bottom, and a little air above it.
  list_->setBottomInset(ui::GlassNavGeometry::kCovered);
  column->pack_start(*list_, Gtk::PACK_SHRINK);
  scroll_->add(*ui::readableWidth(column));
  views_->add(*scroll_, "content");
  pack_start(*views_, Gtk::PACK_EXPAND_WIDGET);
  ui::addPullToRefresh(*scroll_, *this, [this] {
    if (live_.alive()) state_->reload();
  });
  show_all();
  state_ = std::make_unique<LeaderboardScreenState>(context_.auth, std::move(onLogout),
                                                    static_cast<LeaderboardHost&>(*this));
  state_->reload();
  // The rows' and the own card's fonts, while the answer is awaited rather than in the frame that
  // first shows them (opening a face and rendering its glyphs took most of that frame).
  const TextTheme tt = AppTheme::textTheme();
  // One sample stands for each variant: ranks 11 and 10000 cover both sizes of placeStyle(), false
  // and true both name weights. The last style is that of the own card's rank. A style changed in
  // paintRow() or buildHead() has to change here too, or its font is opened in the first frame
  // again.
  prepareFonts(*this, live_.weak(),
               {nameStyle(false), nameStyle(true), subtitleStyle(), placeStyle(11), placeStyle(10000),
                valueLabelStyle(), valueStyle(), avatarInitialStyle(kAvatarSize), tt.displaySmall.withWeight(700)});
}

// The token dies first, so callbacks that check it stop before touching state_. The state goes
// next, while the host it refers to is still whole.
LeaderboardScreen::~LeaderboardScreen() {
  live_.kill();
  state_.reset();
}

bool LeaderboardScreen::spinnerShown() const { return views_->get_visible_child_name() == "spinner"; }

// The state asks this when an answer arrives: without a parent the rows are stored, but no rebuild
// follows.
bool LeaderboardScreen::shown() const { return live_.alive() && get_parent() != nullptr; }

void LeaderboardScreen::showMessage(std::string text) {
  if (auto* nav = ui::Navigator::of(*this)) ui::showSnackBar(*nav, text);
}

Task<void> LeaderboardScreen::openProfile(std::int64_t userId) {
  // The builder copies the context and the id instead of capturing this, so it does not depend on
  // the screen when it runs.
  ui::InstantRoute<> route(
      [context = context_, userId](ui::Navigator&) { return std::make_unique<PublicProfileScreen>(context, userId); });
  co_await pushKeepingPlace(std::move(route), *list_, *scroll_, live_.weak());
}

void LeaderboardScreen::afterFrame(std::function<void()> fn) {
  // Idle callbacks run after GTK's redraw, which has a higher priority.
  postIdle([fn = std::move(fn)] {
    // The logout callback passed through here may be empty; calling an empty std::function would
    // throw.
    if (fn) fn();
  });
}

void LeaderboardScreen::rebuild() {
  if (!live_.alive() || !state_) return;
  if (state_->pending()) {
    // Has to come before the stack switches, while the focus still sits on the list or the switch.
    rememberKeyboard();
    views_->set_visible_child("spinner");
    // The rows were let go while the answer is awaited: the list holds none either.
    if (boundVersion_ != state_->rowsVersion()) {
      // The index belongs to the rows just dropped; kept, it would mark a row of a list that no
      // longer has it.
      ownIndex_.reset();
      bindRows();
    }
    return;
  }
  // The own id is read at every rebuild, the own row found in one pass.
  auto own = ownPlace(state_->rows(), state_->myId());
  // Set before buildHead(), which fills the own card from it, and before the rows are painted.
  ownIndex_ = own ? std::optional(own->index) : std::nullopt;
  buildHead();
  // The version starts at 0 on both sides, so the first wait binds nothing and the first answer
  // binds version 1. Reloading a filled list binds 2 with no rows, then 3 with the answer.
  if (boundVersion_ != state_->rowsVersion() || boundTartil_ != state_->tartil()) bindRows();
  list_->set_visible(!state_->rows().empty());
  // The own row may have changed while the rows stayed bound, so the list is repainted either way.
  list_->queue_draw();
  views_->set_visible_child("content");
  restoreKeyboard();
}

void LeaderboardScreen::rememberKeyboard() {
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  Gtk::Widget* focus = window ? window->get_focus() : nullptr;
  // A place already noted is kept: a second reload during the wait finds the focus moved and would
  // overwrite it with nothing useful.
  if (keyboard_ || !focus) return;
  if (focus == list_) {
    keyboard_ = KeyboardPlace{true, list_->cursor(), -1};
  } else if (kinds_ && focus->is_ancestor(*kinds_)) {
    // The segment is kept as an index, not a pointer, because buildHead() deletes this switch
    // before the place is given back.
    for (std::size_t i = 0; i < kinds_->segmentCount(); ++i)
      if (&kinds_->segment(i) == focus) keyboard_ = KeyboardPlace{false, 0, static_cast<int>(i)};
  }
}

void LeaderboardScreen::restoreKeyboard() {
  if (!keyboard_) return;
  const KeyboardPlace place = *keyboard_;
  // Taken once, so the next reload can note a new place even while the callback below is still
  // waiting.
  keyboard_.reset();
  // Once the rows are laid out and the scrolled window knows their height: each frame until the
  // row stands in view (a few frames at most).
  auto frames = std::make_shared<int>(0);
  // Returning false ends the callback. The frame counter is shared because the lambda cannot
  // change its own captures.
  add_tick_callback([this, place, frames, weak = live_.weak()](const Glib::RefPtr<Gdk::FrameClock>&) {
    // The wait is bounded: on the 30th frame the row takes the focus even if it is not in view
    // yet.
    if (!weak || !get_mapped() || ++*frames > 30) return false;
    auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
    if (!window) return false;
    Gtk::Widget* focus = window->get_focus();
    if (place.onList && list_->get_visible() && list_->count() > 0) {
      // The keyboard went elsewhere meanwhile: it stays there.
      if (focus && focus != list_ && focus->get_mapped()) return false;
      // The new answer may be shorter: a cursor at 50 with 20 rows lands on row 19. The count was
      // checked above, so the subtraction cannot wrap.
      const std::size_t row = std::min(place.cursor, list_->count() - 1);
      list_->moveCursor(row);
      int x = 0, y = 0;
      // y is the row's top measured from the viewport's top edge. With rows 68 high and a page of
      // 600, values from 0 to 532 count as in view.
      const bool inView = list_->translate_coordinates(*scroll_->get_child(), 0, list_->rowArea(row).get_y(), x, y) &&
                          y >= 0 && y + list_->rowHeight() <= scroll_->get_vadjustment()->get_page_size();
      if (!inView && *frames < 30) return true;
      // The focus comes to the row in view: the list keeps its cursor there.
      list_->grab_focus();
      list_->moveCursor(row);
      return false;
    }
    if (focus && focus->get_mapped()) return false;
    if (kinds_) {
      // The list it was on has gone (an empty answer): the kind shown.
      const int kind = place.onList ? kinds_->selectedIndex() : place.kind;
      if (kind >= 0 && static_cast<std::size_t>(kind) < kinds_->segmentCount())
        kinds_->segment(static_cast<std::size_t>(kind)).grab_focus();
    }
    return false;
  });
}

void LeaderboardScreen::buildHead() {
  // get_children() returns a copy, so deleting while looping is sound. The pointers into the old
  // head are cleared right after, since each may name a widget just freed.
  for (auto* c : head_->get_children()) delete c;
  ownCard_ = ownMedal_ = empty_ = nullptr;
  kinds_ = nullptr;
  const TextTheme tt = AppTheme::textTheme();
  const bool tartil = state_->tartil();
  auto* kinds = Gtk::make_managed<ui::TdSegmented<bool>>(std::vector<std::pair<bool, std::string>>{{false, "Kebaikan"},
                                                                                                   {true, "Tartil"}},
                                                         tartil, [this](const bool& v) {
                                                           if (live_.alive()) state_->selectKind(v);
                                                         });
  head_->pack_start(*kinds, Gtk::PACK_SHRINK);
  kinds_ = kinds;

  const auto& rows = state_->rows();
  // Three outcomes: no rows gives the empty state, an own row gives the card, and rows without the
  // user leave the switch alone.
  if (rows.empty()) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 14);
    box->set_margin_top(72);
    box->set_halign(Gtk::ALIGN_CENTER);
    auto* icon = Gtk::make_managed<ui::IconView>(tartil ? ui::icons::sparkle : ui::icons::trophy, 64, palette::faint);
    icon->set_halign(Gtk::ALIGN_CENTER);
    box->pack_start(*icon, Gtk::PACK_SHRINK);
    auto* text = ui::styledLabel(emptyText(tartil), tt.bodyMedium.withColor(palette::muted), 0.5);
    text->set_justify(Gtk::JUSTIFY_CENTER);
    box->pack_start(*text, Gtk::PACK_SHRINK);
    head_->pack_start(*box, Gtk::PACK_SHRINK);
    empty_ = box;
  } else if (ownIndex_) {
    const auto& row = rows[*ownIndex_];
    const std::int64_t rank = static_cast<std::int64_t>(*ownIndex_) + 1;
    auto* card = Gtk::make_managed<ui::CardBox>(BoxDecoration{palette::green, palette::green, 0, 20},
                                                Gtk::ORIENTATION_HORIZONTAL);
    card->set_spacing(16);
    auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
    inner->set_margin_start(20);
    inner->set_margin_end(20);
    inner->set_margin_top(16);
    inner->set_margin_bottom(16);
    auto* place = ui::styledLabel("#" + api::fmtNum(rank), tt.displaySmall.withColor(palette::white).withWeight(700));
    place->set_valign(Gtk::ALIGN_CENTER);
    inner->pack_start(*place, Gtk::PACK_SHRINK);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    texts->set_valign(Gtk::ALIGN_CENTER);
    texts->pack_start(*ui::styledLabel("Posisimu", tt.labelSmall.withColor(palette::white.withOpacity(0.75))),
                      Gtk::PACK_SHRINK);
    texts->pack_start(*ui::styledLabel(ownValueText(row, tartil), tt.titleMedium.withColor(palette::white)),
                      Gtk::PACK_SHRINK);
    inner->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
    if (auto medal = medalOf(rank)) {
      auto* m = Gtk::make_managed<MedalView>(*medal, 44);
      m->set_valign(Gtk::ALIGN_CENTER);
      inner->pack_end(*m, Gtk::PACK_SHRINK);
      ownMedal_ = m;
    }
    card->pack_start(*inner, Gtk::PACK_EXPAND_WIDGET);
    head_->pack_start(*card, Gtk::PACK_SHRINK);
    ownCard_ = card;
  }
  // These widgets were made after the constructor's show_all(), so they need their own.
  head_->show_all();
}

// The callbacks hold no rows: they index the state's current vector, and painting and describing
// do so without a bounds check. The count given here must therefore be renewed with every new set
// of rows.
void LeaderboardScreen::bindRows() {
  boundVersion_ = state_->rowsVersion();
  boundTartil_ = state_->tartil();
  RankList::Rows rows;
  rows.count = state_->rows().size();
  rows.paint = [this](cairo_t* cr, std::size_t i, int w, int h, RowPainter& p) { paintRow(cr, i, w, h, p); };
  rows.background = [this](std::size_t i) -> std::optional<Color> {
    // An empty ownIndex_ equals no index, so without an own row nothing is tinted.
    if (ownIndex_ == i) return palette::mint;
    return std::nullopt;
  };
  rows.describe = [this](std::size_t i) { return describe(i); };
  rows.activate = [this](std::size_t i) {
    if (live_.alive()) spawn(state_->openProfile(i), "[leaderboard]");
  };
  list_->setRows(std::move(rows));
  // A newly bound set starts at its top instead of at the offset of the previous one.
  auto adj = scroll_->get_vadjustment();
  adj->set_value(adj->get_lower());
}

// For example, index 1233 with 5678 points reads "Peringkat 1.234: name, 5.678 kebaikan".
std::string LeaderboardScreen::describe(std::size_t index) const {
  const auto& row = state_->rows()[index];
  const auto line = leaderLine(row, state_->tartil());
  return "Peringkat " + api::fmtNum(static_cast<std::int64_t>(index) + 1) + ": " + row.name + ", " + line.value + " " +
         line.valueLabel;
}

// Lays the row out from the left with x as a pen: the rank cell at 14, the avatar at 60, the texts
// at 112. The value column is measured from the right edge.
void LeaderboardScreen::paintRow(cairo_t* cr, std::size_t index, int width, int height, RowPainter& painter) {
  const auto& row = state_->rows()[index];
  const bool tartil = state_->tartil();
  const std::int64_t rank = static_cast<std::int64_t>(index) + 1;
  const bool own = ownIndex_ == index;
  double x = 14;
  // Rank cell, 36 px.
  if (auto medal = medalOf(rank)) {
    // Both sizes are centred in the cell: 34 starts 1 px in, 28 starts 4 px in.
    const double size = rank <= 3 ? 34 : 28;
    painter.asset(cr, medalPath(*medal), x + (36 - size) / 2, (height - size) / 2, size);
  } else {
    // "100.000" is wider than the 36 px cell: it may reach into the margin on both sides.
    auto style = placeStyle(rank).withColor(palette::faint);
    const int lh = lineHeight(cr, style);
    // The 60 px box runs from 2 to 62, so its middle is 32, the same as that of the cell from 14
    // to 50.
    paintText(cr, api::fmtNum(rank), style, x - 12, (height - lh) / 2.0, 60, 0.5);
  }
  x += 36 + 10;
  paintAvatar(cr, painter, row.photoUrl, row.name, x, (height - kAvatarSize) / 2.0, kAvatarSize);
  x += kAvatarSize + 12;

  const auto line = leaderLine(row, tartil);
  const double valueWidth = 104;
  // The texts end where the value column begins: at width 360 they get 128 px, from 112 to 240.
  // Below 232 the width is held at 0 instead of going negative.
  const double textWidth = std::max(0.0, width - x - valueWidth - 16);
  const TextStyle nameText = nameStyle(own || rank <= 3);
  const TextStyle subStyle = subtitleStyle().withColor(line.goldSubtitle ? palette::tartilGold : palette::muted);
  const int nameH = lineHeight(cr, nameText), subH = lineHeight(cr, subStyle);
  const double top = (height - nameH - subH - 2) / 2.0;
  // 6 px of gap and 18 px of emblem, taken from the name's limit so that a long name cannot push
  // the emblem into the value column.
  const double emblemRoom = line.emblem ? 24 : 0;
  auto name = paintText(cr, row.name, nameText, x, top, textWidth - emblemRoom);
  if (line.emblem) {
    // Follows the width the name took when painted, so the emblem sits right behind a short name.
    const double ex = x + name.width + 6, ey = top + (nameH - 18) / 2.0;
    painter.asset(cr, levelAssetName(static_cast<int>(row.level)), ex, ey, 18);
    painter.tooltip(ex, ey, 18, 18, row.levelName);
  }
  paintText(cr, line.subtitle, subStyle, x, top + nameH + 2, textWidth);

  // Value over its label, at the right.
  const double vx = width - valueWidth - 16;
  const TextStyle value = valueStyle().withColor(tartil ? palette::tartilGold : palette::deepGreen);
  const TextStyle label = valueLabelStyle();
  const int vh = lineHeight(cr, value), lh = lineHeight(cr, label);
  const double vtop = (height - vh - lh) / 2.0;
  paintText(cr, line.value, value, vx, vtop, valueWidth, 1);
  paintText(cr, line.valueLabel, label, vx, vtop + vh, valueWidth, 1);
}

}  // namespace td
