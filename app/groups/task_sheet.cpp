/*
 * Builds the sheet of one group task in two steps. A plain function first decides from the group,
 * the task and the user's id which texts and choices appear, and the widget then lays out that
 * model without deciding any rights of its own. Optional parts missing from the model get no
 * widget, so their pointers stay null. Every button reports through the one choose callback, and
 * the sheet itself changes no data.
 */
#include "groups/task_sheet.h"

#include <gtkmm/separator.h>

#include <algorithm>

#include "groups/group_widgets.h"
#include "ui/buttons.h"
#include "ui/icons.h"
#include "ui/kit.h"
#include "ui/level_emblem.h"
#include "ui/lucide_share.h"

namespace td {

std::string levelName(std::int64_t level) {
  static constexpr const char* kNames[] = {"Percik",       "Pelita",       "Lentera",   "Obor",    "Mercusuar",
                                           "Bintang",      "Purnama",      "Gemintang", "Galaksi", "Surya",
                                           "Supernova",    "Nebula",       "Kuasar",    "Semesta", "Cahaya Semesta",
                                           "Nur Kauniyah", "Puncak Cahaya"};
  // Clamped before indexing, since the table has exactly 17 names: level 0 gives "Percik" (index
  // 0) and level 40 gives "Puncak Cahaya" (index 16).
  const std::int64_t n = std::clamp<std::int64_t>(level, 1, 17);
  return kNames[n - 1];
}

// The caller decides hasClaim and the action; the koordinator rights come from the group. An
// absent action leaves the label empty, and with it the sheet has no filled button.
TaskSheetModel taskSheetModel(const api::GroupDetail& group, const api::GroupTask& task,
                              std::optional<TaskAction> action, bool hasClaim, std::int64_t myId) {
  TaskSheetModel m;
  m.title = taskTitle(task);
  if (hasSurahRange(task)) m.pages = taskPages(task);
  if (task.note && !task.note->empty()) m.note = task.note;
  for (const auto& c : task.claimers) {
    // The whole claim is kept beside the display name, because the kick choice must hand back the
    // original claim and not the "Kamu" text.
    TaskSheetReader r{c, c.uid == myId ? "Kamu" : c.name, std::nullopt};
    if (c.persen) r.percent = percentText(*c.persen);
    m.readers.push_back(std::move(r));
  }
  // Someone outside the group gets neither a reader list nor this line when nobody has claimed the
  // task.
  if (task.claimers.empty() && group.isMember) m.noReaders = "Belum ada pembaca";
  m.kick = group.isKoordinator;
  m.unclaim = hasClaim;
  m.remove = group.isKoordinator;
  if (action) m.action = sheetActionLabel(*action);
  return m;
}

namespace {

// A full-width entry of the sheet: icon and text, no inner margin.
Gtk::Button* entry(Gtk::Widget* icon, const std::string& text, Color color) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->get_style_context()->add_class("td-row");
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
  row->set_margin_top(12);
  row->set_margin_bottom(12);
  icon->set_valign(Gtk::ALIGN_CENTER);
  row->pack_start(*icon, Gtk::PACK_SHRINK);
  row->pack_start(*ui::styledLabel(text, AppTheme::textTheme().titleSmall.withColor(color)), Gtk::PACK_EXPAND_WIDGET);
  button->add(*row);
  return button;
}

}  // namespace

// The body reads model_, not the parameter, which has been moved from by then. The click handlers
// capture this, so they rely on the sheet living as long as its buttons.
TaskSheet::TaskSheet(TaskSheetModel model, std::function<void(TaskSheetChoice)> choose)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8), model_(std::move(model)), choose_(std::move(choose)) {
  const TextTheme tt = AppTheme::textTheme();
  // Makes a click handler that owns copies of its kind and claim. The reader rows need that: the
  // loop variable they come from is gone by the time a button is pressed. The handler copies both
  // again into each choice, so a second press reports the same thing.
  auto pick = [this](std::string kind, std::optional<api::Claimer> claim = std::nullopt) {
    return [this, kind = std::move(kind), claim = std::move(claim)] {
      if (choose_) choose_(TaskSheetChoice{kind, claim});
    };
  };

  title_ = ui::styledLabel(model_.title, tt.headlineSmall);
  title_->set_line_wrap(true);
  pack_start(*title_, Gtk::PACK_SHRINK);
  if (model_.pages)
    pack_start(*ui::styledLabel(*model_.pages, tt.bodyMedium.withColor(palette::muted)), Gtk::PACK_SHRINK);
  if (model_.note) {
    auto* note = ui::styledLabel(*model_.note, tt.bodyMedium);
    note->set_line_wrap(true);
    note->set_margin_top(4);
    pack_start(*note, Gtk::PACK_SHRINK);
  }

  if (!model_.readers.empty()) {
    auto* heading = ui::styledLabel("Pembaca", tt.titleSmall);
    heading->set_margin_top(12);
    pack_start(*heading, Gtk::PACK_SHRINK);
    for (const auto& r : model_.readers) {
      auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
      // The picture gets the claim's real name even on the user's own row, where the label beside
      // it says "Kamu".
      row->pack_start(*Gtk::make_managed<ClaimerStack>(
                          std::vector<ClaimerPerson>{{r.claim.color, r.claim.name, r.claim.photo}}, 14),
                      Gtk::PACK_SHRINK);
      auto* name = ui::styledLabel(r.name, tt.bodyLarge);
      // A long name is shortened with an ellipsis, so it cannot push the emblem, percentage and
      // remove button out of the row.
      name->set_ellipsize(Pango::ELLIPSIZE_END);
      name->set_single_line_mode(true);
      names_.push_back(name);
      row->pack_start(*name, Gtk::PACK_SHRINK);
      auto* emblem = levelEmblem(static_cast<int>(r.claim.level), 14, levelName(r.claim.level));
      emblem->set_valign(Gtk::ALIGN_CENTER);
      row->pack_start(*emblem, Gtk::PACK_SHRINK);
      auto* end = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
      if (r.percent)
        end->pack_start(*ui::styledLabel(*r.percent, tt.bodyMedium.withColor(palette::muted)), Gtk::PACK_SHRINK);
      // Shown on the koordinator's own row too, as the model has one flag for all readers. kicks_
      // follows the order of the readers, so with the flag set index i in it matches index i in
      // names_.
      if (model_.kick) {
        auto* kick = ui::iconButton(ui::icons::close, 18, palette::errorRed);
        kick->set_tooltip_text("Keluarkan");
        kick->signal_clicked().connect(pick("kick", r.claim));
        kicks_.push_back(kick);
        end->pack_start(*kick, Gtk::PACK_SHRINK);
      }
      row->pack_end(*end, Gtk::PACK_SHRINK);
      pack_start(*row, Gtk::PACK_SHRINK);
    }
  } else if (model_.noReaders) {
    auto* none = ui::styledLabel(*model_.noReaders, tt.bodySmall.withColor(palette::muted));
    none->set_margin_top(8);
    pack_start(*none, Gtk::PACK_SHRINK);
  }

  auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL);
  divider->set_margin_top(8);
  pack_start(*divider, Gtk::PACK_SHRINK);

  share_ = entry(Gtk::make_managed<LucideShare>(22, palette::green), "Bagikan tugas", palette::ink);
  share_->signal_clicked().connect(pick("share"));
  pack_start(*share_, Gtk::PACK_SHRINK);
  // The three entries below are independent: a koordinator without a claim gets delete but no
  // unclaim, and a reader who is not koordinator gets the reverse.
  if (model_.unclaim) {
    unclaim_ = entry(Gtk::make_managed<ui::IconView>(ui::Icon{"leave"}, 22, palette::ink), "Lepas klaim", palette::ink);
    unclaim_->signal_clicked().connect(pick("unclaim"));
    pack_start(*unclaim_, Gtk::PACK_SHRINK);
  }
  if (model_.remove) {
    delete_ = entry(Gtk::make_managed<ui::IconView>(ui::icons::trash, 22, palette::errorRed), "Hapus tugas",
                    palette::errorRed);
    delete_->signal_clicked().connect(pick("delete"));
    pack_start(*delete_, Gtk::PACK_SHRINK);
  }
  if (model_.action) {
    action_ = ui::filledButton(*model_.action);
    action_->set_margin_top(8);
    action_->signal_clicked().connect(pick("action"));
    pack_start(*action_, Gtk::PACK_SHRINK);
  }
  show_all();
}

}  // namespace td
