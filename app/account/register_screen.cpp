/*
 * Lays out both steps of registration, the form and the code entry, in one column and switches
 * between them by visibility. Typing flows from the entries into the state's public fields;
 * rebuild() carries the state back into labels, sensitivity and error lines. The buttons spawn the
 * state's submit() and verify(), which reach back through the host methods here for dialogs, focus
 * and closing the page. build() has to run once before anything else, since it sets the pointers
 * the other methods dereference.
 */
#include "account/register_screen.h"

#include "account/auth_elements.h"
#include "account/form_text.h"
#include "api/profile.h"
#include "ui/buttons.h"
#include "ui/icons.h"
#include "ui/keys.h"
#include "ui/navigator.h"
#include "ui/overlays.h"
#include "ui/title_bar.h"

namespace td {

RegisterScreen::RegisterScreen(Auth auth) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), state_(std::move(auth), *this) {
  build();
  rebuild();
}

RegisterScreen::~RegisterScreen() = default;

void RegisterScreen::unfocus() { unfocusPage(*this); }

// Not a coroutine itself: it hands on the dialog's task. Without a navigator it returns a task
// that finishes at once, so verify() can await the result either way.
Task<void> RegisterScreen::showClaimPending() {
  if (auto* nav = ui::Navigator::of(*this)) return showClaimPendingDialog(*nav);
  return []() -> Task<void> { co_return; }();
}

void RegisterScreen::closeWithSession() { closePage(*this, true); }

void RegisterScreen::showMessage(std::string text) {
  if (auto* nav = ui::Navigator::of(*this)) ui::showSnackBar(*nav, text);
}

Gtk::Button& RegisterScreen::signInLink() { return footer_->linkButton(); }
Gtk::Label& RegisterScreen::codeSubtitle() { return codeHeader_->subtitleLabel(); }

// The handler keeps references to both arguments, so they must live as long as the connection.
// Callers pass an entry of this screen and a field of its state_. While syncing_ is set, changes
// are not written back.
void RegisterScreen::bindEntry(Gtk::Entry& entry, std::string& field) {
  entry.signal_changed().connect([this, &entry, &field] {
    if (!syncing_) state_.setField(field, entry.get_text());
  });
}

void RegisterScreen::build() {
  get_style_context()->add_class("td-page");
  pack_start(*ui::titleBar("", true), Gtk::PACK_SHRINK);
  Gtk::Box* column = authPageColumn(*this);

  // Form.
  auto* form = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  auto* header = Gtk::make_managed<AuthBrandHeader>("Buat akun Tadarima", "Gratis selamanya. Tanpa iklan.");
  header->set_margin_bottom(24);
  form->pack_start(*header, Gtk::PACK_SHRINK);

  styleAuthInput(name_, "Nama lengkap", ui::icons::person);
  // The same upper limit that the state's invalid() applies to the trimmed name.
  name_.set_max_length(100);
  name_.set_input_hints(Gtk::INPUT_HINT_UPPERCASE_WORDS);
  // Enter walks down the form: name, email, phone, password, repeat; in the last one it submits.
  name_.signal_activate().connect([this] { email_.grab_focus(); });
  bindEntry(name_, state_.name);
  form->pack_start(*Gtk::make_managed<AuthField>("Nama", &name_), Gtk::PACK_SHRINK);

  styleAuthInput(email_, "nama@email.com", ui::icons::mail);
  email_.set_input_purpose(Gtk::INPUT_PURPOSE_EMAIL);
  email_.set_input_hints(Gtk::INPUT_HINT_NO_SPELLCHECK);
  email_.signal_activate().connect([this] { phone_.grab_focus(); });
  bindEntry(email_, state_.email);
  form->pack_start(*Gtk::make_managed<AuthField>("Email", &email_), Gtk::PACK_SHRINK);

  styleAuthInput(phone_, "08xx-xxxx-xxxx", ui::icons::chat);
  phone_.set_input_purpose(Gtk::INPUT_PURPOSE_PHONE);
  // Digits and '+' are accepted, so the dashes in the placeholder are not. The state later counts
  // digits alone.
  filterEntryInput(phone_, [](gunichar c) { return (c >= '0' && c <= '9') || c == '+'; });
  phone_.signal_activate().connect([this] { password_.grab_focus(); });
  bindEntry(phone_, state_.phone);
  form->pack_start(*Gtk::make_managed<AuthField>("Nomor WhatsApp", &phone_), Gtk::PACK_SHRINK);

  styleAuthInput(password_, "Minimal 8 karakter", ui::icons::lock);
  password_.set_input_purpose(Gtk::INPUT_PURPOSE_PASSWORD);
  // The icon in this one entry toggles both passwords, because rebuild() applies passwordsShown()
  // to repeat_ as well.
  password_.signal_icon_press().connect([this](Gtk::EntryIconPosition pos, const GdkEventButton*) {
    if (pos == Gtk::ENTRY_ICON_SECONDARY) state_.togglePasswords();
  });
  password_.signal_activate().connect([this] { repeat_.grab_focus(); });
  bindEntry(password_, state_.password);
  form->pack_start(*Gtk::make_managed<AuthField>("Kata sandi", &password_), Gtk::PACK_SHRINK);

  styleAuthInput(repeat_, "Ketik ulang kata sandi", ui::icons::lock);
  repeat_.set_input_purpose(Gtk::INPUT_PURPOSE_PASSWORD);
  repeat_.set_visibility(false);
  auto submit = [this] {
    // submit() records a broken rule before its first co_await. The focus step below relies on
    // spawn() having run the task at least that far when it returns; an error from the service
    // comes later and is not seen here.
    spawn(state_.submit(), "[register]");
    using S = RegisterScreenState;
    // Pairs each rule's text with its entry, so the rule constants must stay the very texts that
    // invalid() returns.
    ui::focusFieldOfError(state_.error(), {{S::kNameRule, &name_},
                                           {S::kEmailRule, &email_},
                                           {S::kPhoneRule, &phone_},
                                           {S::kPasswordRule, &password_},
                                           {S::kRepeatRule, &repeat_}});
  };
  repeat_.signal_activate().connect(submit);
  bindEntry(repeat_, state_.repeat);
  form->pack_start(*Gtk::make_managed<AuthField>("Ulangi kata sandi", &repeat_), Gtk::PACK_SHRINK);

  submit_ = ui::filledButton("Daftar");
  submit_->set_margin_top(8);
  submit_->signal_clicked().connect(submit);
  form->pack_start(*submit_, Gtk::PACK_SHRINK);
  formError_ = authErrorLine();
  formError_->set_margin_top(12);
  form->pack_start(*formError_, Gtk::PACK_SHRINK);
  footer_ = Gtk::make_managed<AuthFooterLink>("Sudah punya akun?", "Masuk", [this] {
    // The page stays put while a request is running; rebuild() also makes the link insensitive
    // then.
    if (!state_.busy())
      if (auto* nav = ui::Navigator::of(*this)) nav->pop();
  });
  footer_->set_margin_top(16);
  form->pack_start(*footer_, Gtk::PACK_SHRINK);
  formStep_ = form;
  column->pack_start(*form, Gtk::PACK_SHRINK);

  // Code step.
  auto* codeStep = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  codeHeader_ = Gtk::make_managed<AuthBrandHeader>("Cek email kamu", "");
  codeHeader_->set_margin_bottom(24);
  codeStep->pack_start(*codeHeader_, Gtk::PACK_SHRINK);
  // Each edit goes to setCode(), which starts the verification by itself at the sixth character,
  // without a press on the button.
  codeField_ = Gtk::make_managed<OtpCodeField>(
      codeBuffer_, [this](const std::string& text) { state_.setCode(text); }, true);
  codeStep->pack_start(*codeField_, Gtk::PACK_SHRINK);
  verify_ = ui::filledButton("Selesai");
  verify_->set_margin_top(24);
  verify_->signal_clicked().connect([this] { spawn(state_.verify(), "[register]"); });
  ui::submitOnReturn(codeField_->input(), *verify_);
  codeStep->pack_start(*verify_, Gtk::PACK_SHRINK);
  codeError_ = authErrorLine();
  codeError_->set_margin_top(12);
  codeStep->pack_start(*codeError_, Gtk::PACK_SHRINK);
  changeData_ = ui::textButton("Ubah data / kirim ulang kode");
  changeData_->set_halign(Gtk::ALIGN_CENTER);
  changeData_->set_margin_top(12);
  changeData_->signal_clicked().connect([this] { state_.backToForm(); });
  codeStep->pack_start(*changeData_, Gtk::PACK_SHRINK);
  codeStep_ = codeStep;
  column->pack_start(*codeStep, Gtk::PACK_SHRINK);

  // The order matters: show_all() first makes the contents of both steps visible, then no_show_all
  // keeps a later show_all() on a parent from revealing the hidden step. With the flag set first,
  // show_all() would skip both steps.
  show_all();
  formStep_->set_no_show_all(true);
  codeStep_->set_no_show_all(true);
}

void RegisterScreen::rebuild() {
  const auto& s = state_;
  const bool busy = s.busy();
  formStep_->set_visible(!s.codeStep());
  codeStep_->set_visible(s.codeStep());

  setPasswordShown(password_, s.passwordsShown());
  repeat_.set_visibility(s.passwordsShown());
  submit_->set_label(busy ? "Mengirim..." : "Daftar");
  submit_->set_sensitive(!busy);
  footer_->linkButton().set_sensitive(!busy);
  // There is one error in the state but a line in each step; the step not on display gets none, so
  // a form error never shows up beside the code or the other way round.
  showError(*formError_, s.codeStep() ? std::nullopt : s.error());

  // Trimmed like the address that submit() sends, so the text names the address actually used.
  codeHeader_->subtitleLabel().set_text("Kode 6 digit sudah dikirim ke " + trimText(s.email) +
                                        ". Cek juga folder Spam.");
  // Equal text is left alone, so typing is not disturbed. The two differ after backToForm(), for
  // example: the state's code is empty while the buffer still holds the old digits, which are
  // removed here.
  if (codeBuffer_->get_text().raw() != s.code) {
    syncing_ = true;
    codeBuffer_->set_text(s.code);
    syncing_ = false;
  }
  verify_->set_label(busy ? "Memeriksa..." : "Selesai");
  verify_->set_sensitive(s.verifyEnabled());
  changeData_->set_sensitive(!busy);
  showError(*codeError_, s.codeStep() ? s.error() : std::nullopt);
}

}  // namespace td
