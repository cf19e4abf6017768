#pragma once
// The main shell's first tab ("Tugas"): the personal reading card, the next group task in a large
// card and the user's other tasks in rows. A thin view over HomeScreenState.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <memory>
#include <vector>

#include "core/liveness.h"
#include "frame/home_state.h"
#include "ui/app_context.h"
#include "ui/icons.h"
#include "ui/keys.h"
#include "ui/lazy_list.h"
#include "ui/navigator.h"

namespace td {

class UpdateBanner;

// A linear bar (corners 4) or a ring (stroke 3.5) of a 0..1 value over the sand track.
class ProgressMark : public Gtk::DrawingArea {
public:
  enum class Shape { bar, ring };
  ProgressMark(Shape shape, double value, Color color);
  double value() const { return value_; }
  Color color() const { return color_; }

protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

private:
  Shape shape_;
  double value_;
  Color color_;
};

// What a panel control keeps between its edge and its content: its focus ring lies there.
inline constexpr int kRingRoom = 8;

// The big card of the next task.
class HeroCard : public Gtk::EventBox {
public:
  HeroCard(const HomePair& pair, bool tartilOn, std::function<void()> onOpen, std::function<void()> onRead,
           std::function<void()> onGiveBack);
  Gtk::Label& tagLabel() { return *tag_; }
  Gtk::Label& verseLabel() { return *verse_; }
  Gtk::Label& detailLabel() { return *detail_; }
  Gtk::Label& readLabel() { return *readLabel_; }
  Gtk::Button& readButton() { return *read_; }
  Gtk::Button& giveBackButton() { return *giveBack_; }
  ProgressMark& progress() { return *progress_; }
  // The card's keyboard control (its texts and bar) and what it holds.
  Gtk::EventBox& head() { return *head_; }
  Gtk::Box& texts() { return *texts_; }
  bool sparkleShown() const { return sparkle_ != nullptr; }
  void open() { onOpen_(); }

protected:
  bool on_button_release_event(GdkEventButton* event) override;

private:
  std::function<void()> onOpen_;
  Gtk::Label *tag_ = nullptr, *verse_ = nullptr, *detail_ = nullptr, *readLabel_ = nullptr;
  Gtk::Button *read_ = nullptr, *giveBack_ = nullptr;
  Gtk::EventBox* head_ = nullptr;
  Gtk::Box* texts_ = nullptr;
  ProgressMark* progress_ = nullptr;
  ui::IconView* sparkle_ = nullptr;
};

// One of the other tasks.
class TaskRowView : public Gtk::EventBox {
public:
  TaskRowView(const HomePair& pair, std::function<void()> onOpen);
  Gtk::Label& titleLabel() { return *title_; }
  Gtk::Label& subtitleLabel() { return *subtitle_; }
  bool checked() const { return checked_; }
  ProgressMark* ring() { return ring_; }
  void open() { onOpen_(); }

protected:
  bool on_button_release_event(GdkEventButton* event) override;

private:
  std::function<void()> onOpen_;
  Gtk::Label *title_ = nullptr, *subtitle_ = nullptr;
  bool checked_ = false;
  ProgressMark* ring_ = nullptr;
};

class HomeScreen : public Gtk::Box, private HomeHost {
public:
  HomeScreen(const AppContext& context, std::function<void()> onLogout);
  ~HomeScreen() override;

  HomeScreenState& state() { return *state_; }
  // What is shown now (nullptr / empty where absent).
  HeroCard* heroCard() const { return hero_; }
  // The other tasks' rows built now (those near the view), in the list's order.
  std::vector<TaskRowView*> rows() const;
  // The list of the other tasks, and the scrolled window of the tab's column.
  ui::LazyList* taskList() const { return taskList_; }
  Gtk::ScrolledWindow* scroller() const { return scroll_; }
  Gtk::Label* heading() const { return heading_; }
  Gtk::Widget* ngajiCard() const { return ngajiCard_; }
  Gtk::Button* exploreButton() const { return explore_; }
  Gtk::Label* errorLabel() const { return error_; }
  Gtk::Button* retryButton() const { return retry_; }
  bool spinnerShown() const { return spinner_; }
  // Pull-to-refresh: reloads at once, without waiting for the answers.
  void pullToRefresh();

private:
  // HomeHost
  bool shown() const override;
  void rebuild() override;
  void showMessage(std::string text) override;
  Task<std::optional<std::string>> openTaskDetail(const api::TugasItem& task, const std::string& grup, bool tartilOn,
                                                  std::function<void(bool)> onTartilChanged) override;
  Task<void> openReading(ReadingArgs args) override;
  Task<std::optional<bool>> confirmGiveBack(std::string title, std::string body) override;
  void ngajiArrived(const api::NgajiSendiri& ngaji) override;

  ui::Navigator& navigator();
  Gtk::ScrolledWindow* scrollable(Gtk::Widget* column);
  Gtk::Widget* buildList();
  Gtk::Widget* buildError();
  Gtk::Widget* buildEmpty();

  AppContext context_;
  std::function<void()> onLogout_;
  std::unique_ptr<HomeScreenState> state_;
  Gtk::Box* body_ = nullptr;
  std::unique_ptr<UpdateBanner> banner_;
  std::uint64_t bannerReload_ = 0;
  double keptScroll_ = 0;
  HeroCard* hero_ = nullptr;
  ui::LazyList* taskList_ = nullptr;
  Gtk::Label* heading_ = nullptr;
  Gtk::Widget* ngajiCard_ = nullptr;
  Gtk::Button* explore_ = nullptr;
  Gtk::Label* error_ = nullptr;
  Gtk::Button* retry_ = nullptr;
  Gtk::ScrolledWindow* scroll_ = nullptr;
  bool spinner_ = false;
  bool building_ = false;
  // The keyboard stays on its control across the reloads (back from a reading, the tab loads anew).
  ui::FocusKeeper focusKeeper_{*this};
  LiveToken live_;
};

}  // namespace td
