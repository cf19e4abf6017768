/*
 * Shows a group's members in two lazily built lists, with a spinner or an error text in their
 * place when there is nothing to list. The state loads the members and calls rebuild(), which
 * picks the visible page from the error, loading and members values and builds the lists anew only
 * when the content version has changed. Menu entries and the add button spawn tasks on the state,
 * which comes back through the host interface for a confirmation or a choice of member. Busy
 * changes go through rebuild() too, but only switch the controls and the overlay.
 */
#include "groups/group_members_screen.h"

#include <gtkmm/overlay.h>
#include <gtkmm/popover.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stack.h>

#include "ui/buttons.h"
#include "ui/kit.h"
#include "ui/overlays.h"
#include "ui/readable_width.h"
#include "ui/refresh.h"
#include "ui/title_bar.h"
#include "ui/widget_tree.h"

namespace td {

namespace {

// The candidate list of the koordinator picker.
std::unique_ptr<Gtk::Widget> pickerWidget(ui::Navigator& nav, std::vector<api::GroupMemberLite> candidates) {
  const TextTheme tt = AppTheme::textTheme();
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  auto* line = ui::styledLabel("Koordinator ikut mengelola tugas grup.", tt.bodyMedium.withColor(palette::muted));
  content->pack_start(*line, Gtk::PACK_SHRINK);
  // With no candidates the sheet still opens, showing this line above a list of zero rows.
  if (candidates.empty()) {
    auto* none = ui::styledLabel("Semua anggota sudah jadi koordinator.", tt.bodyMedium);
    none->set_margin_top(12);
    content->pack_start(*none, Gtk::PACK_SHRINK);
  }
  // Every member may be a candidate: the sheet builds the rows in view only.
  auto people = std::make_shared<const std::vector<api::GroupMemberLite>>(std::move(candidates));
  auto* list = Gtk::make_managed<ui::LazyList>(8);
  ui::LazyList::Rows rows;
  rows.count = people->size();
  // Rows are made later, as they come into view, so the closure shares ownership of the vector.
  // The navigator is held by reference and must outlive the sheet.
  rows.make = [&nav, people, tt](std::size_t i) -> Gtk::Widget* {
    const api::GroupMemberLite& m = (*people)[i];
    auto* tile = Gtk::make_managed<Gtk::Button>();
    tile->get_style_context()->add_class("td-row");
    tile->set_name("td-candidate");
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    row->set_margin_top(8);
    row->set_margin_bottom(8);
    row->pack_start(*groupMiniAvatar(m.photoUrl, m.displayName, 20), Gtk::PACK_SHRINK);
    auto* name = ui::styledLabel(m.displayName, tt.bodyLarge);
    name->set_ellipsize(Pango::ELLIPSIZE_END);
    row->pack_start(*name, Gtk::PACK_EXPAND_WIDGET);
    row->pack_start(*Gtk::make_managed<ui::IconView>(ui::Icon{"shield-plus"}, 22, palette::green), Gtk::PACK_SHRINK);
    tile->add(*row);
    // The handler keeps its own copy of the member. Popping with it closes the sheet and makes it
    // the result that pickManager() awaits.
    tile->signal_clicked().connect([&nav, m] { nav.pop(m); });
    return tile;
  };
  list->setRows(std::move(rows));
  content->pack_start(*list, Gtk::PACK_SHRINK);
  return ui::sheetWidget(content, std::string("Jadikan koordinator"), 640);
}

}  // namespace

GroupMembersScreen::GroupMembersScreen(const AppContext& context, std::int64_t groupId)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), context_(context) {
  const TextTheme tt = AppTheme::textTheme();
  get_style_context()->add_class("td-page");
  pack_start(*ui::titleBar("Anggota", true), Gtk::PACK_SHRINK);
  auto* views = Gtk::make_managed<Gtk::Stack>();
  // The header declares views_ as a plain Gtk::Widget, so the other methods cast it back to
  // Gtk::Stack.
  views_ = views;
  auto* spinner = ui::centredSpinner();
  views->add(*spinner, "spinner");
  error_ = ui::centredText("", tt.bodyMedium);
  error_->set_margin_start(24);
  error_->set_margin_end(24);
  error_->set_margin_top(24);
  error_->set_margin_bottom(24);
  views->add(*error_, "error");
  auto* layers = Gtk::make_managed<Gtk::Overlay>();
  scroll_ = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll_->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  auto* width = Gtk::make_managed<ui::ReadableWidth>();
  list_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  list_->set_margin_start(20);
  list_->set_margin_end(20);
  list_->set_margin_top(8);
  list_->set_margin_bottom(24);
  width->add(*list_);
  scroll_->add(*width);
  layers->add(*scroll_);
  overlay_ = Gtk::make_managed<ui::BusyOverlay>();
  layers->add_overlay(*overlay_);
  views->add(*layers, "list");
  pack_start(*views, Gtk::PACK_EXPAND_WIDGET);
  // The handler tests the token before it touches state_, because the destructor kills the token
  // and then resets the state.
  ui::addPullToRefresh(*scroll_, *this, [this] {
    if (live_.alive()) state_->reload();
  });
  show_all();
  // A GtkStack switches only to a child that is itself visible, so this has to follow show_all().
  // The overlay was shown by that call as well and is put back to idle next.
  views->set_visible_child("spinner");
  overlay_->set(false, std::nullopt);
  state_ = std::make_unique<GroupMembersScreenState>(context_, groupId, static_cast<GroupMembersHost&>(*this));
  // start() loads at once and may call rebuild() before it returns, so state_ must already be
  // assigned; rebuild() would otherwise return early.
  state_->start();
}

GroupMembersScreen::~GroupMembersScreen() {
  // The token dies first, so a callback during teardown sees the screen as gone. The state refers
  // to this host and is destroyed while the widgets still exist.
  live_.kill();
  state_.reset();
}

bool GroupMembersScreen::shown() const {
  return live_.alive() && ui::Navigator::of(const_cast<GroupMembersScreen&>(*this)) != nullptr;
}

bool GroupMembersScreen::spinnerShown() const {
  return dynamic_cast<Gtk::Stack*>(views_)->get_visible_child_name() == "spinner";
}

Gtk::Label* GroupMembersScreen::errorLabel() {
  return dynamic_cast<Gtk::Stack*>(views_)->get_visible_child_name() == "error" ? error_ : nullptr;
}

void GroupMembersScreen::rebuild() {
  if (!live_.alive() || !state_) return;
  auto* views = dynamic_cast<Gtk::Stack*>(views_);
  const auto& st = *state_;
  // During a reload after a failure the error is still set but the members are gone, so the last
  // branch shows the spinner. During a reload after a success the members are still there, so the
  // old list stays up until the new one arrives.
  if (st.error() && !st.loading()) {
    error_->set_text(*st.error());
    views->set_visible_child("error");
  } else if (st.members()) {
    // If version 3 is on show and only the busy flag changes, the rows are kept; when a load
    // brings version 4, the lists are built again.
    if (!listBuilt_ || shownVersion_ != st.contentVersion()) {
      shownVersion_ = st.contentVersion();
      buildList();
    }
    views->set_visible_child("list");
  } else {
    views->set_visible_child("spinner");
  }
  const bool busy = st.busy();
  overlay_->set(busy, st.busyLabel());
  // add_ is null until the first list has been built.
  if (add_) add_->set_sensitive(!busy);
  // This reaches only the rows that exist now. A row built later takes its menu's state from
  // busy() in memberRow().
  for (const auto& rows : {koordinatorRows(), memberRows()})
    for (auto& r : rows)
      if (r.menu) r.menu->set_sensitive(!busy);
}

namespace {

// A member's row, with what a test or the busy state reaches of it.
struct MemberRow : Gtk::Box {
  // Only the member is filled in here; the widget pointers start as null and memberRow() sets
  // those that apply.
  explicit MemberRow(const api::GroupMemberLite& m) : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 14), view{m} {}
  MemberRowView view;
};

// Gives no views for a null list, as when there is no section of ordinary members. The views are
// copies with bare widget pointers, so use them only while those rows exist.
std::vector<MemberRowView> viewsOf(const ui::LazyList* list) {
  std::vector<MemberRowView> out;
  if (!list) return out;
  for (auto [i, w] : list->builtRows())
    if (auto* r = dynamic_cast<MemberRow*>(w)) out.push_back(r->view);
  return out;
}

}  // namespace

std::vector<MemberRowView> GroupMembersScreen::koordinatorRows() const { return viewsOf(koordinatorList_); }
std::vector<MemberRowView> GroupMembersScreen::memberRows() const { return viewsOf(memberList_); }

// Both closures share ownership of `people`, which keeps the vector alive for as long as the list
// may still ask for rows.
ui::LazyList* GroupMembersScreen::memberList(std::shared_ptr<const std::vector<api::GroupMemberLite>> people) {
  auto* list = Gtk::make_managed<ui::LazyList>();
  ui::LazyList::Rows rows;
  rows.count = people->size();
  rows.make = [this, people](std::size_t i) { return memberRow((*people)[i]); };
  // A creator's row has a second line.
  rows.kindOf = [people](std::size_t i) { return (*people)[i].isCreator ? 1 : 0; };
  list->setRows(std::move(rows));
  return list;
}

Gtk::Widget* GroupMembersScreen::memberRow(const api::GroupMemberLite& m) {
  const TextTheme tt = AppTheme::textTheme();
  // The row copies the member into its view, and the click handler below takes a copy of its own,
  // so neither depends on the reference after this method returns.
  auto* row = Gtk::make_managed<MemberRow>(m);
  MemberRowView& view = row->view;
  row->set_margin_top(8);
  row->set_margin_bottom(8);
  auto* avatar = groupMiniAvatar(m.photoUrl, m.displayName, 20);
  avatar->set_valign(Gtk::ALIGN_CENTER);
  row->pack_start(*avatar, Gtk::PACK_SHRINK);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  texts->set_valign(Gtk::ALIGN_CENTER);
  view.name = ui::styledLabel(m.displayName, tt.bodyLarge.withWeight(600));
  view.name->set_ellipsize(Pango::ELLIPSIZE_END);
  view.name->set_single_line_mode(true);
  texts->pack_start(*view.name, Gtk::PACK_SHRINK);
  if (m.isCreator) {
    view.creatorLine = ui::styledLabel("Pembuat grup", tt.bodySmall.withColor(palette::muted));
    texts->pack_start(*view.creatorLine, Gtk::PACK_SHRINK);
  }
  row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  if (m.isCreator) {
    // A creator gets an empty box 48 pixels wide where the others have their menu. view.menu and
    // view.entry stay null, which rebuild() checks for.
    auto* space = Gtk::make_managed<Gtk::Box>();
    space->set_size_request(48, -1);
    row->pack_start(*space, Gtk::PACK_SHRINK);
  } else {
    view.menu = ui::iconMenuButton(ui::Icon{"more-vertical"}, 22);
    view.menu->set_tooltip_text("Lainnya");
    auto* popover = Gtk::make_managed<Gtk::Popover>();
    // The role is read once and decides both the label and the action, so a click always does what
    // the entry says. A changed role shows up when a new content version builds new rows.
    const bool koordinator = m.isKoordinator();
    view.entry = ui::textButton(koordinator ? "Copot koordinator" : "Jadikan koordinator");
    if (koordinator)
      if (auto* l = dynamic_cast<Gtk::Label*>(view.entry->get_child()))
        applyTextStyle(*l, tt.labelLarge.withSize(14).withColor(palette::errorRed));
    view.entry->signal_clicked().connect([this, popover, m, koordinator] {
      // The popover closes before the task starts, since demoting opens a question of its own.
      popover->popdown();
      if (koordinator)
        spawn(state_->demote(m), "[members]");
      else
        spawn(state_->promote(m), "[members]");
    });
    popover->add(*view.entry);
    // The popover is not among the children that show_all() on the list walks, so its entry is
    // shown here.
    view.entry->show();
    view.menu->set_popover(*popover);
    view.menu->set_valign(Gtk::ALIGN_CENTER);
    // A row may scroll into view while an action is running; it then starts disabled, and the
    // rebuild() after the action enables it.
    view.menu->set_sensitive(!state_->busy());
    row->pack_start(*view.menu, Gtk::PACK_SHRINK);
  }
  return row;
}

void GroupMembersScreen::buildList() {
  listBuilt_ = true;
  ui::clearLater(*list_);
  // These pointers belong to the content being cleared. They are reset first because the section
  // of ordinary members may not be built again, and its getters must then return null.
  koordinatorList_ = nullptr;
  memberList_ = nullptr;
  membersHead_ = nullptr;
  membersCount_ = nullptr;
  // Needs loaded members; rebuild() calls this method only after testing for them.
  const auto& all = *state_->members();

  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  header->pack_start(*Gtk::make_managed<ui::TdSectionHead>("Koordinator"), Gtk::PACK_EXPAND_WIDGET);
  add_ = Gtk::make_managed<Gtk::Button>();
  add_->get_style_context()->add_class("td-text");
  auto* addContent = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  addContent->pack_start(*Gtk::make_managed<ui::IconView>(ui::Icon{"person-add"}, 18, palette::green),
                         Gtk::PACK_SHRINK);
  addContent->pack_start(*ui::styledLabel("Tambah", AppTheme::textTheme().labelLarge.withColor(palette::green)),
                         Gtk::PACK_SHRINK);
  add_->add(*addContent);
  add_->signal_clicked().connect([this] { spawn(state_->pickManager(), "[members]"); });
  header->pack_start(*add_, Gtk::PACK_SHRINK);
  list_->pack_start(*header, Gtk::PACK_SHRINK);

  koordinatorList_ = memberList(std::make_shared<const std::vector<api::GroupMemberLite>>(koordinatorsOf(all)));
  list_->pack_start(*koordinatorList_, Gtk::PACK_SHRINK);
  auto others = std::make_shared<const std::vector<api::GroupMemberLite>>(ordinaryMembersOf(all));
  // With 5 members of whom 2 are koordinators, the heading shows "3". With no ordinary members,
  // heading and list are both left out.
  if (!others->empty()) {
    auto* head = Gtk::make_managed<ui::TdSectionHead>("Anggota", std::to_string(others->size()));
    head->set_margin_top(24);
    membersHead_ = &head->titleLabel();
    membersCount_ = head->trailingLabel();
    list_->pack_start(*head, Gtk::PACK_SHRINK);
    memberList_ = memberList(std::move(others));
    list_->pack_start(*memberList_, Gtk::PACK_SHRINK);
  }
  list_->show_all();
}

void GroupMembersScreen::showMessage(std::string text) {
  // Without a navigator the message is dropped.
  if (auto* nav = ui::Navigator::of(*this)) ui::showSnackBar(*nav, text);
}

Task<bool> GroupMembersScreen::confirm(std::string message, std::string confirmLabel, std::string title) {
  auto* nav = ui::Navigator::of(*this);
  // Counts as a refusal, so demote() stops before its request.
  if (!nav) co_return false;
  auto asked = confirmGroupAction(*nav, std::move(message), std::move(confirmLabel), std::move(title));
  co_return co_await asked;
}

Task<std::optional<api::GroupMemberLite>> GroupMembersScreen::pickManager(
    std::vector<api::GroupMemberLite> candidates) {
  auto* nav = ui::Navigator::of(*this);
  if (!nav) co_return std::nullopt;
  // The builder holds its own copy of the candidates. The route's result type has to match what
  // the picker pops, a GroupMemberLite.
  auto route = ui::sheetRoute<api::GroupMemberLite>(
      [candidates](ui::Navigator& n) { return pickerWidget(n, candidates); });
  auto shown = nav->push(std::move(route));
  co_return co_await shown;
}

}  // namespace td
