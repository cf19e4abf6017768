/*
 * Builds the conversation screen's widgets once and from then on copies the state's values into
 * them. Clicks, typing and Enter go to ChatScreenState; it answers through the ChatHost methods,
 * and rebuild() brings the list, error line, composer and menu in step with it. The list asks
 * buildRow() for a MessageRow by index, and the row sizes its bubble through BubbleLine. The
 * constructor makes the state last, since its calls back need the widgets, and the destructor
 * marks the screen dead before it drops the state.
 */
#include "social/chat_screen.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/sizegroup.h>

#include <algorithm>
#include <cmath>

#include "account/account_widgets.h"
#include "ui/buttons.h"
#include "ui/icons.h"
#include "ui/keys.h"
#include "ui/kit.h"
#include "ui/navigator.h"
#include "ui/overlays.h"
#include "ui/readable_width.h"
#include "ui/short_text.h"
#include "ui/shown_text.h"
#include "ui/title_bar.h"

namespace td {

namespace {

constexpr double kBubbleShare = 0.75;  // of the list's width
constexpr int kPictureW = 240, kPictureH = 180;
constexpr int kColumnWidth = 760;  // the messages' column, and the composer's under it
constexpr int kComposerMargin = 12, kComposerSpacing = 8;
constexpr int kFieldTextInset = 18;  // the composer's text from its rounded outline

// The bubble's fill and outline, radius 18, behind its content.
class Bubble : public Gtk::Box {
public:
  explicit Bubble(bool mine) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6), mine_(mine) {
    // The theme draws no background of its own, which leaves the decoration painted in on_draw()
    // as the only one.
    set_app_paintable(true);
    set_margin_top(2);
    set_margin_bottom(2);
  }

protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const BoxDecoration d = mine_ ? BoxDecoration{palette::green, palette::transparent, 0, 18}
                                  : BoxDecoration{palette::paper, palette::line, 1, 18};
    // The decoration comes first, so that the content drawn by the base class lies on top of it.
    d.paint(cr->cobj(), 0, 0, get_allocated_width(), get_allocated_height());
    return Gtk::Box::on_draw(cr);
  }

private:
  bool mine_;
};

// Holds the bubble on its side, at most kBubbleShare of the width it is given.
class BubbleLine : public Gtk::Bin {
public:
  explicit BubbleLine(bool mine) : mine_(mine) {}

protected:
  // A wrapped text grows taller as it gets narrower, so the height has to be asked for a given
  // width.
  Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }
  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    minimum = natural = 0;
    // The child's own widths, without the cap: the cap is a share of the line's width, which is
    // known only in the height-for-width request and the allocation.
    if (auto* c = get_child(); c && c->get_visible()) c->get_preferred_width(minimum, natural);
  }
  void get_preferred_height_vfunc(int& minimum, int& natural) const override {
    minimum = natural = 0;
    if (auto* c = get_child(); c && c->get_visible()) c->get_preferred_height(minimum, natural);
  }
  // Measures the child at the width on_size_allocate() will give it. Were the two to differ, the
  // text would wrap to another number of lines than the height allows for.
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override {
    minimum = natural = 0;
    if (auto* c = get_child(); c && c->get_visible())
      c->get_preferred_height_for_width(childWidth(width), minimum, natural);
  }
  void get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const override {
    get_preferred_width_vfunc(minimum, natural);
  }
  void on_size_allocate(Gtk::Allocation& a) override {
    set_allocation(a);
    auto* c = get_child();
    if (!c || !c->get_visible()) return;
    const int w = childWidth(a.get_width());
    Gtk::Allocation inner(mine_ ? a.get_x() + a.get_width() - w : a.get_x(), a.get_y(), w, a.get_height());
    c->size_allocate(inner);
  }

private:
  // The width for the bubble in a line of `width`; callers make sure there is a child first. It is
  // the natural width up to the cap, but not below the child's minimum unless the line itself is
  // narrower. At 400 px, a natural 120 stays 120 and 900 becomes 300; with a minimum of 320 the
  // result is 320, past the cap.
  int childWidth(int width) const {
    int minimum = 0, natural = 0;
    get_child()->get_preferred_width(minimum, natural);
    const int cap = static_cast<int>(std::floor(width * kBubbleShare));
    // std::clamp needs its lower bound not to exceed the upper one, so the cap is raised to the
    // lower bound when it is smaller.
    return std::clamp(natural, std::min(minimum, width), std::max(std::min(minimum, width), cap));
  }
  bool mine_;
};

// Adds the rules for both the text view and the send button to `w` alone. The text view turns
// transparent so that the fill FieldFrame paints shows through; the button becomes a circle, its
// radius of 23 being half of 46. One provider is made on first use and shared by later calls.
void roundField(Gtk::Widget& w) {
  static const Glib::RefPtr<Gtk::CssProvider> css = [] {
    auto p = Gtk::CssProvider::create();
    p->load_from_data(
        "textview.td-composer, textview.td-composer text, textview.td-composer border {"
        " background-color: transparent; }\n"
        "button.td-send { min-width: 46px; min-height: 46px; padding: 0; border-radius: 23px; }\n");
    return p;
  }();
  // One above the application's priority, so these rules win over a style sheet added at that
  // priority.
  w.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

// The composer's field: the rounded outline (1 px, 1.5 px green while focused) and the hint while
// it is empty, around the text view.
class FieldFrame : public Gtk::Box {
public:
  // The frame paints the outline and the hint itself, so it must redraw when the view's focus or
  // text changes. It listens to the buffer the view has now: giving the view another buffer later
  // would leave the hint out of date.
  explicit FieldFrame(Gtk::TextView& view) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), view_(view) {
    set_app_paintable(true);
    view.signal_focus_in_event().connect([this](GdkEventFocus*) {
      queue_draw();
      // False lets the event go on to the text view's own focus handling.
      return false;
    });
    view.signal_focus_out_event().connect([this](GdkEventFocus*) {
      queue_draw();
      return false;
    });
    view.get_buffer()->signal_changed().connect([this] { queue_draw(); });
  }

protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    cairo_t* c = cr->cobj();
    const bool focused = view_.has_focus();
    const BoxDecoration d{palette::paper, focused ? palette::green : palette::line, focused ? 1.5 : 1, 24};
    const int w = get_allocated_width(), h = get_allocated_height();
    // The decoration is painted in two passes, with the text between them: first the fill without
    // a border, later the border with a transparent fill.
    BoxDecoration fill = d;
    fill.borderWidth = 0;
    fill.paint(c, 0, 0, w, h);
    // The text scrolls inside the rounded shape, and the outline lies over its edge.
    cairo_save(c);
    d.path(c, 0, 0, w, h);
    cairo_clip(c);
    Gtk::Box::on_draw(cr);
    // Lifts the clip, so that the outline and the hint are not cut by it.
    cairo_restore(c);
    BoxDecoration outline = d;
    outline.color = palette::transparent;
    outline.paint(c, 0, 0, w, h);
    if (view_.get_buffer()->size() == 0) {
      auto layout = create_pango_layout("Tulis pesan\u2026");
      const TextStyle hint = AppTheme::textTheme().bodyLarge.withSize(14.5).withColor(palette::faint);
      PangoAttrList* attrs = hint.attributes();
      pango_layout_set_attributes(layout->gobj(), attrs);
      // The layout holds its own reference to the list; this releases the one received from
      // attributes().
      pango_attr_list_unref(attrs);
      int lw = 0, lh = 0;
      layout->get_pixel_size(lw, lh);
      // Starts where the typed text will, at the view's left margin, and is centred in height: in
      // a frame 46 px high a hint of 20 px begins at 13.
      cr->move_to(kFieldTextInset, (get_allocated_height() - lh) / 2.0);
      palette::faint.setSource(cr->cobj());
      layout->show_in_cairo_context(cr);
    }
    return false;
  }

private:
  Gtk::TextView& view_;
};

// Lets the label wrap, inside a word if need be, so that a long unbroken string cannot force its
// line wide. Returns the same label, to be used around the call that makes it.
Gtk::Label* wrapped(Gtk::Label* l) {
  l->set_line_wrap(true);
  l->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  return l;
}

}  // namespace

// ---- One message ----

MessageRow::MessageRow(const api::DmMessage& m, bool mine, bool opensDay)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), id_(m.id), mine_(mine) {
  // The row is a snapshot: its labels are filled here and have no later update, so a changed
  // message, such as one now read, needs a new row.
  const TextTheme tt = AppTheme::textTheme();
  if (opensDay) {
    separator_ = ui::styledLabel(daySeparator(m.createdAt), tt.labelSmall.withSize(12).withColor(palette::muted), 0.5);
    separator_->set_margin_top(12);
    separator_->set_margin_bottom(8);
    pack_start(*separator_, Gtk::PACK_SHRINK);
  }
  auto* bubble = Gtk::make_managed<Bubble>(mine);
  bubble_ = bubble;
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  content->set_margin_start(12);
  content->set_margin_end(12);
  content->set_margin_top(8);
  content->set_margin_bottom(6);
  bubble->pack_start(*content, Gtk::PACK_SHRINK);
  // The picture and the text are each optional; the time is added in either case.
  if (m.imageUrl) {
    // The smaller picture is preferred, with the full one standing in when there is none.
    const std::optional<std::string> shown = m.thumbUrl ? m.thumbUrl : m.imageUrl;
    picture_ = Gtk::make_managed<ui::NetImage>(
        shown, kPictureW, kPictureH, false, 12, [](const Cairo::RefPtr<Cairo::Context>& cr, int w, int h) {
          BoxDecoration{palette::sand, palette::transparent, 0, 12}.paint(cr->cobj(), 0, 0, w, h);
        });
    picture_->set_halign(Gtk::ALIGN_START);
    // Nothing in its place when it cannot be loaded.
    picture_->setOnFailed([p = picture_] { p->hide(); });
    content->pack_start(*picture_, Gtk::PACK_SHRINK);
  }
  if (!m.body.empty()) {
    body_ = wrapped(ui::styledLabel("", tt.bodyLarge.withSize(14.5).withColor(mine ? palette::white : palette::ink)));
    // Whole, as the service took it: past the kit's bound for labels, up to a message's own.
    ui::setShownText(*body_, m.body, true, {ui::kMessageChars, ui::kMessageChars});
    body_->set_selectable(true);
    // Must follow set_selectable(), which makes a label focusable. The text can still be selected
    // with the pointer, but the keyboard does not stop at each message.
    body_->set_can_focus(false);
    // The gap separates the text from a picture above it; a message of text alone needs none.
    if (m.imageUrl) body_->set_margin_top(6);
    content->pack_start(*body_, Gtk::PACK_SHRINK);
  }
  std::string stamp = hm(m.createdAt);
  // The read mark appears on the reader's own messages only, even if a received one carries a read
  // time.
  if (mine && m.readAt) stamp += " \u00B7 dibaca";
  time_ = ui::styledLabel(
      stamp, tt.labelSmall.withSize(11).withColor(mine ? palette::white.withOpacity(0.75) : palette::muted), 1);
  time_->set_margin_top(3);
  content->pack_start(*time_, Gtk::PACK_SHRINK);
  auto* line = Gtk::make_managed<BubbleLine>(mine);
  line->add(*bubble);
  pack_start(*line, Gtk::PACK_SHRINK);
}

// ---- The screen ----

ChatScreen::ChatScreen(const AppContext& context, std::int64_t peerId, std::string peerName,
                       std::optional<std::string> peerPhoto)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      context_(context),
      peerId_(peerId),
      peerName_(std::move(peerName)),
      peerPhoto_(std::move(peerPhoto)) {
  const TextTheme tt = AppTheme::textTheme();
  get_style_context()->add_class("td-page");
  // Shortened for the title and the greeting only; peerName_ keeps the whole name.
  const std::string name = ui::shortText(peerName_, ui::kLineChars, true);

  auto* bar = ui::titleBar("", true);
  // The bar's last child gives way to the photo and name packed below. A bar with a single child
  // keeps it. This relies on the order in which titleBar() packs its children.
  if (auto children = bar->get_children(); children.size() > 1) bar->remove(*children.back());
  auto* avatar = photoAvatar(peerPhoto_, peerName_, 36, palette::mint);
  avatar->set_valign(Gtk::ALIGN_CENTER);
  avatar->set_margin_start(4);
  bar->pack_start(*avatar, Gtk::PACK_SHRINK);
  title_ = ui::styledLabel(name, tt.titleLarge.withSize(18));
  title_->set_ellipsize(Pango::ELLIPSIZE_END);
  title_->set_single_line_mode(true);
  title_->set_margin_start(8);
  bar->pack_start(*title_, Gtk::PACK_EXPAND_WIDGET);
  auto* popover = Gtk::make_managed<Gtk::Popover>();
  auto* entries = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  entries->set_margin_top(4);
  entries->set_margin_bottom(4);
  block_ = ui::textButton("Blokir");
  // state_ is still null here. The handler reads it at the click, by which time the constructor
  // has set it.
  block_->signal_clicked().connect([this, popover] {
    popover->popdown();
    spawn(state_->toggleBlock(), "[dm]");
  });
  report_ = ui::textButton("Laporkan");
  report_->signal_clicked().connect([this, popover] {
    popover->popdown();
    spawn(state_->report(), "[dm]");
  });
  entries->pack_start(*block_, Gtk::PACK_SHRINK);
  entries->pack_start(*report_, Gtk::PACK_SHRINK);
  // The screen's own show_all() does not reach into the popover, so its entries are shown here.
  entries->show_all();
  popover->add(*entries);
  menu_ = ui::iconMenuButton(ui::Icon{"more-vertical"}, 22);
  menu_->set_tooltip_text("Lainnya");
  if (auto acc = menu_->get_accessible()) acc->set_name("Lainnya");
  menu_->set_popover(*popover);
  menu_->set_valign(Gtk::ALIGN_CENTER);
  bar->pack_end(*menu_, Gtk::PACK_SHRINK);
  pack_start(*bar, Gtk::PACK_SHRINK);
  auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL);
  divider->get_style_context()->add_class("td-divider");
  pack_start(*divider, Gtk::PACK_SHRINK);

  views_ = Gtk::make_managed<Gtk::Stack>();
  views_->set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
  empty_ = ui::styledLabel("Belum ada pesan. Sapa " + name + "!", tt.bodyMedium.withColor(palette::muted), 0.5);
  empty_->set_justify(Gtk::JUSTIFY_CENTER);
  wrapped(empty_)->set_margin_start(24);
  empty_->set_margin_end(24);
  views_->add(*empty_, "empty");
  // Messages hold no control: the keyboard scrolls the pane itself.
  list_ = Gtk::make_managed<ListPane>([this](std::size_t i) { return buildRow(i); }, [](std::size_t) { return false; });
  list_->setPadding(8, 12, 16);
  list_->setMaxRowWidth(kColumnWidth);
  views_->add(*list_, "list");
  pack_start(*views_, Gtk::PACK_EXPAND_WIDGET);

  // The composer's top border runs across the window; what stands under it keeps to the messages'
  // column: the error line right above the field it is about (a send's refusal), its text where
  // the field's starts, then the composer or the blocked card.
  composerLine_ = Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL);
  composerLine_->get_style_context()->add_class("td-divider");
  pack_start(*composerLine_, Gtk::PACK_SHRINK);
  auto* bottomColumn = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  auto* errorRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  errorRow->set_margin_start(kComposerMargin);
  errorRow->set_margin_end(kComposerMargin);
  error_ = wrapped(ui::styledLabel("", tt.bodyMedium.withSize(13).withColor(palette::errorRed)));
  // Adds up to the start of the typed text: with an image button 40 px wide, margin 12, spacer 40,
  // then 8 + 18 here give 78, as do the composer's 12 + 40 + 8 + 18.
  error_->set_margin_start(kComposerSpacing + kFieldTextInset);
  error_->set_margin_top(8);
  // Keeps the show_all() at the end of the constructor from revealing an empty error line;
  // rebuild() shows it when there is an error.
  error_->set_no_show_all(true);
  bottom_ = Gtk::make_managed<Gtk::Stack>();
  bottom_->set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
  // The stack takes the height of the child on view, so a field grown to several lines leaves no
  // gap around the blocked card.
  bottom_->set_vhomogeneous(false);
  // Has to come before the size groups below, since buildComposer() sets image_ and send_.
  bottom_->add(*buildComposer(), "composer");
  // Beside it, as wide as the image and the send buttons beside the field.
  auto* beforeField = Gtk::make_managed<Gtk::Box>();
  auto* afterField = Gtk::make_managed<Gtk::Box>();
  for (auto [space, button] : {std::pair{beforeField, image_}, std::pair{afterField, send_}}) {
    // Each spacer and its button get a group of their own, because the two buttons may differ in
    // width. The widgets in a group keep it alive, so the local reference may go.
    auto widths = Gtk::SizeGroup::create(Gtk::SIZE_GROUP_HORIZONTAL);
    widths->add_widget(*space);
    widths->add_widget(*button);
  }
  error_->set_margin_end(kComposerSpacing + kFieldTextInset);
  errorRow->pack_start(*beforeField, Gtk::PACK_SHRINK);
  errorRow->pack_start(*error_, Gtk::PACK_EXPAND_WIDGET);
  errorRow->pack_start(*afterField, Gtk::PACK_SHRINK);
  bottomColumn->pack_start(*errorRow, Gtk::PACK_SHRINK);
  auto* card = Gtk::make_managed<ui::CardBox>(AppTheme::cardDecoration({.radius = 16}));
  card->set_margin_start(16);
  card->set_margin_end(16);
  card->set_margin_top(8);
  card->set_margin_bottom(16);
  auto* blockedText = wrapped(ui::styledLabel("Kamu memblokir pengguna ini. Buka blokir untuk mengirim.",
                                              tt.bodyMedium.withColor(palette::muted), 0.5));
  blockedText->set_justify(Gtk::JUSTIFY_CENTER);
  blockedText->set_margin_top(14);
  blockedText->set_margin_bottom(14);
  blockedText->set_margin_start(16);
  blockedText->set_margin_end(16);
  card->pack_start(*blockedText, Gtk::PACK_SHRINK);
  blocked_ = card;
  bottom_->add(*card, "blocked");
  bottomColumn->pack_start(*bottom_, Gtk::PACK_SHRINK);
  pack_start(*ui::readableWidth(bottomColumn, kColumnWidth), Gtk::PACK_SHRINK);

  show_all();
  // A stack switches only to a child that is itself visible, hence after show_all().
  views_->set_visible_child("empty");
  bottom_->set_visible_child("composer");
  // The state is stored before it is started: rebuild() does nothing while state_ is null, so a
  // call back from start() would otherwise be lost.
  state_ = std::make_unique<ChatScreenState>(context_.auth, peerId_, static_cast<ChatHost&>(*this));
  state_->start();
}

ChatScreen::~ChatScreen() {
  // Comes first, so that a call back while the state is being torn down finds shown() false and
  // makes rebuild() and scrollDown() return at once.
  live_.kill();
  state_.reset();
}

// Makes the row of image button, field and send button, and sets image_, field_ and send_, which
// the constructor and rebuild() use.
Gtk::Widget* ChatScreen::buildComposer() {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kComposerSpacing);
  row->set_margin_start(kComposerMargin);
  row->set_margin_end(kComposerMargin);
  row->set_margin_top(10);
  row->set_margin_bottom(12);
  // A snack bar (the report's) shows above the composer, not over the field being typed in.
  ui::keepClearOfSnackBars(*row);

  image_ = ui::iconButton(ui::Icon{"image"}, 24, palette::green);
  image_->set_tooltip_text("Kirim gambar");
  if (auto acc = image_->get_accessible()) acc->set_name("Kirim gambar");
  // As the field grows upwards, the buttons stay level with its last line.
  image_->set_valign(Gtk::ALIGN_END);
  image_->signal_clicked().connect([this] { spawn(state_->pickImage(), "[dm]"); });
  row->pack_start(*image_, Gtk::PACK_SHRINK);

  field_ = Gtk::make_managed<Gtk::TextView>();
  field_->set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  // Tab moves the focus on instead of entering a tab character.
  field_->set_accepts_tab(false);
  field_->set_left_margin(kFieldTextInset);
  field_->set_right_margin(kFieldTextInset);
  // The space above and below the text is the view's border, which does not scroll: a text taller
  // than the field stops short of its outline.
  gtk_text_view_set_border_window_size(field_->gobj(), GTK_TEXT_WINDOW_TOP, 12);
  gtk_text_view_set_border_window_size(field_->gobj(), GTK_TEXT_WINDOW_BOTTOM, 12);
  field_->get_style_context()->add_class("td-composer");
  roundField(*field_);
  if (auto acc = field_->get_accessible()) acc->set_name("Tulis pesan\u2026");
  // The false puts this handler ahead of the text view's own, which would otherwise insert a line
  // break on Enter before submit() could be called.
  field_->signal_key_press_event().connect(sigc::mem_fun(*this, &ChatScreen::onComposerKey), false);
  field_->get_buffer()->signal_changed().connect([this] {
    // Passes on what the user types, but not the text rebuild() writes, which came from the state
    // in the first place.
    if (!settingText_ && state_) state_->setInput(field_->get_buffer()->get_text());
  });
  // One to four lines, then it scrolls.
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->set_propagate_natural_height(true);
  // Four lines at 21 px plus the two borders of 12 px: 108 px. A change to the borders or the text
  // size has to be carried over here.
  scroll->set_max_content_height(4 * 21 + 24);
  scroll->add(*field_);
  auto* frame = Gtk::make_managed<FieldFrame>(*field_);
  frame->pack_start(*scroll, Gtk::PACK_EXPAND_WIDGET);
  frame->set_valign(Gtk::ALIGN_END);
  row->pack_start(*frame, Gtk::PACK_EXPAND_WIDGET);

  send_ = Gtk::make_managed<Gtk::Button>();
  send_->get_style_context()->add_class("td-filled");
  send_->get_style_context()->add_class("td-send");
  send_->get_style_context()->add_class("td-round");
  roundField(*send_);
  send_->add(*Gtk::make_managed<ui::IconView>(ui::Icon{"send"}, 20, palette::white));
  send_->set_size_request(46, 46);
  send_->set_valign(Gtk::ALIGN_END);
  send_->set_tooltip_text("Kirim");
  if (auto acc = send_->get_accessible()) acc->set_name("Kirim");
  send_->signal_clicked().connect([this] { spawn(state_->submit(), "[dm]"); });
  row->pack_start(*send_, Gtk::PACK_SHRINK);
  return row;
}

// True means the key is used up; false hands it to the text view, which then types it or breaks
// the line.
bool ChatScreen::onComposerKey(GdkEventKey* event) {
  if (event->keyval != GDK_KEY_Return && event->keyval != GDK_KEY_KP_Enter && event->keyval != GDK_KEY_ISO_Enter)
    return false;
  // Shift+Enter breaks the line.
  if (event->state & GDK_SHIFT_MASK) return false;
  // A send under way disables the button but not this key, so it is checked here too. Enter is
  // used up even then, and adds no line break to the text.
  if (!state_->sending()) spawn(state_->submit(), "[dm]");
  return true;
}

// True while the screen is alive and sits under a navigator.
bool ChatScreen::shown() const { return live_.alive() && ui::Navigator::of(const_cast<ChatScreen&>(*this)) != nullptr; }

void ChatScreen::showMessage(std::string text) {
  // Without a navigator there is nowhere to show the snack bar, and the text is dropped.
  if (auto* nav = ui::Navigator::of(*this)) ui::showSnackBar(*nav, text, std::chrono::seconds(4));
}

void ChatScreen::scrollDown() {
  if (live_.alive()) list_->scrollToEnd(std::chrono::milliseconds(250));
}

Task<std::optional<ui::PickedImage>> ChatScreen::pickImage() {
  // The task is kept in a local, which lives in the coroutine's frame until the wait is over. Its
  // result is passed on as it is, an empty one included.
  auto picked = ui::pickImage(ui::ImagePickOptions{0, 90});
  co_return co_await picked;
}

// Copies the whole state into the widgets, whatever has changed, so it may be called any number of
// times. It does nothing before the state exists or once the screen is being destroyed.
void ChatScreen::rebuild() {
  if (!live_.alive() || !state_) return;
  const auto& st = *state_;
  // A count alone would not tell the list about messages that changed in place, so it also gets
  // the index of the first change.
  list_->setCount(st.messages().size(), state_->takeFirstChanged());
  views_->set_visible_child(st.messages().empty() ? "empty" : "list");
  if (st.error()) {
    error_->set_text(ui::shortText(*st.error(), ui::kMessageChars, false));
    error_->show();
  } else {
    error_->hide();
  }
  bottom_->set_visible_child(st.blocked() ? "blocked" : "composer");
  // The line belongs to the composer and goes away with it when the blocked card takes its place.
  composerLine_->set_visible(!st.blocked());
  block_->set_label(st.blocked() ? "Buka blokir" : "Blokir");
  image_->set_sensitive(!st.sending());
  send_->set_sensitive(!st.sending());
  // Writes only when the texts differ. Setting the same text again would move the cursor to the
  // end while the user is typing in the middle.
  if (field_->get_buffer()->get_text() != st.input()) {
    // set_text() emits the buffer's changed signal before it returns, so the flag has to be up
    // around the whole call.
    settingText_ = true;
    field_->get_buffer()->set_text(st.input());
    settingText_ = false;
  }
}

Gtk::Widget* ChatScreen::buildRow(std::size_t index) {
  const auto& all = state_->messages();
  // An index past the end gives no row.
  if (index >= all.size()) return nullptr;
  const auto& m = all[index];
  // The first message opens a day, as does one whose day differs from the message before it: for
  // Monday, Monday, Tuesday, rows 0 and 2 get a separator. A row thus depends on its predecessor,
  // and a message put in front of it can change whether it has one.
  const bool opensDay = index == 0 || !sameDay(all[index - 1].createdAt, m.createdAt);
  return Gtk::make_managed<MessageRow>(m, state_->mine(m), opensDay);
}

// Decided by the state's messages, not by which child the stack shows.
Gtk::Label* ChatScreen::emptyLabel() const { return state_ && state_->messages().empty() ? empty_ : nullptr; }

// Covers only the rows the list has built at the moment, not the whole conversation; an index
// whose widget is no MessageRow is passed over.
std::vector<MessageRow*> ChatScreen::rows() const {
  std::vector<MessageRow*> out;
  for (auto i : list_->builtRows())
    if (auto* r = dynamic_cast<MessageRow*>(list_->rowWidget(i))) out.push_back(r);
  return out;
}

// Searches the built rows one by one, so nullptr can also mean that the message exists but its row
// is not built.
MessageRow* ChatScreen::row(std::int64_t messageId) const {
  for (auto* r : rows())
    if (r->messageId() == messageId) return r;
  return nullptr;
}

Gtk::Label* ChatScreen::errorLabel() const { return error_->get_visible() ? error_ : nullptr; }

Gtk::Widget* ChatScreen::blockedCard() const { return state_ && state_->blocked() ? blocked_ : nullptr; }

// While the peer is blocked the field still exists and keeps its text, but counts as absent.
Gtk::TextView* ChatScreen::composer() const { return state_ && !state_->blocked() ? field_ : nullptr; }

}  // namespace td
