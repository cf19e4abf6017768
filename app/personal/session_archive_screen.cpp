/*
 * Shows the archived sessions as a scrolling list of tiles, a spinner while the load runs, or a
 * message when there is nothing to list. The screen builds its body once before the load starts
 * and again when the state calls rebuild(), each time from state_.loaded(). Tiles do no navigation
 * of their own: they call back into the screen, which pushes the share card or the reading report
 * on the navigator.
 */
#include "personal/session_archive_screen.h"

#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>

#include "api/base.h"
#include "personal/ngaji_widgets.h"
#include "personal/rapor_screen.h"
#include "share/share_screen.h"
#include "ui/icons.h"
#include "ui/instant_route.h"
#include "ui/kit.h"
#include "ui/lucide_share.h"
#include "ui/navigator.h"
#include "ui/overlays.h"
#include "ui/readable_width.h"
#include "ui/title_bar.h"
#include "ui/widget_tree.h"

namespace td {

namespace {

const ChipLook kPlainMode{palette::sand, palette::faint};
const ChipLook kTartilMode{palette::cream, palette::tartilGold};

}  // namespace

// onRapor is used only for a tartil session, where it goes to the report button; otherwise it is
// dropped and no handler is connected to the mode chip. chipLabels_ keeps the order words,
// duration, mode.
SessionTile::SessionTile(const api::SessionRecap& session, std::function<void()> onShare, std::function<void()> onRapor)
    : onShare_(std::move(onShare)) {
  const TextTheme tt = AppTheme::textTheme();
  get_style_context()->add_class("td-tappable");
  add_events(Gdk::BUTTON_RELEASE_MASK);
  auto* card = Gtk::make_managed<ui::CardBox>(BoxDecoration{palette::paper, palette::line, 1, 20});
  add(*card);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  box->set_margin_start(18);
  box->set_margin_end(18);
  box->set_margin_top(16);
  box->set_margin_bottom(16);
  card->pack_start(*box, Gtk::PACK_EXPAND_WIDGET);

  auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  date_ = ui::styledLabel(archiveDateText(session), tt.bodySmall.withSize(12).withColor(palette::muted));
  top->pack_start(*date_, Gtk::PACK_EXPAND_WIDGET);
  top->pack_end(*Gtk::make_managed<LucideShare>(20, palette::green), Gtk::PACK_SHRINK);
  box->pack_start(*top, Gtk::PACK_SHRINK);

  pages_ = ui::styledLabel(std::to_string(session.halaman) + " halaman", tt.titleLarge.withSize(19));
  pages_->set_margin_top(6);
  box->pack_start(*pages_, Gtk::PACK_SHRINK);

  auto* chips = Gtk::make_managed<WrapRow>(8, 8);
  chips->set_margin_top(12);
  // From here on add means this lambda and hides the widget's own add(), which was needed above
  // for the card.
  auto add = [&](Gtk::Widget* w) { chips->add(*w); };
  for (const std::string& text : {api::fmtNum(session.kata) + " kata", fmtDurasi(session.duration)}) {
    auto* chip = Gtk::make_managed<Chip>(text);
    chipLabels_.push_back(&chip->label());
    add(chip);
  }
  if (session.tartil) {
    auto* chevron = Gtk::make_managed<ui::IconView>(ui::icons::chevronRight, 14, palette::tartilGold);
    Chip* chip = nullptr;
    // chipButton hands back the chip inside the button through its last argument, so its label can
    // be listed with the others.
    rapor_ = chipButton(modeChipText(session), kTartilMode, std::nullopt, chevron, &chip);
    rapor_->set_tooltip_text("Rapor Bacaan");
    rapor_->signal_clicked().connect(std::move(onRapor));
    chipLabels_.push_back(&chip->label());
    add(rapor_);
  } else {
    auto* chip = Gtk::make_managed<Chip>(modeChipText(session), kPlainMode);
    chipLabels_.push_back(&chip->label());
    plainMode_ = chip;
    add(chip);
  }
  box->pack_start(*chips, Gtk::PACK_SHRINK);
}

// Walks from the widget that got the release up to this tile; a button on the way means the tap is
// not the tile's. Returning false lets GTK pass the event on, true ends it here.
bool SessionTile::on_button_release_event(GdkEventButton* event) {
  if (event->button != 1) return false;
  // A release on the report chip bubbles up here too: that tap is the chip's alone.
  for (GtkWidget* w = gtk_get_event_widget(reinterpret_cast<GdkEvent*>(event)); w && w != GTK_WIDGET(gobj());
       w = gtk_widget_get_parent(w))
    if (GTK_IS_BUTTON(w)) return false;
  onShare_();
  return true;
}

SessionArchiveScreen::SessionArchiveScreen(const AppContext& context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      context_(context),
      state_(context_, static_cast<SessionArchiveHost&>(*this)) {
  get_style_context()->add_class("td-page");
  pack_start(*ui::titleBar("Arsip Sesi", true), Gtk::PACK_SHRINK);
  body_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  pack_start(*body_, Gtk::PACK_EXPAND_WIDGET);
  build();
  show_all();
  // Last, because a finished load calls rebuild(), which needs body_ to exist.
  state_.start();
}

// From here shown() answers false, so the state does not ask this view to rebuild while its
// members are torn down.
SessionArchiveScreen::~SessionArchiveScreen() { live_.kill(); }

void SessionArchiveScreen::showMessage(std::string text) {
  // Outside a navigator there is nowhere to show the text, and it is dropped.
  if (auto* nav = ui::Navigator::of(*this)) ui::showSnackBar(*nav, text);
}

void SessionArchiveScreen::build() {
  ui::clearLater(*body_);
  // These describe the body being replaced; they are reset first so the accessors report only what
  // this pass builds.
  spinner_ = false;
  emptyTitle_ = nullptr;
  list_ = nullptr;
  const TextTheme tt = AppTheme::textTheme();
  const auto& loaded = state_.loaded();
  if (!loaded) {
    auto* s = ui::centredSpinner(32);
    body_->pack_start(*s, Gtk::PACK_EXPAND_WIDGET);
    spinner_ = true;
  } else if (loaded->sessions.empty()) {
    // A failed sessions read ends here too, since loadArchive turns it into an empty list.
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    column->set_valign(Gtk::ALIGN_CENTER);
    column->set_margin_start(32);
    column->set_margin_end(32);
    auto* icon = Gtk::make_managed<ui::IconView>(ui::Icon{"history"}, 64, palette::faint);
    icon->set_halign(Gtk::ALIGN_CENTER);
    column->pack_start(*icon, Gtk::PACK_SHRINK);
    emptyTitle_ = ui::styledLabel("Belum ada sesi terarsip.", tt.titleMedium, 0.5);
    emptyTitle_->set_margin_top(16);
    column->pack_start(*emptyTitle_, Gtk::PACK_SHRINK);
    auto* hint = ui::styledLabel(
        "Selesaikan satu bacaan, sesi otomatis tersimpan di sini dan bisa kamu bagikan ulang kapan saja.",
        tt.bodySmall.withColor(palette::muted), 0.5);
    hint->set_justify(Gtk::JUSTIFY_CENTER);
    hint->set_line_wrap(true);
    hint->set_margin_top(6);
    column->pack_start(*hint, Gtk::PACK_SHRINK);
    body_->pack_start(*ui::readableWidth(column), Gtk::PACK_EXPAND_WIDGET);
  } else {
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
    column->set_margin_start(20);
    column->set_margin_end(20);
    column->set_margin_top(12);
    column->set_margin_bottom(32);
    // Every session the service keeps: tiles are built only near the view.
    list_ = Gtk::make_managed<ui::LazyList>(12);
    ui::LazyList::Rows rows;
    rows.count = loaded->sessions.size();
    rows.make = [this](std::size_t i) -> Gtk::Widget* {
      const auto& sessions = state_.loaded()->sessions;
      if (i >= sessions.size()) return nullptr;
      // The callbacks copy the recap, so they do not depend on the loaded list once the tile is
      // made.
      const api::SessionRecap& session = sessions[i];
      return Gtk::make_managed<SessionTile>(
          session, [this, session] { openShare(session); }, [this, session] { openRapor(session); });
    };
    // The report chip is a button, a little taller than the plain chip.
    rows.kindOf = [this](std::size_t i) {
      const auto& sessions = state_.loaded()->sessions;
      // The && binds before the ?:, so an index past the end gives 0, the plain kind.
      return i < sessions.size() && sessions[i].tartil ? 1 : 0;
    };
    column->pack_start(*list_, Gtk::PACK_SHRINK);
    list_->setRows(std::move(rows));
    auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroll->add(*ui::readableWidth(column));
    body_->pack_start(*scroll, Gtk::PACK_EXPAND_WIDGET);
  }
  body_->show_all();
}

std::vector<SessionTile*> SessionArchiveScreen::tiles() const {
  return list_ ? list_->builtRowsOf<SessionTile>() : std::vector<SessionTile*>{};
}

// The share card needs the statistics as well as the session, hence the check for a finished load.
// Card and context are copied into the route's builder, which therefore keeps no pointer to this
// screen.
void SessionArchiveScreen::openShare(const api::SessionRecap& session) {
  ui::Navigator* nav = ui::Navigator::of(*this);
  if (!nav || !state_.loaded()) return;
  const ShareCardData card = sessionCard(session, state_.loaded()->stats);
  ui::InstantRoute<> route(
      [context = context_, card](ui::Navigator&) { return std::make_unique<ShareScreen>(context.share, card); });
  // Nothing waits for the share screen.
  spawn(nav->push(std::move(route)), "[archive]");
}

// The report needs only the session's id and a subtitle made here from the recap, such as "12
// halaman · Sesi" for 12 pages without a date; no statistics are involved, so loaded() is not
// checked.
void SessionArchiveScreen::openRapor(const api::SessionRecap& session) {
  ui::Navigator* nav = ui::Navigator::of(*this);
  if (!nav) return;
  ui::InstantRoute<> route([auth = context_.auth, id = session.id, subtitle = raporSubtitle(session)](ui::Navigator&) {
    return std::make_unique<RaporScreen>(auth, id, subtitle);
  });
  spawn(nav->push(std::move(route)), "[archive]");
}

}  // namespace td
