/*
 * Shows one user's public profile as a page with three stacked views: a spinner, an error text and
 * the content. The constructor puts up the spinner and starts the state's read; when that ends,
 * the state calls rebuild(), which either shows the failure or has showContent() assemble header,
 * totals, badges and groups. While building, the helpers store raw pointers to the widgets for the
 * header's accessors. Click handlers look up the navigator at the moment of the click and do
 * nothing without one.
 */
#include "account/public_profile_screen.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/spinner.h>

#include "account/account_widgets.h"
#include "account/badge_art.h"
#include "groups/group_detail_screen.h"
#include "social/chat_screen.h"
#include "ui/buttons.h"
#include "ui/keys.h"
#include "ui/kit.h"
#include "ui/level_emblem.h"
#include "ui/overlays.h"
#include "ui/readable_width.h"
#include "ui/title_bar.h"

namespace td {

// The state gets this object as its host while the members declared after state_ do not exist yet.
// That works because its constructor merely keeps the reference, and load() is started as the last
// step, when views_, error_ and column_, which rebuild() uses, are in place.
PublicProfileScreen::PublicProfileScreen(const AppContext& context, std::int64_t userId)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      context_(context),
      state_(context.auth, userId, static_cast<PublicProfileHost&>(*this)) {
  get_style_context()->add_class("td-page");
  pack_start(*ui::titleBar("Profil", true), Gtk::PACK_SHRINK);
  const LoadingViews parts = addLoadingViews(views_, 12);
  error_ = parts.error;
  column_ = parts.column;
  pack_start(views_, Gtk::PACK_EXPAND_WIDGET);
  // A Gtk::Stack switches only to a child that is itself visible, so the widgets are shown before
  // "loading" is selected.
  show_all();
  views_.set_visible_child("loading");
  spawn(state_.load(), "[profile]");
}

// From here shown() answers false, so the state no longer calls rebuild() on a screen that is
// going away. The members are destroyed only after this body.
PublicProfileScreen::~PublicProfileScreen() { live_.kill(); }

bool PublicProfileScreen::spinnerShown() const { return views_.get_visible_child_name() == "loading"; }
// The label exists from construction on; null here means that the error view is not the one on
// display.
Gtk::Label* PublicProfileScreen::errorLabel() { return views_.get_visible_child_name() == "error" ? error_ : nullptr; }

// An error wins over a profile. With neither set nothing changes and the spinner stays. A further
// call after the content was built leaves it as it is, even if the profile were different.
void PublicProfileScreen::rebuild() {
  if (state_.error()) {
    error_->set_text(*state_.error());
    views_.set_visible_child("error");
  } else if (state_.profile() && !built_) {
    built_ = true;  // read once per opening: the content is built once
    showContent(*state_.profile());
    views_.set_visible_child("content");
  }
}

// Without a navigator around this widget the text is dropped.
void PublicProfileScreen::showMessage(std::string text) {
  if (auto* nav = ui::Navigator::of(*this)) ui::showSnackBar(*nav, text);
}

// Must run once at most: it appends to column_, badges_ and groups_ without clearing them, so a
// second run would show everything twice. rebuild() guards this with built_.
void PublicProfileScreen::showContent(const api::PublicProfile& p) {
  column_->pack_start(*header(p), Gtk::PACK_SHRINK);

  if (state_.offersMessage()) {
    message_ = ui::filledIconButton(ui::Icon{"send"}, "Kirim pesan");
    message_->set_margin_top(16);
    // The handler holds its own copies of id, name and photo, so a later click does not depend on
    // the reference p.
    message_->signal_clicked().connect([this, id = p.id, name = p.name, photo = p.photoUrl] {
      auto* nav = ui::Navigator::of(*this);
      if (!nav) return;
      // The route's builder captures values, not this, so creating the chat page does not need the
      // profile screen.
      spawn(nav->push(ui::InstantRoute<>([context = context_, id, name, photo](ui::Navigator&) {
        return std::make_unique<ChatScreen>(context, id, name, photo);
      })),
            "[profile]");
    });
    column_->pack_start(*message_, Gtk::PACK_SHRINK);
  }

  column_->pack_start(*stats(p), Gtk::PACK_SHRINK);

  if (!p.badges.empty()) {
    auto* head = Gtk::make_managed<ui::TdSectionHead>("Badge (" + std::to_string(p.badges.size()) + ")",
                                                      std::string("Ketuk untuk keterangan"));
    head->set_margin_top(24);
    head->set_margin_bottom(10);
    badgeHead_ = &head->titleLabel();
    column_->pack_start(*head, Gtk::PACK_SHRINK);
    auto* flow = Gtk::make_managed<Gtk::FlowBox>();
    flow->set_selection_mode(Gtk::SELECTION_NONE);
    flow->set_column_spacing(12);
    flow->set_row_spacing(12);
    flow->set_homogeneous(true);
    flow->set_max_children_per_line(20);
    flow->set_halign(Gtk::ALIGN_START);
    for (const auto& b : p.badges) {
      auto* icon = badgeIcon(b);
      flow->add(*icon);
      // The flow box's cell takes the focus too: both read as the badge.
      ui::setAccessibleName(*icon, b.name);
      // FlowBox::add() wraps a plain widget in a Gtk::FlowBoxChild, so this parent exists only
      // once the icon has been added.
      if (Gtk::Widget* cell = icon->get_parent()) ui::setAccessibleName(*cell, b.name);
      badges_.push_back(icon);
    }
    column_->pack_start(*flow, Gtk::PACK_SHRINK);
  }

  if (!p.groups.empty()) {
    auto* head = Gtk::make_managed<ui::TdSectionHead>("Grup");
    head->set_margin_top(24);
    head->set_margin_bottom(10);
    column_->pack_start(*head, Gtk::PACK_SHRINK);
    auto* card = Gtk::make_managed<ui::CardBox>(AppTheme::cardDecoration(), Gtk::ORIENTATION_VERTICAL, true);
    bool first = true;
    for (const auto& g : p.groups) {
      // The divider goes in front of each tile except the first: three groups get two dividers,
      // and none trails the last tile.
      if (!first) {
        auto* divider = Gtk::make_managed<Gtk::Separator>();
        // 68 is the sum of groupTile()'s start margin (14), its picture (40) and the row spacing
        // (14), so the line starts under the group's name rather than under the picture. Change
        // these numbers together.
        divider->set_margin_start(68);
        card->pack_start(*divider, Gtk::PACK_SHRINK);
      }
      first = false;
      auto* tile = groupTile(g);
      groups_.push_back(tile);
      card->pack_start(*tile, Gtk::PACK_SHRINK);
    }
    column_->pack_start(*card, Gtk::PACK_SHRINK);
  }
  // GTK 3 widgets start hidden, and the constructor's show_all() ran before these were made.
  column_->show_all();
}

// Sets avatar_ and name_, and summary_ only if publicSummary() has text. With no level name and a
// rank of 0 the emblem stands alone and summary_ stays null.
Gtk::Widget* PublicProfileScreen::header(const api::PublicProfile& p) {
  const TextTheme tt = AppTheme::textTheme();
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  box->set_halign(Gtk::ALIGN_CENTER);
  avatar_ = photoAvatar(p.photoUrl, p.name, 84, palette::mint);
  avatar_->set_halign(Gtk::ALIGN_CENTER);
  box->pack_start(*avatar_, Gtk::PACK_SHRINK);
  name_ = ui::centredText(p.name, tt.headlineSmall);
  name_->set_margin_top(4);
  box->pack_start(*name_, Gtk::PACK_SHRINK);
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  line->set_halign(Gtk::ALIGN_CENTER);
  line->pack_start(*levelEmblem(static_cast<int>(p.level), 18,
                                "Level " + std::to_string(p.level) + " \u00B7 " + p.levelName),
                   Gtk::PACK_SHRINK);
  const std::string summary = publicSummary(p);
  if (!summary.empty()) {
    summary_ = ui::styledLabel(summary, tt.bodyMedium.withColor(palette::muted));
    line->pack_start(*summary_, Gtk::PACK_SHRINK);
  }
  box->pack_start(*line, Gtk::PACK_SHRINK);
  return box;
}

Gtk::Widget* PublicProfileScreen::stats(const api::PublicProfile& p) {
  const TextTheme tt = AppTheme::textTheme();
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  box->set_margin_top(20);
  auto* cells = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  cells->set_homogeneous(true);
  for (const auto& [value, label] : publicTotals(p)) {
    auto* cell = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    auto* v = ui::styledLabel(value, tt.headlineSmall.withColor(palette::deepGreen), 0.5);
    // In a homogeneous box the widest cell sets the width of them all. Keeping the value to one
    // line that may be cut with an ellipsis stops one large total from stretching the whole row.
    v->set_single_line_mode(true);
    v->set_ellipsize(Pango::ELLIPSIZE_END);
    cell->pack_start(*v, Gtk::PACK_SHRINK);
    auto* l = ui::centredText(label, tt.bodySmall);
    cell->pack_start(*l, Gtk::PACK_SHRINK);
    cells->pack_start(*cell, Gtk::PACK_EXPAND_WIDGET);
    totals_.push_back(v);
  }
  box->pack_start(*cells, Gtk::PACK_SHRINK);
  if (!p.levelDisclaimer.empty()) box->pack_start(*italicLabel(p.levelDisclaimer, tt.bodySmall), Gtk::PACK_SHRINK);
  return box;
}

Gtk::Button* PublicProfileScreen::badgeIcon(const api::PublicBadge& badge) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_relief(Gtk::RELIEF_NONE);
  button->get_style_context()->add_class("td-badge-icon");
  {
    auto css = Gtk::CssProvider::create();
    css->load_from_data("button { padding: 0; border-radius: 12px; min-width: 0; min-height: 0; }");
    // One step above the application priority, so these rules win over "button" rules installed at
    // that priority. A provider added to a widget's own style context applies to that widget
    // alone, not to its children.
    button->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  }
  const ColorScheme& s = AppTheme::scheme();
  button->add(
      *Gtk::make_managed<BadgePicture>(badge.code, 60, 60,
                                       BadgeFallback{ui::Icon{"award"}, s.primary, 30, s.primaryContainer, 12}));
  // The badge is captured by value, as the handler runs long after the loop that passed the
  // reference.
  button->signal_clicked().connect([this, badge] {
    if (auto* nav = ui::Navigator::of(*this)) spawn(showBadge(*nav, badge), "[profile]");
  });
  return button;
}

// The badge reference is read only while args is filled in, ahead of the co_await, so nothing here
// uses it after the dialog has been awaited.
Task<void> PublicProfileScreen::showBadge(ui::Navigator& nav, const api::PublicBadge& badge) {
  BadgeDialogArgs args{badge.code,
                       badge.name,
                       badge.arab,
                       badge.desc,
                       std::nullopt,
                       BadgeFallback{ui::Icon{"award"}, AppTheme::scheme().primary, 48},
                       /*descWhenEmpty=*/false};
  auto shown = showBadgeDialog(nav, std::move(args));
  co_await shown;
}

Gtk::Button* PublicProfileScreen::groupTile(const api::GroupSummary& group) {
  const TextTheme tt = AppTheme::textTheme();
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_relief(Gtk::RELIEF_NONE);
  button->get_style_context()->add_class("td-row");
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 14);
  row->set_margin_start(14);
  row->set_margin_end(14);
  row->set_margin_top(10);
  row->set_margin_bottom(10);
  Gtk::Widget* picture = nullptr;
  // A missing photo address and an empty one are treated alike: both get the mint disc with a book
  // on it, at the same size of 40 as the photo.
  if (group.photoUrl && !group.photoUrl->empty()) {
    picture = photoAvatar(group.photoUrl, group.name, 40, palette::mint);
  } else {
    auto* disc = Gtk::make_managed<ui::IconTile>(palette::mint, 40, 20);
    auto* layered = Gtk::make_managed<Gtk::Overlay>();
    layered->add(*disc);
    auto* book = Gtk::make_managed<ui::IconView>(ui::icons::book, 18, palette::green);
    book->set_halign(Gtk::ALIGN_CENTER);
    book->set_valign(Gtk::ALIGN_CENTER);
    layered->add_overlay(*book);
    // Pointer input over the book passes through to what lies beneath, so the overlay child does
    // not get in the way of clicks on the tile.
    layered->set_overlay_pass_through(*book, true);
    picture = layered;
  }
  picture->set_valign(Gtk::ALIGN_CENTER);
  row->pack_start(*picture, Gtk::PACK_SHRINK);
  auto* name = ui::styledLabel(group.name, tt.bodyLarge.withSize(15).withWeight(600));
  name->set_ellipsize(Pango::ELLIPSIZE_END);
  name->set_single_line_mode(true);
  // The name takes the spare width and is shortened when too long, which leaves the chevron at the
  // row's end its place.
  row->pack_start(*name, Gtk::PACK_EXPAND_WIDGET);
  row->pack_end(*Gtk::make_managed<ui::IconView>(ui::icons::chevronRight, 22, palette::faint), Gtk::PACK_SHRINK);
  button->add(*row);
  button->signal_clicked().connect([this, id = group.id] {
    auto* nav = ui::Navigator::of(*this);
    if (!nav) return;
    spawn(nav->push(ui::InstantRoute<>(
              [context = context_, id](ui::Navigator&) { return std::make_unique<GroupDetailScreen>(context, id); })),
          "[profile]");
  });
  return button;
}

}  // namespace td
