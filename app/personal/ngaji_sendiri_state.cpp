/*
 * Turns the fetched reading and reminder data into card texts and chips, and runs the loads and
 * saves behind them. The edit helpers are pure: they copy a reminder, change the copy and return
 * it, and saveReminder() then shows and sends it. Work that waits on the network or a picker takes
 * a weak mark first and tests it after each wait, because the screen may be gone by then. Reminder
 * saves live in a shared ReminderSaves that can outlast the state, while loads are told apart by a
 * generation number.
 */
#include "personal/ngaji_sendiri_state.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "api/personal.h"
#include "core/attempt.h"
#include "core/errors.h"
#include "core/whole_number.h"
#include "personal/target_sheet.h"

namespace td {

// ---- Texts ----

std::string reminderLabelOf(const std::string& slot) {
  for (const auto& p : kReminderPresets)
    if (slot == p.time) return std::string(p.label) + " \u00B7 " + slot;
  return slot;
}

namespace {
bool hasSlot(const api::NgajiReminder& r, const std::string& time) {
  return std::find(r.slots.begin(), r.slots.end(), time) != r.slots.end();
}
}  // namespace

std::vector<ReminderChip> reminderChips(const api::NgajiReminder& reminder) {
  std::vector<ReminderChip> chips;
  if (!reminder.enabled) return chips;
  // With only "05:30" set, the chips are an add chip for 18:30, the slot chip for 05:30, then "Jam
  // lain".
  for (const auto& p : kReminderPresets)
    if (!hasSlot(reminder, p.time)) chips.push_back({ReminderChip::Kind::add, p.label, p.time});
  for (const auto& slot : reminder.slots) chips.push_back({ReminderChip::Kind::slot, reminderLabelOf(slot), slot});
  chips.push_back({ReminderChip::Kind::other, "Jam lain", ""});
  return chips;
}

api::NgajiReminder reminderSwitched(const api::NgajiReminder& r, bool on) {
  api::NgajiReminder out = r;
  out.enabled = on;
  // Switching off keeps the slots, so switching on again brings them back. Only an empty list is
  // filled, with both presets, so a reminder switched on here has at least one time.
  if (on && out.slots.empty())
    for (const auto& p : kReminderPresets) out.slots.emplace_back(p.time);
  return out;
}

// Does not look for duplicates, so the time must be new: reminderChips() offers only presets that
// are not slots yet, and reminderWithOther() checks first.
api::NgajiReminder reminderAdded(const api::NgajiReminder& r, const std::string& time) {
  api::NgajiReminder out = r;
  out.enabled = true;
  out.slots.push_back(time);
  std::sort(out.slots.begin(), out.slots.end());
  return out;
}

std::optional<api::NgajiReminder> reminderWithOther(const api::NgajiReminder& r, const std::string& time) {
  if (hasSlot(r, time)) return std::nullopt;
  return reminderAdded(r, time);
}

api::NgajiReminder reminderRemoved(const api::NgajiReminder& r, const std::string& slot) {
  api::NgajiReminder out = r;
  // Decided on the count before the erase: two slots give 2 > 1 and stay on, a single one gives 1
  // > 1 and goes off.
  out.enabled = r.slots.size() > 1;
  auto it = std::find(out.slots.begin(), out.slots.end(), slot);
  if (it != out.slots.end()) out.slots.erase(it);
  return out;
}

std::string persenText(double persen) { return std::to_string(roundedWhole(persen)) + "%"; }

double cycleFraction(std::int64_t pagesDone, std::int64_t totalPages) {
  // Zero or negative totals leave before the division. More pages than the total, say 650 of 600,
  // are held at 1.
  if (totalPages <= 0) return 0;
  return std::clamp(static_cast<double>(pagesDone) / static_cast<double>(totalPages), 0.0, 1.0);
}

std::string continueLabel(const api::NgajiSendiri& ngaji) {
  return "Lanjutkan \u00B7 " + (ngaji.positionLabel ? *ngaji.positionLabel : "hal " + std::to_string(ngaji.lastPage));
}

TargetCardView targetCardView(const api::NgajiSendiri& ngaji) {
  const auto& t = ngaji.target;
  const auto& today = ngaji.today;
  TargetCardView v;
  // The order is the priority: kind "none" wins even over a label, a given label wins over built
  // text, and only then do the numbers count, so a "harian" target with 4 pages per day reads "4
  // halaman sehari".
  if (t.kind == "none") {
    v.title = "Tanpa target";
  } else if (t.label) {
    v.title = *t.label;
  } else if (t.kind == "harian") {
    v.title = t.pagesPerDay ? std::to_string(*t.pagesPerDay) + " halaman sehari" : "Target harian";
  } else {
    v.title = t.endDate ? "Khatam " + fmtDate(*t.endDate) : "Target khatam";
  }
  if (today.targetToday)
    v.today = "Hari ini " + std::to_string(today.doneToday) + "/" + std::to_string(*today.targetToday) + " halaman";
  v.message = today.message;
  if (today.estimatedEnd && t.kind == "harian") {
    // A text that does not read as a date shows nothing.
    if (auto end = api::DateTime::parseIso(*today.estimatedEnd)) v.estimate = "Perkiraan khatam " + fmtDate(*end);
  }
  if (t.kind == "none") v.hint = "Pasang target supaya ada porsi harian.";
  v.button = t.aktif() ? "Ubah" : "Atur";
  return v;
}

std::optional<std::string> khatamCountText(std::int64_t khatamSelesai) {
  if (khatamSelesai < 1) return std::nullopt;
  return std::to_string(khatamSelesai) + "\u00D7 khatam";
}

std::string khatamRowSubtitle(const api::NgajiKhatam& khatam) {
  return fmtDate(khatam.finishedAt) + " \u00B7 " + std::to_string(khatam.hari) + " hari";
}

// ---- Reminder saves ----

struct NgajiSendiriScreenState::ReminderSaves {
  // A copy of its own, since saves may still run after the state that began them is gone.
  Auth auth;
  std::optional<api::NgajiReminder> accepted;  // as read, then as last accepted
  // One place, not a queue: a newer edit overwrites an older one that was never sent.
  std::optional<api::NgajiReminder> waiting;   // the newest edit not sent yet
  bool running = false;
  // Set by the screen's state while it lives: a failure with nothing newer waiting.
  std::function<void(const api::NgajiReminder& accepted, std::exception_ptr failure)> onFailed;
};

namespace {

// Outlives the screen: an edit shown before the screen closed is still sent.
Task<void> runReminderSaves(std::shared_ptr<NgajiSendiriScreenState::ReminderSaves> s, api::NgajiReminder next) {
  // Stays true over the whole loop, which makes saveReminder() park later edits here instead of
  // starting a second save that could arrive out of order.
  s->running = true;
  std::exception_ptr failure;
  // If edits B and C come while A is being sent, C replaces B in waiting; when A ends, C is sent
  // and B never is. Each edit is a whole reminder, so skipping B loses nothing that C holds.
  for (;;) {
    failure = co_await attempt(api::saveNgajiReminder(s->auth, next));
    if (!failure) s->accepted = next;
    if (!s->waiting) break;
    next = *std::exchange(s->waiting, std::nullopt);
  }
  s->running = false;
  // Only the last send's failure is left here. If A fails but the waiting C succeeds, nothing is
  // reported; if C fails too, the view goes back to what was accepted before A.
  if (failure && s->onFailed && s->accepted) s->onFailed(*s->accepted, failure);
}

}  // namespace

// ---- State ----

NgajiSendiriScreenState::NgajiSendiriScreenState(Auth auth, NgajiSendiriHost& host)
    : auth_(std::move(auth)),
      host_(host),
      saves_(std::make_shared<ReminderSaves>(ReminderSaves{auth_, {}, {}, false, {}})) {
  // Undoes the edit on screen: saveReminder() showed it before the answer came, so a failure must
  // put the accepted reminder back.
  saves_->onFailed = [this, weak = live_.weak()](const api::NgajiReminder& accepted, std::exception_ptr failure) {
    if (!weak || !host_.shown()) return;
    reminder_ = accepted;
    host_.reminderChanged();
    host_.showMessage("Pengingat gagal disimpan: " + errorText(failure));
  };
}

NgajiSendiriScreenState::~NgajiSendiriScreenState() {
  // Marks waiting coroutines as orphaned, then drops the callback that captures this. A save still
  // running holds its own share of ReminderSaves and goes on without either.
  live_.kill();
  saves_->onFailed = nullptr;
}

bool NgajiSendiriScreenState::here() const { return live_.alive() && host_.shown(); }

void NgajiSendiriScreenState::start() { reload(); }

void NgajiSendiriScreenState::reload() {
  // Makes every earlier read stale: if reload 1 answers after reload 2 began, it carries 1 against
  // a generation_ of 2 and is dropped. ngaji_ is not cleared, so the previous reading stays
  // available meanwhile.
  const std::uint64_t generation = ++generation_;
  load_ = Load::pending;
  error_.clear();
  host_.rebuild();
  spawn(loadState(generation), "[ngaji]");
  // A first read that failed is tried again with every reload until one answers.
  if (!reminder_ && !readingReminder_) spawn(loadReminder(), "[ngaji]");
}

Task<void> NgajiSendiriScreenState::loadState(std::uint64_t generation) {
  auto weak = live_.weak();
  std::optional<api::NgajiSendiri> fetched;
  const auto failure = co_await attempt(api::fetchNgaji(auth_), fetched);
  // A later reload's read decides.
  if (!weak || generation != generation_) co_return;
  if (failure) {
    load_ = Load::failed;
    error_ = errorText(failure);
  } else {
    load_ = Load::done;
    ngaji_ = std::move(fetched);
  }
  // ngaji_ is set before the rebuild that reads it. The body is rebuilt even while the screen is
  // not shown, but loaded() waits for a visible one.
  host_.rebuild();
  if (!failure && host_.shown()) host_.loaded(*ngaji_);
}

Task<void> NgajiSendiriScreenState::loadReminder() {
  auto weak = live_.weak();
  readingReminder_ = true;
  std::optional<api::NgajiReminder> fetched;
  // A failure is swallowed without a message: fetched stays empty and reminder_ remains absent,
  // which is what lets a later reload ask again.
  try {
    auto read = api::fetchNgajiReminder(auth_);
    fetched = co_await read;
  } catch (...) {
  }
  if (!weak) co_return;
  readingReminder_ = false;
  if (!fetched || reminder_ || !host_.shown()) co_return;
  reminder_ = fetched;
  // The base that a failed save returns to. It is set before any edit is possible, because edits
  // need reminder_.
  if (!saves_->accepted) saves_->accepted = fetched;
  host_.reminderChanged();
}

void NgajiSendiriScreenState::saveReminder(api::NgajiReminder updated) {
  reminder_ = updated;
  host_.reminderChanged();
  if (saves_->running) {
    saves_->waiting = std::move(updated);
    return;
  }
  spawn(runReminderSaves(saves_, std::move(updated)), "[ngaji]");
}

void NgajiSendiriScreenState::setReminderEnabled(bool on) {
  // Setting the value already held sends nothing, so a switch that merely repeats the state causes
  // no save.
  if (!reminder_ || reminder_->enabled == on) return;
  saveReminder(reminderSwitched(*reminder_, on));
}

void NgajiSendiriScreenState::addPreset(const std::string& time) {
  if (!reminder_) return;
  saveReminder(reminderAdded(*reminder_, time));
}

Task<void> NgajiSendiriScreenState::addOtherTime() {
  auto weak = live_.weak();
  auto asked = host_.pickTime("20:00");
  const std::optional<std::string> time = co_await asked;
  if (!time || !weak || !reminder_) co_return;
  // Built from what is shown now, after the picker.
  if (auto updated = reminderWithOther(*reminder_, *time)) saveReminder(std::move(*updated));
}

void NgajiSendiriScreenState::removeSlot(const std::string& slot) {
  if (!reminder_) return;
  saveReminder(reminderRemoved(*reminder_, slot));
}

Task<void> NgajiSendiriScreenState::changeTarget() {
  if (!ngaji_) co_return;
  auto weak = live_.weak();
  auto asked = host_.pickTarget(ngaji_->target);
  std::optional<api::NgajiTarget> chosen = co_await asked;
  // Tested after both waits, the picker and the save, since the screen can close during either.
  if (!chosen || !weak || !host_.shown()) co_return;
  const auto failure = co_await attempt(api::saveNgajiTarget(auth_, *chosen));
  if (!weak || !host_.shown()) co_return;
  if (failure) {
    host_.showMessage("Target gagal disimpan: " + errorText(failure));
    co_return;
  }
  // The target is not changed locally; the fresh read brings it together with the day's figures.
  reload();
}

Task<void> NgajiSendiriScreenState::continueReading() {
  if (!ngaji_) co_return;
  auto weak = live_.weak();
  auto reading = host_.openReading(*ngaji_);
  co_await reading;
  if (weak && host_.shown()) reload();
}

}  // namespace td
