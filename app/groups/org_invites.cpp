/*
 * Asks the user about pending organisation invitations, one dialog after another, and opens the
 * group's page after an acceptance. showOrgInvites() fetches the list and drives the loop through
 * its host; pushOrgInviteDialog() and pushGroupPage() do that host's work on a Navigator. In the
 * dialog, a button spawns answer() on the state, which calls back rebuild() for busy and error
 * changes and close() once the reply has succeeded. close() pops the route with true or false, and
 * that value decides in the loop whether a page opens.
 */
#include "groups/org_invites.h"

#include <gtkmm/scrolledwindow.h>

#include <algorithm>

#include "api/org.h"
#include "core/attempt.h"
#include "core/errors.h"
#include "groups/group_detail_screen.h"
#include "ui/buttons.h"
#include "ui/keys.h"
#include "ui/kit.h"
#include "ui/theme.h"

namespace td {

OrgInviteTexts orgInviteTexts(const api::OrgInvite& invite) {
  const std::string org = invite.orgName.value_or("Sebuah organisasi");
  OrgInviteTexts t;
  t.title = org + " mengajak Anda ke grup \u201C" + invite.groupName + "\u201D";
  // Someone already in the group is not told about joining: with isMember true the sentence goes
  // straight from "Anda" to "menautkan akun".
  t.intro = "Kalau Anda menyetujui, Anda " + std::string(invite.isMember ? "" : "bergabung ke grup ini, ") +
            "menautkan akun ke data kepegawaian Anda di " + org +
            ", dan mengizinkan sistem mereka membaca rekap mengaji Anda di sini, otomatis dan terjadwal.";
  t.perDay =
      "\u2022 Per hari: berapa sesi, berapa lama Anda bersuara, berapa kata/ayat/halaman, dan berapa halaman "
      "berbeda (dari seluruh bacaan Anda di Tadarima, bukan hanya di grup ini), serta progres tugas grup ini.";
  t.never =
      "\u2022 Tidak pernah dibagikan: rekaman suara, rincian kesalahan tajwid per kata, email dan nomor WhatsApp "
      "Anda, grup lain yang Anda ikuti, dan chat Anda. Skor Mode Tartil hanya dibagikan kalau nanti Anda setujui "
      "terpisah.";
  t.revoke = "\u2022 Bisa dicabut kapan saja dari halaman grup, berlaku seketika.";
  t.why = "Anda melihat ini karena " + org +
          " mencantumkan email atau nomor WhatsApp terverifikasi Anda. Mereka tidak diberi tahu apakah Anda punya "
          "akun Tadarima kecuali Anda menyetujui.";
  return t;
}

OrgInviteDialogState::OrgInviteDialogState(Auth auth, api::OrgInvite invite, OrgInviteDialogHost& host)
    : auth_(std::move(auth)), invite_(std::move(invite)), host_(host) {}

// The action is taken by value because it is needed again after the suspension, when the caller's
// string may be gone.
Task<void> OrgInviteDialogState::answer(std::string action) {
  if (busy_) co_return;  // one answer in flight
  auto weak = live_.weak();
  busy_ = true;
  error_.reset();
  host_.rebuild();
  const auto failure = co_await attempt(api::replyOrgInvite(auth_, invite_, action));
  if (!weak) co_return;
  if (!failure) {
    // busy_ is left true on success, so a further press while the dialog is closing sends no
    // second answer. "later" and "decline" both close with false.
    host_.close(action == "accept");
    co_return;
  }
  // A failure keeps the dialog open and frees the buttons, so the user can try the same answer
  // again or choose another.
  busy_ = false;
  error_ = errorText(failure);
  host_.rebuild();
}

// The invitation is copied into the state, not moved, because the texts below are still built from
// the parameter. The state receives *this before the widgets exist, which works because its
// constructor just stores the reference.
OrgInviteDialog::OrgInviteDialog(Auth auth, api::OrgInvite invite)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16), state_(std::move(auth), invite, *this) {
  const TextTheme tt = AppTheme::textTheme();
  const OrgInviteTexts texts = orgInviteTexts(invite);
  get_style_context()->add_class("td-dialog");

  title_ = ui::styledLabel(texts.title, tt.headlineSmall);
  title_->set_line_wrap(true);
  title_->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  pack_start(*title_, Gtk::PACK_SHRINK);

  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
  auto addText = [&](const std::string& text, const TextStyle& style) {
    auto* l = ui::styledLabel(text, style);
    l->set_line_wrap(true);
    l->set_max_width_chars(52);
    content->pack_start(*l, Gtk::PACK_SHRINK);
    return l;
  };
  intro_ = addText(texts.intro, tt.bodyMedium);
  const TextStyle small = tt.bodySmall.withColor(palette::muted);
  addText(texts.perDay, small);
  addText(texts.never, small);
  addText(texts.revoke, small);
  addText(texts.why, small);

  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  // No horizontal scrolling, so the texts have to wrap to the dialog's width and overflow goes
  // downwards.
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->set_propagate_natural_height(true);
  scroll->set_max_content_height(380);
  scroll->add(*content);
  pack_start(*scroll, Gtk::PACK_EXPAND_WIDGET);
  // Under the text, not at its end: a long text would keep the error scrolled out of sight.
  error_ = ui::styledLabel("", tt.bodySmall.withColor(palette::errorRed));
  error_->set_line_wrap(true);
  error_->set_max_width_chars(52);
  // The line starts hidden and takes no room: show_all() below skips it, and rebuild() shows it
  // when there is an error.
  error_->set_no_show_all(true);
  pack_start(*error_, Gtk::PACK_SHRINK);

  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->set_halign(Gtk::ALIGN_END);
  later_ = ui::textButton("Nanti");
  ui::markButton(*later_, ui::KeyMark::cancel);
  decline_ = ui::textButton("Bukan saya");
  accept_ = ui::filledButton("Setujui");
  for (auto [button, action] : {std::pair{later_, "later"}, {decline_, "decline"}, {accept_, "accept"}}) {
    // Each handler owns its action as a std::string, since the loop variables are gone by the time
    // of a click.
    button->signal_clicked().connect([this, a = std::string(action)] { spawn(state_.answer(a), "[org]"); });
    row->pack_start(*button, Gtk::PACK_SHRINK);
  }
  pack_start(*row, Gtk::PACK_SHRINK);
  show_all();
  // A consent is never the default: the keyboard starts on "Nanti", which changes nothing, so a
  // Return meant for the screen before joins no group. "Setujui" is a Tab or a press away.
  ui::focusSoon(*later_);
}

// One size for every invitation, whatever its names and texts: the answers stay where the pointer
// is from one dialog to the next (a longer title made a wider dialog, a longer text a taller one).
// The text scrolls in what is left; a window too small for it gets the dialog at its least.
void OrgInviteDialog::get_preferred_width_vfunc(int& minimum, int& natural) const {
  Gtk::Box::get_preferred_width_vfunc(minimum, natural);
  // The natural size may not fall below the minimum, hence the max: a minimum of 300 gives 440,
  // while a minimum of 460 gives 460. The minimum itself is passed on unchanged, so a small window
  // can still shrink the dialog to it.
  natural = std::max(minimum, kOrgInviteDialogWidth);
}

void OrgInviteDialog::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  Gtk::Box::get_preferred_height_for_width_vfunc(width, minimum, natural);
  natural = std::max(minimum, kOrgInviteDialogHeight);
}

// Needed beside the height-for-width form, as GTK may ask for the height without a width; both
// must give the same fixed size.
void OrgInviteDialog::get_preferred_height_vfunc(int& minimum, int& natural) const {
  Gtk::Box::get_preferred_height_vfunc(minimum, natural);
  natural = std::max(minimum, kOrgInviteDialogHeight);
}

// Brings the widgets in line with the state and can be called repeatedly. An error from an earlier
// try disappears here as soon as a new answer starts, because answer() resets it first.
void OrgInviteDialog::rebuild() {
  const bool idle = !state_.busy();
  later_->set_sensitive(idle);
  decline_->set_sensitive(idle);
  accept_->set_sensitive(idle);
  if (state_.error()) {
    error_->set_text(*state_.error());
    error_->show();
  } else {
    error_->set_text("");
    error_->hide();
  }
}

void OrgInviteDialog::close(bool accepted) {
  if (auto* nav = ui::Navigator::of(*this)) nav->pop(accepted);
}

Task<void> showOrgInvites(OrgInvitesHost& host, LiveToken::Weak alive, Auth auth) {
  auto fetch = api::fetchOrgInvites(auth);
  const auto invites = co_await fetch;
  // The list is a local of this coroutine, so the references into it hold across the waits for
  // dialogs and pages.
  for (const auto& invite : invites) {
    // Checked again for each invitation, because the previous round waited for a dialog and
    // perhaps a page, and the host may have gone since. The token comes first, so a destroyed host
    // is not called.
    if (!alive || !host.shown()) co_return;
    auto asked = host.askOrgInvite(invite);
    const auto accepted = co_await asked;
    // A dialog that ends without a value counts as not accepted, and the loop moves on to the next
    // invitation.
    if (!accepted.value_or(false)) continue;
    if (!alive || !host.shown()) co_return;
    auto opened = host.openGroup(invite.groupId);
    co_await opened;
  }
}

Task<std::optional<bool>> pushOrgInviteDialog(ui::Navigator& nav, Auth auth, api::OrgInvite invite) {
  // The builder captures copies, so it does not depend on this function's parameters when the
  // navigator runs it.
  auto route = ui::dialogRoute<bool>([auth, invite](
                                         ui::Navigator&) { return std::make_unique<OrgInviteDialog>(auth, invite); },
                                     /*dismissible=*/false);
  auto asked = nav.push(std::move(route));
  co_return co_await asked;
}

Task<void> pushGroupPage(ui::Navigator& nav, AppContext app, std::int64_t groupId) {
  // A named route: GCC 12 may destroy temporaries of a co_await expression twice.
  ui::InstantRoute<> page([app, groupId](ui::Navigator&) { return std::make_unique<GroupDetailScreen>(app, groupId); });
  auto shown = nav.push(std::move(page));
  co_await shown;
}

}  // namespace td
