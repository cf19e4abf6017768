/*
 * Builds the page for administering a group and answers the questions its state object asks. A tap
 * on a row spawns a task on the state, which calls back through the host interface to open
 * dialogs, show messages or ask for a redraw. The row callbacks look up state_ only when tapped,
 * so the rows may be built before or after it is set. rebuild() copies the busy flag and label
 * onto the widgets.
 */
#include "groups/group_manage_screen.h"

#include <gtkmm/scrolledwindow.h>

#include "ui/overlays.h"
#include "ui/readable_width.h"
#include "ui/title_bar.h"

namespace td {

GroupManageScreen::GroupManageScreen(const AppContext& context, api::GroupDetail detail)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), context_(context) {
  get_style_context()->add_class("td-page");
  pack_start(*ui::titleBar("Kelola grup", true), Gtk::PACK_SHRINK);
  auto* layers = Gtk::make_managed<Gtk::Overlay>();
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  auto* width = Gtk::make_managed<ui::ReadableWidth>();
  cards_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  cards_->set_margin_start(20);
  cards_->set_margin_end(20);
  cards_->set_margin_top(8);
  cards_->set_margin_bottom(24);
  width->add(*cards_);
  scroll->add(*width);
  layers->add(*scroll);
  overlay_ = Gtk::make_managed<ui::BusyOverlay>();
  layers->add_overlay(*overlay_);
  pack_start(*layers, Gtk::PACK_EXPAND_WIDGET);
  show_all();
  state_ = std::make_unique<GroupManageScreenState>(context_, std::move(detail), static_cast<GroupManageHost&>(*this));
  buildRows();
  // Started last, so that a data revision arriving from here on finds the rows and the overlay
  // already built.
  state_->start();
}

GroupManageScreen::~GroupManageScreen() {
  // Killing the token first makes shown() false and rebuild() return early during teardown. The
  // state holds a reference to this host, so it goes before the other members do.
  live_.kill();
  state_.reset();
}

bool GroupManageScreen::shown() const {
  return live_.alive() && ui::Navigator::of(const_cast<GroupManageScreen&>(*this)) != nullptr;
}

void GroupManageScreen::buildRows() {
  // The actions passed in are plain lambdas that return the state's own coroutine, so no coroutine
  // frame depends on a lambda's captures.
  auto tap = [](std::function<Task<void>()> action) -> std::function<void()> {
    return [action = std::move(action)] { spawn(action(), "[manage]"); };
  };
  add_ = Gtk::make_managed<ui::TdRow>(ui::TdRowArgs{ui::icons::plus, "Tambah tugas", "Per halaman atau surat & ayat",
                                                    tap([this] { return state_->addTask(); })});
  divide_ = Gtk::make_managed<ui::TdRow>(ui::TdRowArgs{ui::Icon{"auto-divide"}, "Bagi otomatis", "30 bagian = per juz",
                                                       tap([this] { return state_->autoDivide(); })});
  cards_->pack_start(*Gtk::make_managed<ui::TdGroup>(std::vector<Gtk::Widget*>{add_, divide_}), Gtk::PACK_SHRINK);
  photo_ = Gtk::make_managed<ui::TdRow>(
      ui::TdRowArgs{ui::icons::camera, "Ganti foto grup", std::nullopt, tap([this] { return state_->changePhoto(); })});
  cards_->pack_start(*Gtk::make_managed<ui::TdGroup>(std::vector<Gtk::Widget*>{photo_}), Gtk::PACK_SHRINK);
  cards_->show_all();
}

void GroupManageScreen::rebuild() {
  // state_ is still null while the state's constructor runs, and null again after the destructor
  // resets it.
  if (!live_.alive() || !state_) return;
  // While an action runs the rows take no taps.
  const bool busy = state_->busy();
  for (auto* row : {add_, divide_, photo_}) row->set_sensitive(!busy);
  overlay_->set(busy, state_->busyLabel());
}

void GroupManageScreen::showMessage(std::string text) {
  if (auto* nav = ui::Navigator::of(*this)) ui::showSnackBar(*nav, text);
}

Task<std::optional<NewTask>> GroupManageScreen::askNewTask() {
  auto* nav = ui::Navigator::of(*this);
  // Without a navigator the answer is the same as a cancelled dialog, and addTask() ends without a
  // request.
  if (!nav) co_return std::nullopt;
  auto shown = showAddTaskDialog(*nav);
  co_return co_await shown;
}

Task<std::optional<AutoDivide>> GroupManageScreen::askAutoDivide(std::int64_t activeTaskCount) {
  auto* nav = ui::Navigator::of(*this);
  if (!nav) co_return std::nullopt;
  auto shown = showAutoDivideDialog(*nav, activeTaskCount);
  co_return co_await shown;
}

Task<bool> GroupManageScreen::confirm(std::string message, std::string confirmLabel, std::string title) {
  auto* nav = ui::Navigator::of(*this);
  // No question could be put, so the answer is no and autoDivide() replaces nothing.
  if (!nav) co_return false;
  auto asked = confirmGroupAction(*nav, std::move(message), std::move(confirmLabel), std::move(title));
  co_return co_await asked;
}

}  // namespace td
