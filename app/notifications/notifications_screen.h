#pragma once
// The notification inbox ("Pemberitahuan"): today's notifications and the earlier ones in two cards,
// each row with its type's icon, title, age, text and "Lihat detail →" where it links somewhere;
// further pages load as the list nears its end. Rows are built only while in view. A thin view over
// NotificationsScreenState.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/stack.h>

#include <functional>
#include <memory>
#include <vector>

#include "core/liveness.h"
#include "notifications/notifications_state.h"
#include "social/list_pane.h"
#include "ui/app_context.h"

namespace td {

// One notification. A row with a link is a flat button (the keyboard reaches it); one without is
// not tappable.
class NotificationRow : public Gtk::Box {
public:
  NotificationRow(const api::AppNotification& notification, std::function<void()> onOpen);
  Gtk::Label& titleLabel() { return *title_; }
  Gtk::Label& ageLabel() { return *age_; }
  Gtk::Label* bodyLabel() { return body_; }
  // The footer's texts in order (label, "  ·  ", "Lihat detail →"), empty without a footer.
  std::vector<Gtk::Label*> footer() const { return footer_; }
  ui::IconView& icon() { return *icon_; }
  // The button of a linked row, else nullptr.
  Gtk::Button* button() { return button_; }

private:
  Gtk::Label* title_ = nullptr;
  Gtk::Label* age_ = nullptr;
  Gtk::Label* body_ = nullptr;
  std::vector<Gtk::Label*> footer_;
  ui::IconView* icon_ = nullptr;
  Gtk::Button* button_ = nullptr;
};

class NotificationsScreen : public Gtk::Box, private ui::ScreenHost {
public:
  explicit NotificationsScreen(const AppContext& context);
  ~NotificationsScreen() override;

  NotificationsScreenState& state() { return *state_; }
  // What is shown now (nullptr / empty where absent).
  bool spinnerShown() const;
  Gtk::Label* errorLabel() const;
  Gtk::Button* retryButton() const;
  Gtk::Label* emptyLabel() const;
  // The section titles built now, in order ("Hari ini", "Sebelumnya").
  std::vector<Gtk::Label*> sectionLabels() const;
  // The rows built now, in list order, each with the index of its notification in state().items().
  std::vector<std::pair<std::size_t, NotificationRow*>> rows() const;
  // Whether the end's progress indicator is built.
  bool endIndicatorBuilt() const;
  ListPane& list() { return *list_; }

private:
  enum class Mode { spinner, error, empty, list };
  struct Item {
    enum class Kind { heading, row, end } kind;
    std::size_t index = 0;  // heading: 0 today, 1 earlier; row: the notification
    bool first = false, last = false;
    bool operator==(const Item&) const = default;
  };

  // ScreenHost
  bool shown() const override;
  void rebuild() override;
  void showMessage(std::string text) override;

  Gtk::Widget* buildRow(std::size_t index);
  bool rowFocusable(std::size_t index) const;
  std::vector<Item> items() const;
  void checkEnd();

  AppContext context_;
  std::unique_ptr<NotificationsScreenState> state_;
  Gtk::Stack* views_ = nullptr;
  ListPane* list_ = nullptr;
  Mode mode_ = Mode::spinner;
  std::vector<Item> shown_;
  std::uint64_t shownGeneration_ = 0;
  double lastValue_ = -1;
  LiveToken live_;
};

}  // namespace td
