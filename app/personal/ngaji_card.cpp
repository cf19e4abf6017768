/*
 * Turns a loaded reading state into the card's texts and builds the home tab's card from them. The
 * texts are worked out once, at construction, so a changed state needs a new card. The read button
 * leads to the reading session; the detail button and a tap elsewhere on the card lead to the
 * personal reading screen. Both roads push a route, wait until it is closed and then call
 * onChanged, so that the owner can react to what was read or set meanwhile.
 */
#include "personal/ngaji_card.h"

#include <gtkmm/box.h>
#include <gtkmm/cssprovider.h>

#include <algorithm>

#include "mushaf/reading_screen.h"
#include "personal/ngaji_sendiri_screen.h"
#include "personal/ngaji_sendiri_state.h"
#include "personal/ngaji_widgets.h"
#include "ui/buttons.h"
#include "ui/instant_route.h"
#include "ui/kit.h"

namespace td {

// Without a navigator this ends at once, as if the session had been closed. The page is clamped
// while still 64 bits wide, before the cast to int, so a huge number cannot wrap into a wrong
// page: 0 gives 1 and 700 gives 604.
Task<void> openNgajiReading(ScreenContext context, AppContext app, api::NgajiSendiri ngaji) {
  ui::Navigator* nav = context.navigator();
  if (!nav) co_return;
  // A page number from the service stays inside the Mushaf.
  const int lastPage = static_cast<int>(std::clamp<std::int64_t>(ngaji.lastPage, 1, 604));
  ui::InstantRoute<> route([app = std::move(app), lastPage](ui::Navigator&) {
    return std::make_unique<ReadingScreen>(app, ReadingArgs::personalReading(lastPage));
  });
  auto shown = nav->push(std::move(route));
  co_await shown;
}

// Both tests are needed: someone back on page 1 with 5 pages done has begun, and so has someone on
// page 40 with none counted.
bool ngajiFresh(const api::NgajiSendiri& ngaji) { return ngaji.pagesDone == 0 && ngaji.lastPage == 1; }

NgajiCardView ngajiCardView(const api::NgajiSendiri& ngaji) {
  NgajiCardView v;
  const bool fresh = ngajiFresh(ngaji);
  // Without a target for today the optional stays empty, and the card hides that label.
  if (ngaji.today.targetToday) {
    v.today = "Hari ini " + std::to_string(ngaji.today.doneToday) + "/" + std::to_string(*ngaji.today.targetToday);
    v.todayColor = ngaji.today.status == "tercapai" ? palette::green : palette::muted;
  }
  // A fresh cycle shows the fixed opening position even if the service sent a label; otherwise the
  // service's label wins, and the page number stands in when there is none.
  if (fresh) {
    v.headline = "Al-Fatihah 1";
  } else {
    v.headline = ngaji.positionLabel ? *ngaji.positionLabel : "Halaman " + std::to_string(ngaji.lastPage);
  }
  // Page 13 of cycle 2 with 12 of 604 pages done gives "Halaman 13 · Khatam ke-2 · 12/604"; the
  // count of completed cycles follows only if there is a text for it.
  v.line = "Halaman " + std::to_string(ngaji.lastPage) + " \u00B7 Khatam ke-" + std::to_string(ngaji.cycleNumber) +
           " \u00B7 " + std::to_string(ngaji.pagesDone) + "/" + std::to_string(ngaji.totalPages);
  if (auto count = khatamCountText(ngaji.khatamSelesai)) v.line += " \u00B7 " + *count;
  v.fraction = cycleFraction(ngaji.pagesDone, ngaji.totalPages);
  v.readLabel = fresh ? "Mulai baca" : "Lanjut baca";
  return v;
}

namespace {

// The card's two roads: each waits in a task of its own, with copies, and tells the home tab after.
Task<void> readThenNotify(ScreenContext context, AppContext app, api::NgajiSendiri ngaji,
                          std::function<void()> onChanged) {
  auto reading = openNgajiReading(context, std::move(app), std::move(ngaji));
  co_await reading;
  if (onChanged) onChanged();
}

// Unlike readThenNotify, which calls onChanged even if no session could be opened, this one
// returns before the callback when there is no navigator.
Task<void> detailThenNotify(ScreenContext context, AppContext app, std::function<void()> onChanged) {
  ui::Navigator* nav = context.navigator();
  if (!nav) co_return;
  ui::InstantRoute<> route(
      [app = std::move(app)](ui::Navigator&) { return std::make_unique<NgajiSendiriScreen>(app); });
  auto shown = nav->push(std::move(route));
  co_await shown;
  if (onChanged) onChanged();
}

const ui::Icon kTune{"tune"};

}  // namespace

// view_ is computed from the member ngaji_, since the parameter has been moved from by then. That
// relies on ngaji_ being declared before view_ in the class: members are initialised in
// declaration order.
NgajiCard::NgajiCard(const AppContext& app, api::NgajiSendiri ngaji, std::function<void()> onChanged)
    : app_(app), ngaji_(std::move(ngaji)), onChanged_(std::move(onChanged)), view_(ngajiCardView(ngaji_)) {
  const TextTheme tt = AppTheme::textTheme();
  get_style_context()->add_class("td-tappable");
  // An event box gets button releases only if its event mask asks for them;
  // on_button_release_event depends on this.
  add_events(Gdk::BUTTON_RELEASE_MASK);
  auto* outer = Gtk::make_managed<ui::CardBox>(AppTheme::cardDecoration({.radius = 20}));
  add(*outer);
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  card->set_margin_start(20);
  card->set_margin_end(20);
  card->set_margin_top(20);
  card->set_margin_bottom(20);
  outer->pack_start(*card, Gtk::PACK_EXPAND_WIDGET);

  auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* tag = ui::styledLabel("NGAJI SENDIRI",
                              tt.labelSmall.withColor(palette::gold).withLetterSpacing(1.2).withWeight(800));
  top->pack_start(*tag, Gtk::PACK_SHRINK);
  today_ = ui::styledLabel(view_.today.value_or(""), tt.labelMedium.withWeight(700).withColor(view_.todayColor), 1);
  // The visibility is settled here, and the no-show-all flag then keeps the show_all at the end of
  // the constructor from revealing an empty label.
  today_->set_visible(view_.today.has_value());
  today_->set_no_show_all(true);
  top->pack_end(*today_, Gtk::PACK_SHRINK);
  card->pack_start(*top, Gtk::PACK_SHRINK);

  headline_ = ui::styledLabel(view_.headline, tt.headlineMedium);
  headline_->set_line_wrap(true);
  headline_->set_margin_top(10);
  card->pack_start(*headline_, Gtk::PACK_SHRINK);

  line_ = ui::styledLabel(view_.line, tt.bodyMedium.withColor(palette::muted));
  // One line, cut with an ellipsis, so a long summary does not make the card taller; the headline
  // above wraps instead.
  line_->set_ellipsize(Pango::ELLIPSIZE_END);
  line_->set_single_line_mode(true);
  line_->set_margin_top(4);
  card->pack_start(*line_, Gtk::PACK_SHRINK);

  auto* bar = Gtk::make_managed<CycleBar>(view_.fraction, palette::green, 6);
  bar->set_margin_top(18);
  card->pack_start(*bar, Gtk::PACK_SHRINK);

  auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  actions->set_margin_top(18);
  read_ = ui::filledIconButton(ui::icons::mic, view_.readLabel, &readLabel_);
  read_->set_size_request(-1, 52);
  read_->signal_clicked().connect([this] { spawn(readThenNotify(context(), app_, ngaji_, onChanged_), "[ngaji]"); });
  actions->pack_start(*read_, Gtk::PACK_EXPAND_WIDGET);
  detail_ = Gtk::make_managed<Gtk::Button>();
  detail_->get_style_context()->add_class("td-outlined");
  {
    // A square of 52 without padding, whatever the outlined style pads.
    auto css = Gtk::CssProvider::create();
    css->load_from_data("button { padding: 0; min-width: 52px; min-height: 52px; }");
    // One step above the application priority, so these rules win over a stylesheet loaded at that
    // level.
    detail_->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  }
  detail_->set_size_request(52, 52);
  detail_->set_tooltip_text("Atur Ngaji Sendiri");
  detail_->add(*Gtk::make_managed<ui::IconView>(kTune, 22, palette::gold));
  detail_->signal_clicked().connect([this] { openDetail(context()); });
  actions->pack_start(*detail_, Gtk::PACK_SHRINK);
  card->pack_start(*actions, Gtk::PACK_SHRINK);
  show_all();
}

// The context is a parameter, so a caller other than the card can open the screen from its own
// place in the tree.
void NgajiCard::openDetail(ScreenContext context) { spawn(detailThenNotify(context, app_, onChanged_), "[ngaji]"); }

// Other mouse buttons are left to the parents by returning false. The walk up from the widget that
// got the release stops at the card itself, so only buttons inside the card count: a release on
// the icon in the read button reaches that button and ends here without opening the detail.
bool NgajiCard::on_button_release_event(GdkEventButton* event) {
  if (event->button != 1) return false;
  // A release on one of the card's buttons bubbles up here too: that tap is the button's alone.
  for (GtkWidget* w = gtk_get_event_widget(reinterpret_cast<GdkEvent*>(event)); w && w != GTK_WIDGET(gobj());
       w = gtk_widget_get_parent(w))
    if (GTK_IS_BUTTON(w)) return false;
  openDetail(context());
  return true;
}

}  // namespace td
