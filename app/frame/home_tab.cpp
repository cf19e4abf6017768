/*
 * Draws the home tab from HomeScreenState and turns presses into calls on that state. The state
 * calls back through HomeHost: rebuild() throws away the contents of body_ and builds a spinner,
 * an error page or the list, according to load(). The list takes its data from pairs(): the task
 * chosen by heroIndex becomes a HeroCard, and the rest become TaskRowViews made on demand by a
 * LazyList. The raw widget pointers are valid only until the next rebuild(), which clears them.
 * The update banner, the scroll position and the keyboard focus are carried across rebuilds, and
 * live_ tells late callbacks whether the tab still exists.
 */
#include "frame/home_tab.h"

#include <glibmm/main.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/spinner.h>

#include <cmath>

#include "core/errors.h"
#include "core/scheduler.h"
#include "frame/force_update_screen.h"
#include "groups/task_detail_screen.h"
#include "mushaf/reading_screen.h"
#include "personal/khataman.h"
#include "personal/ngaji_card.h"
#include "ui/buttons.h"
#include "ui/keys.h"
#include "ui/kit.h"
#include "ui/overlays.h"
#include "ui/readable_width.h"
#include "ui/refresh.h"
#include "ui/theme.h"
#include "ui/widget_tree.h"

namespace td {

namespace {

Gtk::Widget* spacer(int height) {
  auto* s = Gtk::make_managed<Gtk::Box>();
  s->set_size_request(-1, height);
  return s;
}

// Gives back the label it was handed, so a call can wrap the expression that creates it.
Gtk::Label* oneLine(Gtk::Label* label) {
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  label->set_single_line_mode(true);
  return label;
}

// A circle of `diameter` in `fill` with an icon in its middle.
class IconDisc : public Gtk::DrawingArea {
public:
  IconDisc(double diameter, Color fill, ui::Icon icon, double iconSize, Color iconColor)
      : d_(diameter), fill_(fill), icon_(std::move(icon)), iconSize_(iconSize), iconColor_(iconColor) {
    set_has_window(false);  // only drawn, inside rows and cards that take the presses
    set_size_request(static_cast<int>(d_), static_cast<int>(d_));
    set_halign(Gtk::ALIGN_CENTER);
    set_valign(Gtk::ALIGN_CENTER);
  }

protected:
  // The centre comes from the allocation and the radius from d_, so the disc stays round if the
  // widget gets more room than it asked for. The icon is placed by its top left corner: a 20 px
  // icon in a 36 px square starts at 18 - 10 = 8.
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& context) override {
    cairo_t* cr = context->cobj();
    const double cx = get_allocated_width() / 2.0, cy = get_allocated_height() / 2.0;
    cairo_arc(cr, cx, cy, d_ / 2, 0, 2 * M_PI);
    fill_.setSource(cr);
    cairo_fill(cr);
    ui::drawIcon(cr, icon_, cx - iconSize_ / 2, cy - iconSize_ / 2, iconSize_, iconColor_);
    return true;
  }

private:
  double d_;
  Color fill_;
  ui::Icon icon_;
  double iconSize_;
  Color iconColor_;
};

// Shared by the hero's bar and the rows' rings, so that a "gagal" task has the same colour in
// both.
Color progressColor(const api::TugasItem& task) { return isGagal(task) ? palette::errorRed : palette::green; }

}  // namespace

// ---- Progress ----

ProgressMark::ProgressMark(Shape shape, double value, Color color) : shape_(shape), value_(value), color_(color) {
  // Without a window of its own the mark is painted on its parent's, over whatever background is
  // there. GTK needs this settled before the widget is realized, hence in the constructor.
  set_has_window(false);
  if (shape_ == Shape::ring) {
    set_size_request(36, 36);
  } else {
    // Only the height is fixed; the width of -1 leaves the bar's length to the container.
    set_size_request(-1, 8);
  }
}

bool ProgressMark::on_draw(const Cairo::RefPtr<Cairo::Context>& context) {
  cairo_t* cr = context->cobj();
  const double w = get_allocated_width(), h = get_allocated_height();
  // The bar shape returns early, so everything below this branch draws the ring.
  if (shape_ == Shape::bar) {
    BoxDecoration track{palette::sand, palette::transparent, 0, 4};
    track.paint(cr, 0, 0, w, h);
    if (value_ > 0) {
      BoxDecoration fill{color_, palette::transparent, 0, 4};
      // The fill is never narrower than it is high, which leaves room for its rounded ends. In a
      // bar 300 wide and 8 high, a value of 0.01 would give 3 px and is drawn as 8. A value of 0
      // skips the fill, so an untouched task shows the bare track.
      fill.paint(cr, 0, 0, std::max(h, w * value_), h);
    }
    return true;
  }
  // Half the stroke lies outside the radius, so the stroke is taken off first: in a 36 px square r
  // is (36 - 3.5) / 2 = 16.25, and the outer edge falls at 16.25 + 1.75 = 18, just inside the
  // allocation.
  const double stroke = 3.5, r = (std::min(w, h) - stroke) / 2, cx = w / 2, cy = h / 2;
  cairo_set_line_width(cr, stroke);
  cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
  palette::sand.setSource(cr);
  cairo_stroke(cr);
  if (value_ > 0) {
    // Angle 0 points right and angles grow clockwise on the screen, so -pi/2 starts the arc at the
    // top. A value of 0.25 ends it at 0, a quarter turn on.
    cairo_arc(cr, cx, cy, r, -M_PI / 2, -M_PI / 2 + 2 * M_PI * value_);
    color_.setSource(cr);
    cairo_stroke(cr);
  }
  return true;
}

// ---- Hero card ----

HeroCard::HeroCard(const HomePair& pair, bool tartilOn, std::function<void()> onOpen, std::function<void()> onRead,
                   std::function<void()> onGiveBack)
    : onOpen_(std::move(onOpen)) {
  const TextTheme tt = AppTheme::textTheme();
  const auto& task = pair.task;
  get_style_context()->add_class("td-tappable");
  add_events(Gdk::BUTTON_RELEASE_MASK);
  auto* outer = Gtk::make_managed<ui::CardBox>(AppTheme::cardDecoration());
  add(*outer);
  // The card's padding of 20 is partly the texts' own: their ring goes round them in it, clear of
  // the texts and the bar.
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  // The two margins have to add up to 20: the card's box keeps 12 and the texts keep kRingRoom,
  // which is 8. A change to one must be matched in the other, and in the actions row below.
  const int ringRoom = kRingRoom, cardPadding = 20 - ringRoom;
  card->set_margin_start(cardPadding);
  card->set_margin_end(cardPadding);
  card->set_margin_top(cardPadding);
  card->set_margin_bottom(cardPadding);
  outer->pack_start(*card, Gtk::PACK_EXPAND_WIDGET);

  // The card's texts are one control of their own for the keyboard (the card's buttons stay
  // reachable beside it): Return there opens the task, as a tap on the card does.
  head_ = Gtk::make_managed<Gtk::EventBox>();
  // The box only takes events and focus; with a visible window it would paint its own background
  // over the card's.
  head_->set_visible_window(false);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  texts->set_margin_start(ringRoom);
  texts->set_margin_end(ringRoom);
  texts->set_margin_top(ringRoom);
  texts->set_margin_bottom(ringRoom);
  texts_ = texts;
  head_->add(*texts);
  card->pack_start(*head_, Gtk::PACK_SHRINK);
  // The td:: is needed: inside this class, verseLabel alone finds the member that returns the
  // Gtk::Label. The label text passed here joins verse, pages and group, so the control is named
  // by the same facts it shows. The callback goes through onOpen_, the same function a tap runs.
  ui::makeActivatable(*head_, td::verseLabel(task) + ", " + pageLabel(task) + ", " + pair.grup, [this] { onOpen_(); });

  auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  // The read button below makes the same persen > 0 test; keep the two in step, or the tag and the
  // button would disagree about whether the task was begun.
  tag_ = ui::styledLabel(task.persen > 0 ? "LANJUTKAN" : "BERIKUTNYA",
                         tt.labelSmall.withColor(palette::green).withLetterSpacing(1.2).withWeight(800));
  top->pack_start(*tag_, Gtk::PACK_SHRINK);
  // sparkle_ stays null when tartil is off, and sparkleShown() relies on that. The choice is fixed
  // at construction, so a changed setting shows only once a new card is built.
  if (tartilOn) {
    sparkle_ = Gtk::make_managed<ui::IconView>(ui::icons::sparkle, 16, palette::tartilGold);
    top->pack_end(*sparkle_, Gtk::PACK_SHRINK);
  }
  texts->pack_start(*top, Gtk::PACK_SHRINK);

  verse_ = ui::styledLabel(td::verseLabel(task), tt.headlineMedium);
  // The verse may take several lines, while the detail line below is cut with an ellipsis, so a
  // long group name can't make the card taller.
  verse_->set_line_wrap(true);
  verse_->set_margin_top(10);
  texts->pack_start(*verse_, Gtk::PACK_SHRINK);

  detail_ = oneLine(ui::styledLabel(pageLabel(task) + " \u00B7 " + pair.grup, tt.bodyMedium.withColor(palette::muted)));
  detail_->set_margin_top(4);
  texts->pack_start(*detail_, Gtk::PACK_SHRINK);

  progress_ = Gtk::make_managed<ProgressMark>(ProgressMark::Shape::bar, progressFraction(task.persen),
                                              progressColor(task));
  progress_->set_margin_top(18);
  texts->pack_start(*progress_, Gtk::PACK_SHRINK);

  auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  // The texts above already end in 8 px of ring room, so a margin of 18 - 8 = 10 leaves the
  // visible gap at 18. The side and bottom margins restore the padding of 20 that the texts get
  // from their own margins.
  actions->set_margin_top(18 - ringRoom);
  actions->set_margin_start(ringRoom);
  actions->set_margin_end(ringRoom);
  actions->set_margin_bottom(ringRoom);
  read_ = ui::filledIconButton(ui::icons::mic, task.persen > 0 ? "Lanjut baca" : "Mulai baca", &readLabel_);
  read_->set_size_request(-1, 52);
  read_->signal_clicked().connect(std::move(onRead));
  ui::setFocusKey(*read_, "home-hero-read");  // the personal card's button reads the same
  actions->pack_start(*read_, Gtk::PACK_EXPAND_WIDGET);
  giveBack_ = Gtk::make_managed<Gtk::Button>();
  giveBack_->get_style_context()->add_class("td-outlined");
  giveBack_->get_style_context()->add_class("td-square");
  giveBack_->set_size_request(52, 52);
  {
    // A square of 52 without padding, whatever the outlined style pads.
    auto css = Gtk::CssProvider::create();
    css->load_from_data("button { padding: 0; min-width: 52px; min-height: 52px; }");
    // The provider is added to this button's own style context, so other buttons keep their
    // padding. One step above the application priority lets it win over rules installed at that
    // priority.
    giveBack_->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  }
  giveBack_->add(*Gtk::make_managed<ui::IconView>(ui::icons::trash, 22, palette::errorRed));
  giveBack_->signal_clicked().connect(std::move(onGiveBack));
  // The button holds only an icon, so it has no text from which a screen reader could take a name.
  ui::setAccessibleName(*giveBack_, "Hapus tugas");
  giveBack_->set_tooltip_text("Hapus tugas");
  actions->pack_start(*giveBack_, Gtk::PACK_SHRINK);
  card->pack_start(*actions, Gtk::PACK_SHRINK);
}

// The pointer's way into the task; the keyboard's is the activation set on head_. Other mouse
// buttons return false and so pass on to the parents.
bool HeroCard::on_button_release_event(GdkEventButton* event) {
  if (event->button != 1) return false;
  // A release on one of the card's buttons bubbles up here too: that tap is the button's alone.
  if (ui::onButtonWithin(event, *this)) return false;
  // The card's control is its texts: the keyboard comes back to them from what the tap opens.
  head_->grab_focus();
  // Runs after the focus has moved, since opening may put another page in front.
  onOpen_();
  return true;
}

// ---- Task row ----

TaskRowView::TaskRowView(const HomePair& pair, std::function<void()> onOpen) : onOpen_(std::move(onOpen)) {
  const TextTheme tt = AppTheme::textTheme();
  const auto& task = pair.task;
  get_style_context()->add_class("td-tappable");
  add_events(Gdk::BUTTON_RELEASE_MASK);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
  row->set_margin_top(12);
  row->set_margin_bottom(12);
  // Room beside the mark and the chevron for the row's ring.
  row->set_margin_start(kRingRoom);
  row->set_margin_end(kRingRoom);
  add(*row);

  // Kept as a copy because the row holds no reference to its task; a change in the task shows once
  // the row is built anew.
  checked_ = task.selesai;
  if (task.selesai) {
    row->pack_start(*Gtk::make_managed<IconDisc>(36, palette::mint, ui::icons::check, 20, palette::green),
                    Gtk::PACK_SHRINK);
  } else {
    // Only unfinished tasks get a ring. For a finished one ring_ stays null, so callers of ring()
    // have to check it.
    ring_ = Gtk::make_managed<ProgressMark>(ProgressMark::Shape::ring, progressFraction(task.persen),
                                            progressColor(task));
    ring_->set_valign(Gtk::ALIGN_CENTER);
    row->pack_start(*ring_, Gtk::PACK_SHRINK);
  }

  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  texts->set_valign(Gtk::ALIGN_CENTER);
  title_ = oneLine(
      ui::styledLabel(td::verseLabel(task), tt.titleMedium.withColor(task.selesai ? palette::muted : palette::ink)));
  const bool gagal = isGagal(task);
  // An overdue task names the missed deadline instead of its group: "Lewat tenggat · Halaman 12"
  // as against "Halaman 12 · " and the group's name. The same text goes into the accessible name
  // below, so the state isn't told by colour alone.
  const std::string second = gagal ? "Lewat tenggat \u00B7 " + pageLabel(task)
                                   : pageLabel(task) + " \u00B7 " + pair.grup;
  subtitle_ = oneLine(ui::styledLabel(second, tt.bodySmall.withColor(gagal ? palette::errorRed : palette::muted)));
  texts->pack_start(*title_, Gtk::PACK_SHRINK);
  texts->pack_start(*subtitle_, Gtk::PACK_SHRINK);
  row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);

  auto* chevron = Gtk::make_managed<ui::IconView>(ui::icons::chevronRight, 24, palette::faint);
  chevron->set_valign(Gtk::ALIGN_CENTER);
  row->pack_start(*chevron, Gtk::PACK_SHRINK);
  // Here the whole row is the keyboard control, unlike the hero card, because it has no buttons
  // inside that need to be reached separately. For the same reason the release handler below has
  // no check for a nested button.
  ui::makeActivatable(*this, td::verseLabel(task) + ", " + second, [this] { onOpen_(); });
}

bool TaskRowView::on_button_release_event(GdkEventButton* event) {
  if (event->button != 1) return false;
  onOpen_();
  return true;
}

// ---- The tab ----

HomeScreen::HomeScreen(const AppContext& context, std::function<void()> onLogout)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), context_(context), onLogout_(std::move(onLogout)) {
  get_style_context()->add_class("td-page");
  body_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  pack_start(*body_, Gtk::PACK_EXPAND_WIDGET);
  // Used when the control that had the focus has no counterpart after a rebuild, for instance when
  // the list gives way to the spinner.
  focusKeeper_.setFallback([this] { return ui::firstControl(*this); });
  // The state has to be stored in state_ before start() is called: start() begins a reload, and
  // rebuild() reads state_ and fills body_. The cast to the private base HomeHost is possible only
  // from within this class.
  state_ = std::make_unique<HomeScreenState>(context_, onLogout_, static_cast<HomeHost&>(*this));
  state_->start();
  show_all();
}

HomeScreen::~HomeScreen() {
  // The order matters. With the token dead, shown() is false and rebuild() returns at once, so
  // nothing the state does while it is being destroyed can build widgets in a tab that is going
  // away. The state goes next, while the members it reaches through the host still exist.
  live_.kill();
  state_.reset();
  if (banner_) {
    // banner_ is owned by its unique_ptr although a list's column is its parent, so it is taken
    // out of that column before the pointer deletes it.
    if (auto* parent = banner_->get_parent()) dynamic_cast<Gtk::Container*>(parent)->remove(*banner_);
  }
}

// True for as long as the tab exists; it doesn't tell whether the tab is the visible one.
bool HomeScreen::shown() const { return live_.alive(); }

void HomeScreen::pullToRefresh() { state_->reload(); }

// For calls that can't do without a navigator: it throws if the tab isn't placed under one.
// showMessage looks the navigator up itself, because a snack bar may simply be dropped.
ui::Navigator& HomeScreen::navigator() {
  auto* nav = ui::Navigator::of(*this);
  if (!nav) throw StateError("the home tab is not under a navigator");
  return *nav;
}

Gtk::ScrolledWindow* HomeScreen::scrollable(Gtk::Widget* column) {
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  // No horizontal scrolling, so the column has to fit the window's width; that is what makes the
  // wrapped labels wrap.
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // The column keeps a readable width; the scroll bar stays at the window's edge.
  scroll->add(*ui::readableWidth(column));
  // Scrolling on past the top, or F5, is this desktop's pull-to-refresh.
  ui::addPullToRefresh(*scroll, *this, [this] { pullToRefresh(); });
  return scroll;
}

void HomeScreen::rebuild() {
  // building_ keeps a nested call, such as one set off by a signal while widgets are torn down or
  // built, from destroying the tree that the outer call is working on.
  if (!live_.alive() || building_) return;
  building_ = true;
  // Read before the old list is destroyed. With no scrolled window, as on the first build or after
  // the spinner, the earlier value stands.
  if (scroll_) keptScroll_ = scroll_->get_vadjustment()->get_value();
  // The banner outlives the list it sits in, until the next load.
  if (banner_) {
    if (auto* parent = banner_->get_parent()) dynamic_cast<Gtk::Container*>(parent)->remove(*banner_);
  }
  // Destroys the old widgets at once, along with the handlers connected to them. Every raw pointer
  // to them dangles from here on, so they are all reset below; a new widget member filled by a
  // build method needs its reset here too.
  for (auto* child : body_->get_children()) gtk_widget_destroy(child->gobj());
  hero_ = nullptr;
  taskList_ = nullptr;
  heading_ = nullptr;
  ngajiCard_ = nullptr;
  explore_ = nullptr;
  error_ = nullptr;
  retry_ = nullptr;
  scroll_ = nullptr;
  spinner_ = false;

  switch (state_->load()) {
    case HomeScreenState::Load::pending: {
      auto* spinner = Gtk::make_managed<Gtk::Spinner>();
      spinner->set_size_request(36, 36);
      spinner->set_halign(Gtk::ALIGN_CENTER);
      spinner->set_valign(Gtk::ALIGN_CENTER);
      spinner->start();
      body_->pack_start(*spinner, Gtk::PACK_EXPAND_WIDGET);
      spinner_ = true;
      // After a spinner the next list starts at the top; a position is kept only when one scrolled
      // page directly replaces another.
      keptScroll_ = 0;
      break;
    }
    case HomeScreenState::Load::failed: body_->pack_start(*buildError(), Gtk::PACK_EXPAND_WIDGET); break;
    case HomeScreenState::Load::done: body_->pack_start(*buildList(), Gtk::PACK_EXPAND_WIDGET); break;
  }
  body_->show_all();
  if (scroll_ && keptScroll_ > 0) {
    auto adj = scroll_->get_vadjustment();
    const double kept = keptScroll_;
    // The new adjustment has no range until the column has been laid out, and a value set now
    // would be clamped to the top. The idle callback holds its own reference to the adjustment, so
    // it stays valid even if another rebuild replaces the list first.
    Glib::signal_idle().connect_once([adj, kept] { adj->set_value(kept); });
  }
  // Last, because the control that is to get the focus must already be in the new tree.
  focusKeeper_.restore();
  building_ = false;
}

Gtk::Widget* HomeScreen::buildError() {
  const TextTheme tt = AppTheme::textTheme();
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->set_margin_start(20);
  column->set_margin_end(20);
  column->pack_start(*spacer(120), Gtk::PACK_SHRINK);
  auto* icon = Gtk::make_managed<ui::IconView>(ui::icons::cloudOff, 64, palette::faint);
  icon->set_halign(Gtk::ALIGN_CENTER);
  column->pack_start(*icon, Gtk::PACK_SHRINK);
  error_ = ui::styledLabel("Tidak bisa memuat jatah.\n" + state_->error(), tt.bodyMedium, 0.5);
  error_->set_justify(Gtk::JUSTIFY_CENTER);
  error_->set_line_wrap(true);
  error_->set_margin_top(16);
  column->pack_start(*error_, Gtk::PACK_SHRINK);
  retry_ = ui::filledButton("Coba lagi");
  retry_->set_halign(Gtk::ALIGN_CENTER);
  retry_->set_margin_top(16);
  retry_->signal_clicked().connect([this] { state_->reload(); });
  column->pack_start(*retry_, Gtk::PACK_SHRINK);
  // The error page goes through the same wrapper as the list, so pull-to-refresh and F5 work here
  // as well as the retry button.
  return scrollable(column);
}

// A card within the list and not a page of its own: the banner and the personal reading card stay
// above it when there are no group tasks.
Gtk::Widget* HomeScreen::buildEmpty() {
  const TextTheme tt = AppTheme::textTheme();
  auto* card = Gtk::make_managed<ui::CardBox>(AppTheme::cardDecoration());
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->set_margin_start(20);
  column->set_margin_end(20);
  column->set_margin_top(48);
  column->set_margin_bottom(48);
  column->set_halign(Gtk::ALIGN_CENTER);
  card->pack_start(*column, Gtk::PACK_SHRINK);
  column->pack_start(*Gtk::make_managed<IconDisc>(64, palette::mint, ui::icons::book, 28, palette::green),
                     Gtk::PACK_SHRINK);
  auto* title = ui::styledLabel("Belum ada tugas grup", tt.titleLarge.withSize(20), 0.5);
  title->set_margin_top(14);
  column->pack_start(*title, Gtk::PACK_SHRINK);
  auto* hint = ui::styledLabel("Cari tugas atau gabung grup di halaman Jelajah.", tt.bodySmall.withSize(13.5), 0.5);
  hint->set_justify(Gtk::JUSTIFY_CENTER);
  hint->set_line_wrap(true);
  hint->set_margin_top(8);
  column->pack_start(*hint, Gtk::PACK_SHRINK);
  explore_ = ui::filledIconButton(ui::icons::compass, "Buka Jelajah");
  explore_->set_halign(Gtk::ALIGN_CENTER);
  explore_->set_margin_top(18);
  // Captures only the shared signals, not the tab, so the handler doesn't depend on this object.
  explore_->signal_clicked().connect([signals = context_.signals] { signals->requestMainShellTab(1); });
  column->pack_start(*explore_, Gtk::PACK_SHRINK);
  return card;
}

Gtk::Widget* HomeScreen::buildList() {
  const TextTheme tt = AppTheme::textTheme();
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->set_margin_start(20);
  column->set_margin_end(20);
  column->set_margin_top(16);
  column->set_margin_bottom(120);  // room for the floating bar

  // A new list after every load: the banner fetches the configuration again when it is created.
  if (!banner_ || bannerReload_ != state_->reloads()) {
    // Several rebuilds can belong to one load; they find an equal reload number and put the same
    // banner back, without another fetch. rebuild() has already taken the old banner out of its
    // column, so replacing it here leaves no parent pointing at it.
    banner_ = std::make_unique<UpdateBanner>(context_.auth.sharedPrefs(), context_.config);
    bannerReload_ = state_->reloads();
  }
  column->pack_start(*banner_, Gtk::PACK_SHRINK);

  if (const auto& ngaji = state_->ngaji()) {
    // The card may call back after the tab is gone; the weak token is tested before `this` is
    // touched.
    auto weak = live_.weak();
    auto* card = Gtk::make_managed<NgajiCard>(context_, *ngaji, [this, weak] {
      if (weak) state_->reload();
    });
    ngajiCard_ = card;
    column->pack_start(*card, Gtk::PACK_SHRINK);
    column->pack_start(*spacer(24), Gtk::PACK_SHRINK);
  }

  const auto& pairs = state_->pairs();
  if (pairs.empty()) {
    column->pack_start(*buildEmpty(), Gtk::PACK_SHRINK);
  } else {
    const auto hero = heroIndex(pairs);
    // Each handler keeps its own copy of the pair. A reference into pairs() could dangle once a
    // reload replaces the list while the widget is still on the screen.
    auto opener = [this](const HomePair& p) {
      return [this, p] { spawn(state_->openTask(p.task, p.grup), "[home]"); };
    };
    if (hero) {
      const HomePair& p = pairs[*hero];
      hero_ = Gtk::make_managed<HeroCard>(
          p, state_->tartilOn(p.task), opener(p), [this, p] { spawn(state_->readTask(p.task), "[home]"); },
          [this, p] { spawn(state_->deleteTask(p.task), "[home]"); });
      column->pack_start(*hero_, Gtk::PACK_SHRINK);
      column->pack_start(*spacer(32), Gtk::PACK_SHRINK);
    }
    // The heading appears only if something is left for the rows. One task that is the hero gives
    // none; one finished task gives no hero, so it is listed under "Tugasmu".
    if (pairs.size() > (hero ? 1u : 0u)) {
      heading_ = ui::styledLabel(hero ? "Tugas lainnya" : "Tugasmu", tt.titleLarge.withSize(20));
      column->pack_start(*heading_, Gtk::PACK_SHRINK);
      column->pack_start(*spacer(8), Gtk::PACK_SHRINK);
      // Every group's tasks, as many as the service gives: rows are built only near the view.
      const std::size_t skipped = hero ? *hero : pairs.size();
      taskList_ = Gtk::make_managed<ui::LazyList>();
      ui::LazyList::Rows rows;
      // The hero is left out of the count, and rows.make has to skip the same index.
      rows.count = pairs.size() - (hero ? 1 : 0);
      rows.make = [this, skipped, opener](std::size_t i) -> Gtk::Widget* {
        const auto& now = state_->pairs();
        // Steps over the hero: with five tasks and the hero at 2, rows 0 and 1 show tasks 0 and 1,
        // and rows 2 and 3 show tasks 3 and 4. Without a hero, skipped is the list's size, so no
        // index is shifted.
        const std::size_t at = i < skipped ? i : i + 1;
        if (at >= now.size()) return nullptr;  // a reload's rebuild comes next
        return Gtk::make_managed<TaskRowView>(now[at], opener(now[at]));
      };
      column->pack_start(*taskList_, Gtk::PACK_SHRINK);
      taskList_->setRows(std::move(rows));
    }
  }
  scroll_ = scrollable(column);
  return scroll_;
}

// Empty when there is no list of other tasks, as during loading, after a failure or with the hero
// alone.
std::vector<TaskRowView*> HomeScreen::rows() const {
  return taskList_ ? taskList_->builtRowsOf<TaskRowView>() : std::vector<TaskRowView*>{};
}

// ---- Host ----

Task<std::optional<std::string>> HomeScreen::openTaskDetail(const api::TugasItem& task, const std::string& grup,
                                                            bool tartilOn, std::function<void(bool)> onTartilChanged) {
  // task and grup come in as references, so the route's builder captures copies and doesn't depend
  // on how long the caller's objects live. The string the page closes with becomes the result of
  // the returned task.
  auto route = ui::InstantRoute<std::string>(
      [auth = context_.auth, task, grup, tartilOn, cb = std::move(onTartilChanged)](ui::Navigator&) {
        return std::make_unique<TaskDetailScreen>(auth, task, grup, tartilOn, cb);
      });
  return navigator().push(std::move(route));
}

Task<void> HomeScreen::openReading(ReadingArgs args) {
  auto route = ui::InstantRoute<>(
      [context = context_, args](ui::Navigator&) { return std::make_unique<ReadingScreen>(context, args); });
  auto shown = navigator().push(std::move(route));
  // Waiting here is what makes the returned task last as long as the reading route does; the
  // caller can rely on that to act after the reading.
  co_await shown;
}

Task<std::optional<bool>> HomeScreen::confirmGiveBack(std::string title, std::string body) {
  // Each entry pairs a button with the value it yields: "Batal" gives false and "Hapus" gives
  // true.
  return ui::showChoiceDialog<bool>(navigator(), std::move(title), std::move(body),
                                    {{ui::DialogAction{"Batal", false}, false},
                                     {ui::DialogAction{"Hapus", true}, true}});
}

void HomeScreen::showMessage(std::string text) {
  if (auto* nav = ui::Navigator::of(*this)) ui::showSnackBar(*nav, text);
}

void HomeScreen::ngajiArrived(const api::NgajiSendiri& ngaji) {
  // The weak token goes along with the widget pointer, so that the check, which runs on by itself,
  // can find out whether the tab still exists.
  spawn(maybeShowKhataman(ScreenContext{this, live_.weak()}, context_, ngaji), "[home]");
}

}  // namespace td
