#include "groups/group_manage_screen.h"

#include <gtkmm/scrolledwindow.h>

#include "api/groups.h"
#include "ui/overlays.h"
#include "ui/readable_width.h"
#include "ui/title_bar.h"

namespace td {

std::string replaceAllMessage(std::int64_t count, std::int64_t parts) {
  return "Semua " + std::to_string(count) + " tugas aktif akan dihapus dan diganti " + std::to_string(parts) +
         " bagian baru.\n\nTugas periode khatam yang sudah diarsipkan tetap aman.";
}

std::string autoDivideResultText(std::int64_t created, std::int64_t removed) {
  if (removed >= 1)
    return std::to_string(created) + " tugas dibuat, " + std::to_string(removed) + " tugas lama diganti.";
  return std::to_string(created) + " tugas dibuat.";
}

namespace {

api::NewGroupTask toRequest(const NewTask& t) {
  api::NewGroupTask r;
  r.tartil = t.tartilRequired;
  r.note = t.note;
  r.dueDate = t.due;
  r.pageStart = t.pageStart;
  r.pageEnd = t.pageEnd;
  r.surahStart = t.surahStart;
  r.ayahStart = t.ayahStart;
  r.surahEnd = t.surahEnd;
  r.ayahEnd = t.ayahEnd;
  return r;
}

// The add action: the call, then its message while the screen is still there.
Task<void> addAndSay(Auth auth, std::int64_t groupId, NewTask task, std::function<void()> done) {
  auto add = api::addGroupTask(std::move(auth), groupId, toRequest(task));
  co_await add;
  done();
}

Task<void> divideAndSay(Auth auth, std::int64_t groupId, AutoDivide divide,
                        std::function<void(api::AutoDivideResult)> done) {
  auto call = api::autoDivideTasks(std::move(auth), groupId, divide.parts, divide.replace, divide.due);
  const auto result = co_await call;
  done(result);
}

}  // namespace

GroupManageScreenState::GroupManageScreenState(const AppContext& context, api::GroupDetail detail,
                                               GroupManageHost& host)
    : GroupActionsMixin(host, context.signals), auth_(context.auth), g_(std::move(detail)), host_(host) {}

GroupManageScreenState::~GroupManageScreenState() { dispose(); }

void GroupManageScreenState::start() {
  revision_ = signals()->dataRevision.listen([this](const std::int64_t&) { spawn(refresh(), "[manage]"); });
}

void GroupManageScreenState::dispose() { revision_ = Subscription(); }

Task<void> GroupManageScreenState::refresh() {
  auto weak = live_.weak();
  std::optional<api::GroupDetail> fresh;
  try {
    auto request = api::groupDetail(auth_, g_.id);
    fresh = co_await request;
  } catch (...) {
    co_return;  // the last detail stays
  }
  if (!weak || !shown()) co_return;
  g_ = std::move(*fresh);
  host_.rebuild();
}

Task<void> GroupManageScreenState::addTask() {
  if (busy()) co_return;
  auto weak = live_.weak();
  auto ask = host_.askNewTask();
  const auto task = co_await ask;
  if (!task || !weak) co_return;
  auto run = runAction(
      [this, weak, auth = auth_, id = g_.id, t = *task]() {
        return addAndSay(auth, id, t, [this, weak] {
          if (weak) snack("Tugas ditambahkan.");
        });
      },
      std::string("Menambahkan tugas\u2026"));
  co_await run;
}

Task<void> GroupManageScreenState::autoDivide() {
  if (busy()) co_return;
  auto weak = live_.weak();
  const api::GroupDetail group = g_;  // the whole flow uses the group as it is now
  const auto count = static_cast<std::int64_t>(group.tugas.size());
  auto ask = host_.askAutoDivide(count);
  const auto divide = co_await ask;
  if (!divide || !weak || !shown()) co_return;
  if (divide->replace && count > 0) {
    auto confirm = host_.confirm(replaceAllMessage(count, divide->parts), "Ganti", "Ganti semua tugas?");
    const bool yes = co_await confirm;
    if (!yes || !weak) co_return;
  }
  auto run = runAction(
      [this, weak, auth = auth_, id = group.id, d = *divide]() {
        return divideAndSay(auth, id, d, [this, weak](api::AutoDivideResult r) {
          if (weak) snack(autoDivideResultText(r.created, r.removed));
        });
      },
      "Membuat " + std::to_string(divide->parts) + " tugas\u2026");
  co_await run;
}

Task<void> GroupManageScreenState::changePhoto() {
  if (busy()) co_return;
  auto change = changeGroupPhoto(auth_, g_.id, runner());
  co_await change;
}

// ---- The screen ----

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
  state_->start();
}

GroupManageScreen::~GroupManageScreen() {
  live_.kill();
  state_.reset();
}

bool GroupManageScreen::present() const {
  return live_.alive() && ui::Navigator::of(const_cast<GroupManageScreen&>(*this)) != nullptr;
}

void GroupManageScreen::buildRows() {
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
  if (!live_.alive() || !state_) return;
  // While an action runs the rows take no taps.
  const bool busy = state_->busy();
  for (auto* row : {add_, divide_, photo_}) row->set_sensitive(!busy);
  overlay_->set(busy, state_->busyLabel());
}

void GroupManageScreen::showSnack(const std::string& text) {
  if (auto* nav = ui::Navigator::of(*this)) ui::showSnackBar(*nav, text);
}

Task<std::optional<NewTask>> GroupManageScreen::askNewTask() {
  auto* nav = ui::Navigator::of(*this);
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
  if (!nav) co_return false;
  auto asked = confirmGroupAction(*nav, std::move(message), std::move(confirmLabel), std::move(title));
  co_return co_await asked;
}

}  // namespace td
