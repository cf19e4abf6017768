/*
 * Shows what a group shares with its organisation and lets the member answer, change or revoke
 * that consent. consentPart() maps the stored answer to a text, buttons and a note, and each
 * button carries the ConsentCall it sends. A click spawns run(), which blocks further calls,
 * awaits sendConsent() and then reports success through onChanged_ or keeps the error for display.
 * update() redraws the changing part from detail_, busy_ and error_, so these are set before it is
 * called. The card never edits detail_ after an answer; a new state arrives through setDetail().
 */
#include "groups/org_consent_card.h"

#include <gtkmm/flowbox.h>

#include "api/org.h"
#include "core/attempt.h"
#include "core/errors.h"
#include "net/net.h"
#include "ui/buttons.h"
#include "ui/url_opener.h"
#include "ui/widget_tree.h"

namespace td {

namespace {

constexpr const char* kWhy =
    "Grup ini dibuat sebuah organisasi, dan rekap mengaji Anda di sini bisa dibaca sistem mereka, otomatis dan "
    "terjadwal. Karena itu Anda ditanya dulu, bukan dianggap setuju hanya karena bergabung.";
constexpr const char* kPerDay =
    "\u2022 Per hari: berapa sesi, berapa lama Anda bersuara, berapa kata/ayat/halaman, dan berapa halaman berbeda "
    "(dari seluruh bacaan Anda di Tadarima, bukan hanya di grup ini), serta progres tugas grup ini.";
constexpr const char* kNever =
    "\u2022 Tidak pernah dibagikan: rekaman suara, rincian kesalahan tajwid per kata, email dan nomor WhatsApp Anda, "
    "grup lain yang Anda ikuti, dan chat Anda.";
constexpr const char* kDecline =
    "\u2022 Kalau menolak, Anda tidak muncul sama sekali di data mereka (bukan muncul dengan angka nol).";
constexpr const char* kRevokeNote =
    "Pencabutan berlaku seketika: permintaan berikutnya dari sistem organisasi sudah tidak menyertakan Anda.";

Task<void> sendConsent(Auth auth, std::int64_t groupId, ConsentCall call) {
  // Revoking wins over the two flags, which are not sent in that case. Declining is a different
  // call: revoke stays false and report is false.
  if (call.revoke) {
    auto revoke = api::revokeGroupConsent(std::move(auth), groupId);
    co_await revoke;
  } else {
    auto set = api::setGroupConsent(std::move(auth), groupId, call.report, call.tartil);
    co_await set;
  }
}

}  // namespace

std::string consentTitle(const api::GroupDetail& detail) {
  return "Pelaporan ke " + detail.orgName.value_or("organisasi grup ini");
}

ConsentPart consentPart(const api::GroupDetail& detail) {
  using Look = ConsentButton::Look;
  ConsentPart p;
  // Tests whether an answer exists, not what it is. An undecided member gets three choices and
  // neither text nor note; a stored false goes on to the declined branch below.
  if (!detail.consentReport) {
    p.buttons = {{"Setuju", Look::emphasised, {false, true, false}},
                 {"Setuju + skor Tartil", Look::outlined, {false, true, true}},
                 {"Tidak", Look::plain, {false, false, false}}};
    return p;
  }
  const bool tartil = detail.consentTartil.value_or(false);
  if (*detail.consentReport) {
    p.text = std::string("Anda menyetujui pelaporan") +
             (tartil ? " termasuk skor Mode Tartil" : " (tanpa skor Mode Tartil)") + ".";
    // The first button flips the tartil score and leaves the report on. With tartil true it reads
    // "Hentikan skor Tartil" and sends {false, true, false}; with tartil false it sends {false,
    // true, true}.
    p.buttons = {{tartil ? "Hentikan skor Tartil" : "Izinkan skor Tartil juga", Look::outlined, {false, true, !tartil}},
                 {"Cabut persetujuan", Look::plain, {true, false, false}}};
  } else {
    p.text = "Anda menolak pelaporan. Data Anda tidak dibaca organisasi.";
    p.buttons = {{"Berubah pikiran: setuju", Look::emphasised, {false, true, false}}};
  }
  p.note = kRevokeNote;
  return p;
}

OrgConsentCard::OrgConsentCard(const AppContext& context, api::GroupDetail detail, std::function<void()> onChanged)
    : ui::CardBox(AppTheme::cardDecoration()),
      auth_(context.auth),
      detail_(std::move(detail)),
      onChanged_(std::move(onChanged)) {
  const TextTheme tt = AppTheme::textTheme();
  const TextStyle small = tt.bodySmall.withColor(palette::muted);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  column->set_margin_start(18);
  column->set_margin_end(18);
  column->set_margin_top(16);
  column->set_margin_bottom(16);
  pack_start(*column, Gtk::PACK_EXPAND_WIDGET);
  auto wrapped = [](Gtk::Label* l) {
    l->set_line_wrap(true);
    l->set_max_width_chars(70);
    return l;
  };
  title_ = wrapped(ui::styledLabel("", tt.titleMedium));
  column->pack_start(*title_, Gtk::PACK_SHRINK);
  for (const char* text : {kWhy, kPerDay, kNever, kDecline})
    column->pack_start(*wrapped(ui::styledLabel(text, small)), Gtk::PACK_SHRINK);
  more_ = ui::textButton("Baca selengkapnya");
  more_->set_halign(Gtk::ALIGN_START);
  more_->signal_clicked().connect([context] { context.openUrl(baseUrl() + "/CONSENT-organisasi"); });
  column->pack_start(*more_, Gtk::PACK_SHRINK);
  statePart_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  column->pack_start(*statePart_, Gtk::PACK_SHRINK);
  errorText_ = wrapped(ui::styledLabel("", tt.bodySmall.withColor(palette::errorRed)));
  // Keeps the show_all() below from revealing an empty error line; from then on update() alone
  // shows and hides it.
  errorText_->set_no_show_all(true);
  column->pack_start(*errorText_, Gtk::PACK_SHRINK);
  show_all();
  // Runs last because it writes to title_, statePart_ and errorText_, which must exist by now. It
  // also fills in the title, created empty above.
  update();
}

void OrgConsentCard::setDetail(api::GroupDetail detail) {
  detail_ = std::move(detail);
  update();
}

// The label must match exactly. The pointer is good until the next update(), which replaces the
// buttons.
Gtk::Button* OrgConsentCard::button(const std::string& label) const {
  for (auto* b : buttons_)
    if (b->get_label() == label) return b;
  return nullptr;
}

void OrgConsentCard::update() {
  const TextTheme tt = AppTheme::textTheme();
  title_->set_text(consentTitle(detail_));
  // A click on one of these buttons can lead here through run(), which calls update() before it
  // first suspends, so the button may still be handling its own signal.
  ui::clearLater(*statePart_);
  // The old widgets are on their way out, so the pointers to them go at once. stateText_ stays
  // null when the new part has no text, as for an undecided member.
  buttons_.clear();
  stateText_ = nullptr;
  const ConsentPart part = consentPart(detail_);
  if (part.text) {
    stateText_ = ui::styledLabel(*part.text, tt.bodyMedium.withWeight(600));
    stateText_->set_line_wrap(true);
    statePart_->pack_start(*stateText_, Gtk::PACK_SHRINK);
  }
  auto* row = Gtk::make_managed<Gtk::FlowBox>();
  row->set_selection_mode(Gtk::SELECTION_NONE);
  row->set_homogeneous(false);
  row->set_column_spacing(8);
  row->set_row_spacing(8);
  row->set_max_children_per_line(3);
  for (const auto& b : part.buttons) {
    Gtk::Button* button = b.look == ConsentButton::Look::emphasised ? ui::filledButton(b.label)
                          : b.look == ConsentButton::Look::outlined ? ui::outlinedButton(b.label)
                                                                    : ui::textButton(b.label);
    button->set_sensitive(!busy_);
    // The call is captured by value, since part is a local that ends with this function while the
    // button lives on.
    button->signal_clicked().connect([this, call = b.call] { spawn(run(call), "[consent]"); });
    buttons_.push_back(button);
    row->add(*button);
  }
  statePart_->pack_start(*row, Gtk::PACK_SHRINK);
  if (part.note) {
    auto* note = ui::styledLabel(*part.note, tt.bodySmall.withColor(palette::muted));
    note->set_line_wrap(true);
    statePart_->pack_start(*note, Gtk::PACK_SHRINK);
  }
  statePart_->show_all();
  if (error_) {
    errorText_->set_text(*error_);
    errorText_->show();
  } else {
    errorText_->set_text("");
    errorText_->hide();
  }
}

Task<void> OrgConsentCard::run(ConsentCall call) {
  // The buttons are already insensitive while busy, but run() is public and can be entered without
  // a click.
  if (busy_) co_return;
  auto weak = live_.weak();
  busy_ = true;
  error_.reset();
  update();
  // sendConsent() takes its arguments by value, so the request does not lean on the card, which
  // may be destroyed while it is under way.
  const auto failure = co_await attempt(sendConsent(auth_, detail_.id, call));
  if (!weak) co_return;
  if (!failure) {
    // The callback may reload the page or take the card down, hence the second check of the token
    // below. busy_ is still true here, so a setDetail() from inside the callback draws disabled
    // buttons; the final update() enables them.
    if (onChanged_) onChanged_();
  } else {
    error_ = errorText(failure);
  }
  if (!weak) co_return;
  busy_ = false;
  update();
}

}  // namespace td
