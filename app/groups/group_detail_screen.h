#pragma once
// A group's page: the header with the photo and "Gabung grup", the entry chips, the organisation
// consent card, the task filter and the task rows with their actions, under the busy layer. A thin
// view over GroupDetailScreenState; it pushes the screens the page opens.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/liveness.h"
#include "groups/group_detail_state.h"
#include "groups/group_widgets.h"
#include "groups/org_consent_card.h"
#include "ui/app_context.h"
#include "ui/busy_overlay.h"
#include "ui/keys.h"
#include "ui/kit.h"
#include "ui/lazy_list.h"
#include "ui/navigator.h"
#include "ui/thin_bar.h"

namespace td {

// One task of the page: title, page text, progress, readers, the action and "Lainnya".
class GroupTaskRow : public Gtk::EventBox {
public:
  GroupTaskRow(const api::GroupTask& task, std::optional<TaskAction> action, std::function<void()> onOpen,
               std::function<void()> onAction);
  std::int64_t taskId() const { return taskId_; }
  Gtk::Label& titleLabel() { return *title_; }
  Gtk::Label* pagesLabel() { return pages_; }
  ui::ThinBar* progress() { return progress_; }
  ClaimerStack* readers() { return readers_; }
  Gtk::Button* actionButton() { return action_; }
  Gtk::Button& moreButton() { return *more_; }
  void setBusy(bool busy);

protected:
  bool on_button_release_event(GdkEventButton* event) override;

private:
  std::int64_t taskId_;
  std::function<void()> onOpen_;
  Gtk::Label* title_ = nullptr;
  Gtk::Label* pages_ = nullptr;
  ui::ThinBar* progress_ = nullptr;
  ClaimerStack* readers_ = nullptr;
  Gtk::Button* action_ = nullptr;
  Gtk::Button* more_ = nullptr;
};

class GroupDetailScreen : public Gtk::Box, private GroupDetailHost {
public:
  GroupDetailScreen(const AppContext& context, std::int64_t groupId);
  ~GroupDetailScreen() override;
  std::int64_t groupId() const { return groupId_; }
  GroupDetailScreenState& state() { return *state_; }

  // What is shown now (nullptr / empty where absent).
  bool spinnerShown() const { return view_ == View::spinner; }
  Gtk::Label* errorLabel() { return view_ == View::error ? errorLabel_ : nullptr; }
  Gtk::Label* nameLabel() { return name_; }
  Gtk::Label* subtitleLabel() { return subtitle_; }
  Gtk::Label* descriptionLabel() { return description_; }
  Gtk::Button* joinButton() { return join_; }
  Gtk::Widget* avatar() { return avatar_; }
  bool cameraBadgeShown() const { return cameraBadge_; }
  const std::vector<Gtk::Button*>& chips() const { return chips_; }
  Gtk::Button* chip(const std::string& label) const;
  OrgConsentCard* consentCard() { return consentShown_ ? consent_.get() : nullptr; }
  ui::TdSegmented<bool>* filter() { return filter_; }
  Gtk::Label* sectionHeading() { return heading_; }
  // The task rows built now: those near the view (the list builds no others).
  std::vector<GroupTaskRow*> rows() const;
  GroupTaskRow* row(std::int64_t taskId) const;
  // The list of the tasks shown (its rows are built as they come into view).
  ui::LazyList* taskList() const { return taskList_; }
  Gtk::Label* emptyLabel() { return empty_; }
  Gtk::Button* createTaskButton() { return createTask_; }
  Gtk::Button* showAllButton() { return showAll_; }
  Gtk::Button& shareButton() { return *share_; }
  Gtk::MenuButton* historyMenu() { return history_->get_visible() ? history_ : nullptr; }
  Gtk::Button& historyEntry() { return *historyEntry_; }
  ui::BusyOverlay& busyOverlay() { return *overlay_; }
  Gtk::ScrolledWindow& scroller() { return *scroll_; }

private:
  enum class View { spinner, error, content };

  // GroupDetailHost
  bool shown() const override;
  void rebuild() override;
  void showMessage(std::string text) override;
  Task<void> openReading(ReadingArgs args) override;
  Task<std::optional<TaskSheetChoice>> showTaskSheet(TaskSheetModel model) override;
  Task<bool> confirm(std::string message, std::string confirmLabel, std::string title) override;
  Task<void> shareFromRow(std::string text, std::int64_t taskId) override;

  void buildContent();
  void buildHeader(const api::GroupDetail& g);
  void buildChips(const api::GroupDetail& g);
  void buildConsent(const api::GroupDetail& g);
  void buildTasks(const api::GroupDetail& g);
  void applyBusy();
  void open(std::function<std::unique_ptr<Gtk::Widget>()> screen);
  void shareGroup();

  AppContext context_;
  std::int64_t groupId_;
  std::unique_ptr<GroupDetailScreenState> state_;
  View view_ = View::spinner;
  std::uint64_t shownVersion_ = 0;

  Gtk::Button* share_ = nullptr;
  Gtk::MenuButton* history_ = nullptr;
  Gtk::Button* historyEntry_ = nullptr;
  Gtk::Box* body_ = nullptr;
  ui::BusyOverlay* overlay_ = nullptr;
  Gtk::Label* errorLabel_ = nullptr;
  Gtk::ScrolledWindow* scroll_ = nullptr;
  Gtk::Box* header_ = nullptr;
  Gtk::Box* chipRow_ = nullptr;
  Gtk::Box* consentSlot_ = nullptr;
  Gtk::Box* sectionSlot_ = nullptr;
  Gtk::Box* tasks_ = nullptr;
  // Kept across reloads: its busy flag and error outlive the group it was built with.
  std::unique_ptr<OrgConsentCard> consent_;
  bool consentShown_ = false;

  Gtk::Label* name_ = nullptr;
  Gtk::Label* subtitle_ = nullptr;
  Gtk::Label* description_ = nullptr;
  Gtk::Button* join_ = nullptr;
  Gtk::Widget* avatar_ = nullptr;
  bool cameraBadge_ = false;
  std::vector<Gtk::Button*> chips_;
  ui::TdSegmented<bool>* filter_ = nullptr;
  Gtk::Label* heading_ = nullptr;
  ui::LazyList* taskList_ = nullptr;
  Gtk::Label* empty_ = nullptr;
  Gtk::Button* createTask_ = nullptr;
  Gtk::Button* showAll_ = nullptr;
  ui::FocusKeeper focusKeeper_{*this};
  LiveToken live_;
};

}  // namespace td
