/*
 * Lays out the form that collects missing account data and keeps it in step with
 * ProfileGateScreenState. build() runs once and creates every section, including those not needed
 * now; rebuild() then shows, hides, enables and fills them from the state. Input travels the other
 * way: entry and button signals call the state, which reaches back through the host methods
 * rebuild(), done(), logout(), showMessage() and showClaimPending(). The widgets decide nothing
 * about validity themselves, so a new rule belongs in the state and a new section needs both its
 * creation in build() and its visibility in rebuild().
 */
#include "account/profile_gate_screen.h"

#include <gtkmm/overlay.h>

#include "account/auth_elements.h"
#include "account/form_text.h"
#include "api/profile.h"
#include "ui/buttons.h"
#include "ui/icons.h"
#include "ui/keys.h"
#include "ui/kit.h"
#include "ui/navigator.h"
#include "ui/overlays.h"
#include "ui/title_bar.h"

namespace td {

bool ProfileGateScreen::isNeeded(const api::Profile& profile, const api::AuthMethods& methods) {
  if (profile.needsProfile || profile.needsPhone) return true;
  // A missing e-mail alone does not hold the user here while methods.wa is true; a missing name or
  // phone does so whatever the methods are.
  return profile.needsEmail && !methods.wa;
}

ProfileGateScreen::ProfileGateScreen(Auth auth, api::Profile profile, api::AuthMethods methods,
                                     std::function<void()> onDone, std::function<void()> onLogout)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      onDone_(std::move(onDone)),
      onLogout_(std::move(onLogout)),
      state_(std::move(auth), std::move(profile), methods, *this) {
  // The order matters: rebuild() dereferences the widget pointers that build() fills in.
  build();
  rebuild();
}

ProfileGateScreen::~ProfileGateScreen() = default;

// save() awaits this before it calls done(). Without a navigator there is nowhere to show the
// dialog, so a task that does nothing is returned and the save goes on. The lambda captures
// nothing, so its coroutine needs nothing from the temporary closure, which is destroyed when this
// method returns.
Task<void> ProfileGateScreen::showClaimPending() {
  if (auto* nav = ui::Navigator::of(*this)) return showClaimPendingDialog(*nav);
  return []() -> Task<void> { co_return; }();
}

// An empty callback is allowed here and in logout(); the call then does nothing.
void ProfileGateScreen::done() {
  if (onDone_) onDone_();
}

void ProfileGateScreen::logout() {
  if (onLogout_) onLogout_();
}

// The text is dropped when the screen is not inside a navigator.
void ProfileGateScreen::showMessage(std::string text) {
  if (auto* nav = ui::Navigator::of(*this)) ui::showSnackBar(*nav, text);
}

Gtk::Label& ProfileGateScreen::titleLabel() { return header_->titleLabel(); }
Gtk::Label& ProfileGateScreen::subtitleLabel() { return header_->subtitleLabel(); }
// Reads the widgets rather than the state. rebuild() gives the label and the spinner opposite
// visibility, so both are tested to confirm that the swap took place.
bool ProfileGateScreen::saveBusyShown() const { return saveSpinner_.get_visible() && !saveLabel_->get_visible(); }

namespace {

// The card look of the gate's sections, radius 16: the card, and the box inside it to fill.
struct Section {
  Gtk::Widget* card;
  Gtk::Box* content;
};
// The 16 of space around the content lies inside the card, while the card's own bottom margin
// separates it from the next section. Callers hide the card, not the content, so that this margin
// disappears with it.
Section box(Gtk::Orientation orientation = Gtk::ORIENTATION_VERTICAL, int spacing = 12) {
  auto* card = Gtk::make_managed<ui::CardBox>(AppTheme::cardDecoration({.radius = 16}));
  card->set_margin_bottom(16);
  auto* content = Gtk::make_managed<Gtk::Box>(orientation, spacing);
  for (auto set : {&Gtk::Widget::set_margin_top, &Gtk::Widget::set_margin_bottom, &Gtk::Widget::set_margin_start,
                   &Gtk::Widget::set_margin_end})
    (content->*set)(16);
  card->pack_start(*content, Gtk::PACK_EXPAND_WIDGET);
  return {card, content};
}

// An outlined button with the at-sign, at least 44 high.
Gtk::Button* smallOutlined(const std::string& label, std::function<void()> onPressed) {
  auto* b = Gtk::make_managed<Gtk::Button>();
  b->get_style_context()->add_class("td-outlined");
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  content->set_halign(Gtk::ALIGN_CENTER);
  content->pack_start(*Gtk::make_managed<ui::IconView>(ui::Icon{"at"}, 18, palette::green), Gtk::PACK_SHRINK);
  content->pack_start(*ui::styledLabel(label, AppTheme::textTheme().labelLarge), Gtk::PACK_SHRINK);
  b->add(*content);
  b->set_size_request(-1, 44);
  {
    auto css = Gtk::CssProvider::create();
    css->load_from_data("button { min-height: 44px; }");
    // One step above the application priority, so this minimum height wins over a rule given at
    // that priority. The provider is added to this button's own style context and leaves other
    // buttons as they are.
    b->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  }
  b->signal_clicked().connect(std::move(onPressed));
  return b;
}

}  // namespace

// Creates the widgets and connects them, without deciding which are visible. The handlers capture
// this, which holds because the entries are members and the other widgets sit inside this box.
void ProfileGateScreen::build() {
  get_style_context()->add_class("td-page");
  const auto tt = AppTheme::textTheme();
  const bool needName = state_.needName();

  auto* bar = ui::titleBar("", false);
  logout_ = ui::textButton("Keluar");
  logout_->signal_clicked().connect([this] { state_.logout(); });
  bar->pack_end(*logout_, Gtk::PACK_SHRINK);
  pack_start(*bar, Gtk::PACK_SHRINK);
  Gtk::Box* column = authPageColumn(*this);

  // The wording is picked once, from what the profile lacks at the start; rebuild() does not touch
  // the header.
  header_ = needName ? Gtk::make_managed<AuthBrandHeader>(
                           "Kenalkan dirimu",
                           "Isi namamu supaya teman satu grup ngaji mengenalimu. Tanpa nama, kamu tampil sebagai "
                           "\"Pengguna Tadarima\".")
                     : Gtk::make_managed<AuthBrandHeader>(
                           "Satu langkah lagi",
                           "Lengkapi data akunmu supaya tetap bisa masuk dan dihubungi koordinator grup.");
  header_->set_margin_bottom(24);
  column->pack_start(*header_, Gtk::PACK_SHRINK);

  styleAuthInput(name_, "mis. Siti Aminah", ui::icons::person);
  // The same limit as in nameValid(). The entry counts surrounding spaces too, whereas nameValid()
  // trims them first, so the entry is the stricter of the two.
  name_.set_max_length(100);
  name_.set_input_hints(Gtk::INPUT_HINT_UPPERCASE_WORDS);
  name_.signal_changed().connect([this] {
    // The state's field is passed by reference: setField() stores the text in it and reports the
    // change, after which the save button can be judged again.
    if (!syncing_) state_.setField(state_.name, name_.get_text());
  });
  auto* nameRow = Gtk::make_managed<AuthField>("Nama tampilan", &name_);
  nameRow_ = nameRow;
  column->pack_start(*nameRow, Gtk::PACK_SHRINK);

  styleAuthInput(phone_, "08xx-xxxx-xxxx", ui::icons::chat);
  phone_.set_input_purpose(Gtk::INPUT_PURPOSE_PHONE);
  // Lets through digits and the plus sign. phoneValid() counts digits alone, so a plus does not
  // help to reach its minimum of nine.
  filterEntryInput(phone_, [](gunichar c) { return (c >= '0' && c <= '9') || c == '+'; });
  phone_.signal_changed().connect([this] {
    if (!syncing_) state_.setField(state_.phone, phone_.get_text());
  });
  auto* phoneRow = Gtk::make_managed<AuthField>("Nomor WhatsApp", &phone_,
                                                std::string("Wajib, untuk dihubungi koordinator grup"));
  phoneRow_ = phoneRow;
  column->pack_start(*phoneRow, Gtk::PACK_SHRINK);

  // Claim notice.
  auto [claimCard, claim] = box(Gtk::ORIENTATION_HORIZONTAL, 12);
  auto* hourglass = Gtk::make_managed<ui::IconView>(ui::Icon{"hourglass"}, 22, palette::gold);
  hourglass->set_valign(Gtk::ALIGN_CENTER);
  claim->pack_start(*hourglass, Gtk::PACK_SHRINK);
  auto* claimText = ui::styledLabel("Permintaan klaim akun lama sedang ditinjau admin.", tt.bodyMedium);
  claimText->set_line_wrap(true);
  claim->pack_start(*claimText, Gtk::PACK_EXPAND_WIDGET);
  // The whole card is kept here, so hiding the notice leaves neither an empty frame nor a gap.
  claimNotice_ = claimCard;
  column->pack_start(*claimCard, Gtk::PACK_SHRINK);

  // E-mail card.
  auto [emailCard, card] = box();
  emailHeading_ = ui::styledLabel("", tt.titleMedium);
  card->pack_start(*emailHeading_, Gtk::PACK_SHRINK);
  emailExplain_ = ui::styledLabel("", tt.bodyMedium.withColor(palette::muted));
  emailExplain_->set_line_wrap(true);
  card->pack_start(*emailExplain_, Gtk::PACK_SHRINK);

  attach_ = smallOutlined("Pasang email", [this] { state_.startEmail(); });
  attach_->set_halign(Gtk::ALIGN_START);
  // The first step is a single button, so stepStart_ and attach_ are the same widget: rebuild()
  // sets visibility through one and sensitivity through the other.
  stepStart_ = attach_;
  card->pack_start(*attach_, Gtk::PACK_SHRINK);

  auto* address = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
  styleAuthInput(email_, "nama@email.com", ui::icons::mail);
  email_.set_input_purpose(Gtk::INPUT_PURPOSE_EMAIL);
  email_.set_input_hints(Gtk::INPUT_HINT_NO_SPELLCHECK);
  email_.signal_changed().connect([this] {
    if (!syncing_) state_.setField(state_.email, email_.get_text());
  });
  // Return starts the same request as the "Kirim kode" button, but does not pass through the
  // button and its sensitivity.
  email_.signal_activate().connect([this] { spawn(state_.sendCode(), "[gate]"); });
  focusWhenShown(email_);
  address->pack_start(email_, Gtk::PACK_SHRINK);
  auto* addressButtons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  sendCode_ = ui::filledButton("Kirim kode");
  sendCode_->signal_clicked().connect([this] { spawn(state_.sendCode(), "[gate]"); });
  addressButtons->pack_start(*sendCode_, Gtk::PACK_SHRINK);
  cancel_ = ui::textButton("Batal");
  cancel_->signal_clicked().connect([this] { state_.cancelEmail(); });
  addressButtons->pack_start(*cancel_, Gtk::PACK_SHRINK);
  address->pack_start(*addressButtons, Gtk::PACK_SHRINK);
  stepAddress_ = address;
  card->pack_start(*address, Gtk::PACK_SHRINK);

  auto* codeStep = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
  codeSent_ = ui::styledLabel("", tt.bodyMedium.withColor(palette::muted));
  codeSent_->set_line_wrap(true);
  codeStep->pack_start(*codeSent_, Gtk::PACK_SHRINK);
  // The field works on codeBuffer_, which rebuild() also writes to. Its callback hands the text to
  // setCode(), which starts the check by itself at six characters; the button below serves to send
  // the same code again after a failure.
  codeField_ = Gtk::make_managed<OtpCodeField>(
      codeBuffer_, [this](const std::string& text) { state_.setCode(text); }, true);
  codeStep->pack_start(*codeField_, Gtk::PACK_SHRINK);
  auto* codeButtons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  verify_ = ui::filledButton("Verifikasi");
  verify_->signal_clicked().connect([this] { spawn(state_.verifyCode(), "[gate]"); });
  codeButtons->pack_start(*verify_, Gtk::PACK_SHRINK);
  changeEmail_ = ui::textButton("Ganti email");
  changeEmail_->signal_clicked().connect([this] { state_.changeEmail(); });
  codeButtons->pack_start(*changeEmail_, Gtk::PACK_SHRINK);
  codeStep->pack_start(*codeButtons, Gtk::PACK_SHRINK);
  stepCode_ = codeStep;
  card->pack_start(*codeStep, Gtk::PACK_SHRINK);

  auto* verified = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  auto* tile = Gtk::make_managed<Gtk::Overlay>();
  tile->add(*Gtk::make_managed<ui::IconTile>(palette::mint, 32, 10));
  auto* mailIcon = Gtk::make_managed<ui::IconView>(ui::Icon{"mail-check"}, 18, palette::green);
  mailIcon->set_halign(Gtk::ALIGN_CENTER);
  mailIcon->set_valign(Gtk::ALIGN_CENTER);
  tile->add_overlay(*mailIcon);
  tile->set_valign(Gtk::ALIGN_CENTER);
  verified->pack_start(*tile, Gtk::PACK_SHRINK);
  verifiedLabel_ = ui::styledLabel("", tt.bodyMedium);
  // A long address is cut at its end on one line instead of widening the card.
  verifiedLabel_->set_ellipsize(Pango::ELLIPSIZE_END);
  verifiedLabel_->set_single_line_mode(true);
  verified->pack_start(*verifiedLabel_, Gtk::PACK_EXPAND_WIDGET);
  verifiedRow_ = verified;
  card->pack_start(*verified, Gtk::PACK_SHRINK);

  styleAuthInput(password_, "Minimal 8 karakter", ui::icons::lock);
  password_.set_input_purpose(Gtk::INPUT_PURPOSE_PASSWORD);
  password_.set_visibility(false);
  // U+2022, the round bullet, stands in for each typed character.
  password_.set_invisible_char(0x2022);
  password_.signal_changed().connect([this] {
    if (!syncing_) state_.setField(state_.password, password_.get_text());
  });
  auto* passwordRow = Gtk::make_managed<AuthField>("Buat kata sandi", &password_);
  // This is the last row in the card, whose inner margin already leaves space below it.
  passwordRow->set_margin_bottom(0);
  passwordRow_ = passwordRow;
  card->pack_start(*passwordRow, Gtk::PACK_SHRINK);
  emailCard_ = emailCard;
  column->pack_start(*emailCard, Gtk::PACK_SHRINK);

  error_ = ui::styledLabel("", tt.bodyMedium.withColor(AppTheme::scheme().error));
  error_->set_line_wrap(true);
  error_->set_margin_bottom(12);
  column->pack_start(*error_, Gtk::PACK_SHRINK);

  // The label and the spinner share one centred box inside the button. rebuild() shows one of them
  // at a time, so the spinner takes the label's place during a request.
  save_ = Gtk::make_managed<Gtk::Button>();
  save_->get_style_context()->add_class("td-filled");
  auto* saveContent = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  saveContent->set_halign(Gtk::ALIGN_CENTER);
  saveLabel_ = ui::styledLabel("Simpan & lanjut", tt.labelLarge.withColor(palette::white));
  saveContent->pack_start(*saveLabel_, Gtk::PACK_SHRINK);
  saveSpinner_.set_size_request(20, 20);
  {
    auto css = Gtk::CssProvider::create();
    css->load_from_data("spinner { color: #ffffff; }");
    // Scoped to this spinner, and one step above the application priority, so that it is drawn
    // white like the label it replaces.
    saveSpinner_.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  }
  saveContent->pack_start(saveSpinner_, Gtk::PACK_SHRINK);
  save_->add(*saveContent);
  save_->signal_clicked().connect([this] { spawn(state_.save(), "[gate]"); });
  column->pack_start(*save_, Gtk::PACK_SHRINK);
  // Return in the form's own fields saves (the e-mail field sends its code instead).
  for (Gtk::Entry* e : {&name_, &phone_, &password_}) ui::submitOnReturn(*e, *save_);
  ui::submitOnReturn(codeField_->input(), *verify_);

  // This must come before the loop below. show_all() skips a widget marked no-show-all together
  // with its children, so marking the rows first would leave their contents hidden even after
  // rebuild() shows the rows. Once marked, they also stay as rebuild() left them when a parent
  // calls show_all() later.
  show_all();
  // The casts give the list a single element type, without which the loop's list could not be
  // deduced.
  for (Gtk::Widget* w : {nameRow_, phoneRow_, claimNotice_, emailCard_, static_cast<Gtk::Widget*>(emailHeading_),
                         static_cast<Gtk::Widget*>(emailExplain_), stepStart_, stepAddress_, stepCode_, verifiedRow_,
                         passwordRow_, static_cast<Gtk::Widget*>(error_), static_cast<Gtk::Widget*>(saveLabel_),
                         static_cast<Gtk::Widget*>(&saveSpinner_)})
    w->set_no_show_all(true);
}

// Sets everything from the current state and keeps no memory of the last call, so it can run after
// any change and as often as needed.
void ProfileGateScreen::rebuild() {
  const auto& s = state_;
  const bool busy = s.busy();
  const auto& p = s.profile();

  logout_->set_sensitive(!busy);
  nameRow_->set_visible(s.needName());
  phoneRow_->set_visible(s.needPhone());
  claimNotice_->set_visible(p.claimPending);

  emailCard_->set_visible(s.emailCardShown());
  // A verified address replaces the heading, the explanation and all three entry steps with the
  // single row that shows it.
  const bool verified = s.verifiedEmail().has_value();
  emailHeading_->set_visible(!verified);
  emailExplain_->set_visible(!verified);
  emailHeading_->set_text(s.emailRequired() ? "Pasang email untuk masuk" : "Email (opsional)");
  emailExplain_->set_text(s.emailRequired()
                              ? "Masuk lewat WhatsApp sudah dihentikan. Pasang email supaya kamu tetap bisa masuk ke "
                                "akun ini."
                              : "Tambahkan email untuk pemulihan akun & notifikasi.");
  // An optional bool with three meanings: empty shows the attach button, false the address entry,
  // true the code entry.
  const auto step = s.emailStep();
  stepStart_->set_visible(!verified && !step);
  // Comparing with false matters here: an empty optional is not equal to false, whereas !step
  // would be true for the empty one. With step empty, this line and the next both hide their part
  // and just the attach button remains.
  stepAddress_->set_visible(!verified && step == false);
  stepCode_->set_visible(!verified && step == true);
  attach_->set_sensitive(!busy);
  sendCode_->set_sensitive(!busy);
  cancel_->set_sensitive(!busy);
  codeSent_->set_text("Kode dikirim ke " + trimText(s.email) + ". Cek juga Spam.");
  // After typing, both sides already agree and the buffer is left alone. After changeEmail() has
  // emptied the code they differ, and the old digits are removed from the field. raw() makes this
  // a comparison of bytes, not one by the locale's sorting rules.
  if (codeBuffer_->get_text().raw() != s.code) codeBuffer_->set_text(s.code);
  // The same conditions that verifyCode() tests: five characters leave the button disabled, six
  // enable it unless a request is running.
  verify_->set_sensitive(!busy && codePoints(s.code) == 6);
  changeEmail_->set_sensitive(!busy);
  verifiedRow_->set_visible(verified);
  // The label is filled even while its row is hidden, so a missing address needs the empty
  // fallback.
  verifiedLabel_->set_text("Email: " + s.verifiedEmail().value_or(""));
  // An address that came with the profile shows the verified row without a password; the password
  // is asked for when the address was confirmed on this screen.
  passwordRow_->set_visible(verified && s.justVerified());

  showError(*error_, s.error());
  save_->set_sensitive(s.valid() && !busy);
  saveLabel_->set_visible(!busy);
  saveSpinner_.set_visible(busy);
  // The animation is stopped as well as hidden, so it does not keep running unseen between
  // requests.
  if (busy)
    saveSpinner_.start();
  else
    saveSpinner_.stop();
}

}  // namespace td
