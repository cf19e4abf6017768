/*
 * Asks how many tasks the 604 pages should be divided into, when they are due and whether they
 * replace the active ones. It only gathers the answer: edits go into AutoDivideDialogState, a
 * change of the count also refreshes the hint and the "Bagikan" button, and that button pops an
 * AutoDivide for showAutoDivideDialog to return.
 */
#include "groups/auto_divide_dialog.h"

#include <gtkmm/cssprovider.h>

#include "ui/buttons.h"
#include "ui/keys.h"
#include "ui/kit.h"

namespace td {

// Returns an empty text for a missing or out-of-range count, which update() uses to hide the hint.
// Above 30 the pages per task are rounded up: for 100 tasks, (604 + 99) / 100 gives 7.
std::string autoDivideHint(std::optional<std::int64_t> n) {
  if (!n || *n < 1 || *n > 604) return "";
  if (*n == 30) return "Tepat 1 juz per tugas, 30 tugas.";
  const std::string count = std::to_string(*n);
  if (*n > 30)
    return count + " tugas, 604 halaman dibagi rata (~" + std::to_string((604 + *n - 1) / *n) + " halaman/tugas).";
  // Only 1 to 29 reach this line; a count of 1 is worded as the whole 30 juz.
  return count + " tugas, tiap tugas " + (*n == 1 ? "seluruh 30 juz" : "beberapa juz utuh") + ".";
}

// Replacement starts switched on exactly when there are active tasks to replace.
AutoDivideDialogState::AutoDivideDialogState(std::int64_t count)
    : activeTaskCount(count), due(defaultDueDate()), replace(count > 0) {}

bool AutoDivideDialogState::valid() const {
  const auto v = n();
  // The upper bound is the page count, so the finest division is one page per task.
  return v && *v >= 1 && *v <= 604;
}

std::string AutoDivideDialogState::replaceLine() const {
  if (activeTaskCount > 0) return std::to_string(activeTaskCount) + " tugas aktif akan diganti.";
  return "Belum ada tugas aktif.";
}

std::optional<AutoDivide> AutoDivideDialogState::result() const {
  if (!valid()) return std::nullopt;
  // The count is checked again here, so the result never asks for a replacement when no task is
  // active, whatever the flag holds. Reading the number is covered by the valid() test above.
  return AutoDivide{*n(), AddTaskDialogState::fmt(due), replace && activeTaskCount > 0};
}

AutoDivideDialog::AutoDivideDialog(std::int64_t activeTaskCount)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 14), state_(activeTaskCount) {
  const TextTheme tt = AppTheme::textTheme();
  get_style_context()->add_class("td-dialog");
  set_size_request(420, -1);
  pack_start(*ui::styledLabel("Auto-bagi tugas baca", tt.headlineSmall), Gtk::PACK_SHRINK);

  auto* partsBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  partsBox->pack_start(*ui::styledLabel("Jumlah bagian", tt.labelMedium.withColor(palette::muted)), Gtk::PACK_SHRINK);
  parts_ = Gtk::make_managed<Gtk::Entry>();
  ui::setAccessibleName(*parts_, "Jumlah bagian");
  parts_->get_style_context()->add_class("td-input");
  acceptDigitsOnly(*parts_);
  // The text is set before the change handler is connected below; otherwise update() would run
  // while hint_ and divide_ are still null.
  parts_->set_text(state_.parts);
  partsBox->pack_start(*parts_, Gtk::PACK_SHRINK);
  partsBox->pack_start(*ui::styledLabel("30 = tepat per juz", tt.bodySmall.withColor(palette::faint)),
                       Gtk::PACK_SHRINK);
  pack_start(*partsBox, Gtk::PACK_SHRINK);
  hint_ = ui::styledLabel("", tt.bodySmall.withColor(palette::green));
  hint_->set_line_wrap(true);
  // Keeps show_all() from revealing the empty label, leaving its visibility to update().
  hint_->set_no_show_all(true);
  pack_start(*hint_, Gtk::PACK_SHRINK);

  due_ = Gtk::make_managed<DueField>(state_.due, [this](ui::CalendarDate d) { state_.due = d; });
  pack_start(*due_, Gtk::PACK_SHRINK);

  replace_ = Gtk::make_managed<Gtk::CheckButton>();
  // The box in the app's green, not the toolkit theme's blue.
  static const Glib::RefPtr<Gtk::CssProvider> boxCss = [] {
    // Runs once, for the first dialog built; later dialogs share the same provider.
    auto p = Gtk::CssProvider::create();
    p->load_from_data("checkbutton check { border-radius: 4px; border-color: " + palette::muted.css() +
                      "; background-image: none; background-color: transparent; }\n"
                      "checkbutton check:checked { border-color: " +
                      palette::green.css() + "; background-color: " + palette::green.css() +
                      "; color: " + palette::white.css() +
                      "; }\n"
                      "checkbutton check:disabled { opacity: 0.5; }\n");
    return p;
  }();
  // One step above the application priority lets these rules win over styles installed at that
  // level.
  replace_->get_style_context()->add_provider(boxCss, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  texts->pack_start(*ui::styledLabel("Ganti semua tugas lama", tt.titleSmall), Gtk::PACK_SHRINK);
  replaceLine_ = ui::styledLabel(state_.replaceLine(), tt.bodySmall.withColor(palette::muted));
  texts->pack_start(*replaceLine_, Gtk::PACK_SHRINK);
  replace_->add(*texts);
  replace_->set_active(state_.replace);
  // With no active tasks the box is unticked and locked, in line with the result.
  replace_->set_sensitive(activeTaskCount > 0);
  replace_->signal_toggled().connect([this] { state_.replace = replace_->get_active(); });
  pack_start(*replace_, Gtk::PACK_SHRINK);

  auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  actions->set_halign(Gtk::ALIGN_END);
  cancel_ = ui::textButton("Batal");
  cancel_->signal_clicked().connect([this] {
    if (auto* nav = ui::Navigator::of(*this)) nav->pop();
  });
  divide_ = ui::filledButton("Bagikan");
  divide_->signal_clicked().connect([this] {
    auto result = state_.result();
    if (!result) return;
    if (auto* nav = ui::Navigator::of(*this)) nav->pop(*result);
  });
  ui::markButton(*cancel_, ui::KeyMark::cancel);
  ui::submitOnReturn(*parts_, *divide_);
  actions->pack_start(*cancel_, Gtk::PACK_SHRINK);
  actions->pack_start(*divide_, Gtk::PACK_SHRINK);
  pack_start(*actions, Gtk::PACK_SHRINK);

  // Connected last, when all the widgets that update() touches exist.
  parts_->signal_changed().connect([this] {
    state_.parts = parts_->get_text();
    update();
  });
  show_all();
  // Nothing has signalled a change yet, so the hint and button for the starting count are set
  // here.
  update();
}

// Derives the hint and the button from the state alone, so it can be called at any time after
// construction and repeated without effect.
void AutoDivideDialog::update() {
  const std::string hint = state_.hint();
  hint_->set_text(hint);
  hint_->set_visible(!hint.empty());
  divide_->set_sensitive(state_.valid());
}

Task<std::optional<AutoDivide>> showAutoDivideDialog(ui::Navigator& nav, std::int64_t activeTaskCount) {
  auto route = ui::dialogRoute<AutoDivide>(
      [activeTaskCount](ui::Navigator&) { return std::make_unique<AutoDivideDialog>(activeTaskCount); });
  auto shown = nav.push(std::move(route));
  co_return co_await shown;
}

}  // namespace td
