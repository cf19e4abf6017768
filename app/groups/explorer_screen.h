#pragma once
// The main shell's "Jelajah" tab: the search field, the list/grid switch and the create button over
// the groups found, as rows or as a grid of cards; each opens its group's page. The create sheet
// collects a new group's name, description and photo. Thin views over explorer_state.h.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/fixed.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stack.h>
#include <gtkmm/textview.h>

#include <memory>
#include <vector>

#include "core/liveness.h"
#include "groups/explorer_state.h"
#include "ui/app_context.h"
#include "ui/icons.h"
#include "ui/lazy_list.h"
#include "ui/net_image.h"

namespace td {

// A group's avatar: its photo in a rounded square, or the initial on light green, with the khatam
// badge over the lower right corner when the group has khatams.
class GroupAvatar : public Gtk::Fixed {
public:
  GroupAvatar(const api::GroupSummary& group, int size);
  // The badge's text ("3×"), or "" without one.
  const std::string& badge() const { return badge_; }
  // The picture (null without a photo address).
  ui::NetImage* image() { return image_; }
  const std::string& letter() const { return letter_; }
  // The badge's pill (null without one).
  Gtk::Widget* pill() { return pill_; }

protected:
  // The square alone: the badge hangs over its corner without pushing the row's texts.
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

private:
  int size_;
  std::string badge_;
  std::string letter_;
  ui::NetImage* image_ = nullptr;
  Gtk::Widget* pill_ = nullptr;
};

// One group as a row (list) or a card (grid); a press opens it.
class GroupEntry : public Gtk::Button {
public:
  GroupEntry(const api::GroupSummary& group, bool card, std::function<void()> onOpen);
  std::int64_t groupId() const { return id_; }
  Gtk::Label& nameLabel() { return *name_; }
  Gtk::Label& metaLabel() { return *meta_; }
  GroupAvatar& avatar() { return *avatar_; }

protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;

private:
  std::int64_t id_;
  bool card_;
  Gtk::Label* name_ = nullptr;
  Gtk::Label* meta_ = nullptr;
  GroupAvatar* avatar_ = nullptr;
};

class CreateGroupSheet : public Gtk::Box {
public:
  // `close` ends the sheet with the new group.
  explicit CreateGroupSheet(std::function<void(NewGroup)> close);
  ~CreateGroupSheet() override;
  CreateGroupSheetState& state() { return state_; }
  Gtk::Entry& nameEntry() { return name_; }
  Gtk::TextView& descriptionView() { return description_; }
  Gtk::Button& photoButton() { return *photo_; }
  Gtk::Button& createButton() { return *create_; }
  // The picked photo as the circle shows it (null while none).
  Glib::RefPtr<Gdk::Pixbuf> photoShown() const { return picture_; }

private:
  void update();

  CreateGroupSheetState state_;
  std::function<void(NewGroup)> close_;
  Gtk::Entry name_;
  Gtk::TextView description_;
  Gtk::Button* photo_ = nullptr;
  Gtk::Button* create_ = nullptr;
  Glib::RefPtr<Gdk::Pixbuf> picture_;
  Glib::RefPtr<Gdk::Pixbuf> scaled_;
  LiveToken live_;
};

class ExplorerScreen : public Gtk::Box, private ExplorerHost {
public:
  explicit ExplorerScreen(const AppContext& context);
  ~ExplorerScreen() override;
  ExplorerScreenState& state() { return *state_; }

  Gtk::Entry& searchEntry() { return search_; }
  Gtk::Button& viewButton() { return *view_; }
  Gtk::Button& createButton() { return *create_; }
  bool spinnerShown() const;
  // The empty view's text and its create button while they show, else nullptr.
  Gtk::Label* emptyLabel();
  Gtk::Button* emptyCreateButton();
  // The rows (list view) or the pairs of cards (grid view); only those near the view are built.
  ui::LazyList* list() { return list_; }
  // The entries built now, in order.
  std::vector<GroupEntry*> entries() const;
  Gtk::ScrolledWindow& scroller() { return *scroll_; }

private:
  // ExplorerHost
  bool shown() const override;
  void rebuild() override;
  void showMessage(std::string text) override;
  Task<void> openGroupPage(std::int64_t groupId) override;
  Task<std::optional<NewGroup>> showCreateSheet() override;

  void fillList();
  Gtk::Widget* makeRow(std::size_t index);
  // Back from a group's page, once its search is shown again: the keyboard on that group's entry.
  void returnToGroup();

  AppContext context_;
  std::unique_ptr<ExplorerScreenState> state_;
  Gtk::Entry search_;
  Gtk::Button* view_ = nullptr;
  ui::IconView* viewIcon_ = nullptr;
  Gtk::Button* create_ = nullptr;
  Gtk::Stack* views_ = nullptr;
  Gtk::Label* empty_ = nullptr;
  Gtk::Button* emptyCreate_ = nullptr;
  Gtk::ScrolledWindow* scroll_ = nullptr;
  Gtk::Box* column_ = nullptr;
  ui::LazyList* list_ = nullptr;
  std::uint64_t shownVersion_ = 0;
  bool shownGrid_ = false;
  // The group whose page was opened from here; `returning_` once that page has closed.
  std::optional<std::int64_t> openedGroup_;
  bool returning_ = false;
  Subscription tabRequests_;
  LiveToken live_;
};

}  // namespace td
