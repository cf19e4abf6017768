#pragma once
// The personal reading screen's logic, without widgets: the texts of its cards, the reminder's
// chips and edits with their saves, the target change and the reloads. The view
// (ngaji_sendiri_screen.h) is the host that pushes pages, opens pickers and shows snack bars.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/models/personal.h"
#include "auth/auth.h"
#include "core/liveness.h"
#include "core/task.h"
#include "ui/screen_host.h"

namespace td {

// ---- Texts ----

struct ReminderPreset {
  const char* time;
  const char* label;
};
inline constexpr ReminderPreset kReminderPresets[] = {{"05:30", "Ba'da Subuh"}, {"18:30", "Ba'da Maghrib"}};

// "Ba'da Subuh · 05:30" for a preset's time, else the slot alone.
std::string reminderLabelOf(const std::string& slot);

struct ReminderChip {
  enum class Kind { add, slot, other };
  Kind kind;
  std::string label;
  std::string time;  // add: the preset's time; slot: the slot; other: ""
  bool operator==(const ReminderChip&) const = default;
};
// The chips under the switch: presets not yet set, the slots, "Jam lain"; none while switched off.
std::vector<ReminderChip> reminderChips(const api::NgajiReminder& reminder);

// The edits of the reminder card. Additions sort the slots as text (the order of the day for HH:MM).
api::NgajiReminder reminderSwitched(const api::NgajiReminder& r, bool on);
api::NgajiReminder reminderAdded(const api::NgajiReminder& r, const std::string& time);
// "Jam lain": nothing when the time already is a slot.
std::optional<api::NgajiReminder> reminderWithOther(const api::NgajiReminder& r, const std::string& time);
// Removes the slot's first occurrence; removing the last one switches the reminder off.
api::NgajiReminder reminderRemoved(const api::NgajiReminder& r, const std::string& slot);

// persen rounded half away from zero, with "%": 49.5 gives "50%".
std::string persenText(double persen);
// pagesDone / totalPages in 0..1 (0 without pages).
double cycleFraction(std::int64_t pagesDone, std::int64_t totalPages);
// "Lanjutkan · <positionLabel>", or "Lanjutkan · hal <lastPage>".
std::string continueLabel(const api::NgajiSendiri& ngaji);

struct TargetCardView {
  std::string title;
  std::optional<std::string> today;     // "Hari ini 3/10 halaman"
  std::optional<std::string> message;   // the service's note
  std::optional<std::string> estimate;  // "Perkiraan khatam …" (daily targets)
  std::optional<std::string> hint;      // kind "none"
  std::string button;                   // "Ubah" or "Atur"
  bool operator==(const TargetCardView&) const = default;
};
TargetCardView targetCardView(const api::NgajiSendiri& ngaji);

// "<n>× khatam", none below 1.
std::optional<std::string> khatamCountText(std::int64_t khatamSelesai);
// "<fmtDate(finishedAt)> · <hari> hari".
std::string khatamRowSubtitle(const api::NgajiKhatam& khatam);

// ---- The screen's state ----

// The view's side of the screen.
// rebuild(): the load changed, the whole body again.
class NgajiSendiriHost : public ui::ScreenHost {
public:
  // The reminder changed: its card again.
  virtual void reminderChanged() = 0;
  // Ends when the reading session has been closed.
  virtual Task<void> openReading(api::NgajiSendiri ngaji) = 0;
  virtual Task<std::optional<api::NgajiTarget>> pickTarget(api::NgajiTarget current) = 0;
  virtual Task<std::optional<std::string>> pickTime(std::string initial) = 0;
  // A load succeeded (the khatam check runs).
  virtual void loaded(const api::NgajiSendiri& ngaji) = 0;
};

class NgajiSendiriScreenState {
public:
  enum class Load { pending, failed, done };

  NgajiSendiriScreenState(Auth auth, NgajiSendiriHost& host);
  ~NgajiSendiriScreenState();
  NgajiSendiriScreenState(const NgajiSendiriScreenState&) = delete;
  NgajiSendiriScreenState& operator=(const NgajiSendiriScreenState&) = delete;

  // The first reload and the read of the reminder.
  void start();
  // The state read again (the body shows its progress indicator meanwhile); the reminder too while
  // it is still absent.
  void reload();

  Load load() const { return load_; }
  // The failed read's full text form ("Exception: " kept).
  const std::string& error() const { return error_; }
  const std::optional<api::NgajiSendiri>& ngaji() const { return ngaji_; }
  const std::optional<api::NgajiReminder>& reminder() const { return reminder_; }
  // A read of the reminder is under way (a reload then starts no second one).
  bool readingReminder() const { return readingReminder_; }
  std::uint64_t reloads() const { return generation_; }

  // Reminder edits (nothing while the reminder is absent).
  void setReminderEnabled(bool on);
  void addPreset(const std::string& time);
  Task<void> addOtherTime();
  void removeSlot(const std::string& slot);

  Task<void> changeTarget();
  Task<void> continueReading();

  // Saves the reminder one at a time: the shown one is the newest edit; the newest waiting edit goes
  // when the running save ends; a failure with nothing newer waiting shows the last one accepted.
  struct ReminderSaves;

private:
  Task<void> loadState(std::uint64_t generation);
  Task<void> loadReminder();
  void saveReminder(api::NgajiReminder updated);
  bool here() const;

  Auth auth_;
  NgajiSendiriHost& host_;
  Load load_ = Load::pending;
  std::string error_;
  std::optional<api::NgajiSendiri> ngaji_;
  std::optional<api::NgajiReminder> reminder_;
  bool readingReminder_ = false;
  std::shared_ptr<ReminderSaves> saves_;
  std::uint64_t generation_ = 0;
  LiveToken live_;
};

}  // namespace td
