#pragma once
// The home tab's logic, without widgets: the user's group tasks flattened into one list, the hero
// task, the labels, and what opening, reading and giving back a task do. The view (home_tab.h) is
// the host that pushes pages, asks and shows snack bars.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "api/models/assignments.h"
#include "api/models/personal.h"
#include "auth/auth.h"
#include "core/liveness.h"
#include "core/observable.h"
#include "core/task.h"
#include "mushaf/reading_args.h"
#include "ui/app_context.h"
#include "ui/screen_host.h"

namespace td {

// One task with the name of its group.
struct HomePair {
  std::string grup;
  api::TugasItem task;
};

// Group by group, task by task, in the order of the answer.
std::vector<HomePair> flattenTasks(std::vector<api::TugasGroup> groups);
// The first task neither finished nor "gagal"; else the first unfinished one; else none.
std::optional<std::size_t> heroIndex(const std::vector<HomePair>& pairs);
// "Halaman 12" or "Halaman 12–14".
std::string pageLabel(const api::TugasItem& task);
// The task's ayah range (surahAyahLatin).
std::string verseLabel(const api::TugasItem& task);
// persen / 100 limited to 0..1.
double progressFraction(double persen);
bool isGagal(const api::TugasItem& task);

inline constexpr const char* kTartilNeedsModel =
    "Mode Tartil butuh model di HP. Buka Menu → Model & data untuk mengunduhnya.";

// The view's side of the tab.
class HomeHost : public ui::ScreenHost {
public:
  // The task's detail page; its result: "read", "delete" or nothing.
  virtual Task<std::optional<std::string>> openTaskDetail(const api::TugasItem& task, const std::string& grup,
                                                          bool tartilOn, std::function<void(bool)> onTartilChanged) = 0;
  // Ends when the reading screen is closed or replaced.
  virtual Task<void> openReading(ReadingArgs args) = 0;
  // The give-back question: yes, no, or nothing when dismissed.
  virtual Task<std::optional<bool>> confirmGiveBack(std::string title, std::string body) = 0;
  // A new personal reading state arrived (the view starts the khatam check).
  virtual void ngajiArrived(const api::NgajiSendiri& ngaji) = 0;
};

class HomeScreenState {
public:
  enum class Load { pending, failed, done };

  HomeScreenState(AppContext context, std::function<void()> onLogout, HomeHost& host);
  ~HomeScreenState();
  HomeScreenState(const HomeScreenState&) = delete;
  HomeScreenState& operator=(const HomeScreenState&) = delete;

  // Reloads and follows the data revision until dispose (or destruction).
  void start();
  void dispose();
  // Both requests at once; the list follows only the latest reload's task request.
  void reload();

  Load load() const { return load_; }
  // The failed request's message, "Exception: " removed.
  const std::string& error() const { return error_; }
  const std::vector<HomePair>& pairs() const { return pairs_; }
  const std::optional<api::NgajiSendiri>& ngaji() const { return ngaji_; }
  std::uint64_t reloads() const { return generation_; }

  // Required tartil, else the user's choice on the detail page, else no.
  bool tartilOn(const api::TugasItem& task) const;

  Task<void> openTask(api::TugasItem task, std::string grup);
  Task<void> readTask(api::TugasItem task);
  Task<void> deleteTask(api::TugasItem task);

private:
  Task<void> loadNgaji();
  Task<void> loadTasks(std::uint64_t generation);
  bool here() const;

  AppContext context_;
  Auth auth_;
  std::function<void()> onLogout_;
  HomeHost& host_;
  Load load_ = Load::pending;
  std::string error_;
  std::vector<HomePair> pairs_;
  std::optional<api::NgajiSendiri> ngaji_;
  std::map<std::int64_t, bool> tartilOverrides_;
  std::uint64_t generation_ = 0;
  Subscription revision_;
  LiveToken live_;
};

}  // namespace td
