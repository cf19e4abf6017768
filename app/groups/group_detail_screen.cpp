/*
 * Shows one group as a page: header, chips, consent card and tasks, with a spinner or an error
 * text in their place when there is no content to show. The page is the host of its
 * GroupDetailScreenState: clicks go to the state, and the state's changes come back through
 * rebuild(), which picks the view and rebuilds the content only when its version has moved. Busy
 * changes take a lighter path that only switches the overlay and the buttons. Pages, sheets and
 * questions are pushed on the Navigator around the page, so those calls do nothing when there is
 * none. Callbacks that can arrive late check the live token first.
 */
#include "groups/group_detail_screen.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/popover.h>
#include <gtkmm/separator.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stack.h>

#include <cmath>

#include "groups/group_khatam_screen.h"
#include "groups/group_manage_screen.h"
#include "groups/group_members_screen.h"
#include "groups/khatam_history_screen.h"
#include "mushaf/reading_screen.h"
#include "share/share_link.h"
#include "social/group_ranking_screen.h"
#include "ui/buttons.h"
#include "ui/icons.h"
#include "ui/lucide_share.h"
#include "ui/overlays.h"
#include "ui/readable_width.h"
#include "ui/refresh.h"
#include "ui/title_bar.h"
#include "ui/widget_tree.h"

namespace td {

namespace {

// Returns its argument so that a label can be made, limited to one line and stored in a single
// expression.
Gtk::Label* oneLine(Gtk::Label* label) {
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  label->set_single_line_mode(true);
  return label;
}

// Compact buttons of a row: smaller than the page's buttons; "quiet" ones in sand with ink text.
void makeCompact(Gtk::Button& button, bool quiet) {
  // The provider is built on the first call and shared by all compact buttons, so a list with many
  // rows parses the style sheet once.
  static const Glib::RefPtr<Gtk::CssProvider> css = [] {
    auto p = Gtk::CssProvider::create();
    p->load_from_data(
        "button.td-compact { min-height: 34px; min-width: 0; padding: 0 14px; border-radius: 12px; font-size: 13.5px; }\n"
        "button.td-quiet { background-color: " +
        palette::sand.css() + "; color: " + palette::ink.css() +
        "; }\n"
        "button.td-quiet:hover { background-color: " +
        palette::darkSand.css() +
        "; }\n"
        // The filled buttons' light ring would vanish into the sand.
        "button.td-quiet:focus { outline-color: " +
        palette::green.css() + "; }\n");
    return p;
  }();
  auto ctx = button.get_style_context();
  // One step above the application priority, so these rules win over equally specific ones from
  // providers added at that priority.
  ctx->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  ctx->add_class("td-compact");
  if (quiet) ctx->add_class("td-quiet");
}

Gtk::Button* chipButton(const ui::Icon& icon, const std::string& label) {
  auto* b = Gtk::make_managed<Gtk::Button>();
  b->get_style_context()->add_class("td-chip");
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  row->pack_start(*Gtk::make_managed<ui::IconView>(icon, 16, palette::green), Gtk::PACK_SHRINK);
  row->pack_start(*ui::styledLabel(label, AppTheme::textTheme().labelLarge.withSize(13)), Gtk::PACK_SHRINK);
  b->add(*row);
  return b;
}

// The green disc with a camera at the avatar's lower right.
class CameraBadge : public Gtk::DrawingArea {
public:
  CameraBadge() {
    set_size_request(22, 22);
    set_halign(Gtk::ALIGN_END);
    set_valign(Gtk::ALIGN_END);
  }

protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& context) override {
    cairo_t* cr = context->cobj();
    // Two discs on one centre: the page-coloured one has radius 11 and the green one 9.5, which
    // leaves a ring of 1.5 px that sets the badge off from the avatar. The 12 px icon starts at 5,
    // so its middle is 5 + 6 = 11, the centre of the discs.
    cairo_arc(cr, 11, 11, 11, 0, 2 * M_PI);
    palette::page.setSource(cr);
    cairo_fill(cr);
    cairo_arc(cr, 11, 11, 9.5, 0, 2 * M_PI);
    palette::green.setSource(cr);
    cairo_fill(cr);
    ui::drawIcon(cr, ui::icons::camera, 5, 5, 12, palette::white);
    return true;
  }
};

}  // namespace

// ---- Task row ----

GroupTaskRow::GroupTaskRow(const api::GroupTask& task, std::optional<TaskAction> action, std::function<void()> onOpen,
                           std::function<void()> onAction)
    : taskId_(task.id), onOpen_(std::move(onOpen)) {
  // What a row contains depends on the task: a pages line for a surah range, a progress bar and
  // the readers once it is claimed, a button when there is an action. The first two change the
  // row's height and are mirrored by kindOf in buildTasks, so a change to these conditions has to
  // be made there too.
  const TextTheme tt = AppTheme::textTheme();
  get_style_context()->add_class("td-tappable");
  add_events(Gdk::BUTTON_RELEASE_MASK);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  row->set_margin_top(12);
  row->set_margin_bottom(12);
  add(*row);

  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  texts->set_valign(Gtk::ALIGN_CENTER);
  title_ = oneLine(ui::styledLabel(taskTitle(task), tt.titleMedium));
  texts->pack_start(*title_, Gtk::PACK_SHRINK);
  if (hasSurahRange(task)) {
    pages_ = oneLine(ui::styledLabel(taskPages(task), tt.bodySmall.withColor(palette::muted)));
    texts->pack_start(*pages_, Gtk::PACK_SHRINK);
  }
  if (task.claimed()) {
    progress_ = Gtk::make_managed<ui::ThinBar>(taskFrac(task), palette::green, 4);
    progress_->set_margin_top(4);
    texts->pack_start(*progress_, Gtk::PACK_SHRINK);
  }
  row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);

  if (task.claimed()) {
    std::vector<ClaimerPerson> people;
    for (const auto& c : task.claimers) people.push_back({c.color, c.name, c.photo});
    readers_ = Gtk::make_managed<ClaimerStack>(std::move(people), 12);
    row->pack_start(*readers_, Gtk::PACK_SHRINK);
  }
  if (action) {
    action_ = ui::filledButton(actionLabel(*action));
    // Only "bantu" gets the quiet sand style; other actions keep the filled look.
    makeCompact(*action_, *action == TaskAction::bantu);
    action_->set_valign(Gtk::ALIGN_CENTER);
    action_->signal_clicked().connect(std::move(onAction));
    // Rows repeat "Baca" and "Lainnya": the keyboard comes back to this task's own after a reload.
    ui::setFocusKey(*action_, "task-action " + std::to_string(task.id));
    row->pack_start(*action_, Gtk::PACK_SHRINK);
  }
  more_ = ui::iconButton(ui::Icon{"more-vertical"}, 22);
  more_->set_tooltip_text("Lainnya");
  more_->set_valign(Gtk::ALIGN_CENTER);
  // The button opens the same sheet as a tap on the row. It needs its own handler because
  // on_button_release_event leaves releases on the row's buttons alone.
  more_->signal_clicked().connect([this] { onOpen_(); });
  ui::setFocusKey(*more_, "task-more " + std::to_string(task.id));
  row->pack_start(*more_, Gtk::PACK_SHRINK);
}

void GroupTaskRow::setBusy(bool busy) {
  // Only the action button is blocked, and a row without an action has none. The row and its
  // "Lainnya" button stay usable during an action.
  if (action_) action_->set_sensitive(!busy);
}

bool GroupTaskRow::on_button_release_event(GdkEventButton* event) {
  // Returning false lets the event travel on to other handlers.
  if (event->button != 1) return false;
  // A release on one of the row's buttons is that button's alone.
  if (ui::onButtonWithin(event, *this)) return false;
  onOpen_();
  return true;
}

// ---- The page ----

GroupDetailScreen::GroupDetailScreen(const AppContext& context, std::int64_t groupId)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), context_(context), groupId_(groupId) {
  const TextTheme tt = AppTheme::textTheme();
  get_style_context()->add_class("td-page");

  auto* bar = ui::titleBar("", true);
  auto* popover = Gtk::make_managed<Gtk::Popover>();
  historyEntry_ = ui::textButton("Riwayat khatam");
  historyEntry_->set_margin_top(4);
  historyEntry_->set_margin_bottom(4);
  // The group is read from the state at the click, not when the menu is built, since it is absent
  // until a load has succeeded and may be replaced by a reload. The id and the count are then
  // copied into the page's builder, which no longer depends on this state.
  historyEntry_->signal_clicked().connect([this, popover] {
    popover->popdown();
    if (const auto& g = state_->group())
      open([a = context_, id = g->id, count = g->khatamCount] {
        return std::make_unique<KhatamHistoryScreen>(a, id, count);
      });
  });
  popover->add(*historyEntry_);
  historyEntry_->show();
  history_ = ui::iconMenuButton(ui::Icon{"more-vertical"}, 22);
  history_->set_tooltip_text("Lainnya");
  history_->get_child()->show();  // the button itself is left out of show_all until periods are known
  history_->set_popover(*popover);
  // Keeps the show_all() at the end of the constructor from showing the menu; rebuild() shows or
  // hides it afterwards.
  history_->set_no_show_all(true);
  bar->pack_end(*history_, Gtk::PACK_SHRINK);
  share_ = ui::iconButton(Gtk::make_managed<LucideShare>(22, palette::ink));
  share_->set_tooltip_text("Bagikan grup");
  share_->signal_clicked().connect([this] { shareGroup(); });
  bar->pack_end(*share_, Gtk::PACK_SHRINK);
  pack_start(*bar, Gtk::PACK_SHRINK);

  auto* layers = Gtk::make_managed<Gtk::Overlay>();
  pack_start(*layers, Gtk::PACK_EXPAND_WIDGET);
  auto* views = Gtk::make_managed<Gtk::Stack>();
  views->set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
  layers->add(*views);
  overlay_ = Gtk::make_managed<ui::BusyOverlay>();
  layers->add_overlay(*overlay_);

  auto* spinner = ui::centredSpinner();
  views->add(*spinner, "spinner");
  errorLabel_ = ui::centredText("", tt.bodyMedium);
  errorLabel_->set_margin_start(24);
  errorLabel_->set_margin_end(24);
  views->add(*errorLabel_, "error");

  scroll_ = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll_->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  auto* width = Gtk::make_managed<ui::ReadableWidth>();
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->set_margin_start(20);
  column->set_margin_end(20);
  column->set_margin_top(8);
  column->set_margin_bottom(120);
  header_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  column->pack_start(*header_, Gtk::PACK_SHRINK);
  auto* chipScroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  chipScroll->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  chipScroll->set_margin_top(18);
  chipRow_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  chipScroll->add(*chipRow_);
  column->pack_start(*chipScroll, Gtk::PACK_SHRINK);
  consentSlot_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->pack_start(*consentSlot_, Gtk::PACK_SHRINK);
  sectionSlot_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  sectionSlot_->set_margin_top(24);
  column->pack_start(*sectionSlot_, Gtk::PACK_SHRINK);
  tasks_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  tasks_->set_margin_top(8);
  column->pack_start(*tasks_, Gtk::PACK_SHRINK);
  width->add(*column);
  scroll_->add(*width);
  views->add(*scroll_, "content");
  ui::addPullToRefresh(*scroll_, *this, [this] {
    // state_ is reset in the destructor after the token is killed, so the token is asked before
    // state_ is used.
    if (live_.alive()) state_->reload();
  });

  // This has to come before the view is chosen, because a Gtk::Stack switches only to a child that
  // is itself visible.
  show_all();
  views->set_visible_child("spinner");
  overlay_->set(false, std::nullopt);
  focusKeeper_.setFallback([this] { return ui::firstControl(*this); });
  // The state comes last because it calls back into this page as its host, and rebuild() uses the
  // widgets made above. A rebuild() that arrives while state_ is still empty returns at once, so
  // the first load is started only after the assignment.
  state_ = std::make_unique<GroupDetailScreenState>(context_, groupId_, static_cast<GroupDetailHost&>(*this));
  state_->start();
}

GroupDetailScreen::~GroupDetailScreen() {
  // The order matters: with the token dead, shown() is false and late callbacks stop, and only
  // then does the state go, while the page's widgets still exist.
  live_.kill();
  state_.reset();
  if (consent_) {
    // The card belongs to the unique_ptr and not to its container, so it is taken out of the slot
    // before the members are destroyed.
    if (auto* parent = consent_->get_parent()) dynamic_cast<Gtk::Container*>(parent)->remove(*consent_);
  }
}

bool GroupDetailScreen::shown() const {
  // Navigator::of takes a non-const widget, hence the cast; nothing is changed through it. A page
  // outside a navigator counts as not shown even though it is alive.
  return live_.alive() && ui::Navigator::of(const_cast<GroupDetailScreen&>(*this)) != nullptr;
}

void GroupDetailScreen::rebuild() {
  if (!live_.alive() || !state_) return;
  const auto& st = *state_;
  View view = View::spinner;
  // An error is shown only once loading has ended. During a reload a group that is already there
  // stays visible, and without one the spinner is shown, even if an earlier error is still set.
  if (st.error() && !st.loading()) {
    view = View::error;
  } else if (st.group()) {
    view = View::content;
  }
  auto* views = dynamic_cast<Gtk::Stack*>(scroll_->get_parent());
  if (view == View::error) errorLabel_->set_text(*st.error());
  // Content is built when its version differs from the one on screen, or when the page returns to
  // it from the spinner or the error. If only the busy state changed, neither holds and the
  // widgets are kept.
  if (view == View::content && (view_ != View::content || shownVersion_ != st.contentVersion())) {
    shownVersion_ = st.contentVersion();
    buildContent();
  }
  view_ = view;
  views->set_visible_child(view == View::spinner ? "spinner" : view == View::error ? "error" : "content");
  // The menu holds nothing but the history entry, so it is hidden as long as there are no cycles.
  const bool history = st.group() && !st.cycles().empty();
  if (history)
    history_->show();
  else
    history_->hide();
  // Comes after buildContent(), which may have replaced the buttons that have to be blocked.
  applyBusy();
  // A reload (back from a reading) builds the rows anew: the keyboard returns to its control.
  focusKeeper_.restore();
}

void GroupDetailScreen::applyBusy() {
  const bool busy = state_->busy();
  overlay_->set(busy, state_->busyLabel());
  // join_ and createTask_ are null whenever the current content has no such button.
  if (join_) join_->set_sensitive(!busy);
  if (createTask_) createTask_->set_sensitive(!busy);
  // Reaches only the rows built so far; those built later take the busy state in rows.make.
  for (auto* r : rows()) r->setBusy(busy);
}

void GroupDetailScreen::buildContent() {
  const api::GroupDetail& g = *state_->group();
  buildHeader(g);
  buildChips(g);
  buildConsent(g);
  buildTasks(g);
}

void GroupDetailScreen::buildHeader(const api::GroupDetail& g) {
  const TextTheme tt = AppTheme::textTheme();
  ui::clearLater(*header_);
  // These pointers refer to widgets of the header just cleared. They stay null unless the new
  // header has such a widget, which is what applyBusy() relies on.
  join_ = nullptr;
  description_ = nullptr;
  cameraBadge_ = false;

  auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
  auto* picture = Gtk::make_managed<Gtk::Overlay>();
  picture->set_size_request(60, 60);
  picture->add(*groupMiniAvatar(g.photoUrl, g.name, 30));
  auto* tap = Gtk::make_managed<Gtk::EventBox>();
  tap->set_valign(Gtk::ALIGN_CENTER);
  tap->add(*picture);
  // Only a koordinator gets the badge and the tap handler; for others the avatar is a plain
  // picture.
  if (g.isKoordinator) {
    picture->add_overlay(*Gtk::make_managed<CameraBadge>());
    cameraBadge_ = true;
    tap->get_style_context()->add_class("td-tappable");
    tap->add_events(Gdk::BUTTON_RELEASE_MASK);
    tap->signal_button_release_event().connect([this](GdkEventButton* e) {
      // While an action runs the tap is ignored, so a second photo change can't be started on top
      // of it. The overlay alone is not relied on here.
      if (e->button != 1 || state_->busy()) return false;
      // The runner ties the upload to the state's busy handling; it is used only after a photo has
      // been picked, so the page is not busy during the pick.
      spawn(changeGroupPhoto(context_.auth, groupId_, state_->runner()), "[group]");
      return true;
    });
  }
  avatar_ = tap;
  top->pack_start(*tap, Gtk::PACK_SHRINK);
  auto* names = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  names->set_valign(Gtk::ALIGN_CENTER);
  name_ = ui::styledLabel(g.name, tt.headlineMedium);
  name_->set_line_wrap(true);
  // With wrapping and an ellipsis at the end, a long name takes two lines at most and is then cut.
  name_->set_lines(2);
  name_->set_ellipsize(Pango::ELLIPSIZE_END);
  names->pack_start(*name_, Gtk::PACK_SHRINK);
  subtitle_ = ui::styledLabel(groupSubtitle(g), tt.bodyMedium.withColor(palette::muted));
  names->pack_start(*subtitle_, Gtk::PACK_SHRINK);
  top->pack_start(*names, Gtk::PACK_EXPAND_WIDGET);
  header_->pack_start(*top, Gtk::PACK_SHRINK);

  if (!g.description.empty()) {
    description_ = ui::styledLabel(g.description, tt.bodyMedium.withColor(palette::muted));
    description_->set_line_wrap(true);
    description_->set_lines(2);
    description_->set_ellipsize(Pango::ELLIPSIZE_END);
    header_->pack_start(*description_, Gtk::PACK_SHRINK);
  }
  if (!g.isMember) {
    join_ = ui::filledIconButton(ui::Icon{"person-add"}, "Gabung grup");
    join_->signal_clicked().connect([this] { spawn(state_->join(), "[group]"); });
    header_->pack_start(*join_, Gtk::PACK_SHRINK);
  }
  header_->show_all();
}

void GroupDetailScreen::buildChips(const api::GroupDetail& g) {
  ui::clearLater(*chipRow_);
  // chips_ mirrors the row for chip(), so both are emptied together; otherwise the lookup would
  // meet buttons of an earlier build.
  chips_.clear();
  auto add = [this](const ui::Icon& icon, const std::string& label, std::function<void()> onTap) {
    auto* chip = chipButton(icon, label);
    chip->signal_clicked().connect(std::move(onTap));
    chips_.push_back(chip);
    chipRow_->pack_start(*chip, Gtk::PACK_SHRINK);
  };
  add(ui::icons::trophy, "Periode khatam", [this] {
    // Each chip reads the group when it is tapped and passes copies on, so a reload behind the
    // opened page doesn't change what that page was given.
    if (const auto& group = state_->group())
      open([a = context_, group = *group, cycles = state_->cycles()] {
        return std::make_unique<GroupKhatamScreen>(a, group, cycles);
      });
  });
  add(ui::Icon{"leaderboard"}, "Peringkat", [this] {
    if (const auto& group = state_->group())
      open([a = context_, id = group->id, name = group->name] {
        return std::make_unique<GroupRankingScreen>(a, id, name);
      });
  });
  if (g.isKoordinator) {
    add(ui::icons::people, "Anggota", [this] {
      if (const auto& group = state_->group())
        open([a = context_, id = group->id] { return std::make_unique<GroupMembersScreen>(a, id); });
    });
    add(ui::Icon{"tune"}, "Kelola", [this] {
      if (const auto& group = state_->group())
        open([a = context_, group = *group] { return std::make_unique<GroupManageScreen>(a, group); });
    });
  }
  chipRow_->show_all();
}

// Finds a chip by its visible text, searching the box that chipButton() puts inside the button.
// The result is null when there is no such chip, as with "Kelola" for someone who is not a
// koordinator.
Gtk::Button* GroupDetailScreen::chip(const std::string& label) const {
  for (auto* c : chips_) {
    auto* row = dynamic_cast<Gtk::Box*>(c->get_child());
    if (!row) continue;
    for (auto* w : row->get_children())
      if (auto* l = dynamic_cast<Gtk::Label*>(w); l && l->get_text() == label) return c;
  }
  return nullptr;
}

void GroupDetailScreen::buildConsent(const api::GroupDetail& g) {
  // The card is for members of a group with orgReporting set; either condition alone is not
  // enough.
  const bool show = g.orgReporting && g.isMember;
  if (show) {
    // Unlike the rest of the content, the card is made once and kept across rebuilds; later builds
    // only hand it the new detail.
    if (!consent_) {
      auto weak = live_.weak();
      consent_ = std::make_unique<OrgConsentCard>(context_, g, [this, weak] {
        // The token is tested first because the callback may run after the page is gone, when
        // shown() could not be called either.
        if (weak && shown()) state_->reload();
      });
      consent_->set_margin_top(18);
    } else {
      consent_->setDetail(g);
    }
    // A widget can have only one parent, so the card is packed only if it is not in the slot
    // already.
    if (!consent_->get_parent()) consentSlot_->pack_start(*consent_, Gtk::PACK_SHRINK);
    consent_->show();
  } else if (consent_ && consent_->get_parent()) {
    // Takes the card off the page without destroying it; if the conditions hold again, the same
    // card is packed anew.
    consentSlot_->remove(*consent_);
  }
  consentShown_ = show;
}

void GroupDetailScreen::buildTasks(const api::GroupDetail& g) {
  const TextTheme tt = AppTheme::textTheme();
  ui::clearLater(*sectionSlot_);
  ui::clearLater(*tasks_);
  // All of these point into the two boxes just cleared, and each build sets only those that its
  // case needs. In particular, a null taskList_ makes rows() return an empty list.
  filter_ = nullptr;
  heading_ = nullptr;
  taskList_ = nullptr;
  empty_ = nullptr;
  createTask_ = nullptr;
  showAll_ = nullptr;

  // The filter is offered only to members and only when there are tasks to filter; otherwise a
  // plain heading takes its place.
  if (g.isMember && !g.tugas.empty()) {
    filter_ = Gtk::make_managed<ui::TdSegmented<bool>>(std::vector<std::pair<bool, std::string>>{{true, "Tersedia"},
                                                                                                 {false, "Semua"}},
                                                       state_->onlyAvailable(),
                                                       [this](const bool& only) { state_->setOnlyAvailable(only); });
    sectionSlot_->pack_start(*filter_, Gtk::PACK_SHRINK);
  } else {
    auto* head = Gtk::make_managed<ui::TdSectionHead>("Tugas baca");
    heading_ = &head->titleLabel();
    sectionSlot_->pack_start(*head, Gtk::PACK_SHRINK);
  }

  // Sets empty_ and returns the box, so that the caller can put its own button below the text.
  auto panel = [&](const std::string& text) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
    box->set_margin_top(32);
    box->set_margin_bottom(32);
    empty_ = ui::centredText(text, tt.bodyMedium.withColor(palette::muted));
    box->pack_start(*empty_, Gtk::PACK_SHRINK);
    tasks_->pack_start(*box, Gtk::PACK_SHRINK);
    return box;
  };

  if (g.tugas.empty()) {
    // The text depends on the role and on whether there are cycles already, so a group between
    // periods can read differently from a new one.
    auto* box = panel(emptyTasksText(g.isKoordinator, !state_->cycles().empty()));
    if (g.isKoordinator) {
      createTask_ = ui::filledIconButton(ui::icons::plus, "Buat tugas");
      createTask_->set_halign(Gtk::ALIGN_CENTER);
      createTask_->signal_clicked().connect([this] {
        if (const auto& group = state_->group())
          open([a = context_, group = *group] { return std::make_unique<GroupManageScreen>(a, group); });
      });
      box->pack_start(*createTask_, Gtk::PACK_SHRINK);
    }
  } else {
    const auto shown = shownTasks(g, state_->onlyAvailable(), state_->myId());
    // There are tasks, but the filter left none: the button switches the filter off. The list
    // below is still made, with zero rows.
    if (shown.empty()) {
      auto* box = panel("Semua tugas sudah diambil.");
      showAll_ = ui::textButton("Lihat semua");
      showAll_->set_halign(Gtk::ALIGN_CENTER);
      showAll_->signal_clicked().connect([this] { state_->setOnlyAvailable(false); });
      box->pack_start(*showAll_, Gtk::PACK_SHRINK);
    }
    // Up to one task per page of the Mushaf, or more: rows are built only near the view.
    auto tasks = std::make_shared<std::vector<api::GroupTask>>();
    tasks->reserve(shown.size());
    // The tasks are copied into a vector that both row callbacks share. Rows are built while
    // scrolling, possibly long after this method has returned, so they must not point into the
    // state's group, which a reload can replace.
    for (const auto* t : shown) tasks->push_back(*t);
    taskList_ = Gtk::make_managed<ui::LazyList>(1, palette::line);
    ui::LazyList::Rows rows;
    rows.count = tasks->size();
    rows.make = [this, tasks](std::size_t i) -> Gtk::Widget* {
      const api::GroupTask& task = (*tasks)[i];
      // Worked out when the row is built and captured with it, so a click does exactly what the
      // button's label says.
      const auto action = state_->actionOf(task);
      auto* row = Gtk::make_managed<GroupTaskRow>(
          task, action, [this, task] { spawn(state_->openTaskSheet(task), "[group]"); },
          [this, task, action] {
            if (action) spawn(state_->doAction(task, *action), "[group]");
          });
      // A row scrolled into view during an action was not there when applyBusy() ran, so it takes
      // the current busy state itself.
      row->setBusy(state_->busy());
      return row;
    };
    // The surah line and the progress bar make a row taller.
    rows.kindOf = [tasks](std::size_t i) {
      const api::GroupTask& task = (*tasks)[i];
      // Two independent bits give four kinds, 0 to 3: a surah range adds 1 and a claimed task adds
      // 2, so a claimed task with a range is 1 | 2 = 3. Rows of one kind have the same optional
      // lines.
      return (hasSurahRange(task) ? 1 : 0) | (task.claimed() ? 2 : 0);
    };
    tasks_->pack_start(*taskList_, Gtk::PACK_SHRINK);
    taskList_->show();
    taskList_->setRows(std::move(rows));
  }
  sectionSlot_->show_all();
  tasks_->show_all();
}

// Covers built rows only, not all tasks of the list, and is empty when there is no list.
std::vector<GroupTaskRow*> GroupDetailScreen::rows() const {
  return taskList_ ? taskList_->builtRowsOf<GroupTaskRow>() : std::vector<GroupTaskRow*>{};
}

GroupTaskRow* GroupDetailScreen::row(std::int64_t taskId) const {
  // A task that exists but whose row is not built gives null too, so null doesn't mean that the
  // task is unknown.
  for (auto* r : rows())
    if (r->taskId() == taskId) return r;
  return nullptr;
}

// Takes a builder instead of a finished widget, so the page is made only when the route asks for
// it and not at all without a navigator. The builder has to own what it captures, because it is
// moved into the route and outlives the click.
void GroupDetailScreen::open(std::function<std::unique_ptr<Gtk::Widget>()> screen) {
  auto* nav = ui::Navigator::of(*this);
  if (!nav) return;
  ui::InstantRoute<> route([screen = std::move(screen)](ui::Navigator&) { return screen(); });
  spawn(nav->push(std::move(route)), "[group]");
}

void GroupDetailScreen::shareGroup() { spawn(shareLink(context_.share, share_, groupShareText(groupId_)), "[group]"); }

// ---- Host ----

void GroupDetailScreen::showMessage(std::string text) {
  // Outside a navigator there is nowhere to show the snack bar, and the text is dropped.
  if (auto* nav = ui::Navigator::of(*this)) ui::showSnackBar(*nav, text);
}

Task<void> GroupDetailScreen::openReading(ReadingArgs args) {
  auto* nav = ui::Navigator::of(*this);
  if (!nav) co_return;
  ui::InstantRoute<> route(
      [context = context_, args](ui::Navigator&) { return std::make_unique<ReadingScreen>(context, args); });
  auto shown = nav->push(std::move(route));
  // Waits for the pushed route, so the caller resumes when the reading page has closed and can
  // then refresh what it shows.
  co_await shown;
}

Task<std::optional<TaskSheetChoice>> GroupDetailScreen::showTaskSheet(TaskSheetModel model) {
  auto* nav = ui::Navigator::of(*this);
  if (!nav) co_return std::nullopt;
  auto route = ui::sheetRoute<TaskSheetChoice>([model](ui::Navigator& n) {
    // The sheet closes itself by popping its choice, which becomes the result of the push awaited
    // below. The model is captured by value because the builder may run after this call's
    // arguments have been moved on.
    auto* sheet = Gtk::make_managed<TaskSheet>(model, [&n](TaskSheetChoice choice) { n.pop(std::move(choice)); });
    return ui::sheetWidget(sheet, std::nullopt, 640);
  });
  auto shown = nav->push(std::move(route));
  co_return co_await shown;
}

Task<bool> GroupDetailScreen::confirm(std::string message, std::string confirmLabel, std::string title) {
  auto* nav = ui::Navigator::of(*this);
  // No navigator means the question can't be asked, which counts as a refusal.
  if (!nav) co_return false;
  auto asked = confirmGroupAction(*nav, std::move(message), std::move(confirmLabel), std::move(title));
  co_return co_await asked;
}

Task<void> GroupDetailScreen::shareFromRow(std::string text, std::int64_t taskId) {
  Gtk::Widget* context = this;
  // The share is anchored to the task's row if that is built and on screen. The row may have been
  // scrolled away or replaced by a rebuild since the sheet was opened, so it is looked up by id
  // now, and the whole page serves as the anchor otherwise.
  if (auto* r = row(taskId); r && r->get_mapped()) context = r;
  auto shared = shareLink(context_.share, context, std::move(text));
  co_await shared;
}

}  // namespace td
