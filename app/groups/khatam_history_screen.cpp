/*
 * Builds the khatam history page and acts as the view side of KhatamHistoryScreenState. The screen
 * creates the state object and starts it; the state works back through the KhatamHistoryHost
 * overrides, where rebuild picks the spinner, the empty view or the list. Cards and reader rows
 * are made on demand by LazyList callbacks. A tap on a card goes to the state's openCycle and a
 * tap on a reader to its openProfile, while showCycleSheet and openProfile here push the routes. A
 * LiveToken guards callbacks that can outlast the screen.
 */
#include "groups/khatam_history_screen.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>

#include <algorithm>
#include <cmath>

#include "account/public_profile_screen.h"
#include "ui/keys.h"
#include "ui/kit.h"
#include "ui/navigator.h"
#include "ui/net_image.h"
#include "ui/overlays.h"
#include "ui/readable_width.h"
#include "ui/title_bar.h"
#include "ui/widget_tree.h"

namespace td {

namespace {

constexpr Color kGreen{0xFF1F6B4A};
constexpr Color kAmber{0xFFB4820A};

// A rounded pill of an optional icon and a text.
ui::CardBox* pill(std::optional<ui::Icon> icon, const std::string& text, Color fg, Color bg, Gtk::Label*& label) {
  auto* box = Gtk::make_managed<ui::CardBox>(BoxDecoration{bg, bg, 0, 999}, Gtk::ORIENTATION_HORIZONTAL);
  box->set_spacing(6);
  box->set_valign(Gtk::ALIGN_CENTER);
  auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  inner->set_margin_start(10);
  inner->set_margin_end(10);
  inner->set_margin_top(4);
  inner->set_margin_bottom(4);
  if (icon) inner->pack_start(*Gtk::make_managed<ui::IconView>(*icon, 14, fg), Gtk::PACK_SHRINK);
  // Handed back through the reference so that the card can keep it for its accessors; the label
  // itself lives in the pill.
  label = ui::styledLabel(text, AppTheme::textTheme().labelMedium.withColor(fg));
  inner->pack_start(*label, Gtk::PACK_SHRINK);
  box->pack_start(*inner, Gtk::PACK_SHRINK);
  return box;
}

// A flat button around a card or a row: the row look of the kit, rounded as `radius`.
Gtk::Button* tapArea(Gtk::Widget& content, int radius) {
  // Parsed once, on the first call, and shared by the buttons made here afterwards.
  static const Glib::RefPtr<Gtk::CssProvider> css = [] {
    auto p = Gtk::CssProvider::create();
    // The focus ring follows the corners too.
    p->load_from_data(
        "button.td-row.td-r20 { border-radius: 20px; }\nbutton.td-row.td-r12 { border-radius: 12px; }\n"
        "button.td-row.td-r20:focus { -gtk-outline-radius: 20px; }\n"
        "button.td-row.td-r12:focus { -gtk-outline-radius: 12px; }\n");
    return p;
  }();
  auto* b = Gtk::make_managed<Gtk::Button>();
  b->set_relief(Gtk::RELIEF_NONE);
  auto ctx = b->get_style_context();
  // A provider added to a style context reaches that widget alone, not its children or siblings,
  // so each button needs its own call.
  ctx->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  ctx->add_class("td-row");
  // Only two corner sizes exist in the CSS: a radius of 20 or more gets 20px, and a smaller one
  // gets 12px, so 16 would come out as 12. A new radius needs its own class and rules above.
  ctx->add_class(radius >= 20 ? "td-r20" : "td-r12");
  b->add(content);
  return b;
}

// The ring of a card that takes the keyboard without being a button, as a row button's.
const Glib::RefPtr<Gtk::CssProvider>& focusRing() {
  // Built on first use, so the green is read from the palette once and then stays in the CSS text.
  static const Glib::RefPtr<Gtk::CssProvider> css = [] {
    auto p = Gtk::CssProvider::create();
    p->load_from_data("box.td-card-stop { outline-color: " + palette::green.css() +
                      "; outline-style: solid; outline-width: 2px; outline-offset: -2px;"
                      " -gtk-outline-radius: 20px; }\n");
    return p;
  }();
  return css;
}

// The rank on the reader's colour, in heavy white type.
class RankDisc : public Gtk::DrawingArea {
public:
  RankDisc(std::size_t rank, Color color) : text_(std::to_string(rank)), color_(color) { set_size_request(28, 28); }

protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const double w = get_allocated_width(), h = get_allocated_height();
    cr->arc(w / 2, h / 2, 14, 0, 2 * M_PI);
    color_.setSource(cr->cobj());
    cr->fill();
    auto layout = create_pango_layout(text_);
    Pango::FontDescription font(std::string(AppTheme::kSansFamily) + " 800 11");
    // Replaces the 11 points of the description string with 12 device units, which keeps the
    // digits in proportion to the fixed disc of 28 whatever the font resolution.
    font.set_absolute_size(12 * PANGO_SCALE);
    layout->set_font_description(font);
    int tw = 0, th = 0;
    layout->get_pixel_size(tw, th);
    palette::white.setSource(cr->cobj());
    // The measured text size is taken off the widget's size and halved: text 8 wide in a disc of
    // 28 starts at x = 10.
    cr->move_to((w - tw) / 2, (h - th) / 2);
    layout->show_in_cairo_context(cr);
    return true;
  }

private:
  std::string text_;
  Color color_;
};

}  // namespace

// ---- Reader row ----

KhatamReaderRow::KhatamReaderRow(std::size_t rank, const api::KhatamContributor& reader, bool me,
                                 std::function<void()> onOpen)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12), me_(me) {
  const TextTheme tt = AppTheme::textTheme();
  set_app_paintable(true);
  auto* row = this;
  row->set_margin_top(2);
  row->set_margin_bottom(2);
  Gtk::Widget* avatar = nullptr;
  // An empty address counts as no photo. Only the other branch sets rankColor_, so rankColor()
  // also tells which kind of avatar the row has.
  if (reader.photoUrl && !reader.photoUrl->empty()) {
    const Color bg = palette::mint;
    // The painter passed along draws a mint disc of the same 28 across. It captures the colour by
    // value because it runs after this constructor has ended.
    avatar = Gtk::make_managed<ui::NetImage>(*reader.photoUrl, 28, 28, true, 14,
                                             [bg](const Cairo::RefPtr<Cairo::Context>& cr, int w, int h) {
                                               cr->arc(w / 2.0, h / 2.0, 14, 0, 2 * M_PI);
                                               bg.setSource(cr->cobj());
                                               cr->fill();
                                             });
  } else {
    rankColor_ = readerColor(reader.color);
    avatar = Gtk::make_managed<RankDisc>(rank, *rankColor_);
  }
  avatar->set_valign(Gtk::ALIGN_CENTER);
  avatar->set_margin_start(10);

  auto* block = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  block->set_margin_top(8);
  block->set_margin_bottom(8);
  block->pack_start(*avatar, Gtk::PACK_SHRINK);
  auto* names = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  names->set_valign(Gtk::ALIGN_CENTER);
  name_ = ui::styledLabel(reader.name + (me ? " (Kamu)" : ""), tt.titleSmall.withWeight(me ? 800 : 600));
  names->pack_start(*name_, Gtk::PACK_SHRINK);
  detail_ = ui::styledLabel(std::to_string(reader.pages) + " halaman \u00B7 " + std::to_string(reader.words) + " kata",
                            tt.bodySmall.withColor(palette::muted));
  names->pack_start(*detail_, Gtk::PACK_SHRINK);
  block->pack_start(*names, Gtk::PACK_EXPAND_WIDGET);
  // Only the avatar and the names go into the button. The percentage is packed beside it, so a
  // click there does not open the profile.
  open_ = tapArea(*block, 12);
  // The button holds a box rather than a text label, so it is given a spoken name here, with the
  // same "(Kamu)" mark as the visible one.
  open_->get_accessible()->set_name(reader.name + (me ? " (Kamu)" : ""));
  open_->signal_clicked().connect(std::move(onOpen));
  pack_start(*open_, Gtk::PACK_EXPAND_WIDGET);
  auto* share = ui::styledLabel(wholePercent(reader.percent) + "%", tt.titleSmall.withColor(palette::deepGreen));
  share->set_margin_end(12);
  pack_start(*share, Gtk::PACK_SHRINK);
  show_all();
}

bool KhatamReaderRow::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // The mint background of the user's own row has to be painted before the base class draws the
  // children, or it would cover them.
  if (me_) {
    BoxDecoration{palette::mint, palette::mint, 0, 12}.paint(cr->cobj(), 0, 0, get_allocated_width(),
                                                             get_allocated_height());
  }
  return Gtk::Box::on_draw(cr);
}

// ---- Reader sheet ----

KhatamReaderSheet::KhatamReaderSheet(const api::KhatamCycle& cycle, const std::vector<api::KhatamContributor>& ranked,
                                     std::optional<std::int64_t> myId, std::function<void(std::int64_t)> onOpen)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8) {
  const TextTheme tt = AppTheme::textTheme();
  title_ = ui::styledLabel(KhatamHistoryScreenState::sheetTitle(cycle), tt.titleLarge);
  pack_start(*title_, Gtk::PACK_SHRINK);
  auto* note = ui::styledLabel(
      "Para pembaca yang menuntaskan periode ini, diurutkan dari jumlah kata terbanyak yang dibaca. Ketuk nama untuk "
      "melihat profil.",
      tt.bodySmall.withColor(palette::muted));
  note->set_line_wrap(true);
  note->set_margin_bottom(8);
  pack_start(*note, Gtk::PACK_SHRINK);
  list_ = Gtk::make_managed<ui::LazyList>(2);
  ui::LazyList::Rows rows;
  rows.count = ranked.size();
  // Rows are made after this constructor returns, so the callback owns copies of the readers, the
  // id and the handler; references to the parameters would dangle. The index is also the rank less
  // one: index 0 gets rank 1. The list must therefore arrive already sorted. Without a myId no row
  // is marked as the user's.
  rows.make = [ranked, myId, onOpen](std::size_t i) -> Gtk::Widget* {
    const auto& r = ranked[i];
    return Gtk::make_managed<KhatamReaderRow>(i + 1, r, myId && r.userId == *myId,
                                              [onOpen, id = r.userId] { onOpen(id); });
  };
  list_->setRows(std::move(rows));
  pack_start(*list_, Gtk::PACK_SHRINK);
  show_all();
}

std::vector<KhatamReaderRow*> KhatamReaderSheet::rows() const {
  // Goes through the rows the list has built so far, so a long sheet yields fewer entries than it
  // has readers.
  std::vector<KhatamReaderRow*> out;
  for (const auto& [index, row] : list_->builtRows())
    if (auto* r = dynamic_cast<KhatamReaderRow*>(row)) out.push_back(r);
  return out;
}

// ---- Period card ----

KhatamCycleCard::KhatamCycleCard(const api::KhatamCycle& cycle, std::optional<std::string> myShare,
                                 std::function<void()> onOpen)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  const TextTheme tt = AppTheme::textTheme();
  auto* card = Gtk::make_managed<ui::CardBox>();
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  content->set_margin_start(16);
  content->set_margin_end(16);
  content->set_margin_top(16);
  content->set_margin_bottom(16);
  card->pack_start(*content, Gtk::PACK_SHRINK);

  auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  const Color squareBg = cycle.isKhatam ? palette::mint : palette::sand;
  auto* square = Gtk::make_managed<ui::CardBox>(BoxDecoration{squareBg, squareBg, 0, 12});
  square->set_size_request(44, 44);
  square->set_valign(Gtk::ALIGN_CENTER);
  auto* number = ui::styledLabel("#" + std::to_string(cycle.cycleNumber),
                                 tt.titleSmall.withColor(cycle.isKhatam ? palette::deepGreen : palette::muted), 0.5);
  number->set_valign(Gtk::ALIGN_CENTER);
  square->pack_start(*number, Gtk::PACK_EXPAND_WIDGET);
  top->pack_start(*square, Gtk::PACK_SHRINK);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  texts->set_valign(Gtk::ALIGN_CENTER);
  line_ = ui::styledLabel(KhatamHistoryScreenState::cardLine(cycle), tt.titleSmall);
  texts->pack_start(*line_, Gtk::PACK_SHRINK);
  // top_ stays null when the period has no top reader, which is why topLabel() returns a pointer
  // and lineLabel() a reference.
  if (cycle.topName) {
    top_ = ui::styledLabel("Tertinggi: " + *cycle.topName, tt.bodySmall.withColor(palette::muted));
    texts->pack_start(*top_, Gtk::PACK_SHRINK);
  }
  top->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  // The colour follows the raw percentage and not the text beside it: 70 is green, and 69.9 is
  // amber whatever wholePercent prints. NaN fails the comparison and is amber too.
  percent_ = ui::styledLabel(wholePercent(cycle.percent) + "%",
                             tt.headlineSmall.withColor(cycle.percent >= 70 ? kGreen : kAmber));
  percent_->set_valign(Gtk::ALIGN_CENTER);
  top->pack_start(*percent_, Gtk::PACK_SHRINK);
  content->pack_start(*top, Gtk::PACK_SHRINK);

  auto* pills = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  if (cycle.isKhatam)
    pills->pack_start(*pill(ui::icons::trophy, "Khatam", palette::darkGold, palette::cream, status_), Gtk::PACK_SHRINK);
  else
    pills->pack_start(*pill(ui::icons::book, "Tadarus", palette::muted, palette::sand, status_), Gtk::PACK_SHRINK);
  // Packed from the end, so the share sits at the far side from the status pill. Without a share,
  // share_ stays null and shareLabel() returns null.
  if (myShare)
    pills->pack_end(*pill(std::nullopt, *myShare, palette::deepGreen, palette::mint, share_), Gtk::PACK_SHRINK);
  content->pack_start(*pills, Gtk::PACK_SHRINK);

  // Made before the branch because both kinds of card need it: the button carries it in one case,
  // the card itself in the other.
  const std::string name = KhatamHistoryScreenState::cardName(cycle, myShare);
  // An empty function means there is nothing to open. Whether button_ is set then decides
  // tappable() and whether on_draw paints a focus ring.
  if (onOpen) {
    button_ = tapArea(*card, 20);
    button_->get_accessible()->set_name(name);
    button_->signal_clicked().connect(std::move(onOpen));
    pack_start(*button_, Gtk::PACK_SHRINK);
  } else {
    // Nothing to open, but a stop of the keyboard all the same: every period is read in turn (and
    // the list passes over a kind of row once one of them takes no focus).
    pack_start(*card, Gtk::PACK_SHRINK);
    set_can_focus(true);
    ui::setAccessibleName(*this, name);
    ui::setAccessibleRole(*this, ATK_ROLE_LIST_ITEM);
    get_style_context()->add_provider(focusRing(), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
    get_style_context()->add_class("td-card-stop");
  }
  show_all();
}

bool KhatamCycleCard::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // Children first, then the ring: the card's own background fills the same area and would hide a
  // ring painted before it. A card with a button leaves the ring to that button.
  const bool drawn = Gtk::Box::on_draw(cr);
  if (!button_ && has_visible_focus())
    gtk_render_focus(get_style_context()->gobj(), cr->cobj(), 0, 0, get_allocated_width(), get_allocated_height());
  return drawn;
}

bool KhatamCycleCard::on_focus_in_event(GdkEventFocus* event) {
  // The ring is painted from the focus state in on_draw, so gaining focus has to ask for a new
  // drawing.
  queue_draw();
  return Gtk::Box::on_focus_in_event(event);
}

bool KhatamCycleCard::on_focus_out_event(GdkEventFocus* event) {
  // Likewise on leaving, so that the ring does not stay behind.
  queue_draw();
  return Gtk::Box::on_focus_out_event(event);
}

// ---- The screen ----

KhatamHistoryScreen::KhatamHistoryScreen(const AppContext& context, std::int64_t groupId, std::int64_t khatamCount)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), context_(context) {
  const TextTheme tt = AppTheme::textTheme();
  get_style_context()->add_class("td-page");
  pack_start(*ui::titleBar("Riwayat khatam", true), Gtk::PACK_SHRINK);
  views_ = Gtk::make_managed<Gtk::Stack>();
  views_->set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
  pack_start(*views_, Gtk::PACK_EXPAND_WIDGET);

  auto* spinner = ui::centredSpinner();
  views_->add(*spinner, "spinner");

  auto* empty = ui::iconColumn(ui::icons::book, 64);
  empty_ = ui::centredText("Grup ini belum menuntaskan periode khatam.", tt.bodyMedium.withColor(palette::muted));
  empty->pack_start(*empty_, Gtk::PACK_SHRINK);
  views_->add(*empty, "empty");

  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  column_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column_->set_margin_start(20);
  column_->set_margin_end(20);
  column_->set_margin_top(8);
  column_->set_margin_bottom(40);
  scroll->add(*ui::readableWidth(column_));
  views_->add(*scroll, "list");
  show_all();
  // Comes after show_all because a Gtk::Stack switches by name only to a child that is visible.
  views_->set_visible_child("spinner");

  // Created once the views exist, since the state drives them through the host. The cast is
  // written out because KhatamHistoryHost is a private base, and make_unique could not convert to
  // it from outside the class.
  state_ = std::make_unique<KhatamHistoryScreenState>(context_.auth, groupId, khatamCount,
                                                      static_cast<KhatamHistoryHost&>(*this));
  // Kept apart from the construction above: rebuild returns at once while state_ is still null, so
  // a rebuild asked for before the assignment would be lost.
  state_->start();
}

KhatamHistoryScreen::~KhatamHistoryScreen() {
  // The token goes first, so that whatever runs while the state is torn down finds the screen
  // dead: shown() gives false and rebuild returns early.
  live_.kill();
  state_.reset();
}

bool KhatamHistoryScreen::spinnerShown() const { return views_->get_visible_child_name() == "spinner"; }

// The label exists from the constructor on, so the visible view decides whether it is handed out.
Gtk::Label* KhatamHistoryScreen::emptyLabel() { return views_->get_visible_child_name() == "empty" ? empty_ : nullptr; }

bool KhatamHistoryScreen::shown() const {
  // Needs both a live screen and a Navigator above it. The cast is there because Navigator::of is
  // called with a non-const widget, while this method is const.
  return live_.alive() && ui::Navigator::of(const_cast<KhatamHistoryScreen&>(*this)) != nullptr;
}

void KhatamHistoryScreen::rebuild() {
  // Callable at any time, even during construction or teardown. The order of the tests matters:
  // loading comes before empty, so a list not yet loaded shows the spinner instead of claiming
  // that the group has no periods.
  if (!live_.alive() || !state_) return;
  const auto& st = *state_;
  if (st.loading()) {
    views_->set_visible_child("spinner");
    return;
  }
  if (st.cycles().empty()) {
    views_->set_visible_child("empty");
    return;
  }
  // A fresh LazyList replaces the former content on each rebuild, so pointers got earlier from
  // cards() or bannerLabel() must not be kept across it.
  ui::clearLater(*column_);
  list_ = Gtk::make_managed<ui::LazyList>(12);
  column_->pack_start(*list_, Gtk::PACK_SHRINK);
  // Read once and captured by value, so that the row count, the kinds and the index shift below
  // agree with each other even when rows are made later.
  const bool banner = st.khatamBanner().has_value();
  ui::LazyList::Rows rows;
  rows.count = st.cycles().size() + (banner ? 1 : 0);
  // The banner has a kind of its own because it takes no focus, and the list passes over a kind
  // once one of its rows takes none. Sharing kind 0 would cost the cards their keyboard stops.
  rows.kindOf = [banner](std::size_t i) { return banner && i == 0 ? 1 : 0; };
  rows.make = [this, banner](std::size_t i) -> Gtk::Widget* {
    if (banner && i == 0) return makeBanner();
    // With a banner and three periods there are four rows: row 0 is the banner, row 1 is period 0
    // and row 3 is period 2. Without a banner, row and period number are the same.
    const std::size_t index = banner ? i - 1 : i;
    const auto& cycle = state_->cycles().at(index);
    std::function<void()> onOpen;
    // A period without readers leaves onOpen empty, and the card then has no button. The callback
    // keeps the index, not the period, so it relies on the state's list staying in step with the
    // rows until the next rebuild.
    if (!cycle.summary.empty()) onOpen = [this, index] { spawn(state_->openCycle(index), "[khatam]"); };
    return Gtk::make_managed<KhatamCycleCard>(cycle, state_->myContribution(cycle), std::move(onOpen));
  };
  list_->setRows(std::move(rows));
  column_->show_all();
  views_->set_visible_child("list");
}

Gtk::Widget* KhatamHistoryScreen::makeBanner() {
  const TextTheme tt = AppTheme::textTheme();
  auto* card = Gtk::make_managed<ui::CardBox>(AppTheme::cardDecoration({.color = palette::cream}),
                                              Gtk::ORIENTATION_HORIZONTAL);
  auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  inner->set_margin_start(16);
  inner->set_margin_end(16);
  inner->set_margin_top(14);
  inner->set_margin_bottom(14);
  inner->pack_start(*Gtk::make_managed<ui::IconView>(ui::icons::trophy, 24, palette::gold), Gtk::PACK_SHRINK);
  // rebuild adds this row only when there is a banner text; the empty fallback covers a text that
  // has gone by the time the row is made.
  auto* text = ui::styledLabel(state_->khatamBanner().value_or(""), tt.titleSmall.withColor(palette::darkGold));
  text->set_line_wrap(true);
  inner->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
  card->pack_start(*inner, Gtk::PACK_EXPAND_WIDGET);
  return card;
}

Gtk::Label* KhatamHistoryScreen::bannerLabel() {
  // The visible view is checked as well, because list_ keeps its last value after a rebuild that
  // ends in the spinner or the empty view.
  if (!list_ || views_->get_visible_child_name() != "list" || !state_->khatamBanner()) return nullptr;
  // Follows the nesting makeBanner builds: the card's first child is the inner box, and the first
  // label in that box is the text. A change there must be matched here. The result is null while
  // row 0 is not built.
  auto* card = dynamic_cast<Gtk::Container*>(list_->built(0));
  if (!card) return nullptr;
  auto* inner = dynamic_cast<Gtk::Container*>(card->get_children().front());
  for (auto* child : inner->get_children())
    if (auto* l = dynamic_cast<Gtk::Label*>(child)) return l;
  return nullptr;
}

std::vector<KhatamCycleCard*> KhatamHistoryScreen::cards() const {
  std::vector<KhatamCycleCard*> out;
  if (!list_) return out;
  for (const auto& [index, row] : list_->builtRows())
    if (auto* c = dynamic_cast<KhatamCycleCard*>(row)) out.push_back(c);
  return out;
}

void KhatamHistoryScreen::showMessage(std::string text) {
  // Outside a Navigator there is nowhere to show the message, and it is dropped.
  if (auto* nav = ui::Navigator::of(*this)) ui::showSnackBar(*nav, text);
}

Task<void> KhatamHistoryScreen::showCycleSheet(api::KhatamCycle cycle, std::vector<api::KhatamContributor> ranked) {
  // The period and the readers are taken by value because a coroutine can be suspended long after
  // its caller's own objects are gone.
  auto* nav = ui::Navigator::of(*this);
  if (!nav) co_return;
  auto weak = live_.weak();
  // The builder copies what it needs, and the user's id is read now, while the state surely
  // exists. The height limit is the navigator's height less 80 but at least 200: 700 gives 620,
  // and 250 gives 200.
  auto route = ui::sheetRoute<>([this, weak, cycle, ranked, me = state_->myId()](ui::Navigator& n) {
    auto* sheet = Gtk::make_managed<KhatamReaderSheet>(cycle, ranked, me, [this, weak](std::int64_t id) {
      // The sheet belongs to the navigator and not to this screen, so a tap may come when the
      // screen is gone; the token is tested before state_ is touched.
      if (weak) spawn(state_->openProfile(id), "[khatam]");
    });
    // As tall as its readers, up to the window's height.
    return ui::sheetWidget(sheet, std::nullopt, std::max(200, n.widget().get_allocated_height() - 80));
  });
  auto shown = nav->push(std::move(route));
  // Keeps this task, and with it the route's result, waiting until what push returned is complete.
  co_await shown;
}

Task<void> KhatamHistoryScreen::openProfile(std::int64_t userId) {
  auto* nav = ui::Navigator::of(*this);
  if (!nav) co_return;
  // The page is built from a copy of the context and the id alone, so its builder does not depend
  // on this screen still being there.
  ui::InstantRoute<> route(
      [context = context_, userId](ui::Navigator&) { return std::make_unique<PublicProfileScreen>(context, userId); });
  auto shown = nav->push(std::move(route));
  co_await shown;
}

}  // namespace td
