/*
 * Shows the report of one recitation session: a percentage ring, a summary, a row for each rule
 * and the words to correct. The constructor builds the frame and then starts the state, which is
 * given this screen as its host. rebuild() empties the body and fills it again from the state's
 * current load, with a spinner, a message or the report. A loaded report without tartil gets a
 * message instead of the full page. The ring, summary and bar pointers describe only the latest
 * rebuild.
 */
#include "personal/rapor_screen.h"

#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/spinner.h>

#include <algorithm>
#include <cmath>

#include "personal/ngaji_widgets.h"
#include "ui/icons.h"
#include "ui/kit.h"
#include "ui/navigator.h"
#include "ui/overlays.h"
#include "ui/readable_width.h"
#include "ui/title_bar.h"
#include "ui/widget_tree.h"

namespace td {

namespace {

// Marks what is right: the ring's arc, and the bar and count of a rule recited fully right.
constexpr Color kGoldBrown{0xFF9A6B00};
// Marks what needs work: rules not fully right, and the words and notes in the correction list.
constexpr Color kRed{0xFFA33A2A};

}  // namespace

// ---- Drawings ----

RaporRing::RaporRing(std::int64_t persen) : fraction_(std::clamp(static_cast<double>(persen) / 100.0, 0.0, 1.0)) {
  set_has_window(false);
  set_size_request(156, 156);
  set_halign(Gtk::ALIGN_CENTER);
}

bool RaporRing::on_draw(const Cairo::RefPtr<Cairo::Context>& context) {
  cairo_t* cr = context->cobj();
  const double stroke = 12, cx = get_allocated_width() / 2.0, cy = get_allocated_height() / 2.0;
  // The stroke lies half on each side of the radius, so its width is taken off first: at 156 with
  // a stroke of 12 the radius is 72 and the outer edge lands on 78, just inside the widget.
  const double r = (std::min(get_allocated_width(), get_allocated_height()) - stroke) / 2.0;
  cairo_set_line_width(cr, stroke);
  cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
  palette::sand.setSource(cr);
  // Stroking also clears the path; without that, the next arc would be joined to this circle by a
  // line.
  cairo_stroke(cr);
  if (fraction_ > 0) {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // Angles start at three o'clock and grow clockwise, so -M_PI / 2 is the top. A fraction of
    // 0.25 ends at angle 0, a quarter turn to the right. The round caps reach half the stroke
    // width past both ends.
    cairo_arc(cr, cx, cy, r, -M_PI / 2, -M_PI / 2 + 2 * M_PI * fraction_);
    kGoldBrown.setSource(cr);
    cairo_stroke(cr);
  }
  return true;
}

RaporBar::RaporBar(double ratio, Color color) : ratio_(std::clamp(ratio, 0.0, 1.0)), color_(color) {
  set_has_window(false);
  set_size_request(64, 6);
  set_valign(Gtk::ALIGN_CENTER);
}

bool RaporBar::on_draw(const Cairo::RefPtr<Cairo::Context>& context) {
  cairo_t* cr = context->cobj();
  const double w = get_allocated_width(), h = get_allocated_height();
  BoxDecoration{palette::sand, palette::transparent, 0, h / 2}.paint(cr, 0, 0, w, h);
  // The fill is at least as wide as it is high: in the 64 by 6 size, a ratio of 0.05 would be 3.2
  // wide and is drawn 6 wide with its ends still round. A ratio of 0 leaves the bare track.
  if (ratio_ > 0) BoxDecoration{color_, palette::transparent, 0, h / 2}.paint(cr, 0, 0, std::max(h, w * ratio_), h);
  return true;
}

// ---- Screen ----

RaporScreen::RaporScreen(Auth auth, std::int64_t sessionId, std::string subtitle)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      auth_(std::move(auth)),
      subtitle_(std::move(subtitle)),
      state_(auth_, sessionId, *this) {
  get_style_context()->add_class("td-page");
  pack_start(*ui::titleBar("Rapor Bacaan", true), Gtk::PACK_SHRINK);
  body_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  pack_start(*body_, Gtk::PACK_EXPAND_WIDGET);
  // body_ must exist before this, and start() comes last so that whatever the state calls back
  // finds a complete screen.
  rebuild();
  show_all();
  state_.start();
}

RaporScreen::~RaporScreen() = default;

void RaporScreen::showMessage(std::string text) {
  // Outside a navigator there is nowhere to show the text, and it is dropped.
  if (auto* nav = ui::Navigator::of(*this)) ui::showSnackBar(*nav, text);
}

void RaporScreen::rebuild() {
  // The pointers below name widgets of the old body, so they are reset together with it; those
  // whose part is not built this time stay null.
  ui::clearLater(*body_);
  spinner_ = false;
  ring_ = nullptr;
  summary_ = nullptr;
  bars_.clear();
  switch (state_.load()) {
    case RaporScreenState::Load::waiting: {
      auto* s = ui::centredSpinner(32);
      body_->pack_start(*s, Gtk::PACK_EXPAND_WIDGET);
      spinner_ = true;
      break;
    }
    case RaporScreenState::Load::failed:
      body_->pack_start(*messageView("exclamation", state_.error(), ""), Gtk::PACK_EXPAND_WIDGET);
      break;
    case RaporScreenState::Load::done: {
      // The done state has to come with a report, as it is dereferenced without a test.
      const api::Rapor& rapor = *state_.rapor();
      if (rapor.tartil) {
        body_->pack_start(*reportView(rapor), Gtk::PACK_EXPAND_WIDGET);
      } else {
        // A session without tartil has no scores to show, so the second text tells the user how to
        // get them next time.
        body_->pack_start(*messageView("info", ordinaryTitle(rapor),
                                       "Nyalakan Mode Tartil di kartu tugas untuk mendapat rapor seperti ini pada "
                                       "bacaan berikutnya."),
                          Gtk::PACK_EXPAND_WIDGET);
      }
      break;
    }
  }
  body_->show_all();
}

Gtk::Widget* RaporScreen::messageView(const std::string& icon, const std::string& title, const std::string& second) {
  const TextTheme tt = AppTheme::textTheme();
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->set_valign(Gtk::ALIGN_CENTER);
  column->set_margin_start(32);
  column->set_margin_end(32);
  auto* image = Gtk::make_managed<ui::IconView>(ui::Icon{icon}, 56, palette::faint);
  image->set_halign(Gtk::ALIGN_CENTER);
  column->pack_start(*image, Gtk::PACK_SHRINK);
  auto* t = ui::centredText(title, tt.titleSmall);
  t->set_margin_top(14);
  column->pack_start(*t, Gtk::PACK_SHRINK);
  // A failed load passes an empty second text; skipping the label avoids a blank line with its
  // margin.
  if (!second.empty()) {
    auto* s = ui::centredText(second, tt.bodySmall.withColor(palette::muted));
    s->set_margin_top(6);
    column->pack_start(*s, Gtk::PACK_SHRINK);
  }
  return ui::readableWidth(column);
}

Gtk::Widget* RaporScreen::reportView(const api::Rapor& rapor) {
  const TextTheme tt = AppTheme::textTheme();
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->set_margin_start(20);
  column->set_margin_end(20);
  column->set_margin_top(16);
  column->set_margin_bottom(32);

  // A report can lack the percentage; then there is no ring, ring_ stays null and the summary
  // moves to the top without its 12 pixel gap.
  if (rapor.persen) {
    auto* overlay = Gtk::make_managed<Gtk::Overlay>();
    overlay->set_halign(Gtk::ALIGN_CENTER);
    ring_ = Gtk::make_managed<RaporRing>(*rapor.persen);
    // As the overlay's main child the ring sets its size; the texts added later float over it
    // without making it larger.
    overlay->add(*ring_);
    auto* centre = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    centre->set_halign(Gtk::ALIGN_CENTER);
    centre->set_valign(Gtk::ALIGN_CENTER);
    // The text shows persen as it came, while the ring limits its arc to 0 to 100.
    centre->pack_start(*ui::styledLabel(std::to_string(*rapor.persen) + "%", tt.displaySmall, 0.5), Gtk::PACK_SHRINK);
    centre->pack_start(*ui::styledLabel("tajwid tepat", tt.bodySmall.withSize(11.5).withColor(palette::muted), 0.5),
                       Gtk::PACK_SHRINK);
    overlay->add_overlay(*centre);
    // Lets pointer events through the text box to what lies beneath.
    overlay->set_overlay_pass_through(*centre, true);
    column->pack_start(*overlay, Gtk::PACK_SHRINK);
  }

  summary_ = ui::centredText(raporSummary(rapor, subtitle_), tt.bodySmall.withColor(palette::muted));
  summary_->set_margin_top(rapor.persen ? 12 : 0);
  column->pack_start(*summary_, Gtk::PACK_SHRINK);

  if (!rapor.kaidah.empty()) {
    auto* card = Gtk::make_managed<ui::CardBox>(AppTheme::cardDecoration());
    card->set_margin_top(18);
    auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    card->pack_start(*rows, Gtk::PACK_EXPAND_WIDGET);
    bool first = true;
    for (const auto& k : rapor.kaidah) {
      // A line goes before each row but the first, so three rules get two lines and the card's
      // edges stay free.
      if (!first) rows->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
      first = false;
      // One test decides both the colour and whether advice appears, so the two cannot disagree.
      const bool right = kaidahFullyRight(k);
      const Color color = right ? kGoldBrown : kRed;
      auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
      row->set_margin_start(18);
      row->set_margin_end(18);
      row->set_margin_top(14);
      row->set_margin_bottom(14);
      auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
      auto* name = ui::styledLabel(k.nama, tt.bodyMedium.withWeight(500));
      name->set_line_wrap(true);
      // The name takes the spare width, which pushes the bar and the count to the right edge.
      line->pack_start(*name, Gtk::PACK_EXPAND_WIDGET);
      auto* bar = Gtk::make_managed<RaporBar>(kaidahRatio(k), color);
      bars_.push_back(bar);
      line->pack_start(*bar, Gtk::PACK_SHRINK);
      auto* count = ui::styledLabel(std::to_string(k.tepat) + "/" + std::to_string(k.total),
                                    tt.bodyMedium.withWeight(700).withColor(color), 1);
      // A common least width keeps the bars of all rows in one column, whether the count reads 3/4
      // or 10/12, as long as it fits in 48.
      count->set_size_request(48, -1);
      line->pack_start(*count, Gtk::PACK_SHRINK);
      row->pack_start(*line, Gtk::PACK_SHRINK);
      if (!right && !k.saran.empty()) {
        auto* advice = ui::styledLabel(k.saran, tt.bodySmall.withColor(palette::muted));
        advice->set_line_wrap(true);
        row->pack_start(*advice, Gtk::PACK_SHRINK);
      }
      rows->pack_start(*row, Gtk::PACK_SHRINK);
    }
    column->pack_start(*card, Gtk::PACK_SHRINK);
  }

  if (!rapor.perbaiki.empty()) {
    auto* head = Gtk::make_managed<ui::TdSectionHead>("Yang perlu diperbaiki");
    head->set_margin_top(24);
    column->pack_start(*head, Gtk::PACK_SHRINK);
    // Built once for all tiles: a copy of the headline style with only colour, family and size
    // replaced.
    TextStyle arabic = tt.headlineMedium.withColor(kRed);
    arabic.family = AppTheme::kArabicFamily;
    arabic.size = 28;
    for (const auto& p : rapor.perbaiki) {
      auto* tile = Gtk::make_managed<ui::CardBox>(AppTheme::cardDecoration(), Gtk::ORIENTATION_HORIZONTAL);
      tile->set_margin_top(10);
      auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
      inner->set_margin_start(18);
      inner->set_margin_end(18);
      inner->set_margin_top(14);
      inner->set_margin_bottom(14);
      auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
      texts->set_valign(Gtk::ALIGN_CENTER);
      texts->pack_start(*ui::styledLabel(p.nama, tt.bodyMedium.withWeight(700)), Gtk::PACK_SHRINK);
      texts->pack_start(*ui::styledLabel(p.ayat, tt.bodySmall.withColor(palette::muted)), Gtk::PACK_SHRINK);
      auto* note = ui::styledLabel(perbaikanNote(p), tt.bodySmall.withColor(kRed));
      note->set_line_wrap(true);
      texts->pack_start(*note, Gtk::PACK_SHRINK);
      // The texts take what the word at the end leaves over.
      inner->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
      auto* word = ui::styledLabel(p.teks, arabic, 1);
      // Arabic runs from right to left; the direction also decides which side the label treats as
      // its start.
      word->set_direction(Gtk::TEXT_DIR_RTL);
      // It may give up width, never its text.
      word->set_line_wrap(true);
      // Breaks between words where it can and inside a word where it must, so even a single long
      // word can become narrower.
      word->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
      word->set_valign(Gtk::ALIGN_CENTER);
      inner->pack_start(*word, Gtk::PACK_SHRINK);
      tile->pack_start(*inner, Gtk::PACK_EXPAND_WIDGET);
      column->pack_start(*tile, Gtk::PACK_SHRINK);
    }
  }

  auto* closing =
      ui::styledLabel("Penilaian ini alat bantu latihan, bukan pengganti talaqqi (belajar langsung) dengan guru.",
                      tt.bodySmall.withColor(palette::muted));
  // Adds to the attributes styledLabel() gave the label, so its size and muted colour remain.
  setItalic(*closing);
  closing->set_line_wrap(true);
  closing->set_margin_top(24);
  column->pack_start(*closing, Gtk::PACK_SHRINK);

  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  // Without sideways scrolling the content's minimum width becomes the page's own, so long texts
  // added here must be able to wrap. Only the height scrolls, with a bar when needed.
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->add(*ui::readableWidth(column));
  return scroll;
}

}  // namespace td
