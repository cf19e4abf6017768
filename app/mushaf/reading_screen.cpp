/*
 * Draws one reading session as GTK widgets and carries out what the session asks of its host. The
 * session calls rebuild(), which refreshes the app bar, chooses one of three bodies from the start
 * error and the recorder, and then updates that body in place unless its kind has changed. Clicks,
 * page turns and window events travel the other way, into ReadingScreenState. The body's widgets
 * are held as plain pointers to managed children, so they are valid only until the next
 * buildBody(). Leaving the navigator or being destroyed leads to dispose(), which cuts both
 * directions once.
 */
#include "mushaf/reading_screen.h"

#include <gtkmm/flowbox.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/window.h>

#include "audio/session_recorder.h"
#include "core/errors.h"
#include "core/log.h"
#include "mushaf/reading_sheets.h"
#include "share/share_screen.h"
#include "ui/buttons.h"
#include "ui/hover_tooltip.h"
#include "ui/keys.h"
#include "ui/kit.h"
#include "ui/loading_splash.h"
#include "ui/overlays.h"

namespace td {

namespace {

constexpr Color kGold{0xFF9A6B00};

// The byte ranges of coloured spans as Pango attributes over one plain text.
void setSpans(Gtk::Label& label, const std::vector<SummarySpan>& spans, const TextStyle& style) {
  // Pango counts attribute ranges in bytes, as std::string::size() does, so multi-byte text needs
  // no conversion. A plain "12" followed by a coloured "/30" gives the colour the range 2 to 5,
  // the end exclusive.
  std::string text;
  PangoAttrList* attrs = style.attributes();
  for (const auto& s : spans) {
    const auto start = static_cast<guint>(text.size());
    text += s.text;
    if (s.color) {
      // Colour channels run from 0 to 1 here and from 0 to 65535 in Pango: 0.5 becomes 32767.
      auto* a = pango_attr_foreground_new(static_cast<guint16>(s.color->r() * 65535),
                                          static_cast<guint16>(s.color->g() * 65535),
                                          static_cast<guint16>(s.color->b() * 65535));
      a->start_index = start;
      a->end_index = static_cast<guint>(text.size());
      // The list takes ownership of the attribute, so it is not freed here.
      pango_attr_list_insert(attrs, a);
    }
  }
  label.set_text(text);
  gtk_label_set_attributes(label.gobj(), attrs);
  // The label holds its own reference to the list; this drops the one taken at the start.
  pango_attr_list_unref(attrs);
}

// The dark "Selesai" button: its own fill, white text.
void darkFill(Gtk::Widget& w) {
  auto css = Gtk::CssProvider::create();
  css->load_from_data(
      "button.td-reading-finish { background: #1C2B24; background-image: none; color: #FFFFFF; border: none;"
      " border-radius: 14px; padding: 10px 18px; }"
      "button.td-reading-finish:disabled { opacity: 0.45; }"
      // Its ring light inside it, as on the filled buttons: the theme's green one hardly showed
      // on the dark fill.
      "button.td-reading-finish:focus { outline: 2px solid rgba(255,255,255,0.9); outline-offset: -4px;"
      " -gtk-outline-radius: 10px; }");
  // The provider sits on this one widget's style context, one step above application priority, so
  // its rules win over those an application stylesheet sets for the same button.
  w.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  w.get_style_context()->add_class("td-reading-finish");
}

}  // namespace

ReadingScreen::ReadingScreen(const AppContext& context, ReadingArgs args, ReadingDeps deps)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), context_(context) {
  // The state gets this screen as its host while the screen is still being constructed. Until
  // built_ is set, shown() answers false and rebuild() returns at once, so an early call cannot
  // touch widgets that do not exist yet.
  state_ = std::make_unique<ReadingScreenState>(context_, std::move(args), *this, std::move(deps));
  buildAppBar();
  bodyBox_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  pack_start(*bodyBox_, Gtk::PACK_EXPAND_WIDGET);
  built_ = true;
  // The signal fires both when a parent is gained and when it is lost. Only a loss after an
  // earlier gain ends the session; everParented_ tells the two cases apart.
  signal_parent_changed().connect([this](Gtk::Widget*) {
    if (get_parent()) {
      everParented_ = true;
    } else if (everParented_) {
      dispose();  // taken off the navigator: popped, removed or replaced
    }
  });
  // The window can be reached only once the chain of parents ends in one, which may be later than
  // this screen's own first parent.
  signal_hierarchy_changed().connect([this](Gtk::Widget*) { watchWindow(); });
  // The zoom keys reach the page from any control of the screen, as in any desktop viewer.
  signal_key_press_event().connect([this](GdkEventKey* e) { return pager_ && pager_->zoomKey(*e); }, false);
  // The session starts first, then the first body is drawn from whatever state it has by now.
  state_->initState();
  rebuild();
  show_all();
}

ReadingScreen::~ReadingScreen() { dispose(); }

// Runs once, although losing the parent and the destructor both come here. The window can outlive
// this screen and its handlers capture `this`, so they are disconnected, and the recorder
// listeners cancelled, before the state is closed. Setting disposed_ first turns any rebuild()
// that still arrives into a no-op.
void ReadingScreen::dispose() {
  if (disposed_) return;
  disposed_ = true;
  windowState_.disconnect();
  windowDelete_.disconnect();
  levelSub_.cancel();
  voicedSub_.cancel();
  state_->dispose();
}

void ReadingScreen::watchWindow() {
  if (disposed_) return;
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  // The hierarchy can change several times; a live connection means the window is already watched.
  // Before the screen is in a window the cast gives null and a later change tries again.
  if (!window || windowState_.connected()) return;
  windowState_ = window->signal_window_state_event().connect(
      [this](GdkEventWindowState* e) {
        // This event also reports maximising, focus and other changes, so changed_mask is tested
        // first. Only then does new_window_state tell minimised (paused) from restored (resumed).
        if (e->changed_mask & GDK_WINDOW_STATE_ICONIFIED)
          state_->didChangeAppLifecycleState(
              (e->new_window_state & GDK_WINDOW_STATE_ICONIFIED) ? AppLifecycle::paused : AppLifecycle::resumed);
        // False lets the window's other handlers see the event too.
        return false;
      },
      false);
  windowDelete_ = window->signal_delete_event().connect(
      [this](GdkEventAny*) {
        // The window is asked to close: the session hears of it while the screen still exists, and
        // returning false leaves the closing itself to go on.
        state_->didChangeAppLifecycleState(AppLifecycle::detached);
        return false;
      },
      false);
}

// ---- App bar ----

void ReadingScreen::buildAppBar() {
  const auto tt = AppTheme::textTheme();
  auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  bar->get_style_context()->add_class("td-appbar");
  back_ = ui::backArrow();
  back_->set_relief(Gtk::RELIEF_NONE);
  back_->signal_clicked().connect([this] {
    if (auto* nav = ui::Navigator::of(*this)) {
      // The screen looks itself up in the stack instead of popping the top, since another route
      // may lie above it. It returns right after the removal, because the indexes have shifted and
      // this widget may be gone.
      for (std::size_t i = 0; i < nav->depth(); ++i)
        if (nav->widgetAt(i) == this) {
          nav->remove(nav->idAt(i));
          return;
        }
    }
  });
  bar->pack_start(*back_, Gtk::PACK_SHRINK);
  auto* titles = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  titles->set_valign(Gtk::ALIGN_CENTER);
  title_ = ui::styledLabel("", tt.titleLarge);
  title_->set_ellipsize(Pango::ELLIPSIZE_END);
  title_->set_lines(1);
  subtitle_ = ui::styledLabel("", tt.bodySmall.withColor(palette::muted));
  subtitle_->set_ellipsize(Pango::ELLIPSIZE_END);
  titles->pack_start(*title_, Gtk::PACK_SHRINK);
  titles->pack_start(*subtitle_, Gtk::PACK_SHRINK);
  bar->pack_start(*titles, Gtk::PACK_EXPAND_WIDGET);

  bookmark_ = ui::iconButton(Gtk::make_managed<ReadingGlyph>(ReadingGlyph::Kind::bookmark, 24, palette::ink));
  bookmark_->set_relief(Gtk::RELIEF_NONE);
  ui::setHoverTooltip(*bookmark_, "Tandai sampai sini");
  bookmark_->signal_clicked().connect([this] { spawn(state_->markHere(), "[reading]"); });
  // Keeps the constructor's show_all() from revealing the button; updateAppBar() alone decides. As
  // show_all() then skips the whole button, its children have to be shown separately.
  bookmark_->set_no_show_all(true);
  bookmark_->show_all_children();
  bar->pack_start(*bookmark_, Gtk::PACK_SHRINK);

  auto* legendIcons = Gtk::make_managed<Gtk::Box>();
  legendSparkle_ = Gtk::make_managed<ui::IconView>(ui::icons::sparkle, 24, kGold);
  legendPalette_ = Gtk::make_managed<ReadingGlyph>(ReadingGlyph::Kind::palette, 24, palette::ink);
  legendIcons->pack_start(*legendSparkle_, Gtk::PACK_SHRINK);
  legendIcons->pack_start(*legendPalette_, Gtk::PACK_SHRINK);
  legend_ = ui::iconButton(legendIcons);
  legend_->set_relief(Gtk::RELIEF_NONE);
  legend_->signal_clicked().connect([this] { showLegend(); });
  legend_->set_tooltip_text("Keterangan warna");
  legend_->set_no_show_all(true);
  // Only the box is shown here. Which of its two icons appears depends on the mode and is set in
  // updateAppBar().
  legendIcons->show();
  bar->pack_start(*legend_, Gtk::PACK_SHRINK);
  pack_start(*bar, Gtk::PACK_SHRINK);
}

void ReadingScreen::updateAppBar() {
  title_->set_text(state_->titleLine());
  subtitle_->set_text(state_->subtitleLine());
  bookmark_->set_visible(state_->args().personal);
  const bool legend = state_->hasLegend();
  legend_->set_visible(legend);
  if (legend) {
    const bool tartil = state_->args().tartil;
    // The two icons exclude each other: the sparkle for tartil, the palette for any other session
    // with a legend.
    legendSparkle_->set_visible(tartil);
    legendPalette_->set_visible(!tartil);
    // At the window's right edge: a tooltip that stays inside the window.
    ui::setHoverTooltip(*legend_, tartil ? "Mode Tartil · arti warna" : "Arti warna");
  }
}

// ---- Body ----

void ReadingScreen::rebuild() {
  // The state may call this at any time, so calls before the widgets exist or after dispose() are
  // dropped.
  if (!built_ || disposed_) return;
  state_->loadAyahLabel(state_->page());
  updateAppBar();
  // A start error wins even if a recorder exists; without either, the session is still being
  // prepared.
  Body next = state_->startError() ? Body::error : !state_->recorder() ? Body::waiting : Body::recording;
  // body_ starts out as waiting, so on the first run the kinds may be equal with nothing built
  // yet; the null bodyChild_ forces that build. Later rebuilds of the same kind keep the widgets,
  // and with them the pager.
  if (next != body_ || !bodyChild_) {
    body_ = next;
    buildBody();
  }
  if (body_ == Body::error) errorText_->set_text("Sesi baca gagal disiapkan:\n" + *state_->startError());
  if (body_ == Body::recording) updateRecording();
}

void ReadingScreen::buildBody() {
  if (bodyChild_) {
    bodyBox_->remove(*bodyChild_);  // managed: removal frees it
    bodyChild_ = nullptr;
  }
  // These pointed into the body just removed. They are cleared so that the accessors answer null
  // for views that are not on screen and no listener reaches a freed widget.
  errorText_ = nullptr;
  retry_ = nullptr;
  pager_ = nullptr;
  mic_ = nullptr;
  summary_ = banner_ = finishLabel_ = nullptr;
  finish_ = nullptr;
  finishIcon_ = nullptr;
  finishSpinner_ = nullptr;
  levelSub_.cancel();
  voicedSub_.cancel();
  // Forgetting the recorder makes the next updateRecording() subscribe again and feed the new
  // microphone indicator, even when the recorder itself is the same.
  watchedRecorder_ = nullptr;
  switch (body_) {
    case Body::error: buildError(); break;
    case Body::waiting: buildWaiting(); break;
    case Body::recording: buildRecording(); break;
  }
  bodyBox_->pack_start(*bodyChild_, Gtk::PACK_EXPAND_WIDGET);
  // Widgets marked no_show_all, such as the save banner and the spinner, stay hidden through this
  // call.
  bodyChild_->show_all();
}

void ReadingScreen::buildError() {
  const auto tt = AppTheme::textTheme();
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  box->set_valign(Gtk::ALIGN_CENTER);
  box->set_halign(Gtk::ALIGN_CENTER);
  box->set_margin_start(24);
  box->set_margin_end(24);
  // Left empty here; rebuild() fills in the message after each build and on every later call.
  errorText_ = ui::styledLabel("", tt.bodyMedium, 0.5);
  errorText_->set_justify(Gtk::JUSTIFY_CENTER);
  errorText_->set_line_wrap(true);
  errorText_->set_max_width_chars(60);
  box->pack_start(*errorText_, Gtk::PACK_SHRINK);
  retry_ = ui::filledIconButton(ui::icons::refresh, "Coba lagi");
  retry_->set_halign(Gtk::ALIGN_CENTER);
  retry_->signal_clicked().connect([this] { state_->retry(); });
  box->pack_start(*retry_, Gtk::PACK_SHRINK);
  bodyChild_ = box;
}

void ReadingScreen::buildWaiting() {
  bodyChild_ = Gtk::make_managed<ui::LoadingSplash>("Menyiapkan pengenalan bacaan…");
}

void ReadingScreen::buildRecording() {
  const auto tt = AppTheme::textTheme();
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  // The pager counts from zero within the session's range. For pages 5 to 9 it gets first page 5
  // and count 5, and offset 2 stands for page 7; onPageChanged reports the same kind of offset.
  pager_ = Gtk::make_managed<ReadingPager>(state_->args().pageStart, state_->pageCount(), state_->pageOffset(),
                                           state_->marking().viewSets());
  pager_->onPageChanged = [this](int i) { state_->onPageChanged(i); };
  column->pack_start(*pager_, Gtk::PACK_EXPAND_WIDGET);
  column->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);

  auto* bottom = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  bottom->set_margin_start(16);
  bottom->set_margin_end(16);
  bottom->set_margin_top(10);
  bottom->set_margin_bottom(10);
  mic_ = Gtk::make_managed<MicIndicator>(44);
  mic_->set_valign(Gtk::ALIGN_CENTER);
  bottom->pack_start(*mic_, Gtk::PACK_SHRINK);

  auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  lines->set_valign(Gtk::ALIGN_CENTER);
  summary_ = ui::styledLabel("", tt.bodyMedium.withWeight(600));
  summary_->set_ellipsize(Pango::ELLIPSIZE_END);
  banner_ = ui::styledLabel("", tt.bodySmall.withColor(AppTheme::scheme().error));
  banner_->set_ellipsize(Pango::ELLIPSIZE_END);
  // Hidden until saveBanner() gives a text; updateRecording() shows and hides it.
  banner_->set_no_show_all(true);
  lines->pack_start(*summary_, Gtk::PACK_SHRINK);
  lines->pack_start(*banner_, Gtk::PACK_SHRINK);
  bottom->pack_start(*lines, Gtk::PACK_EXPAND_WIDGET);

  finish_ = Gtk::make_managed<Gtk::Button>();
  darkFill(*finish_);
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  finishIcon_ = Gtk::make_managed<ReadingGlyph>(ReadingGlyph::Kind::stop, 18, palette::white);
  finishSpinner_ = Gtk::make_managed<Gtk::Spinner>();
  finishSpinner_->set_size_request(16, 16);
  finishSpinner_->set_no_show_all(true);
  finishLabel_ = ui::styledLabel("Selesai", tt.labelLarge.withColor(palette::white));
  content->pack_start(*finishIcon_, Gtk::PACK_SHRINK);
  content->pack_start(*finishSpinner_, Gtk::PACK_SHRINK);
  content->pack_start(*finishLabel_, Gtk::PACK_SHRINK);
  finish_->add(*content);
  finish_->set_valign(Gtk::ALIGN_CENTER);
  // The state is asked again at the click, so a session that is not recording or is already
  // finishing does not start a second finish.
  finish_->signal_clicked().connect([this] {
    if (state_->recording() && !state_->finishing()) spawn(state_->finishAndShare(), "[reading]");
  });
  bottom->pack_start(*finish_, Gtk::PACK_SHRINK);
  column->pack_start(*bottom, Gtk::PACK_SHRINK);
  bodyChild_ = column;
}

void ReadingScreen::updateRecording() {
  // The recorder is compared by address, so the listeners are attached once per recorder and not
  // on every rebuild. Assigning the subscriptions anew replaces those of the former recorder.
  if (auto* recorder = state_->recorder().get(); recorder != watchedRecorder_) {
    watchedRecorder_ = recorder;
    // The indicator takes level and voice together, so either change reads both current values.
    // The null checks cover an indicator that was cleared with its body.
    levelSub_ = recorder->level.listen([this](const double&) {
      if (mic_ && watchedRecorder_) mic_->set(watchedRecorder_->level.get(), watchedRecorder_->voiced.get());
    });
    voicedSub_ = recorder->voiced.listen([this](const bool&) {
      if (mic_ && watchedRecorder_) mic_->set(watchedRecorder_->level.get(), watchedRecorder_->voiced.get());
    });
    // Draws the present values now, without waiting for the first change.
    mic_->set(recorder->level.get(), recorder->voiced.get());
  }
  pager_->update(state_->marking().viewSets());
  setSpans(*summary_, state_->progressSummary(), AppTheme::textTheme().bodyMedium.withWeight(600));
  if (auto banner = state_->saveBanner()) {
    banner_->set_text(*banner);
    banner_->show();
  } else {
    banner_->hide();
  }
  const bool finishing = state_->finishing();
  finishLabel_->set_text(finishing ? "Menyimpan…" : "Selesai");
  finishIcon_->set_visible(!finishing);
  finishSpinner_->set_visible(finishing);
  if (finishing)
    finishSpinner_->start();
  else
    finishSpinner_->stop();
  // The button is off before recording begins, after it has stopped and while the finish is
  // running.
  finish_->set_sensitive(state_->recording() && !finishing);
}

// ---- Host ----

void ReadingScreen::close() {
  auto* nav = ui::Navigator::of(*this);
  if (!nav) return;
  for (std::size_t i = 0; i < nav->depth(); ++i)
    if (nav->widgetAt(i) == this) {
      nav->remove(nav->idAt(i));
      return;
    }
}

void ReadingScreen::replaceWithShare(ShareCardData data, Future<ShareCardData> fresher) {
  auto* nav = ui::Navigator::of(*this);
  if (!nav) return;
  // Whatever floats above this screen (a snack bar) goes first: the share card takes this route's place.
  for (std::size_t i = nav->depth(); i-- > 0;) {
    // Going from the top down keeps the lower indexes valid while routes are removed. With depth 4
    // and this screen at 1, routes 3 and 2 go and the loop stops at 1.
    if (nav->widgetAt(i) == this) break;
    nav->remove(nav->idAt(i));
  }
  // The builder captures copies and not `this`, because the screen may already be gone when the
  // route is built or used.
  auto route = ui::InstantRoute<>([context = context_, data, fresher](ui::Navigator&) {
    return std::make_unique<ShareScreen>(context.share, data, std::optional<Future<ShareCardData>>(fresher));
  });
  spawn(nav->pushReplacement(std::move(route)), "[reading]");
}

Task<void> ReadingScreen::showTartilRecap(TartilRecap recap) {
  auto* nav = ui::Navigator::of(*this);
  // Without a navigator there is nothing to show, and the awaiting caller simply goes on.
  if (!nav) co_return;
  auto shown = nav->push(tartilRecapRoute(std::move(recap)));
  co_await shown;
}

void ReadingScreen::showMessage(std::string text) {
  if (auto* nav = ui::Navigator::of(*this)) ui::showSnackBar(*nav, text);
}

void ReadingScreen::reportError(std::exception_ptr error) {
  // The failure goes to the log only; nothing is shown to the user from here.
  logLine("[reading]", "Selesai gagal: " + errorText(error));
}

void ReadingScreen::showLegend() {
  auto* nav = ui::Navigator::of(*this);
  if (!nav) return;
  spawn(nav->push(legendRoute(state_->legendItems())), "[reading]");
}

}  // namespace td
