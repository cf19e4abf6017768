/*
 * Builds both steps of the password reset once, as two boxes in one column, and afterwards only
 * shows, hides, relabels and enables what is there. Typing and button presses go into state_,
 * which calls back through the host methods; rebuild() then copies the state onto the widgets.
 * build() must run before the first rebuild(), because that one dereferences the widgets build()
 * makes. The state holds a single busy flag and a single error for both steps, and rebuild() picks
 * the step under which the error appears.
 */
#include "account/forgot_password_screen.h"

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

// initialEmail_ is declared before state_, so it copies the address before state_ moves it away.
// state_ receives *this while later members are still unbuilt, which works because its constructor
// only stores the reference.
ForgotPasswordScreen::ForgotPasswordScreen(Auth auth, std::string initialEmail)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      initialEmail_(initialEmail),
      state_(std::move(auth), std::move(initialEmail), *this) {
  build();
  rebuild();
}

ForgotPasswordScreen::~ForgotPasswordScreen() = default;

void ForgotPasswordScreen::unfocus() { unfocusPage(*this); }

void ForgotPasswordScreen::closeWithSession() { closePage(*this, true); }

// Without a navigator around the page the message is dropped.
void ForgotPasswordScreen::showMessage(std::string text) {
  if (auto* nav = ui::Navigator::of(*this)) ui::showSnackBar(*nav, text);
}

Gtk::Button& ForgotPasswordScreen::resendLink() { return footer_->linkButton(); }
Gtk::Label& ForgotPasswordScreen::codeSubtitle() { return codeHeader_->subtitleLabel(); }

void ForgotPasswordScreen::build() {
  get_style_context()->add_class("td-page");
  pack_start(*ui::titleBar("", true), Gtk::PACK_SHRINK);
  Gtk::Box* column = authPageColumn(*this);

  // E-mail step.
  auto* emailStep = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  auto* header = Gtk::make_managed<AuthBrandHeader>(
      "Lupa kata sandi", "Masukkan email akunmu. Kami kirim kode untuk membuat kata sandi baru.");
  header->set_margin_bottom(24);
  emailStep->pack_start(*header, Gtk::PACK_SHRINK);
  styleAuthInput(email_, "nama@email.com", ui::icons::mail);
  email_.set_input_purpose(Gtk::INPUT_PURPOSE_EMAIL);
  email_.set_input_hints(Gtk::INPUT_HINT_NO_SPELLCHECK);
  // Filled before signal_changed is connected: the handler leads to rebuild(), which would
  // dereference buttons and labels that are still null here.
  email_.set_text(state_.email);
  email_.signal_changed().connect([this] {
    if (!syncing_) state_.setField(state_.email, email_.get_text());
  });
  // Shared by Enter in the entry and the button. The rule's text is the key that ties an error to
  // the entry to focus, so an error from the service matches no pair.
  auto request = [this] {
    spawn(state_.request(), "[forgot]");
    ui::focusFieldOfError(state_.error(), {{ForgotPasswordScreenState::kEmailRule, &email_}});
  };
  email_.signal_activate().connect(request);
  // An address brought from the sign-in page leaves the focus alone; only an empty field asks for
  // it.
  if (initialEmail_.empty()) focusWhenShown(email_);
  emailStep->pack_start(*Gtk::make_managed<AuthField>("Email", &email_), Gtk::PACK_SHRINK);
  request_ = ui::filledButton("Kirim kode");
  request_->set_margin_top(8);
  request_->signal_clicked().connect(request);
  emailStep->pack_start(*request_, Gtk::PACK_SHRINK);
  emailError_ = authErrorLine();
  emailError_->set_margin_top(12);
  emailStep->pack_start(*emailError_, Gtk::PACK_SHRINK);
  emailStep_ = emailStep;
  column->pack_start(*emailStep, Gtk::PACK_SHRINK);

  // Code step.
  auto* codeStep = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  codeHeader_ = Gtk::make_managed<AuthBrandHeader>("Cek email kamu", "");
  codeHeader_->set_margin_bottom(24);
  codeStep->pack_start(*codeHeader_, Gtk::PACK_SHRINK);
  codeField_ = Gtk::make_managed<OtpCodeField>(
      codeBuffer_, [this](const std::string& text) { state_.setField(state_.code, text); }, true);
  codeField_->set_margin_bottom(20);
  codeStep->pack_start(*codeField_, Gtk::PACK_SHRINK);
  styleAuthInput(password_, "Minimal 8 karakter", ui::icons::lock);
  password_.set_input_purpose(Gtk::INPUT_PURPOSE_PASSWORD);
  password_.signal_changed().connect([this] {
    if (!syncing_) state_.setField(state_.password, password_.get_text());
  });
  password_.signal_icon_press().connect([this](Gtk::EntryIconPosition pos, const GdkEventButton*) {
    if (pos == Gtk::ENTRY_ICON_SECONDARY) state_.togglePassword();
  });
  // Same pattern as the e-mail step, with two rules, each paired with its own entry.
  auto reset = [this] {
    spawn(state_.reset(), "[forgot]");
    ui::focusFieldOfError(state_.error(), {{ForgotPasswordScreenState::kCodeRule, &codeField_->input()},
                                           {ForgotPasswordScreenState::kPasswordRule, &password_}});
  };
  password_.signal_activate().connect(reset);
  codeField_->input().signal_activate().connect(reset);
  codeStep->pack_start(*Gtk::make_managed<AuthField>("Kata sandi baru", &password_), Gtk::PACK_SHRINK);
  reset_ = ui::filledButton("Simpan & masuk");
  reset_->set_margin_top(8);
  reset_->signal_clicked().connect(reset);
  codeStep->pack_start(*reset_, Gtk::PACK_SHRINK);
  codeError_ = authErrorLine();
  codeError_->set_margin_top(12);
  codeStep->pack_start(*codeError_, Gtk::PACK_SHRINK);
  // This link sends nothing by itself: it returns to the e-mail step, where the request button
  // mails the next code.
  footer_ = Gtk::make_managed<AuthFooterLink>("Tidak menerima kode?", "Kirim ulang", [this] { state_.resend(); });
  footer_->set_margin_top(16);
  codeStep->pack_start(*footer_, Gtk::PACK_SHRINK);
  codeStep_ = codeStep;
  column->pack_start(*codeStep, Gtk::PACK_SHRINK);

  // The order matters. show_all() first makes the children of both steps visible; the flag then
  // keeps a later show_all() on a parent from revealing both steps at once, leaving their
  // visibility to rebuild().
  show_all();
  emailStep_->set_no_show_all(true);
  codeStep_->set_no_show_all(true);
}

// Runs after every state change, including each keystroke, so it must be cheap and give the same
// result when repeated.
void ForgotPasswordScreen::rebuild() {
  const auto& s = state_;
  const bool busy = s.busy();
  emailStep_->set_visible(!s.codeStep());
  codeStep_->set_visible(s.codeStep());

  request_->set_label(busy ? "Mengirim..." : "Kirim kode");
  request_->set_sensitive(!busy);
  // The one error goes under the visible step, and the other line gets nullopt, so an old message
  // cannot remain there.
  showError(*emailError_, s.codeStep() ? std::nullopt : s.error());

  // Trimmed as in the request, so the sentence names the address the code was asked for. Its
  // wording is conditional and does not tell whether the account exists.
  codeHeader_->subtitleLabel().set_text("Bila " + trimText(s.email) +
                                        " terdaftar, kode 6 digit sudah dikirim ke sana. Cek juga folder Spam.");
  // While the user types, buffer and state already agree and the buffer is left alone. They differ
  // when the state changes the code itself: after resend() the state holds "" and a buffer with
  // "123456" is emptied here.
  if (codeBuffer_->get_text().raw() != s.code) codeBuffer_->set_text(s.code);
  setPasswordShown(password_, s.passwordShown());
  reset_->set_label(busy ? "Menyimpan..." : "Simpan & masuk");
  reset_->set_sensitive(!busy);
  footer_->linkButton().set_sensitive(!busy);
  showError(*codeError_, s.codeStep() ? s.error() : std::nullopt);
}

}  // namespace td
