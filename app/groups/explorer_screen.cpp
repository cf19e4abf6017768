/*
 * Draws the group search and the sheet for a new group, and leaves the decisions to state objects.
 * ExplorerScreen passes typed text and presses to its ExplorerScreenState, which answers through
 * the ExplorerHost overrides: rebuild() redraws from the state, while openGroupPage() and
 * showCreateSheet() push a route and wait for it to close. rebuild() picks the spinner, the empty
 * view or the list, and refills the list only when the results or the view changed. Rows are made
 * on demand from the state's current results. Work that waits holds a weak live token and checks
 * it before touching the widgets again.
 */
#include "groups/explorer_screen.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/separator.h>
#include <gtkmm/spinner.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cmath>

#include "account/auth_elements.h"
#include "groups/group_detail_screen.h"
#include "ui/buttons.h"
#include "ui/entry_hint.h"
#include "ui/icons.h"
#include "ui/keys.h"
#include "ui/kit.h"
#include "ui/navigator.h"
#include "ui/overlays.h"
#include "ui/readable_width.h"
#include "ui/refresh.h"
#include "ui/widget_tree.h"

namespace td {

namespace {

constexpr Color kLightGreen = palette::mint;

// The style sheet is parsed once, on the first call; later calls hand out the same provider.
const Glib::RefPtr<Gtk::CssProvider>& explorerCss() {
  static const Glib::RefPtr<Gtk::CssProvider> css = [] {
    auto p = Gtk::CssProvider::create();
    p->load_from_data(
        "button.td-row.td-explore-card { border-radius: 20px; }\n"
        // The ring follows the tile's corners, clear of its border.
        "button.td-row.td-explore-card:focus { -gtk-outline-radius: 18px; }\n"
        "button.td-explore-create { background-color: " +
        palette::deepGreen.css() +
        "; background-image: none; border: none; border-radius: 999px; min-width: 40px; "
        "min-height: 40px; padding: 0; }\n"
        "button.td-explore-create:hover { background-color: " +
        palette::green.css() +
        "; }\n"
        // The description field in the look of the kit's inputs.
        "scrolledwindow.td-explore-desc { border: 1px solid " +
        palette::line.css() + "; border-radius: 14px; background-color: " + palette::paper.css() +
        "; }\n"
        // A provider reaches only the widget it is added to: the text view carries its own, and
        // lets the field's rounded fill show through rather than filling its square corners.
        "textview.td-explore-desc-text, textview.td-explore-desc-text text { background-color: transparent; "
        "color: " +
        palette::ink.css() + "; }\n");
    return p;
  }();
  return css;
}

// The priority is one above the application's, so these rules win over rules installed at that
// level.
void addClass(Gtk::Widget& w, const char* name) {
  auto ctx = w.get_style_context();
  ctx->add_provider(explorerCss(), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  ctx->add_class(name);
}

// The small gold pill of a khatam count.
class KhatamBadge : public Gtk::DrawingArea {
public:
  // The text is laid out and measured here rather than on first draw, because GroupAvatar places
  // the pill by width() and height() right after making it.
  explicit KhatamBadge(const std::string& text) : text_(text) {
    layout_ = create_pango_layout(text_);
    Pango::FontDescription font(std::string(AppTheme::kSansFamily) + " 700");
    font.set_absolute_size(10 * PANGO_SCALE);
    layout_->set_font_description(font);
    layout_->get_pixel_size(tw_, th_);
    set_size_request(width(), height());
  }
  // Its size (a widget not yet shown measures 0).
  int width() const { return tw_ + 12; }
  // The padding is 6 px at each side and 3 px above and below: a text of 11 by 13 px makes a pill
  // of 23 by 19.
  int height() const { return th_ + 6; }

protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const double w = get_allocated_width(), h = get_allocated_height();
    // A corner radius of half the height turns both ends into half circles.
    BoxDecoration{palette::gold, palette::paper, 2, h / 2}.paint(cr->cobj(), 0, 0, w, h);
    palette::white.setSource(cr->cobj());
    cr->move_to((w - tw_) / 2, (h - th_) / 2);
    layout_->show_in_cairo_context(cr);
    return true;
  }

private:
  std::string text_;
  Glib::RefPtr<Pango::Layout> layout_;
  int tw_ = 0, th_ = 0;
};

}  // namespace

// ---- Avatar ----

GroupAvatar::GroupAvatar(const api::GroupSummary& group, int size)
    : size_(size), letter_(ui::initialLetter(group.name)) {
  // The corners scale with the avatar: 12.48 px at size 48, 16.64 px at size 64. The picture and
  // the initial's tile share this radius, so both have the same outline.
  const double radius = 0.26 * size;
  std::optional<std::string> url;
  // An empty address counts as no photo, so the image is made without one.
  if (group.photoUrl && !group.photoUrl->empty()) url = group.photoUrl;
  // The drawing function keeps its own copy of the letter and needs nothing from this avatar when
  // it runs later.
  auto letter = letter_;
  image_ = Gtk::make_managed<ui::NetImage>(
      url, size, size, false, radius, [letter, radius](const Cairo::RefPtr<Cairo::Context>& cr, int w, int h) {
        BoxDecoration{kLightGreen, kLightGreen, 0, radius}.paint(cr->cobj(), 0, 0, w, h);
        auto layout = Pango::Layout::create(cr);
        layout->set_text(letter);
        Pango::FontDescription font(std::string(AppTheme::kSerifFamily) + " 600");
        // The letter follows the tile's height: about 20 px in a 48 px tile, about 27 px in a 64
        // px one.
        font.set_absolute_size(0.42 * h * PANGO_SCALE);
        layout->set_font_description(font);
        int tw = 0, th = 0;
        layout->get_pixel_size(tw, th);
        palette::deepGreen.setSource(cr->cobj());
        cr->move_to((w - tw) / 2.0, (h - th) / 2.0);
        layout->show_in_cairo_context(cr);
      });
  put(*image_, 0, 0);
  // A missing count is treated as 0, and both leave badge_ empty and pill_ null.
  if (group.khatamCount.value_or(0) >= 1) {
    badge_ = std::to_string(*group.khatamCount) + "\u00D7";
    // With size 64 and a pill of 23 by 19 px, the pill goes to (47, 51) and ends at 70 on both
    // axes.
    auto* pill = Gtk::make_managed<KhatamBadge>(badge_);
    // Over the lower right corner, 6 px beyond the right and bottom edges.
    put(*pill, size + 6 - pill->width(), size + 6 - pill->height());
    pill_ = pill;
  }
}

// Gtk::Fixed would ask for room for the pill as well, 54 px instead of 48 in a row, and badged
// groups would then be laid out differently from the rest.
void GroupAvatar::get_preferred_width_vfunc(int& minimum, int& natural) const { minimum = natural = size_; }

void GroupAvatar::get_preferred_height_vfunc(int& minimum, int& natural) const { minimum = natural = size_; }

void GroupAvatar::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Fixed::on_size_allocate(allocation);
  // Drawn where it hangs past the square: the clip covers the pill too.
  if (!pill_) return;
  // This has to follow the base call, which allocates the pill: its clip is up to date only after
  // that.
  Gtk::Allocation clip = get_clip();
  clip.join(pill_->get_clip());
  set_clip(clip);
}

// ---- Row and card ----

GroupEntry::GroupEntry(const api::GroupSummary& group, bool card, std::function<void()> onOpen)
    : id_(group.id), card_(card) {
  const TextTheme tt = AppTheme::textTheme();
  set_relief(Gtk::RELIEF_NONE);
  addClass(*this, "td-row");
  // The button holds a box instead of a text label, so its accessible name is set by hand; a group
  // without a name is read as "?".
  get_accessible()->set_name(group.name.empty() ? "?" : group.name);
  signal_clicked().connect(std::move(onOpen));
  avatar_ = Gtk::make_managed<GroupAvatar>(group, card ? 64 : 48);
  name_ = ui::styledLabel(group.name, tt.titleMedium, card ? 0.5f : 0.0f);
  meta_ = ui::styledLabel(groupMetaLine(group), tt.bodySmall.withColor(palette::muted), card ? 0.5f : 0.0f);
  if (card) {
    addClass(*this, "td-explore-card");
    auto* box = Gtk::make_managed<ui::CardBox>();
    auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    inner->set_valign(Gtk::ALIGN_CENTER);
    inner->set_margin_start(12);
    inner->set_margin_end(12);
    avatar_->set_halign(Gtk::ALIGN_CENTER);
    inner->pack_start(*avatar_, Gtk::PACK_SHRINK);
    // Both texts wrap to two lines at most and then end in an ellipsis, so a long name cannot
    // stretch its card without limit.
    for (auto* l : {name_, meta_}) {
      l->set_justify(Gtk::JUSTIFY_CENTER);
      l->set_line_wrap(true);
      l->set_lines(2);
      l->set_ellipsize(Pango::ELLIPSIZE_END);
      inner->pack_start(*l, Gtk::PACK_SHRINK);
    }
    box->pack_start(*inner, Gtk::PACK_EXPAND_WIDGET);
    add(*box);
  } else {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 14);
    row->set_margin_top(10);
    row->set_margin_bottom(10);
    row->set_margin_start(4);
    row->set_margin_end(4);
    avatar_->set_valign(Gtk::ALIGN_CENTER);
    row->pack_start(*avatar_, Gtk::PACK_SHRINK);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    texts->set_valign(Gtk::ALIGN_CENTER);
    name_->set_single_line_mode(true);
    meta_->set_single_line_mode(true);
    texts->pack_start(*name_, Gtk::PACK_SHRINK);
    texts->pack_start(*meta_, Gtk::PACK_SHRINK);
    row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
    auto* chevron = Gtk::make_managed<ui::IconView>(ui::icons::chevronRight, 22, palette::faint);
    chevron->set_valign(Gtk::ALIGN_CENTER);
    row->pack_start(*chevron, Gtk::PACK_SHRINK);
    add(*row);
  }
  show_all();
}

// A card's height depends on its width, so GTK must settle the width first; without this mode it
// need not ask for the height by width below.
Gtk::SizeRequestMode GroupEntry::get_request_mode_vfunc() const {
  return card_ ? Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH : Gtk::Button::get_request_mode_vfunc();
}

void GroupEntry::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  // The base call gives the height the content needs. For a card 200 px wide the ratio gives 190:
  // content of 150 px yields 190, content of 210 px stays at 210. Minimum and natural end up
  // equal, so spare height does not change the shape.
  Gtk::Button::get_preferred_height_for_width_vfunc(width, minimum, natural);
  // A card is 0.95 times as tall as it is wide (never less than its content needs).
  if (card_) natural = minimum = std::max(minimum, static_cast<int>(std::lround(0.95 * width)));
}

// ---- Create sheet ----

CreateGroupSheet::CreateGroupSheet(std::function<void(NewGroup)> close)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8), close_(std::move(close)) {
  const TextTheme tt = AppTheme::textTheme();
  auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  head->pack_start(*ui::styledLabel("Buat grup ngaji", tt.titleLarge), Gtk::PACK_EXPAND_WIDGET);
  auto* circle = Gtk::make_managed<Gtk::DrawingArea>();
  circle->set_size_request(56, 56);
  // The handler reads picture_ at each draw, so a new photo needs no more than queue_draw(). The
  // photo or the book fills a 52 px circle, which leaves room in the 56 px area for the camera
  // mark.
  circle->signal_draw().connect([this, circle](const Cairo::RefPtr<Cairo::Context>& cr) {
    cairo_t* c = cr->cobj();
    cairo_save(c);
    if (picture_) {
      ui::paintPicture(cr, picture_, 52, 52, true, 0, circle->get_scale_factor(), scaled_);
    } else {
      cairo_arc(c, 26, 26, 26, 0, 2 * M_PI);
      kLightGreen.setSource(c);
      cairo_fill(c);
      ui::drawIcon(c, ui::icons::book, 14, 14, 24, palette::green);
    }
    // Restored here so that nothing set while painting the photo carries over to the camera mark.
    cairo_restore(c);
    // The small camera mark at the lower right.
    cairo_arc(c, 44, 44, 11, 0, 2 * M_PI);
    // The disc in the page's colour has radius 11 and the green one over it 9.5, which leaves a
    // 1.5 px ring that parts the mark from the photo.
    palette::page.setSource(c);
    cairo_fill(c);
    cairo_arc(c, 44, 44, 9.5, 0, 2 * M_PI);
    palette::green.setSource(c);
    cairo_fill(c);
    ui::drawIcon(c, ui::icons::camera, 38, 38, 12, palette::white);
    return true;
  });
  photo_ = ui::iconButton(circle);
  photo_->set_tooltip_text("Foto grup");
  photo_->get_accessible()->set_name("Foto grup");
  photo_->set_valign(Gtk::ALIGN_CENTER);
  photo_->signal_clicked().connect([this] {
    // The sheet can close while the picker is open, so the token is taken before the wait.
    auto weak = live_.weak();
    // The lambda captures nothing and receives the sheet and the token as arguments: a coroutine
    // keeps its arguments in its own frame, while captures would vanish with the temporary lambda
    // at the end of this statement.
    spawn(
        [](CreateGroupSheet* self, LiveToken::Weak weak) -> Task<void> {
          auto pick = self->state_.pickPhoto();
          const bool picked = co_await pick;
          // The token is tested before `self` is used again. Without a new pick the circle stays
          // as it was.
          if (!picked || !weak) co_return;
          try {
            // pickPhoto() returned true, so the state holds a photo and the dereference is valid.
            // If decoding throws, the circle goes back to the book instead of showing the previous
            // photo.
            self->picture_ = ui::decodePickedImage(*self->state_.photo());
          } catch (const std::exception&) {
            self->picture_.reset();
          }
          // The scaled copy belongs to the previous picture; it is dropped so that the next draw
          // makes one from the new picture.
          self->scaled_.reset();
          self->photo_->queue_draw();
        }(this, weak),
        "[explore]");
  });
  head->pack_start(*photo_, Gtk::PACK_SHRINK);
  pack_start(*head, Gtk::PACK_SHRINK);

  // Adds a caption above the field that is packed next, and returns it so that it can be tied to
  // that field. It captures by reference, which is fine only while the constructor runs.
  auto label = [&](const std::string& text) {
    auto* l = ui::styledLabel(text, tt.labelLarge.withColor(palette::muted));
    l->set_margin_top(8);
    pack_start(*l, Gtk::PACK_SHRINK);
    return l;
  };
  auto* nameLabel = label("Nama grup");
  name_.get_style_context()->add_class("td-input");
  name_.set_placeholder_text("mis. Khataman Ramadhan");
  ui::keepHintVisible(name_);
  name_.set_input_hints(Gtk::INPUT_HINT_UPPERCASE_WORDS);
  name_.get_accessible()->set_name("Nama grup");
  nameLabel->set_mnemonic_widget(name_);
  // Each edit goes to the state first; update() then reads the state to enable or disable the
  // create button.
  name_.signal_changed().connect([this] {
    state_.setName(name_.get_text());
    update();
  });
  // Enter moves on to the description; it does not create the group.
  name_.signal_activate().connect([this] { description_.grab_focus(); });
  focusWhenShown(name_);
  pack_start(name_, Gtk::PACK_SHRINK);

  auto* descriptionLabel = label("Deskripsi (opsional)");
  auto* frame = Gtk::make_managed<Gtk::ScrolledWindow>();
  addClass(*frame, "td-explore-desc");
  // No horizontal scrolling: the text has to wrap at the field's width.
  frame->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  frame->set_shadow_type(Gtk::SHADOW_NONE);
  // Three lines, growing to four.
  frame->set_min_content_height(66);
  frame->set_max_content_height(88);
  // Without this the field would stay at its minimum height and scroll from the fourth line on.
  frame->set_propagate_natural_height(true);
  description_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  // Tab moves to the next control instead of typing a tab, so the keyboard can leave the field.
  description_.set_accepts_tab(false);
  description_.set_left_margin(14);
  description_.set_right_margin(14);
  description_.set_top_margin(10);
  description_.set_bottom_margin(10);
  addClass(description_, "td-explore-desc-text");
  description_.get_accessible()->set_name("Deskripsi (opsional)");
  descriptionLabel->set_mnemonic_widget(description_);
  // Gtk::TextView has no placeholder of its own, so a label laid over it plays that part.
  auto hint = Gtk::make_managed<Gtk::Label>("Ceritakan tujuan grup ini");
  hint->get_style_context()->add_class("td-hint");
  // The hint depends on the raw buffer, not on trimmed text: a single space already hides it.
  description_.get_buffer()->signal_changed().connect([this, hint] {
    state_.setDescription(description_.get_buffer()->get_text());
    hint->set_visible(description_.get_buffer()->size() == 0);
  });
  auto* layered = Gtk::make_managed<Gtk::Overlay>();
  layered->add(description_);
  hint->set_halign(Gtk::ALIGN_START);
  hint->set_valign(Gtk::ALIGN_START);
  hint->set_margin_start(16);
  hint->set_margin_top(10);
  layered->add_overlay(*hint);
  // Presses on the hint go through to the text view below; otherwise a click on the words would
  // not place the cursor.
  layered->set_overlay_pass_through(*hint, true);
  frame->add(*layered);
  pack_start(*frame, Gtk::PACK_SHRINK);

  auto* note = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  note->set_margin_top(6);
  note->pack_start(*Gtk::make_managed<ui::IconView>(ui::icons::globe, 16, palette::muted), Gtk::PACK_SHRINK);
  auto* noteText = ui::styledLabel("Grup baru tampil di Jelajah dan bisa diikuti siapa saja.",
                                   tt.bodySmall.withColor(palette::muted));
  noteText->set_line_wrap(true);
  note->pack_start(*noteText, Gtk::PACK_EXPAND_WIDGET);
  pack_start(*note, Gtk::PACK_SHRINK);

  // create_ is null up to here and update() dereferences it, so nothing above may set the name's
  // text: that would fire the changed handler too early.
  create_ = ui::filledIconButton(ui::icons::plus, "Buat grup");
  create_->set_margin_top(10);
  // result() is checked again even though the button is disabled for a short name. close_ comes
  // last because it pops the sheet's own route.
  create_->signal_clicked().connect([this] {
    if (auto made = state_.result()) close_(std::move(*made));
  });
  pack_start(*create_, Gtk::PACK_SHRINK);
  show_all();
  // The name is still empty, so the button starts out disabled.
  update();
}

// A photo pick still waiting finds its token dead and ends without touching the sheet.
CreateGroupSheet::~CreateGroupSheet() { live_.kill(); }

void CreateGroupSheet::update() { create_->set_sensitive(state_.canCreate()); }

// ---- The explorer ----

ExplorerScreen::ExplorerScreen(const AppContext& context) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), context_(context) {
  const TextTheme tt = AppTheme::textTheme();
  get_style_context()->add_class("td-page");

  auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  bar->set_margin_start(20);
  bar->set_margin_end(20);
  bar->set_margin_top(16);
  bar->set_margin_bottom(8);
  styleAuthInput(search_, "Cari grup ngaji", ui::icons::search);
  search_.set_input_purpose(Gtk::INPUT_PURPOSE_FREE_FORM);
  search_.get_accessible()->set_name("Cari grup ngaji");
  // The handlers connected here use state_, which is made only at the end of the constructor, so
  // no text may be set on the field before then.
  search_.signal_changed().connect([this] { state_->setText(search_.get_text()); });
  // Enter repeats the search even for unchanged text, which setText() would ignore.
  search_.signal_activate().connect([this] { state_->reload(); });
  bar->pack_start(search_, Gtk::PACK_EXPAND_WIDGET);
  viewIcon_ = Gtk::make_managed<ui::IconView>(ui::icons::grid, 24, palette::ink);
  view_ = ui::iconButton(viewIcon_);
  view_->set_valign(Gtk::ALIGN_CENTER);
  view_->signal_clicked().connect([this] { state_->toggleView(); });
  bar->pack_start(*view_, Gtk::PACK_SHRINK);
  create_ = Gtk::make_managed<Gtk::Button>();
  addClass(*create_, "td-explore-create");
  create_->get_style_context()->add_class("td-round");
  create_->add(*Gtk::make_managed<ui::IconView>(ui::icons::plus, 22, palette::white));
  create_->set_tooltip_text("Buat grup");
  create_->get_accessible()->set_name("Buat grup");
  create_->set_valign(Gtk::ALIGN_CENTER);
  // The state's coroutine shows the sheet, creates the group and opens its page; the empty view's
  // button below starts the same one.
  create_->signal_clicked().connect([this] { spawn(state_->createGroup(), "[explore]"); });
  bar->pack_start(*create_, Gtk::PACK_SHRINK);
  pack_start(*ui::readableWidth(bar), Gtk::PACK_SHRINK);

  views_ = Gtk::make_managed<Gtk::Stack>();
  views_->set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
  pack_start(*views_, Gtk::PACK_EXPAND_WIDGET);
  auto* spinner = ui::centredSpinner();
  views_->add(*spinner, "spinner");

  auto* empty = ui::iconColumn(ui::icons::people, 64);
  empty_ = ui::centredText("", tt.bodyMedium.withColor(palette::muted));
  empty->pack_start(*empty_, Gtk::PACK_SHRINK);
  emptyCreate_ = ui::filledIconButton(ui::icons::plus, "Buat grup");
  emptyCreate_->set_halign(Gtk::ALIGN_CENTER);
  // Keeps the show_all() at the end of the constructor from revealing the button: only rebuild()
  // decides whether it shows.
  emptyCreate_->set_no_show_all(true);
  // show_all() on the button itself would now do nothing, so its content is shown separately; a
  // later set_visible(true) then reveals a complete button.
  emptyCreate_->get_child()->show_all();
  emptyCreate_->signal_clicked().connect([this] { spawn(state_->createGroup(), "[explore]"); });
  empty->pack_start(*emptyCreate_, Gtk::PACK_SHRINK);
  views_->add(*empty, "empty");

  scroll_ = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll_->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  column_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column_->set_margin_start(20);
  column_->set_margin_end(20);
  // Free space below the last entry, so that it scrolls above the shell's bottom bar.
  column_->set_margin_bottom(120);
  scroll_->add(*ui::readableWidth(column_));
  views_->add(*scroll_, "list");
  ui::addPullToRefresh(*scroll_, *this, [this] {
    if (live_.alive()) state_->reload();
  });

  // Opening the tab is for searching: the field takes the keyboard.
  tabRequests_ = context_.signals->mainShellTabRequest.listen([this](const int& tab) {
    if (tab == 1) ui::focusSoon(search_);
  });

  show_all();
  // The state comes after the widgets because its callbacks reach them. ExplorerHost is a private
  // base, so the conversion is written out here, inside the class; make_unique could not do it.
  state_ = std::make_unique<ExplorerScreenState>(context_, static_cast<ExplorerHost&>(*this));
  state_->start();
  // start() rebuilds only when shown() is true, and the screen is not yet under a navigator while
  // it is being constructed, so the first view is chosen by hand.
  rebuild();
}

ExplorerScreen::~ExplorerScreen() {
  // With the token dead first, shown() is false and rebuild() returns at once, so the state can be
  // torn down while the widgets still exist.
  live_.kill();
  state_.reset();
}

bool ExplorerScreen::shown() const {
  // The cast is needed because this method is const and the navigator lookup is given a plain
  // reference. Nothing is changed through it.
  return live_.alive() && ui::Navigator::of(const_cast<ExplorerScreen&>(*this)) != nullptr;
}

bool ExplorerScreen::spinnerShown() const { return views_->get_visible_child_name() == "spinner"; }

Gtk::Label* ExplorerScreen::emptyLabel() { return views_->get_visible_child_name() == "empty" ? empty_ : nullptr; }

Gtk::Button* ExplorerScreen::emptyCreateButton() {
  return emptyLabel() && emptyCreate_->get_visible() ? emptyCreate_ : nullptr;
}

void ExplorerScreen::rebuild() {
  // Covers calls made before the state exists and during destruction.
  if (!live_.alive() || !state_) return;
  const auto& st = *state_;
  const bool grid = st.grid();
  // The icon and the tip name the view a press leads to, not the current one: in the grid they
  // offer the list.
  viewIcon_->set(grid ? ui::icons::list : ui::icons::grid, palette::ink);
  const char* tip = grid ? "Tampilan daftar" : "Tampilan kartu";
  view_->set_tooltip_text(tip);
  view_->get_accessible()->set_name(tip);
  // Returns before list_ and returning_ are touched, so a return from a group's page waits for the
  // search's answer.
  if (st.pending()) {
    views_->set_visible_child("spinner");
    return;
  }
  if (st.results().empty()) {
    // No entry is left to go back to, so the opened group is forgotten.
    openedGroup_.reset();
    empty_->set_text(st.emptyText());
    emptyCreate_->set_visible(st.emptyOffersCreate());
    views_->set_visible_child("empty");
    return;
  }
  // Repeated calls with the same results and view keep the list, and with it the scroll position.
  // A new list is needed for a new version, after a switch of view, and the first time.
  if (shownVersion_ != st.resultsVersion() || shownGrid_ != grid || !list_) {
    shownVersion_ = st.resultsVersion();
    shownGrid_ = grid;
    fillList();
  }
  views_->set_visible_child("list");
  // Comes after the list is made the visible child, since the search for the entry stops when the
  // screen is not on display.
  if (returning_) returnToGroup();
}

void ExplorerScreen::returnToGroup() {
  // Both marks are cleared before any waiting, so one return moves the keyboard at most once.
  returning_ = false;
  const auto id = openedGroup_;
  openedGroup_.reset();
  if (!id) return;
  // The new list is laid out over the next frames, and the scrolled window learns its height with
  // it: each frame until the entry stands in view (a few frames at most).
  auto frames = std::make_shared<int>(0);
  // Returning true asks for another frame, false ends the callback. It gives up when the screen is
  // gone or unmapped, or after 30 frames.
  add_tick_callback([this, id = *id, frames, weak = live_.weak()](const Glib::RefPtr<Gdk::FrameClock>&) {
    if (!weak || !list_ || !get_mapped() || ++*frames > 30) return false;
    auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
    Gtk::Widget* focus = window ? window->get_focus() : nullptr;
    // Looked up anew in each frame: only rows near the view are built, so a pointer from an
    // earlier frame may no longer be valid.
    GroupEntry* entry = nullptr;
    for (auto* e : entries())
      if (e->groupId() == id) entry = e;
    // Only over the navigator's own choice (the first empty field) or none: a control the user went
    // to meanwhile keeps the keyboard.
    if (focus && focus != &search_ && focus != entry && focus->get_mapped()) return false;
    const auto& results = state_->results();
    const auto found = std::find_if(results.begin(), results.end(), [id](const auto& g) { return g.id == id; });
    // The group is missing from the new results, so the keyboard stays where it is.
    if (found == results.end()) return false;
    // The position in the results becomes a row: index 7 is row 7 in the list, but row 3 in the
    // grid, where a row holds two cards.
    const auto index = static_cast<std::size_t>(found - results.begin());
    if (!list_->scrollTo(shownGrid_ ? index / 2 : index)) return true;  // not laid out yet
    for (auto* e : entries())
      if (e->groupId() == id) entry = e;
    // The scroll was accepted but the row is not built yet; the next frame looks again.
    if (!entry) return true;
    int x = 0, y = 0;
    const double page = scroll_->get_vadjustment()->get_page_size();
    // The entry must fit whole between 0 and the page height: with a page of 600, an entry of 70
    // px at y 540 ends at 610 and has to wait.
    const bool inView = entry->translate_coordinates(*scroll_->get_child(), 0, 0, x, y) && y >= 0 &&
                        y + entry->get_allocated_height() <= page;
    // On the 30th frame the entry takes the keyboard even if it is not wholly in view.
    if (!inView && *frames < 30) return true;
    entry->grab_focus();
    return false;
  });
}

std::vector<GroupEntry*> ExplorerScreen::entries() const {
  std::vector<GroupEntry*> out;
  if (!list_) return out;
  for (const auto& [index, row] : list_->builtRows()) {
    if (auto* e = dynamic_cast<GroupEntry*>(row)) {
      out.push_back(e);
    } else if (auto* pair = dynamic_cast<Gtk::Box*>(row)) {
      // A grid row is a box with one or two cards; the plain box that fills a last row fails the
      // cast and is skipped.
      for (auto* child : pair->get_children())
        if (auto* card = dynamic_cast<GroupEntry*>(child)) out.push_back(card);
    }
  }
  return out;
}

void ExplorerScreen::fillList() {
  // The list's spacing differs by view: a new list for each.
  ui::clearLater(*column_);
  list_ = shownGrid_ ? Gtk::make_managed<ui::LazyList>(12) : Gtk::make_managed<ui::LazyList>(1, palette::line);
  if (shownGrid_) list_->set_margin_top(8);
  column_->pack_start(*list_, Gtk::PACK_SHRINK);
  const std::size_t n = state_->results().size();
  ui::LazyList::Rows rows;
  // Rounded up so that an odd card gets its row: 5 results make 3 grid rows, 6 also make 3.
  rows.count = shownGrid_ ? (n + 1) / 2 : n;
  // Rows are made later, by index into the results of that moment. The count above must match
  // them, which is why rebuild() makes a new list when the version changes.
  rows.make = [this](std::size_t index) { return makeRow(index); };
  list_->setRows(std::move(rows));
  column_->show_all();
}

Gtk::Widget* ExplorerScreen::makeRow(std::size_t index) {
  const auto& results = state_->results();
  // The press handler copies the id, because the reference points into results that a later search
  // replaces.
  auto entry = [this](const api::GroupSummary& g, bool card) {
    return Gtk::make_managed<GroupEntry>(g, card, [this, id = g.id] { spawn(state_->openGroup(id), "[explore]"); });
  };
  if (!shownGrid_) return entry(results.at(index), false);
  // Two cards of equal width; a last card alone keeps the width of one column.
  auto* pair = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  pair->set_homogeneous(true);
  // With 5 results, row 2 covers only index 4. The test below then finds 5 >= 5 and adds an empty
  // box, which the homogeneous row makes as wide as the card.
  for (std::size_t i = index * 2; i < std::min(results.size(), index * 2 + 2); ++i)
    pair->pack_start(*entry(results[i], true), Gtk::PACK_EXPAND_WIDGET);
  if (index * 2 + 1 >= results.size()) pair->pack_start(*Gtk::make_managed<Gtk::Box>(), Gtk::PACK_EXPAND_WIDGET);
  return pair;
}

void ExplorerScreen::showMessage(std::string text) {
  // Without a navigator there is nowhere to show the text, and it is dropped.
  if (auto* nav = ui::Navigator::of(*this)) ui::showSnackBar(*nav, text);
}

Task<void> ExplorerScreen::openGroupPage(std::int64_t groupId) {
  auto* nav = ui::Navigator::of(*this);
  if (!nav) co_return;
  // The route's builder holds its own copy of the context and the id, so it does not refer back to
  // this screen.
  ui::InstantRoute<> route(
      [context = context_, groupId](ui::Navigator&) { return std::make_unique<GroupDetailScreen>(context, groupId); });
  openedGroup_ = groupId;
  // Cancels a return still pending from an earlier page.
  returning_ = false;
  auto weak = live_.weak();
  auto shown = nav->push(std::move(route));
  // Resumes when the page closes, when this screen may be gone. The ids are then compared, so that
  // a group opened since, or one forgotten by an empty result, does not start a return.
  co_await shown;
  // The search that follows rebuilds the entries: the keyboard comes back to this one then.
  if (weak) returning_ = openedGroup_ == groupId;
}

Task<std::optional<NewGroup>> ExplorerScreen::showCreateSheet() {
  auto* nav = ui::Navigator::of(*this);
  // The caller sees the same empty value as when the sheet closes without a group, and stops
  // there.
  if (!nav) co_return std::nullopt;
  // The sheet's callback pops the route with the new group, and that value is what the wait below
  // returns.
  auto route = ui::sheetRoute<NewGroup>([](ui::Navigator& n) {
    auto* sheet = Gtk::make_managed<CreateGroupSheet>([&n](NewGroup made) { n.pop(std::move(made)); });
    // The height leaves 80 px of the navigator free but never goes under 300: 700 gives 620, 350
    // gives 300.
    return ui::sheetWidget(sheet, std::nullopt, std::max(300, n.widget().get_allocated_height() - 80));
  });
  auto shown = nav->push(std::move(route));
  co_return co_await shown;
}

}  // namespace td
