/*
 * Builds the shared parts of the account forms and handles their focus, error and closing
 * behaviour. The code field lays an invisible entry over drawn boxes: typed text passes the digit
 * filter and lands in the caller's buffer, then the entry's change signal repaints the boxes and
 * reports edits flagged as the user's. The filter has to be connected before the handler that sets
 * that flag, because handlers run in order of connection. Error lines start hidden and are
 * scrolled into view when a new message appears.
 */
#include "account/auth_elements.h"

#include <glibmm/main.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>
#include <pango/pangocairo.h>

#include "ui/app_icon.h"
#include "ui/buttons.h"
#include "ui/entry_hint.h"
#include "ui/icons.h"
#include "ui/keys.h"
#include "ui/kit.h"
#include "ui/readable_width.h"
#include "ui/theme.h"

namespace td {

// Connected ahead of the entry's own insertion (after = false), so it can stop the emission and
// insert a filtered copy instead. Text that passes whole takes the normal path. With a digits
// filter, pasting "12-34" stops the original insert and inserts "1234".
void filterEntryInput(Gtk::Entry& entry, std::function<bool(gunichar)> keep) {
  auto* e = &entry;
  auto conn = std::make_shared<sigc::connection>();
  *conn = entry.signal_insert_text().connect(
      [e, keep, conn](const Glib::ustring& text, int* position) {
        Glib::ustring kept;
        for (gunichar c : text)
          if (keep(c)) kept += c;
        if (kept == text) return;
        // Put the filtered text in place of what was typed.
        g_signal_stop_emission_by_name(e->gobj(), "insert-text");
        // With nothing kept, as when a single letter is typed into a digits field, the emission is
        // already stopped and nothing is inserted.
        if (kept.empty()) return;
        // Blocks this one handler during the nested insert, so the kept text is not filtered twice
        // while the entry's other insert-text handlers still see it.
        conn->block();
        // The length is in bytes while the position counts characters. The position goes by
        // reference, so the caret ends up after the kept text.
        e->insert_text(kept, static_cast<int>(kept.bytes()), *position);
        conn->unblock();
      },
      false);
}

// ---- OtpCodeField ----

namespace {
constexpr int kBoxes = 6;
constexpr double kRowHeight = 58, kGap = 10, kRadius = 12;
}  // namespace

// With 3 digits entered, box 3 (the fourth) is lit. With all 6, i == length would point past the
// row, so the second test keeps box 5 lit instead.
bool OtpCodeField::highlightFor(int i, int length, bool focused) {
  if (!focused) return false;
  return i == length || (length == kBoxes && i == kBoxes - 1);
}

OtpCodeField::OtpCodeField(Glib::RefPtr<Gtk::EntryBuffer> controller, std::function<void(const std::string&)> onChanged,
                           bool autofocus)
    : onChanged_(std::move(onChanged)) {
  boxes_.set_size_request(-1, static_cast<int>(kRowHeight));
  boxes_.signal_draw().connect(sigc::mem_fun(*this, &OtpCodeField::drawBoxes));
  add(boxes_);

  // One invisible input over the whole row: a tap anywhere on the boxes reaches it.
  entry_.set_has_frame(false);
  // Zero opacity rather than hiding: a hidden widget would get neither clicks nor the keyboard
  // focus.
  entry_.set_opacity(0.0);
  entry_.set_max_length(kBoxes);
  entry_.set_input_purpose(Gtk::INPUT_PURPOSE_DIGITS);
  entry_.set_halign(Gtk::ALIGN_FILL);
  entry_.set_valign(Gtk::ALIGN_FILL);
  filterEntryInput(entry_, [](gunichar c) { return c >= '0' && c <= '9'; });
  // No selection menu on the hidden text.
  entry_.signal_populate_popup().connect([](Gtk::Menu* menu) {
    for (auto* child : menu->get_children()) menu->remove(*child);
  });
  // Must come after filterEntryInput: an insert the filter stops never reaches this handler, so a
  // rejected character does not count as an edit. The filter's own nested insert does reach it.
  entry_.signal_insert_text().connect([this](const Glib::ustring&, int*) { userEdit_ = true; }, false);
  entry_.signal_delete_text().connect([this](int, int) { userEdit_ = true; }, false);
  entry_.signal_changed().connect([this] {
    boxes_.queue_draw();
    if (userEdit_) {
      // Cleared before the callback, so that a change onChanged_ itself makes to the controller,
      // such as emptying it, is not taken for another edit by the user.
      userEdit_ = false;
      if (onChanged_) onChanged_(text());
    }
  });
  // The highlight depends on focus, so both focus events repaint the boxes; returning false lets
  // the entry go on with its own focus handling.
  entry_.signal_focus_in_event().connect([this](GdkEventFocus*) {
    boxes_.queue_draw();
    return false;
  });
  entry_.signal_focus_out_event().connect([this](GdkEventFocus*) {
    boxes_.queue_draw();
    return false;
  });
  add_overlay(entry_);
  ui::setAccessibleName(entry_, "Kode 6 digit");
  setController(std::move(controller));
  if (autofocus) focusWhenShown(entry_);
  show_all();
}

// Drops a pending user-edit mark before the swap, so that a change signal caused by the new buffer
// is not reported through onChanged_.
void OtpCodeField::setController(Glib::RefPtr<Gtk::EntryBuffer> controller) {
  controller_ = std::move(controller);
  userEdit_ = false;
  entry_.set_buffer(controller_);
  entry_.set_max_length(kBoxes);  // a property of the buffer
  boxes_.queue_draw();
}

std::string OtpCodeField::text() const { return controller_ ? controller_->get_text().raw() : std::string(); }

// Indexes bytes, which match characters because digits take one byte each in UTF-8. For "407", box
// 1 gives "0" and box 3 gives an empty string, as does an index out of range.
std::string OtpCodeField::boxText(int i) const {
  const std::string t = text();
  if (i < 0 || i >= static_cast<int>(t.size())) return "";
  return t.substr(static_cast<std::size_t>(i), 1);
}

bool OtpCodeField::highlighted(int i) const {
  return highlightFor(i, static_cast<int>(text().size()), entry_.has_focus());
}

bool OtpCodeField::drawBoxes(const Cairo::RefPtr<Cairo::Context>& cr) {
  cairo_t* c = cr->cobj();
  const double w = boxes_.get_allocated_width();
  const double h = boxes_.get_allocated_height();
  // Six boxes share the width left by five gaps: at 350 wide, (350 - 50) / 6 = 50 each, and box 2
  // starts at 2 * (50 + 10) = 120.
  const double boxW = (w - kGap * (kBoxes - 1)) / kBoxes;
  const TextStyle digit = AppTheme::textTheme().headlineSmall.withSize(24).withWeight(600);
  // Owned here and freed after the loop; each layout takes its own copy.
  PangoFontDescription* font = digit.fontDescription();
  for (int i = 0; i < kBoxes; ++i) {
    const bool lit = highlighted(i);
    BoxDecoration look{palette::paper, lit ? palette::green : palette::line, lit ? 1.5 : 1.0, kRadius};
    const double x = i * (boxW + kGap);
    look.paint(c, x, 0, boxW, h);
    const std::string ch = boxText(i);
    if (ch.empty()) continue;
    PangoLayout* layout = pango_cairo_create_layout(c);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, ch.c_str(), -1);
    int lw = 0, lh = 0;
    pango_layout_get_pixel_size(layout, &lw, &lh);
    palette::ink.setSource(c);
    cairo_move_to(c, x + (boxW - lw) / 2, (h - lh) / 2);
    pango_cairo_show_layout(c, layout);
    g_object_unref(layout);
  }
  pango_font_description_free(font);
  return true;
}

// ---- Header, row, footer ----

AuthBrandHeader::AuthBrandHeader(const std::string& title, const std::string& subtitle)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8) {
  const auto tt = AppTheme::textTheme();
  auto* icon = Gtk::make_managed<ui::AppIconView>(56, 16);
  icon->set_halign(Gtk::ALIGN_START);
  pack_start(*icon, Gtk::PACK_SHRINK);
  title_ = ui::styledLabel(title, tt.displaySmall);
  title_->set_line_wrap(true);
  title_->set_margin_top(12);
  pack_start(*title_, Gtk::PACK_SHRINK);
  subtitle_ = ui::styledLabel(subtitle, tt.bodyMedium.withColor(palette::muted));
  subtitle_->set_line_wrap(true);
  pack_start(*subtitle_, Gtk::PACK_SHRINK);
  show_all();
}

AuthField::AuthField(const std::string& label, Gtk::Widget* field, std::optional<std::string> note)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6) {
  const auto tt = AppTheme::textTheme();
  label_ = ui::styledLabel(label, tt.labelMedium.withColor(palette::muted));
  pack_start(*label_, Gtk::PACK_SHRINK);
  // A null field is allowed and leaves a row of just the label and the note.
  if (field) pack_start(*field, Gtk::PACK_SHRINK);
  // A screen reader reads the field by its label, as the eye does.
  if (dynamic_cast<Gtk::Entry*>(field)) ui::setAccessibleName(*field, label);
  if (note) {
    note_ = ui::styledLabel(*note, tt.bodySmall);
    note_->set_line_wrap(true);
    pack_start(*note_, Gtk::PACK_SHRINK);
  }
  set_margin_bottom(16);
  show_all();
}

AuthFooterLink::AuthFooterLink(const std::string& prompt, const std::string& link, std::function<void()> onTap)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0), onTap_(std::move(onTap)) {
  set_halign(Gtk::ALIGN_CENTER);
  pack_start(*ui::styledLabel(prompt, AppTheme::textTheme().bodyMedium.withColor(palette::muted)), Gtk::PACK_SHRINK);
  link_ = ui::textButton(link);
  link_->set_margin_start(6);
  link_->set_margin_end(6);
  link_->set_sensitive(static_cast<bool>(onTap_));
  link_->signal_clicked().connect([this] {
    if (onTap_) onTap_();
  });
  pack_start(*link_, Gtk::PACK_SHRINK);
  show_all();
}

// ---- Inputs and lines ----

void styleAuthInput(Gtk::Entry& entry, const std::string& hint, const ui::Icon& icon) {
  entry.get_style_context()->add_class("td-input");
  entry.set_placeholder_text(hint);
  ui::keepHintVisible(entry);  // also in a field that takes the focus at once
  entry.set_icon_from_pixbuf(ui::iconPixbuf(icon, 20, palette::faint), Gtk::ENTRY_ICON_PRIMARY);
  entry.set_hexpand(true);
}

void setPasswordShown(Gtk::Entry& entry, bool shown) {
  entry.set_visibility(shown);
  // The icon and tooltip describe what the next press will do, not the present state, so they have
  // to change together with the visibility.
  entry.set_icon_from_pixbuf(ui::iconPixbuf(shown ? ui::icons::eyeOff : ui::icons::eye, 20, palette::faint),
                             Gtk::ENTRY_ICON_SECONDARY);
  entry.set_icon_tooltip_text(shown ? "Sembunyikan kata sandi" : "Tampilkan kata sandi", Gtk::ENTRY_ICON_SECONDARY);
}

Gtk::Label* authErrorLine() {
  auto* line = ui::styledLabel("", AppTheme::textTheme().bodyMedium.withColor(AppTheme::scheme().error), 0.5);
  line->set_justify(Gtk::JUSTIFY_CENTER);
  line->set_line_wrap(true);
  // Keeps a show_all() on the surrounding page from revealing the empty line; showError sets the
  // visibility explicitly.
  line->set_no_show_all(true);
  line->hide();
  return line;
}

namespace {
// Once `w` has its next allocation, scrolls the page holding it just enough to show it: a message
// under a tall form would otherwise appear below the window's edge, out of sight.
void revealOnNextAllocation(Gtk::Widget& w) {
  // Shared with the slot so that the slot can disconnect itself after one run. If it stayed
  // connected, every later allocation would pull the page back to this line.
  auto once = std::make_shared<sigc::connection>();
  *once = w.signal_size_allocate().connect([&w, once](Gtk::Allocation&) {
    for (Gtk::Widget* p = w.get_parent(); p; p = p->get_parent()) {
      auto* scroll = dynamic_cast<Gtk::ScrolledWindow*>(p);
      if (!scroll) continue;
      // A plain child of a scrolled window sits inside a viewport, hence the two steps down.
      // Coordinates relative to the content count from its top, whatever the scroll position. With
      // 0 to 600 in view and a 20-high line at y = 700, clamp_page moves the value to 120; a line
      // already in view moves nothing.
      auto* viewport = dynamic_cast<Gtk::Bin*>(scroll->get_child());
      Gtk::Widget* content = viewport ? viewport->get_child() : nullptr;
      int x = 0, y = 0;
      if (content && w.translate_coordinates(*content, 0, 0, x, y))
        scroll->get_vadjustment()->clamp_page(y, y + w.get_allocated_height());
      // Only the nearest scrolled window is moved.
      break;
    }
    once->disconnect();
  });
}
}  // namespace

void showError(Gtk::Label& line, const std::optional<std::string>& error) {
  // Worked out before the text and visibility change, since it compares against the old ones. The
  // same message set again on a visible line does not scroll the page; after the line was hidden,
  // it counts as new.
  const bool appears = error && (!line.get_visible() || line.get_text().raw() != *error);
  line.set_text(error.value_or(""));
  line.set_visible(error.has_value());
  if (appears) revealOnNextAllocation(line);
}

namespace {
// A form reads best as a phone-wide column: its inputs and buttons do not stretch across the window.
constexpr int kFormWidth = 488;
}  // namespace

// The widgets are managed, so `page` owns the whole chain and the caller must not delete the
// returned column. Horizontal scrolling is off, which makes the content fit the window's width;
// only the height scrolls.
Gtk::Box* authPageColumn(Gtk::Box& page) {
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  auto* width = Gtk::make_managed<ui::ReadableWidth>(kFormWidth);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->set_margin_top(8);
  column->set_margin_bottom(32);
  column->set_margin_start(24);
  column->set_margin_end(24);
  width->add(*column);
  scroll->add(*width);
  page.pack_start(*scroll, Gtk::PACK_EXPAND_WIDGET);
  return column;
}

void focusWhenShown(Gtk::Entry& entry) {
  entry.signal_map().connect([&entry] {
    // A slot of the entry's own is dropped with it. An entry hidden meanwhile takes nothing: the
    // focus change would go to an unrealised widget.
    Glib::signal_idle().connect_once(sigc::track_obj(
        [&entry] {
          // Text already in the entry stays unselected, so the next key press adds to it rather
          // than replacing it.
          if (entry.get_mapped()) entry.grab_focus_without_selecting();
        },
        entry));
  });
}

void unfocusPage(Gtk::Widget& page) {
  // A page not placed in a window has some other widget as its toplevel; the cast then gives null
  // and nothing happens.
  if (auto* win = dynamic_cast<Gtk::Window*>(page.get_toplevel())) win->unset_focus();
}

bool closePage(Gtk::Widget& page, bool result) {
  auto* nav = ui::Navigator::of(page);
  if (!nav) return false;
  // Goes down from the top route and skips snack bars, which may lie over the page without
  // covering it. For home, page, snack bar, it passes index 2 and finds the page at index 1. A
  // dialog or a different page met first gives false, and so does an empty navigator.
  for (std::size_t i = nav->depth(); i-- > 0;) {
    if (nav->kindAt(i) == ui::RouteKind::snackBar) continue;
    if (nav->kindAt(i) != ui::RouteKind::page || nav->widgetAt(i) != &page) return false;
    return nav->pop(result);
  }
  return false;
}

// ---- Claim alert ----

Task<void> showClaimPendingDialog(ui::Navigator& nav) {
  auto route = ui::dialogRoute<>([](ui::Navigator& n) -> std::unique_ptr<Gtk::Widget> {
    const auto tt = AppTheme::textTheme();
    auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
    box->get_style_context()->add_class("td-dialog");
    box->set_size_request(360, -1);
    auto* title = ui::styledLabel(kClaimPendingTitle, tt.headlineSmall);
    title->set_line_wrap(true);
    title->set_max_width_chars(36);
    box->pack_start(*title, Gtk::PACK_SHRINK);
    auto* body = ui::styledLabel(kClaimPendingBody, tt.bodyMedium.withColor(palette::muted));
    body->set_line_wrap(true);
    body->set_max_width_chars(48);
    box->pack_start(*body, Gtk::PACK_SHRINK);
    auto* ok = ui::filledButton("Mengerti");
    ok->set_halign(Gtk::ALIGN_END);
    // Popping the route is what ends the wait on push() below.
    ok->signal_clicked().connect([&n] { n.pop(); });
    box->pack_start(*ok, Gtk::PACK_SHRINK);
    box->show_all();
    return box;
  });
  co_await nav.push(std::move(route));
}

}  // namespace td
