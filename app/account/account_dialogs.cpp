/*
 * Builds the account dialogs from one common frame and shows them as routes that complete with a
 * result. Entry edits are copied into a state object, which decides what may be sent and calls
 * back through rebuild() and close(). rebuild() sets the error line, the buttons and the visible
 * step from that state, so the widgets take no such decisions themselves. The two dialogs that
 * need a code hold both steps from the start and switch between them by visibility. Closing pops
 * the top route, with the result the show function is waiting for.
 */
#include "account/account_dialogs.h"

#include "account/auth_elements.h"
#include "account/form_text.h"
#include "api/profile.h"
#include "ui/buttons.h"
#include "ui/keys.h"
#include "ui/kit.h"

namespace td {

bool numberFieldKeeps(gunichar c) { return (c >= '0' && c <= '9') || c == '+'; }
bool codeFieldKeeps(gunichar c) { return c >= '0' && c <= '9'; }

namespace {

// A labelled input of a dialog.
Gtk::Widget* fieldRow(const std::string& label, Gtk::Entry& entry, const std::string& hint, const ui::Icon& icon) {
  styleAuthInput(entry, hint, icon);
  auto* row = Gtk::make_managed<AuthField>(label, &entry);
  row->set_margin_bottom(8);
  return row;
}

// The purpose only hints at a keyboard layout; the filter is what restricts the characters.
void numberField(Gtk::Entry& entry) {
  entry.set_input_purpose(Gtk::INPUT_PURPOSE_PHONE);
  filterEntryInput(entry, numberFieldKeeps);
  focusWhenShown(entry);
}

void codeField(Gtk::Entry& entry) {
  entry.set_input_purpose(Gtk::INPUT_PURPOSE_DIGITS);
  // Matches the six digits that canVerify() asks for, so typing the last one that fits is also
  // what submits the code.
  entry.set_max_length(6);
  filterEntryInput(entry, codeFieldKeeps);
  focusWhenShown(entry);
}

void hiddenField(Gtk::Entry& entry) {
  entry.set_input_purpose(Gtk::INPUT_PURPOSE_PASSWORD);
  entry.set_visibility(false);
  // U+2022, a bullet, is drawn for each character in place of the text.
  entry.set_invisible_char(0x2022);
}

// Closes the dialog that holds `w` with `result` (its route is the top one while it is shown).
template <typename T>
void closeWith(Gtk::Widget& w, T result) {
  // Does nothing when the widget is not under a navigator. Since pop() acts on the top route, this
  // must not be called while another route covers the dialog.
  if (auto* nav = ui::Navigator::of(w)) nav->pop(std::move(result));
}

// raw() gives the UTF-8 bytes as a std::string, the type the state classes store.
std::string entryText(const Gtk::Entry& e) { return e.get_text().raw(); }

// The step shown once a code was sent: the line saying where it went, above the 6-digit field whose
// text goes to `setCode`. `sent` is set to that line.
Gtk::Box* codeStep(Gtk::Label*& sent, Gtk::Entry& code, std::function<void(std::string)> setCode) {
  auto* step = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  sent = ui::styledLabel("", AppTheme::textTheme().bodySmall);
  sent->set_line_wrap(true);
  step->pack_start(*sent, Gtk::PACK_SHRINK);
  step->pack_start(*fieldRow("Kode 6 digit", code, "", ui::icons::shield), Gtk::PACK_SHRINK);
  codeField(code);
  // The entry is captured by reference, which holds because the signal belongs to that same entry.
  // The setter is moved into the handler, as it outlives this function.
  code.signal_changed().connect([&code, setCode = std::move(setCode)] { setCode(entryText(code)); });
  return step;
}

// "Batal" closes the dialog; its main action asks for a code, or checks the typed one once sent.
template <typename State>
void wireCodeButtons(AccountDialog& dialog, State& state) {
  // Both handlers keep references, so the dialog and its state must live as long as the buttons;
  // here the state is a member of the dialog that holds them. The state type is a template
  // parameter because each code dialog has its own class with the same codeSent(), request() and
  // verify().
  dialog.cancelButton().signal_clicked().connect([&dialog] {
    if (auto* nav = ui::Navigator::of(dialog)) nav->pop();
  });
  // The choice is made at each click, so the same button asks for the code first and checks it
  // later without being connected again.
  dialog.mainButton().signal_clicked().connect([&state] {
    if (state.codeSent())
      spawn(state.verify(), "[profile]");
    else
      spawn(state.request(), "[profile]");
  });
}

}  // namespace

// Only the empty frame is made here; subclasses fill fields() and connect the buttons. The
// children are managed, so the container owns them and the raw pointers stay valid as long as the
// dialog does.
AccountDialog::AccountDialog(const std::string& title, const std::string& mainLabel)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 14) {
  const TextTheme tt = AppTheme::textTheme();
  get_style_context()->add_class("td-dialog");
  set_size_request(400, -1);
  title_ = ui::styledLabel(title, tt.headlineSmall);
  title_->set_line_wrap(true);
  pack_start(*title_, Gtk::PACK_SHRINK);
  fields_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  pack_start(*fields_, Gtk::PACK_SHRINK);
  error_ = ui::styledLabel("", tt.bodyMedium.withColor(AppTheme::scheme().error));
  error_->set_line_wrap(true);
  error_->set_max_width_chars(44);
  pack_start(*error_, Gtk::PACK_SHRINK);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->set_halign(Gtk::ALIGN_END);
  cancel_ = ui::textButton("Batal");
  ui::markButton(*cancel_, ui::KeyMark::cancel);
  main_ = ui::filledButton(mainLabel);
  row->pack_start(*cancel_, Gtk::PACK_SHRINK);
  row->pack_start(*main_, Gtk::PACK_SHRINK);
  pack_start(*row, Gtk::PACK_SHRINK);
}

// Called from each rebuild(). The error label is hidden when there is no error, so that it leaves
// no gap, and "Batal" is disabled during a request. The main label is replaced by "..." while
// busy, so callers pass the idle label whatever the state.
void AccountDialog::refreshFrame(const FormState& state, bool mainEnabled, const std::string& mainLabel) {
  error_->set_text(state.error().value_or(""));
  error_->set_visible(state.error().has_value());
  cancel_->set_sensitive(!state.busy());
  main_->set_label(state.busy() ? "..." : mainLabel);
  main_->set_sensitive(mainEnabled);
}

// PhoneSetDialog

PhoneSetDialog::PhoneSetDialog(Auth auth) : AccountDialog("Nomor WhatsApp", "Simpan"), state_(std::move(auth), *this) {
  fields().pack_start(*fieldRow("Nomor WhatsApp", phone_, "0822...", ui::icons::phone), Gtk::PACK_SHRINK);
  numberField(phone_);
  phone_.signal_changed().connect([this] { state_.setPhone(entryText(phone_)); });
  // Enter calls save() directly, without looking at the button; save() itself returns early when
  // canSave() is false.
  phone_.signal_activate().connect([this] { spawn(state_.save(), "[profile]"); });
  cancelButton().signal_clicked().connect([this] {
    if (auto* nav = ui::Navigator::of(*this)) nav->pop();
  });
  mainButton().signal_clicked().connect([this] { spawn(state_.save(), "[profile]"); });
  show_all();
  // The order matters: show_all() makes everything visible once, then the flag keeps a later
  // show_all() on the dialog or its parents from revealing an error line that rebuild() has
  // hidden.
  errorLabel().set_no_show_all(true);
  rebuild();
}

PhoneSetDialog::~PhoneSetDialog() = default;

void PhoneSetDialog::close(std::string result) { closeWith(*this, std::move(result)); }

void PhoneSetDialog::rebuild() { refreshFrame(state_, state_.canSave(), "Simpan"); }

// PhoneChangeDialog

PhoneChangeDialog::PhoneChangeDialog(Auth auth)
    : AccountDialog("Ganti WhatsApp", "Kirim kode"), state_(std::move(auth), *this) {
  phoneRow_ = fieldRow("Nomor WhatsApp baru", phone_, "0822...", ui::icons::phone);
  fields().pack_start(*phoneRow_, Gtk::PACK_SHRINK);
  numberField(phone_);
  phone_.signal_changed().connect([this] { state_.setPhone(entryText(phone_)); });
  ui::submitOnReturn(phone_, mainButton());

  codeStep_ = codeStep(sent_, code_, [this](std::string code) { state_.setCode(std::move(code)); });
  ui::submitOnReturn(code_, mainButton());
  fields().pack_start(*codeStep_, Gtk::PACK_SHRINK);
  wireCodeButtons(*this, state_);
  show_all();
  // Set only after show_all(), because a widget with this flag is skipped together with its
  // children. Set earlier, the inside of the code step would stay hidden even once rebuild() makes
  // the step visible.
  for (Gtk::Widget* w : {static_cast<Gtk::Widget*>(&errorLabel()), phoneRow_, codeStep_}) w->set_no_show_all(true);
  rebuild();
}

PhoneChangeDialog::~PhoneChangeDialog() = default;

void PhoneChangeDialog::close(std::string result) { closeWith(*this, std::move(result)); }

// Shows the number row or the code step, never both. The label and the enabled test of the main
// button follow the same codeSent() that its click handler reads, so the button does what it says.
void PhoneChangeDialog::rebuild() {
  const bool sent = state_.codeSent();
  phoneRow_->set_visible(!sent);
  codeStep_->set_visible(sent);
  // Trimmed in the same way as in request(), so the line names the number that was really sent. It
  // is also set while the step is hidden, where it has no effect.
  sent_->set_text("Kode dikirim ke " + trimText(state_.phone));
  if (sent)
    refreshFrame(state_, state_.canVerify(), "Simpan");
  else
    refreshFrame(state_, state_.canRequest(), "Kirim kode");
}

// EmailAttachDialog

EmailAttachDialog::EmailAttachDialog(Auth auth)
    : AccountDialog("Pasang email", "Kirim kode"), state_(std::move(auth), *this) {
  emailRow_ = fieldRow("Email", email_, "nama@email.com", ui::icons::mail);
  fields().pack_start(*emailRow_, Gtk::PACK_SHRINK);
  email_.set_input_purpose(Gtk::INPUT_PURPOSE_EMAIL);
  email_.set_input_hints(Gtk::INPUT_HINT_NO_SPELLCHECK);
  // The address is not filtered as it is typed, unlike a phone number; canRequest() only waits for
  // an "@".
  focusWhenShown(email_);
  email_.signal_changed().connect([this] { state_.setEmail(entryText(email_)); });
  ui::submitOnReturn(email_, mainButton());

  codeStep_ = codeStep(sent_, code_, [this](std::string code) { state_.setCode(std::move(code)); });
  ui::submitOnReturn(code_, mainButton());
  sent_->set_max_width_chars(44);
  fields().pack_start(*codeStep_, Gtk::PACK_SHRINK);
  wireCodeButtons(*this, state_);
  show_all();
  for (Gtk::Widget* w : {static_cast<Gtk::Widget*>(&errorLabel()), emailRow_, codeStep_}) w->set_no_show_all(true);
  rebuild();
}

EmailAttachDialog::~EmailAttachDialog() = default;

void EmailAttachDialog::close(std::string result) { closeWith(*this, std::move(result)); }

// Same switch as for the phone number: the address row gives way to the code step once a code was
// sent, and the main button changes with it.
void EmailAttachDialog::rebuild() {
  const bool sent = state_.codeSent();
  emailRow_->set_visible(!sent);
  codeStep_->set_visible(sent);
  sent_->set_text("Kode dikirim ke " + trimText(state_.email) + ". Cek juga folder Spam.");
  if (sent)
    refreshFrame(state_, state_.canVerify(), "Simpan");
  else
    refreshFrame(state_, state_.canRequest(), "Kirim kode");
}

// PasswordDialog

PasswordDialog::PasswordDialog(Auth auth, bool hasPassword)
    : AccountDialog(hasPassword ? "Ubah kata sandi" : "Atur kata sandi", "Simpan"),
      state_(std::move(auth), hasPassword, *this) {
  // Without a password on the account this row is left out, current_ stays outside the dialog, and
  // the focus goes to the new password instead.
  if (hasPassword) {
    fields().pack_start(*fieldRow("Kata sandi sekarang", current_, "", ui::icons::lock), Gtk::PACK_SHRINK);
    hiddenField(current_);
    focusWhenShown(current_);
    // setField() gets the state's own member to write to, so one setter serves all the fields.
    current_.signal_changed().connect([this] { state_.setField(state_.current, entryText(current_)); });
  }
  fields().pack_start(*fieldRow("Kata sandi baru (min. 8 karakter)", new_, "", ui::icons::lock), Gtk::PACK_SHRINK);
  hiddenField(new_);
  if (!hasPassword) focusWhenShown(new_);
  new_.signal_changed().connect([this] { state_.setField(state_.newPassword, entryText(new_)); });
  fields().pack_start(*fieldRow("Ulangi kata sandi baru", repeat_, "", ui::icons::lock), Gtk::PACK_SHRINK);
  hiddenField(repeat_);
  repeat_.signal_changed().connect([this] { state_.setField(state_.repeat, entryText(repeat_)); });
  // Enter in any of the fields acts like a click on the main button, which also brings the focus
  // handling below.
  for (Gtk::Entry* e : {&current_, &new_, &repeat_}) ui::submitOnReturn(*e, mainButton());

  // Cancelling gives an explicit false here, where the other dialogs pop without a value.
  cancelButton().signal_clicked().connect([this] { closeWith(*this, false); });
  mainButton().signal_clicked().connect([this] {
    spawn(state_.save(), "[profile]");
    // A refused password keeps the keyboard in the field the error names.
    const auto& error = state_.error();
    // This counts on spawn() running save() up to its first wait: both checks come before that, so
    // their error is already set here. For example, a new password "abc" gives kTooShort and the
    // focus goes to new_. The cursor is placed without selecting, so the next key adds to the text
    // and does not replace it.
    if (error == std::string(PasswordDialogState::kTooShort))
      new_.grab_focus_without_selecting();
    else if (error == std::string(PasswordDialogState::kMismatch))
      repeat_.grab_focus_without_selecting();
  });
  show_all();
  errorLabel().set_no_show_all(true);
  rebuild();
}

PasswordDialog::~PasswordDialog() = default;

void PasswordDialog::close(bool result) { closeWith(*this, result); }

void PasswordDialog::rebuild() { refreshFrame(state_, state_.canSave(), "Simpan"); }

// ---- Showing them ----

namespace {
// T has to be the type the dialog hands to closeWith(): std::string for the phone and e-mail
// dialogs, bool for the password. The widget is created by the route's builder, so `make` is
// copied into it and must own what it captures.
template <typename T, typename Make>
Task<std::optional<T>> showDialog(ui::Navigator& nav, Make make) {
  auto route = ui::dialogRoute<T>([make](ui::Navigator&) -> std::unique_ptr<Gtk::Widget> { return make(); },
                                  /*dismissible=*/false);
  auto shown = nav.push(std::move(route));
  co_return co_await shown;
}
}  // namespace

// The lambda captures its own Auth, because the builder may run after this function has returned;
// the same goes for the functions below.
Task<std::optional<std::string>> showPhoneSetDialog(ui::Navigator& nav, Auth auth) {
  return showDialog<std::string>(nav, [auth] { return std::make_unique<PhoneSetDialog>(auth); });
}
Task<std::optional<std::string>> showPhoneChangeDialog(ui::Navigator& nav, Auth auth) {
  return showDialog<std::string>(nav, [auth] { return std::make_unique<PhoneChangeDialog>(auth); });
}
Task<std::optional<std::string>> showEmailAttachDialog(ui::Navigator& nav, Auth auth) {
  return showDialog<std::string>(nav, [auth] { return std::make_unique<EmailAttachDialog>(auth); });
}
Task<std::optional<bool>> showPasswordDialog(ui::Navigator& nav, Auth auth, bool hasPassword) {
  return showDialog<bool>(nav, [auth, hasPassword] { return std::make_unique<PasswordDialog>(auth, hasPassword); });
}

}  // namespace td
