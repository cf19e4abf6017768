#pragma once
// A group's members ("Anggota") in two sections, koordinators (creators first) and the others, with
// the making and removing of koordinators. The service decides who may do it.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/scrolledwindow.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "groups/group_members_state.h"
#include "groups/group_widgets.h"
#include "ui/app_context.h"
#include "ui/busy_overlay.h"
#include "ui/lazy_list.h"

namespace td {

// One member: avatar, name (and "Pembuat grup"), and the menu (none for a creator).
struct MemberRowView {
  api::GroupMemberLite member;
  Gtk::Label* name = nullptr;
  Gtk::Label* creatorLine = nullptr;
  Gtk::MenuButton* menu = nullptr;
  Gtk::Button* entry = nullptr;  // "Copot koordinator" or "Jadikan koordinator"
};

class GroupMembersScreen : public Gtk::Box, private GroupMembersHost {
public:
  GroupMembersScreen(const AppContext& context, std::int64_t groupId);
  ~GroupMembersScreen() override;
  GroupMembersScreenState& state() { return *state_; }

  bool spinnerShown() const;
  Gtk::Label* errorLabel();
  Gtk::Button* addButton() { return add_; }
  // The rows built now, those near the view (the lists build no others), in order.
  std::vector<MemberRowView> koordinatorRows() const;
  std::vector<MemberRowView> memberRows() const;
  ui::LazyList* koordinatorList() const { return koordinatorList_; }
  ui::LazyList* memberList() const { return memberList_; }
  Gtk::Label* membersHeading() { return membersHead_; }
  Gtk::Label* membersCount() { return membersCount_; }
  ui::BusyOverlay& busyOverlay() { return *overlay_; }

private:
  bool shown() const override;
  void rebuild() override;
  void showMessage(std::string text) override;
  Task<bool> confirm(std::string message, std::string confirmLabel, std::string title) override;
  Task<std::optional<api::GroupMemberLite>> pickManager(std::vector<api::GroupMemberLite> candidates) override;
  void buildList();
  Gtk::Widget* memberRow(const api::GroupMemberLite& m);
  // Rows of `people`, built as they come into view.
  ui::LazyList* memberList(std::shared_ptr<const std::vector<api::GroupMemberLite>> people);

  AppContext context_;
  std::unique_ptr<GroupMembersScreenState> state_;
  Gtk::Widget* views_ = nullptr;
  Gtk::Label* error_ = nullptr;
  Gtk::ScrolledWindow* scroll_ = nullptr;
  Gtk::Box* list_ = nullptr;
  ui::BusyOverlay* overlay_ = nullptr;
  std::uint64_t shownVersion_ = 0;
  bool listBuilt_ = false;
  Gtk::Button* add_ = nullptr;
  ui::LazyList* koordinatorList_ = nullptr;
  ui::LazyList* memberList_ = nullptr;
  Gtk::Label* membersHead_ = nullptr;
  Gtk::Label* membersCount_ = nullptr;
  LiveToken live_;
};

}  // namespace td
