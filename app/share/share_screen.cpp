/*
 * Lays out the share screen in one column and keeps its widgets in step with a ShareScreenState,
 * which holds the user's choices. A press calls into the state, the state changes itself and calls
 * back rebuild(), and rebuild() copies the new values into the pills, chips, tiles, note, button
 * and preview. The syncing_ flag tells a user's press from one that rebuild() causes. The screen
 * also serves the state as its ShareHost: it opens the crop dialog, shows messages and waits for a
 * drawn frame. The state has to exist before the widgets are built, and rebuild() needs the
 * widgets in place.
 */
#include "share/share_screen.h"

#include <atkmm/object.h>
#include <gdkmm/screen.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/scrolledwindow.h>

#include "core/scheduler.h"
#include "ui/crop_dialog.h"
#include "ui/icons.h"
#include "ui/keys.h"
#include "ui/kit.h"
#include "ui/lucide_share.h"
#include "ui/navigator.h"
#include "ui/overlays.h"
#include "ui/readable_width.h"
#include "ui/theme.h"
#include "ui/title_bar.h"

namespace td {

namespace {

constexpr const char* kShareLabel = "Bagikan";
constexpr const char* kPreparingLabel = "Menyiapkan\u2026";

// The pills, chips and tiles: the theme has none of these.
void installShareCss() {
  // Set only once a screen was found, so a call made without a display leaves it false and the
  // next ShareScreen tries again. After that the provider is added once for the whole process,
  // however many screens are opened.
  static bool done = false;
  if (done) return;
  auto screen = Gdk::Screen::get_default();
  if (!screen) return;
  done = true;
  using namespace palette;
  const std::string flat = "background-image: none; box-shadow: none; text-shadow: none; outline: none;";
  const std::string sans = std::string("font-family: ") + AppTheme::kSansFamily + ";";
  const std::string fade =
      "transition: background-color 160ms ease-out, color 160ms ease-out, border-color 160ms ease-out;";
  auto css = Gtk::CssProvider::create();
  css->load_from_data("button.td-share-pill {" + flat + sans + fade +
                      " min-height: 0; padding: 8px 18px; border-radius: 999px;"
                      " border: 1px solid " +
                      line.css() + "; background-color: " + paper.css() + "; color: " + ink.css() +
                      "; font-size: 13.5px; font-weight: 600; }\n"
                      "button.td-share-pill label { color: inherit; }\n"
                      "button.td-share-pill:checked { background-color: " +
                      ink.css() + "; border-color: " + ink.css() + "; color: " + white.css() +
                      "; font-weight: 700; }\n"
                      "button.td-share-chip {" +
                      flat + sans + fade +
                      " min-height: 0; padding: 6px 14px; border-radius: 999px;"
                      " border: 1px solid " +
                      line.css() + "; background-color: " + paper.css() + "; color: " + muted.css() +
                      "; font-size: 13px; font-weight: 600; }\n"
                      "button.td-share-chip label { color: inherit; }\n"
                      "button.td-share-chip:checked { background-color: " +
                      green.withOpacity(0.12).css() + "; border-color: " + green.withOpacity(0.45).css() +
                      "; color: " + deepGreen.css() +
                      "; }\n"
                      "button.td-share-tile {" +
                      flat +
                      " min-height: 0; min-width: 0; padding: 0; border: none; border-radius: 14px;"
                      " background-color: transparent; }\n"
                      // Rings of their shape: a pill's over its border (light inside the chosen
                      // dark one), a tile's just outside it, on the page (not on its picture).
                      "button.td-share-pill:focus, button.td-share-chip:focus { outline: 2px solid " +
                      green.css() +
                      "; outline-offset: -2px; -gtk-outline-radius: 999px; }\n"
                      "button.td-share-pill:checked:focus { outline-color: " +
                      white.withOpacity(0.9).css() +
                      "; outline-offset: -4px; }\n"
                      "button.td-share-tile:focus { outline: 2px solid " +
                      green.css() + "; outline-offset: 2px; -gtk-outline-radius: 18px; }\n");
  // One step above APPLICATION, so these rules win over those of a provider added at plain
  // APPLICATION priority, whatever the selectors.
  Gtk::StyleContext::add_provider_for_screen(screen, css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

// A row that scrolls sideways when it is wider than the column.
// A tile's ring: 2 px wide, 2 px off its edge.
constexpr int kTileRingRoom = 4;

// With vertical scrolling off, the row's own height becomes the height of the scrolled window, so
// nothing is cut off below. A Gtk::Box cannot scroll by itself, so add() puts it in a viewport,
// and that viewport clips what is drawn outside the row.
Gtk::Widget* sidewaysRow(Gtk::Box* row) {
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  scroll->set_propagate_natural_height(true);
  scroll->set_overlay_scrolling(true);
  scroll->add(*row);
  return scroll;
}

Gtk::ToggleButton* toggle(const char* cssClass) {
  auto* b = Gtk::make_managed<Gtk::ToggleButton>();
  b->get_style_context()->add_class(cssClass);
  b->set_relief(Gtk::RELIEF_NONE);
  return b;
}

}  // namespace

ShareScreen::ShareScreen(std::shared_ptr<ui::ShareFacility> share, ShareCardData data,
                         std::optional<Future<ShareCardData>> dataFuture)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  installShareCss();
  // Comes before any widget: the preview takes cardKey from the state, and the chip row is built
  // from its chipKeys(). A pending card is awaited there, and its arrival calls rebuild() later.
  state_ = std::make_unique<ShareScreenState>(std::move(data), std::move(dataFuture), static_cast<ShareHost&>(*this),
                                              std::move(share));
  get_style_context()->add_class("td-page");
  pack_start(*ui::titleBar("Bagikan recap", true), Gtk::PACK_SHRINK);

  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  column->set_margin_start(20);
  column->set_margin_end(20);
  column->set_margin_top(4);
  column->set_margin_bottom(20);
  // The preview gets a function instead of a finished card, so each call composes the card from
  // the state as it is at that moment.
  preview_ = Gtk::make_managed<CardPreview>(state_->cardKey, [this] { return state_->composed(); });
  column->pack_start(*preview_, Gtk::PACK_EXPAND_WIDGET);
  note_ = ui::styledLabel("", AppTheme::textTheme().bodySmall.withColor(palette::muted), 0.5);
  note_->set_line_wrap(true);
  note_->set_justify(Gtk::JUSTIFY_CENTER);
  // Keeps the show_all() below from revealing an empty note; rebuild() shows it when the data has
  // one.
  note_->set_no_show_all(true);
  column->pack_start(*note_, Gtk::PACK_SHRINK);
  column->pack_start(*buildStyleRow(), Gtk::PACK_SHRINK);
  column->pack_start(*buildChipRow(), Gtk::PACK_SHRINK);
  column->pack_start(*buildBackgroundRow(), Gtk::PACK_SHRINK);
  column->pack_start(*buildShareButton(), Gtk::PACK_SHRINK);
  pack_start(*ui::readableWidth(column), Gtk::PACK_EXPAND_WIDGET);
  show_all();
  // Runs last because it writes to the widgets that the builders above have stored, and because it
  // settles which of them stay visible after show_all().
  rebuild();
}

ShareScreen::~ShareScreen() {
  live_.kill();
  // Members are destroyed before the Gtk::Box base, which still holds the preview as a child. The
  // preview therefore outlives state_ and the cardKey inside it, so the key is detached here while
  // both exist.
  if (preview_) preview_->detachKey();
}

Gtk::Widget* ShareScreen::buildStyleRow() {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  const auto& options = stickerOptions();
  for (std::size_t i = 0; i < options.size(); ++i) {
    auto* pill = toggle("td-share-pill");
    pill->set_label(options[i].label);
    // GTK flips the toggle before this handler runs. Pressing the pill that is already chosen
    // would leave it unpressed, but selectStyle() accepts the same index and calls rebuild(),
    // which presses it again. That makes the pills act as a group with one choice.
    pill->signal_clicked().connect([this, i] {
      if (!syncing_) state_->selectStyle(int(i));
    });
    pills_.push_back(pill);
    row->pack_start(*pill, Gtk::PACK_SHRINK);
  }
  return sidewaysRow(row);
}

Gtk::Widget* ShareScreen::buildChipRow() {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  // The chips follow chipKeys() index by index, and rebuild() relies on that to find the key of
  // chips_[i]. The keys do not change after the state is built, so the row is built once.
  for (const std::string& key : state_->chipKeys()) {
    auto* chip = toggle("td-share-chip");
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
    auto* check = Gtk::make_managed<ui::IconView>(ui::icons::check, 16, palette::green);
    // The tick is left out of show_all(); rebuild() shows it together with the pressed state.
    check->set_no_show_all(true);
    content->pack_start(*check, Gtk::PACK_SHRINK);
    auto* label = Gtk::make_managed<Gtk::Label>(key);
    // The key can be a label from the card's stats, so it is shown as written, even with an
    // ampersand or an angle bracket in it.
    label->set_use_markup(false);
    content->pack_start(*label, Gtk::PACK_SHRINK);
    chip->add(*content);
    chip->signal_clicked().connect([this, key] {
      if (!syncing_) state_->toggleItem(key);
    });
    chips_.push_back(chip);
    chipChecks_.push_back(check);
    row->pack_start(*chip, Gtk::PACK_SHRINK);
  }
  return sidewaysRow(row);
}

Gtk::Widget* ShareScreen::buildBackgroundRow() {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  const int count = int(shareBackgrounds().size());
  // Index -1 is the photo tile and 0 upwards are the prepared grounds, so a tile's place in tiles_
  // is i + 1: with three grounds, i runs -1, 0, 1, 2 and lands at 0, 1, 2, 3.
  for (int i = -1; i < count; ++i) {
    auto* tile = toggle("td-share-tile");
    auto* view = Gtk::make_managed<BackgroundTile>(i, [this] { return state_->photo(); });
    tile->add(*view);
    tile->get_accessible()->set_name(i < 0 ? "Foto" : shareBackgrounds()[std::size_t(i)].label);
    tile->signal_clicked().connect([this, i] {
      // Leaves before the rebuild() below as well; otherwise a press made by rebuild() would start
      // a second one inside the first. For a real press that rebuild() is needed, since GTK has
      // already flipped the tile, even when the picker is later cancelled.
      if (syncing_) return;
      if (i < 0)
        spawn(state_->pickPhoto(), "[share]");
      else
        state_->selectBackground(i);
      // A tap on the photo tile selects nothing until a photo is there.
      rebuild();
    });
    tiles_.push_back(tile);
    tileViews_.push_back(view);
    row->pack_start(*tile, Gtk::PACK_SHRINK);
  }
  // Room for a tile's ring around it, inside the scrolled row that clips it.
  row->set_margin_top(kTileRingRoom);
  row->set_margin_bottom(kTileRingRoom);
  row->set_margin_start(kTileRingRoom);
  row->set_margin_end(kTileRingRoom);
  return sidewaysRow(row);
}

Gtk::Widget* ShareScreen::buildShareButton() {
  shareButton_ = Gtk::make_managed<Gtk::Button>();
  shareButton_->get_style_context()->add_class("td-filled");
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  content->set_halign(Gtk::ALIGN_CENTER);
  shareIcon_ = Gtk::make_managed<LucideShare>(20, palette::white);
  content->pack_start(*shareIcon_, Gtk::PACK_SHRINK);
  spinner_ = Gtk::make_managed<Gtk::Spinner>();
  spinner_->set_size_request(18, 18);
  // Hidden until rebuild() finds the state busy, when it takes the icon's place.
  spinner_->set_no_show_all(true);
  content->pack_start(*spinner_, Gtk::PACK_SHRINK);
  shareLabel_ = ui::styledLabel(kShareLabel, AppTheme::textTheme().labelLarge.withColor(palette::white));
  content->pack_start(*shareLabel_, Gtk::PACK_SHRINK);
  shareButton_->add(*content);
  // A second press during a share has no effect: rebuild() makes the button insensitive, and
  // share() itself returns at once while busy.
  shareButton_->signal_clicked().connect([this] { spawn(state_->share(), "[share]"); });
  ui::keepClearOfSnackBars(*shareButton_);
  return shareButton_;
}

// In GTK 3 set_active() emits "clicked" just as a press does, and it does so before it returns.
// Raising syncing_ around the call is therefore enough for the handlers to tell the two apart.
void ShareScreen::setPressed(Gtk::ToggleButton* button, bool pressed) {
  if (button->get_active() == pressed) return;
  syncing_ = true;
  button->set_active(pressed);
  syncing_ = false;
}

// Can be called at any time after construction and any number of times, since it derives what it
// shows from the state and keeps nothing of its own.
void ShareScreen::rebuild() {
  const ShareScreenState& s = *state_;
  for (std::size_t i = 0; i < pills_.size(); ++i) setPressed(pills_[i], int(i) == s.styleIndex());
  for (std::size_t i = 0; i < chips_.size(); ++i) {
    const bool on = s.enabled().count(s.chipKeys()[i]) > 0;
    setPressed(chips_[i], on);
    chipChecks_[i]->set_visible(on);
  }
  for (std::size_t i = 0; i < tiles_.size(); ++i) {
    // Undoes the shift of the tile row: tile 0 gives -1, the photo, and tile 2 gives ground 1.
    const int bg = int(i) - 1;
    // A photo wins over the prepared ground. bgIndex() keeps its old value while a photo is shown,
    // so the ground tiles also have to check that there is none.
    const bool selected = bg < 0 ? bool(s.photo()) : !s.photo() && bg == s.bgIndex();
    setPressed(tiles_[i], selected);
    tileViews_[i]->setSelected(selected);
    // A new photo can replace another while the tile stays selected, so the repaint is asked for
    // even when the selection is the same.
    tileViews_[i]->queue_draw();
  }
  if (s.data().note) {
    note_->set_text(*s.data().note);
    note_->show();
  } else {
    note_->hide();
  }
  shareLabel_->set_text(s.busy() ? kPreparingLabel : kShareLabel);
  shareIcon_->set_visible(!s.busy());
  spinner_->set_visible(s.busy());
  if (s.busy())
    spinner_->start();
  else
    spinner_->stop();
  shareButton_->set_sensitive(!s.busy());
  // The card is drawn from the state, so any change above may also change the picture.
  preview_->invalidate();
}

bool ShareScreen::spinnerShown() const { return spinner_->get_visible(); }

// True while a Navigator is found for this widget. The state asks this after its waits, before it
// touches the view again.
bool ShareScreen::shown() const { return ui::Navigator::of(const_cast<ShareScreen&>(*this)) != nullptr; }

// Without a Navigator there is nowhere to show the text, and the message is dropped.
void ShareScreen::showMessage(std::string text) {
  if (auto* nav = ui::Navigator::of(*this)) ui::showSnackBar(*nav, text);
}

Task<std::optional<ui::PickedImage>> ShareScreen::cropPhoto(ui::PickedImage picked) {
  ui::Navigator* nav = ui::Navigator::of(*this);
  // Off the navigator there is no place for the dialog, so the result is the same as a cancelled
  // crop and the caller stops there.
  if (!nav) co_return std::nullopt;
  const ui::ImagePickOptions options{kSharePhotoMaxWidth, kSharePhotoQuality};
  auto cropping = ui::showCropDialog(*nav, std::move(picked), kSharePhotoRatio, kSharePhotoTitle, options);
  co_return co_await cropping;
}

std::optional<ui::ShareRect> ShareScreen::shareAnchor() const { return renderBoxOf(const_cast<ShareScreen*>(this)); }

namespace {

// One wait for the end of a frame: the frame clock's after-paint, or a short timer when no frame
// comes (a window that is not drawn).
struct FrameWait {
  Completer<void> done;
  // Holds its own reference from afterFrame() until finish(), so the clock can still be
  // disconnected from if the widget is gone by then.
  GdkFrameClock* clock = nullptr;
  gulong handler = 0;
  bool finished = false;

  void finish() {
    // Both the paint signal and the timer call this. The first one does the work and the other
    // returns here, so the wait completes once.
    if (finished) return;
    finished = true;
    if (clock) {
      // Disconnecting also releases the closure, whose destroy callback deletes the heap-held
      // shared_ptr made in afterFrame().
      g_signal_handler_disconnect(clock, handler);
      g_object_unref(clock);
      clock = nullptr;
    }
    // Resumed outside the frame clock's signal.
    postIdle([d = done]() mutable { d.complete(); });
  }
};

}  // namespace

Task<void> ShareScreen::afterFrame() {
  auto wait = std::make_shared<FrameWait>();
  // An unmapped widget will not be painted, so it is treated as having no clock and the wait ends
  // on the next idle turn.
  GdkFrameClock* clock = get_mapped() ? gtk_widget_get_frame_clock(GTK_WIDGET(gobj())) : nullptr;
  if (clock) {
    wait->clock = GDK_FRAME_CLOCK(g_object_ref(clock));
    // A C callback carries one plain pointer, so a shared_ptr on the heap travels as its data and
    // keeps the FrameWait alive while the handler is connected.
    auto* holder = new std::shared_ptr<FrameWait>(wait);
    wait->handler = g_signal_connect_data(
        clock, "after-paint",
        G_CALLBACK(+[](GdkFrameClock*, gpointer data) { (*static_cast<std::shared_ptr<FrameWait>*>(data))->finish(); }),
        holder, [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<FrameWait>*>(data); },
        GConnectFlags(0));
    // Asks for a frame, since a window with nothing to redraw may not paint and "after-paint"
    // would not come.
    queue_draw();
    // The upper limit of the wait. If a frame is painted after 16 ms, finish() has run by then and
    // this call finds finished set; if none comes, the share goes on after about 250 ms. The
    // captured shared_ptr keeps the struct valid until the timer fires.
    scheduler().schedule(std::chrono::milliseconds(250), [wait] { wait->finish(); });
  } else {
    postIdle([wait] { wait->finish(); });
  }
  auto done = wait->done.future();
  co_await done;
}

}  // namespace td
