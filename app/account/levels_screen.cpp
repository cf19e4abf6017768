/*
 * Turns one Achievements value into the level page: a header card, the reading ladder and, when
 * tartil levels are present, a second ladder with its own status line. levelsHeader() and
 * tartilStatus() derive the texts and the progress from the data alone, while showContent() lays
 * them out and calls levelGroup() once per ladder. The label and row pointers kept on the way
 * belong to managed widgets owned by their containers, so they are good only while this content
 * stays in place.
 */
#include "account/levels_screen.h"

#include <gtkmm/separator.h>

#include <algorithm>
#include <cmath>

#include "account/account_widgets.h"
#include "account/badge_art.h"
#include "api/base.h"
#include "api/profile.h"
#include "ui/kit.h"
#include "ui/level_emblem.h"
#include "ui/readable_width.h"
#include "ui/thin_bar.h"

namespace td {

// Progress is measured within the current level, not from zero. With the current level starting at
// 1000, the next at 3000 and 1500 words read, 1500 are left and the bar stands at (1500 - 1000) /
// (3000 - 1000) = 0.25.
LevelsHeader levelsHeader(const api::Achievements& a) {
  // Stays 0 when the list lacks the current level, so the bar then measures from the first word.
  std::int64_t base = 0;
  for (const auto& l : a.levels)
    if (l.level == a.level) base = l.threshold;
  // Used when the next level is not listed or has no name, so the sentence still ends properly.
  std::string nextName = "level berikutnya";
  for (const auto& l : a.levels)
    if (l.level == a.level + 1 && !l.name.empty()) {
      nextName = l.name;
      break;
    }
  LevelsHeader h;
  h.title = "Level " + std::to_string(a.level) + " \u00B7 " + a.levelName;
  // Without a next threshold there is nothing to count towards: the line gives the total alone and
  // progress stays empty, which later leaves out the bar.
  if (!a.nextThreshold) {
    h.words = api::fmtNum(a.totalWords) + " kata terbaca (kumulatif)";
    return h;
  }
  const std::int64_t next = *a.nextThreshold;
  // Past the threshold nothing is left to read, not a negative count.
  const std::int64_t left = std::max<std::int64_t>(0, next - a.totalWords);
  h.words = api::fmtNum(a.totalWords) + " kata terbaca \u00B7 " + api::fmtNum(left) + " lagi menuju " + nextName;
  // Keeps the division below from a zero or negative span: a level starting at 3000 with its next
  // threshold also at 3000 gives a full bar. The clamp covers totals outside the span.
  if (base >= next)
    h.progress = 1.0;
  else
    h.progress = std::clamp(static_cast<double>(a.totalWords - base) / static_cast<double>(next - base), 0.0, 1.0);
  return h;
}

std::string tartilStatus(const api::Achievements& a) {
  if (a.tartilWords < 1) return "Belum dimulai";
  return a.tartilLevelName + " \u00B7 " + api::fmtNum(a.tartilWords) + " kata";
}

namespace {

// A level's emblem, in grey by luminance at 55 % while the level is not obtained.
class LadderEmblem : public Gtk::DrawingArea {
public:
  LadderEmblem(int level, bool obtained) : emblem_(level, 32), obtained_(obtained) {
    // Without a window of its own the emblem is drawn onto its parent's, so the row's background
    // shows around it.
    set_has_window(false);
    set_size_request(32, 32);
  }

protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& context) override {
    cairo_t* cr = context->cobj();
    if (obtained_) {
      emblem_.paint(cr, 0, 0);
      return true;
    }
    // The grey version is made in a separate image, so the conversion cannot touch what the window
    // already holds. At scale factor 2 the image has 64 x 64 pixels, while the device scale lets
    // paint() keep working in 32 x 32 units, which keeps the emblem sharp.
    const int scale = std::max(1, get_scale_factor());
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 32 * scale, 32 * scale);
    cairo_surface_set_device_scale(img, scale, scale);
    cairo_t* ic = cairo_create(img);
    emblem_.paint(ic, 0, 0);
    cairo_destroy(ic);
    greyByLuminance(img);
    cairo_set_source_surface(cr, img, 0, 0);
    cairo_paint_with_alpha(cr, 0.55);
    // The context took its own reference when the image became its source; this releases the one
    // from the creation.
    cairo_surface_destroy(img);
    return true;
  }

private:
  LevelEmblemView emblem_;
  bool obtained_;
};

}  // namespace

// Started from this constructor's body, not the base's, so that a virtual call to showContent()
// reaches the override below.
LevelsScreen::LevelsScreen(Auth auth) : AchievementsPage(std::move(auth), "Level Cahaya") { start("[levels]"); }

// Adds to column(), rows_ and notes_ without emptying them, so it expects to begin with none of
// its content in place.
void LevelsScreen::showContent(const api::Achievements& a) {
  const TextTheme tt = AppTheme::textTheme();
  const LevelsHeader h = levelsHeader(a);

  auto* card = Gtk::make_managed<ui::CardBox>(AppTheme::cardDecoration());
  auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  for (auto set : {&Gtk::Widget::set_margin_top, &Gtk::Widget::set_margin_bottom, &Gtk::Widget::set_margin_start,
                   &Gtk::Widget::set_margin_end})
    (head->*set)(20);
  auto* emblem = levelEmblem(static_cast<int>(a.level), 80);
  emblem->set_halign(Gtk::ALIGN_CENTER);
  head->pack_start(*emblem, Gtk::PACK_SHRINK);
  headerTitle_ = ui::centredText(h.title, tt.headlineSmall);
  head->pack_start(*headerTitle_, Gtk::PACK_SHRINK);
  words_ = ui::centredText(h.words, tt.bodySmall);
  head->pack_start(*words_, Gtk::PACK_SHRINK);
  // When there is no progress bar_ is not set, which is how progressBar() tells that no bar is
  // shown.
  if (h.progress) {
    bar_ = Gtk::make_managed<ui::ThinBar>(*h.progress, palette::gold, 8);
    bar_->set_margin_top(6);
    head->pack_start(*bar_, Gtk::PACK_SHRINK);
  }
  card->pack_start(*head, Gtk::PACK_SHRINK);
  column()->pack_start(*card, Gtk::PACK_SHRINK);

  // Built before the tartil ladder because levelGroup() appends to rows_, and the reading rows
  // must come first there.
  auto* ladder = levelGroup(a.levels, a.level);
  ladder->set_margin_top(16);
  column()->pack_start(*ladder, Gtk::PACK_SHRINK);
  auto* note = italicLabel(a.levelDisclaimer.empty() ? kDefaultNote : a.levelDisclaimer, tt.bodySmall);
  note->set_margin_top(10);
  notes_.push_back(note);
  column()->pack_start(*note, Gtk::PACK_SHRINK);

  // The whole section depends on the list of levels, not on words read: a user with levels but 0
  // tartil words still sees it, with "Belum dimulai".
  if (!a.tartilLevels.empty()) {
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    line->set_margin_top(28);
    auto* sparkle = Gtk::make_managed<ui::IconView>(ui::icons::sparkle, 20, palette::tartilGold);
    sparkle->set_valign(Gtk::ALIGN_CENTER);
    line->pack_start(*sparkle, Gtk::PACK_SHRINK);
    line->pack_start(*ui::styledLabel("Tartil", tt.titleLarge), Gtk::PACK_SHRINK);
    tartilStatus_ = ui::styledLabel(tartilStatus(a), tt.bodySmall.withWeight(700).withColor(palette::tartilGold), 1);
    tartilStatus_->set_ellipsize(Pango::ELLIPSIZE_END);
    // Takes the width left beside the heading; a long level name is cut with an ellipsis instead
    // of widening the page.
    line->pack_end(*tartilStatus_, Gtk::PACK_EXPAND_WIDGET);
    column()->pack_start(*line, Gtk::PACK_SHRINK);
    auto* explain = ui::styledLabel(kTartilExplanation, tt.bodySmall);
    explain->set_line_wrap(true);
    explain->set_margin_top(6);
    column()->pack_start(*explain, Gtk::PACK_SHRINK);
    auto* tartil = levelGroup(a.tartilLevels, a.tartilLevel);
    tartil->set_margin_top(12);
    column()->pack_start(*tartil, Gtk::PACK_SHRINK);
    // Unlike the note above, this one has no default: an empty disclaimer still adds a label, so
    // notes_ has two entries whenever this section is shown.
    auto* tartilNote = italicLabel(a.tartilDisclaimer, tt.bodySmall);
    tartilNote->set_margin_top(10);
    notes_.push_back(tartilNote);
    column()->pack_start(*tartilNote, Gtk::PACK_SHRINK);
  }
  // GTK 3 widgets start hidden, so nothing added above would appear without this.
  column()->show_all();
}

// Serves both ladders. Besides returning the card, it records each row in rows_, so calling it has
// an effect on the screen's state.
Gtk::Widget* LevelsScreen::levelGroup(const std::vector<api::LevelInfo>& levels, std::int64_t current) {
  const TextTheme tt = AppTheme::textTheme();
  auto* card = Gtk::make_managed<ui::CardBox>(AppTheme::cardDecoration(), Gtk::ORIENTATION_VERTICAL, /*clip=*/true);
  bool first = true;
  for (const auto& info : levels) {
    // Placed before each row but the first, so five levels get four lines and none at the edges.
    if (!first) card->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
    first = false;
    // Independent of `obtained`: a row can be highlighted and still show the lock. If no level
    // equals `current`, no row is highlighted.
    const bool isCurrent = info.level == current;
    // Other rows get the same box with a transparent fill, so the highlight does not shift the
    // layout.
    auto* row = Gtk::make_managed<ui::CardBox>(BoxDecoration{isCurrent ? palette::mint : palette::transparent,
                                                             palette::transparent, 0, 0},
                                               Gtk::ORIENTATION_HORIZONTAL);
    auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 14);
    for (auto set : {&Gtk::Widget::set_margin_start, &Gtk::Widget::set_margin_end}) (inner->*set)(16);
    for (auto set : {&Gtk::Widget::set_margin_top, &Gtk::Widget::set_margin_bottom}) (inner->*set)(12);
    auto* emblem = Gtk::make_managed<LadderEmblem>(static_cast<int>(info.level), info.obtained);
    emblem->set_valign(Gtk::ALIGN_CENTER);
    inner->pack_start(*emblem, Gtk::PACK_SHRINK);
    auto* text = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    text->set_valign(Gtk::ALIGN_CENTER);
    auto* title = ui::styledLabel("Lv " + std::to_string(info.level) + " \u00B7 " + info.name,
                                  tt.bodyMedium.withWeight(600).withColor(info.obtained ? palette::ink
                                                                                        : palette::faint));
    title->set_line_wrap(true);
    text->pack_start(*title, Gtk::PACK_SHRINK);
    if (!info.cara.empty()) {
      auto* cara = ui::styledLabel(info.cara, tt.bodySmall.withColor(palette::faint));
      cara->set_line_wrap(true);
      text->pack_start(*cara, Gtk::PACK_SHRINK);
    }
    inner->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
    auto* mark = info.obtained ? Gtk::make_managed<ui::IconView>(ui::icons::check, 20, palette::green)
                               : Gtk::make_managed<ui::IconView>(ui::icons::lock, 18, palette::faint);
    mark->set_valign(Gtk::ALIGN_CENTER);
    inner->pack_start(*mark, Gtk::PACK_SHRINK);
    row->pack_start(*inner, Gtk::PACK_EXPAND_WIDGET);
    card->pack_start(*row, Gtk::PACK_SHRINK);
    // The title pointer is borrowed from the row just packed.
    rows_.push_back({info.level, isCurrent, info.obtained, title});
  }
  return card;
}

}  // namespace td
