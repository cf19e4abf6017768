/*
 * Builds the page of one group task: heading, progress, readers, the Mode Tartil switch and a
 * fixed reading button. The constructor creates the widgets once from the view the state prepared,
 * and the clicks go straight to the state's remove(), setTartil() and read(). The state answers
 * through the host methods at the end, where rebuild() refreshes just the switch and the sparkle
 * icon; the other texts keep what they had at construction. Messages and closing go through the
 * Navigator around the page and do nothing when there is none.
 */
#include "groups/task_detail_screen.h"

#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>

#include <cmath>

#include "ui/buttons.h"
#include "ui/keys.h"
#include "ui/kit.h"
#include "ui/navigator.h"
#include "ui/overlays.h"
#include "ui/readable_width.h"
#include "ui/thin_bar.h"
#include "ui/title_bar.h"

namespace td {

namespace {

// A small filled circle.
class Dot : public Gtk::DrawingArea {
public:
  explicit Dot(Color color) : color_(color) {
    set_size_request(10, 10);
    // Without this the row would stretch the area to its full height, and the circle, drawn at
    // fixed coordinates, would sit at the top.
    set_valign(Gtk::ALIGN_CENTER);
  }

protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& context) override {
    cairo_t* cr = context->cobj();
    // Centre (5, 5) and radius 5 fill the requested 10 by 10 area exactly; a change to one size
    // needs the other changed too.
    cairo_arc(cr, 5, 5, 5, 0, 2 * M_PI);
    color_.setSource(cr);
    cairo_fill(cr);
    return true;
  }

private:
  Color color_;
};

}  // namespace

// Without a stored user id the state gets -1 in its place. The state also receives *this while the
// widget pointers are not yet set up, so it must not call back into rebuild() from its
// constructor.
TaskDetailScreen::TaskDetailScreen(Auth auth, api::TugasItem task, std::string groupName, bool tartilOn,
                                   std::function<void(bool)> onTartilChanged)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      state_(std::move(task), std::move(groupName), auth.userId().value_or(-1), tartilOn, std::move(onTartilChanged),
             *this) {
  // A local reference despite the trailing underscore. It points into state_, and the widgets
  // below take their first values from it.
  const TaskDetailView& view_ = state_.view();
  const TextTheme tt = AppTheme::textTheme();
  const Color error = AppTheme::scheme().error;
  get_style_context()->add_class("td-page");

  auto* bar = ui::titleBar("", true);
  auto* popover = Gtk::make_managed<Gtk::Popover>();
  delete_ = Gtk::make_managed<Gtk::Button>();
  delete_->get_style_context()->add_class("td-row");
  auto* entry = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  entry->set_margin_start(12);
  entry->set_margin_end(16);
  entry->set_margin_top(10);
  entry->set_margin_bottom(10);
  entry->pack_start(*Gtk::make_managed<ui::IconView>(ui::icons::trash, 20, error), Gtk::PACK_SHRINK);
  entry->pack_start(*ui::styledLabel("Hapus tugas", tt.bodyLarge.withColor(error)), Gtk::PACK_SHRINK);
  delete_->add(*entry);
  delete_->signal_clicked().connect([this, popover] {
    // The menu is closed first, so it is not left open over whatever remove() brings up or closes.
    popover->popdown();
    state_.remove();
  });
  popover->add(*delete_);
  // A popover is not reached by the page's show_all(), so its content has to be shown here or the
  // menu would open empty.
  delete_->show_all();
  menu_ = ui::iconMenuButton(ui::Icon{"more-vertical"}, 22);
  menu_->set_tooltip_text("Lainnya");
  menu_->set_popover(*popover);
  bar->pack_end(*menu_, Gtk::PACK_SHRINK);
  pack_start(*bar, Gtk::PACK_SHRINK);

  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  // Vertical scrolling only: long headings and notes wrap, and reader names are cut with an
  // ellipsis, to fit the width.
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  auto* width = Gtk::make_managed<ui::ReadableWidth>();
  auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  list->set_margin_start(20);
  list->set_margin_end(20);
  list->set_margin_top(8);
  list->set_margin_bottom(24);
  width->add(*list);
  scroll->add(*width);
  pack_start(*scroll, Gtk::PACK_EXPAND_WIDGET);

  heading_ = ui::styledLabel(view_.heading, tt.headlineLarge);
  heading_->set_line_wrap(true);
  list->pack_start(*heading_, Gtk::PACK_SHRINK);
  auto* subtitle = ui::styledLabel(view_.subtitle, tt.bodyMedium.withColor(palette::muted));
  subtitle->set_line_wrap(true);
  subtitle->set_margin_top(6);
  list->pack_start(*subtitle, Gtk::PACK_SHRINK);
  auto* bar2 = Gtk::make_managed<ui::ThinBar>(view_.fraction, view_.stateColor, 8);
  bar2->set_margin_top(20);
  list->pack_start(*bar2, Gtk::PACK_SHRINK);
  auto* percent = ui::styledLabel(view_.percentLine, tt.bodyMedium.withColor(view_.stateColor).withWeight(600));
  percent->set_margin_top(10);
  list->pack_start(*percent, Gtk::PACK_SHRINK);
  stateLine_ = ui::styledLabel(view_.stateLine, tt.bodyMedium.withColor(view_.stateIsError ? error : palette::ink));
  stateLine_->set_margin_top(4);
  list->pack_start(*stateLine_, Gtk::PACK_SHRINK);
  if (view_.note) {
    auto* note = ui::styledLabel(*view_.note, tt.bodyMedium.withColor(palette::muted));
    note->set_line_wrap(true);
    note->set_margin_top(16);
    list->pack_start(*note, Gtk::PACK_SHRINK);
  }
  // With no readers the heading "Pembaca" is left out as well, and the divider follows the note or
  // the state line directly.
  if (!view_.readers.empty()) {
    auto* head = ui::styledLabel("Pembaca", tt.titleSmall);
    head->set_margin_top(24);
    head->set_margin_bottom(4);
    list->pack_start(*head, Gtk::PACK_SHRINK);
    for (const auto& r : view_.readers) {
      auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
      row->set_margin_top(6);
      row->set_margin_bottom(6);
      row->pack_start(*Gtk::make_managed<Dot>(r.dot), Gtk::PACK_SHRINK);
      // The user's own row stands out by weight alone, 700 against 500.
      auto* name = ui::styledLabel(r.name, tt.bodyLarge.withWeight(r.me ? 700 : 500));
      name->set_ellipsize(Pango::ELLIPSIZE_END);
      name->set_single_line_mode(true);
      // Kept in the order of view_.readers, so an index here matches the index there.
      readerNames_.push_back(name);
      row->pack_start(*name, Gtk::PACK_EXPAND_WIDGET);
      row->pack_start(*ui::styledLabel(r.percent, tt.bodyMedium.withColor(palette::muted)), Gtk::PACK_SHRINK);
      list->pack_start(*row, Gtk::PACK_SHRINK);
    }
  }
  auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL);
  divider->set_margin_top(20);
  list->pack_start(*divider, Gtk::PACK_SHRINK);
  auto* tartilRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 14);
  tartilRow->set_margin_top(14);
  sparkle_ = Gtk::make_managed<ui::IconView>(ui::icons::sparkle, 22, palette::faint);
  sparkle_->set_valign(Gtk::ALIGN_CENTER);
  tartilRow->pack_start(*sparkle_, Gtk::PACK_SHRINK);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  texts->pack_start(*ui::styledLabel("Mode Tartil", tt.titleSmall), Gtk::PACK_SHRINK);
  tartilSubtitle_ = ui::styledLabel(view_.tartilSubtitle, tt.bodySmall.withColor(palette::muted));
  texts->pack_start(*tartilSubtitle_, Gtk::PACK_SHRINK);
  tartilRow->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  switch_ = Gtk::make_managed<Gtk::Switch>();
  switch_->set_valign(Gtk::ALIGN_CENTER);
  // Set before the handler is connected below; otherwise opening a page with the mode on would
  // already count as a change and call setTartil().
  switch_->set_active(state_.tartil());
  switch_->set_sensitive(!state_.tartilLocked());
  ui::setAccessibleName(*switch_, "Mode Tartil");
  // Listens to the property, not to a click, so keyboard and mouse changes both arrive. A
  // set_active() from rebuild() arrives here too, carrying the value the state already holds.
  switch_->property_active().signal_changed().connect([this] { state_.setTartil(switch_->get_active()); });
  tartilRow->pack_start(*switch_, Gtk::PACK_SHRINK);
  list->pack_start(*tartilRow, Gtk::PACK_SHRINK);
  // The icon was created faint, so a mode that is on from the start needs its gold set here;
  // rebuild() repeats this choice after later changes.
  sparkle_->set(ui::icons::sparkle, state_.tartil() ? palette::tartilGold : palette::faint);

  // The reading button stays at the bottom, outside the scrolling list.
  auto* bottomWidth = Gtk::make_managed<ui::ReadableWidth>();
  // The label widget is handed back through readLabel_, since the button itself contains an icon
  // as well as the text.
  read_ = ui::filledIconButton(ui::icons::mic, view_.buttonLabel, &readLabel_);
  read_->set_margin_start(20);
  read_->set_margin_end(20);
  read_->set_margin_top(8);
  read_->set_margin_bottom(20);
  read_->signal_clicked().connect([this] { state_.read(); });
  ui::keepClearOfSnackBars(*read_);
  bottomWidth->add(*read_);
  pack_start(*bottomWidth, Gtk::PACK_SHRINK);
  show_all();
}

// Being alive is not enough: a page outside a Navigator has nowhere to show a message or close, so
// it counts as not shown. The cast is there because the lookup takes a non-const widget; nothing
// is changed through it.
bool TaskDetailScreen::shown() const {
  return live_.alive() && ui::Navigator::of(const_cast<TaskDetailScreen&>(*this)) != nullptr;
}

void TaskDetailScreen::rebuild() {
  // Puts the switch back when the state did not take the user's change, for example when the
  // switch is on and state_.tartil() is still false. The comparison avoids touching a switch that
  // already agrees, which matters because its handler calls the state again.
  if (switch_->get_active() != state_.tartil()) switch_->set_active(state_.tartil());
  sparkle_->set(ui::icons::sparkle, state_.tartil() ? palette::tartilGold : palette::faint);
}

void TaskDetailScreen::showMessage(std::string text) {
  if (auto* nav = ui::Navigator::of(*this)) ui::showSnackBar(*nav, text);
}

void TaskDetailScreen::close(std::string result) {
  // The result string goes to whoever awaits this page's route. The page may be destroyed as a
  // result of the pop, so nothing follows it here.
  if (auto* nav = ui::Navigator::of(*this)) nav->pop(result);
}

}  // namespace td
