// The account dialogs: the password rules and what is sent, the code steps (a code verifies as soon
// as it has six digits, once per edit, never while a request runs), the number and code fields'
// filters, and Enter, against the fake service; as real widgets on a navigator.
#include <gdk/gdkkeysyms.h>

#include "account/account_dialogs.h"
#include "account_hosts.h"
#include "core/completer.h"
#include "screens_env.h"

namespace td {
namespace {

namespace routes = fake::routes;
using fake::Json;
using test::runUntil;

class DialogState : public test::AccountTest {
protected:
  // The default routes go in first, so a test can replace single ones afterwards. Saving the
  // session then makes user 7 the signed-in user, and it is awaited so that every dialog state
  // starts with a token.
  void SetUp() override {
    AccountTest::SetUp();
    routes::installDefaults(fake);
    test::await(auth->save("tok-7", 7, "Ani"));
  }
  // What the dialogs closed with, in order. The hosts append to it by reference, so an empty list
  // means that nothing has closed yet.
  std::vector<std::string> closed;
};

TEST_F(DialogState, PasswordRulesComeBeforeAnyRequestAndPasswordsGoAsTyped) {
  struct Case {
    bool hasPassword;
    std::string current, next, repeat;
    std::optional<std::string> error;  // a local rule; none: sent
    std::string body;                  // what is sent
  };
  // The length is checked before the repeat, and nothing is trimmed. The current password is sent
  // only when the account has one, and then even when empty: no local rule stops it, so the
  // service gets to answer.
  const Case cases[] = {
      {false, "", "1234567", "beda", PasswordDialogState::kTooShort, ""},  // short wins over a differing repeat
      {false, "", "12345678", "12345679", PasswordDialogState::kMismatch, ""},
      {false, "", "rahasia 1 ", "rahasia 1", PasswordDialogState::kMismatch, ""},  // the blank counts
      {false, "", "rahasia 1 ", "rahasia 1 ", std::nullopt, R"({"password":"rahasia 1 "})"},
      {true, "", "12345678", "12345678", std::nullopt, R"({"password":"12345678","current_password":""})"},
      {true, " lama ", "barubaru", "barubaru", std::nullopt, R"({"password":"barubaru","current_password":" lama "})"},
  };
  routes::on(fake, routes::kMePassword, fake::json(200, {{"ok", true}}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.next + " / " + c.repeat);
    // Empty means the dialog did not close, which is different from closing with false.
    std::optional<bool> result;
    // The state keeps using the host, so the host is declared first and is destroyed last.
    test::ClosingHost<bool> host([&](bool saved) { result = saved; });
    PasswordDialogState s(*auth, c.hasPassword, host);
    s.setField(s.current, c.current);
    s.setField(s.newPassword, c.next);
    s.setField(s.repeat, c.repeat);
    // The log is cleared for each case, so the counts below are for this save alone.
    fake.clearLog();
    test::await(s.save());
    if (c.error) {
      EXPECT_EQ(s.error(), c.error);
      EXPECT_EQ(routes::count(fake, routes::kMePassword), 0u);
      EXPECT_FALSE(result);
      EXPECT_FALSE(s.busy());
    } else {
      ASSERT_EQ(routes::count(fake, routes::kMePassword), 1u);
      // The body is compared as text, so the order of the keys counts as well as their values.
      EXPECT_EQ(routes::last(fake, routes::kMePassword)->json().dump(), c.body);
      EXPECT_EQ(result, true);
    }
  }
}

TEST_F(DialogState, ARefusedPasswordStaysOpenWithTheServiceText) {
  routes::on(fake, routes::kMePassword, fake::detail(400, "Kata sandi lama salah"));
  std::optional<bool> result;
  test::ClosingHost<bool> host([&](bool saved) { result = saved; });
  PasswordDialogState s(*auth, true, host);
  s.setField(s.newPassword, "barubaru");
  s.setField(s.repeat, "barubaru");
  // The current password was left empty, which passes the local rules; the error can therefore
  // only come from the service. Not being busy afterwards is what lets the user try again.
  test::await(s.save());
  EXPECT_EQ(s.error(), "Kata sandi lama salah");
  EXPECT_FALSE(result);
  EXPECT_FALSE(s.busy());
}

TEST_F(DialogState, PhoneChangeVerifiesAtTheSixthDigitOncePerEditAndNeverWhileBusy) {
  // Holding the responders keeps a verification running until the test answers it, which is how
  // the busy state can be looked at in between.
  std::vector<fake::Responder> verifies;
  fake.onAsync("POST", routes::kMePhoneVerify.pattern,
               [&](const fake::Request&, fake::Responder r) { verifies.push_back(r); });
  test::ClosingHost<std::string> host([&](std::string r) { closed.push_back(r); });
  PhoneChangeDialogState s(*auth, host);
  EXPECT_FALSE(s.canRequest());
  s.setPhone("+6281299990000");
  test::await(s.request());
  ASSERT_TRUE(s.codeSent());
  EXPECT_EQ(routes::last(fake, routes::kMePhoneRequest)->json()["phone"], "+6281299990000");

  s.setCode("12345");
  test::drain();
  EXPECT_FALSE(s.canVerify());
  // Nothing calls a verify method here: setting the sixth digit starts the request.
  s.setCode("123456");
  ASSERT_TRUE(runUntil([&] { return verifies.size() == 1; }));
  EXPECT_TRUE(s.busy());
  s.setCode("12345");
  s.setCode("123456");  // busy: no second request
  // Time for a wrong second request to reach the fake. Without the wait the count would be 1
  // simply because nothing had arrived yet.
  test::runFor(std::chrono::milliseconds(50));
  EXPECT_EQ(verifies.size(), 1u);
  EXPECT_EQ(routes::last(fake, routes::kMePhoneVerify)->json().dump(), R"({"phone":"+6281299990000","code":"123456"})");

  // A wrong code keeps the second step; the code edited back to six digits tries again.
  verifies[0](fake::detail(400, "Kode salah atau kedaluwarsa"));
  ASSERT_TRUE(runUntil([&] { return !s.busy(); }));
  EXPECT_EQ(s.error(), "Kode salah atau kedaluwarsa");
  EXPECT_TRUE(s.codeSent());
  EXPECT_TRUE(closed.empty());
  // Going down to five digits and back up to six is a new edit, which allows a new attempt. The
  // failed code was not sent again by itself while the test waited for the error.
  s.setCode("12345");
  s.setCode("123457");
  ASSERT_TRUE(runUntil([&] { return verifies.size() == 2; }));
  verifies[1](fake::json(200, {{"ok", true}}));
  ASSERT_TRUE(runUntil([&] { return !closed.empty(); }));
  EXPECT_EQ(closed, std::vector<std::string>{"ok"});
}

TEST_F(DialogState, EmailNeedsAnAtAndIsSentTrimmedAndTheAnswerNamesTheAddress) {
  test::ClosingHost<std::string> host([&](std::string r) { closed.push_back(r); });
  EmailAttachDialogState s(*auth, host);
  s.setEmail("siti.example.id");
  EXPECT_FALSE(s.canRequest());
  // The state refuses by itself, so the rule holds for Enter as well as for a disabled button.
  test::await(s.request());
  EXPECT_EQ(routes::count(fake, routes::kMeEmailRequest), 0u);

  // A refused address keeps the first step. The same address is then requested again without
  // retyping, and the success has to clear the old error.
  routes::on(fake, routes::kMeEmailRequest, fake::detail(409, "Email ini sudah dipakai akun lain"));
  s.setEmail("  siti@example.id ");
  test::await(s.request());
  EXPECT_EQ(s.error(), "Email ini sudah dipakai akun lain");
  EXPECT_FALSE(s.codeSent());

  routes::on(fake, routes::kMeEmailRequest, fake::json(200, {{"ok", true}}));
  test::await(s.request());
  EXPECT_TRUE(s.codeSent());
  EXPECT_FALSE(s.error());
  EXPECT_EQ(routes::last(fake, routes::kMeEmailRequest)->json()["email"], "siti@example.id");

  // The answer spells the address differently from what was sent, to tell the two apart: the
  // dialog closes with the service's spelling, while the verification carries the trimmed input.
  routes::on(fake, routes::kMeEmailVerify, fake::json(200, {{"ok", true}, {"email", "Siti@Example.id"}}));
  s.setCode("654321");
  ASSERT_TRUE(runUntil([&] { return !closed.empty(); }));
  EXPECT_EQ(closed, std::vector<std::string>{"Siti@Example.id"});
  EXPECT_EQ(routes::last(fake, routes::kMeEmailVerify)->json().dump(),
            R"({"email":"siti@example.id","code":"654321"})");
}

// Both code dialogs verify a code only once it was sent and only when it is six digits.
template <typename Dialog>
void codeVerifiesOnlyOnceSentAndAsSixDigits(fake::FakeService& fake, Dialog& s, const routes::Endpoint& verify) {
  // The code is complete but no code was sent yet, so setting it must not start a request.
  s.setCode("123456");  // before the code was sent
  EXPECT_FALSE(s.busy());
  EXPECT_FALSE(s.canVerify());
  test::await(s.request());
  ASSERT_TRUE(s.codeSent());
  // The first two are six characters long, so a check of the length alone would let them through;
  // the last is all digits but too long. They go straight into the state, past the filter that the
  // widget's field applies.
  for (const char* notSix : {"12 456", "12345a", "1234567"}) {
    s.setCode(notSix);
    EXPECT_FALSE(s.busy()) << notSix << " started a verification";
    EXPECT_FALSE(s.canVerify()) << notSix;
  }
  test::runFor(std::chrono::milliseconds(50));
  EXPECT_EQ(routes::count(fake, verify), 0u);
  s.setCode("123456");
  // A fatal assertion leaves just this helper, not the test that called it. The caller therefore
  // waits for the dialog to close on its own account.
  ASSERT_TRUE(runUntil([&] { return routes::count(fake, verify) == 1; }));
}

TEST_F(DialogState, ACodeVerifiesOnlyOnceSentAndAsSixDigits) {
  routes::on(fake, routes::kMePhoneRequest, fake::json(200, {{"ok", true}}));
  routes::on(fake, routes::kMePhoneVerify, fake::json(200, {{"ok", true}}));
  routes::on(fake, routes::kMeEmailRequest, fake::json(200, {{"ok", true}}));
  routes::on(fake, routes::kMeEmailVerify, fake::json(200, {{"ok", true}, {"email", "siti@example.id"}}));
  {
    SCOPED_TRACE("number");
    test::ClosingHost<std::string> host([&](std::string r) { closed.push_back(r); });
    PhoneChangeDialogState s(*auth, host);
    s.setPhone("+6281299990000");
    codeVerifiesOnlyOnceSentAndAsSixDigits(fake, s, routes::kMePhoneVerify);
    // The verification is still running when the helper returns. Waiting for the close keeps the
    // state and its host, which end with this block, alive until it is done.
    ASSERT_TRUE(runUntil([&] { return closed.size() == 1; }));
  }
  {
    SCOPED_TRACE("email");
    test::ClosingHost<std::string> host([&](std::string r) { closed.push_back(r); });
    EmailAttachDialogState s(*auth, host);
    s.setEmail("siti@example.id");
    codeVerifiesOnlyOnceSentAndAsSixDigits(fake, s, routes::kMeEmailVerify);
    // `closed` is shared by both blocks, so the second close makes it two entries.
    ASSERT_TRUE(runUntil([&] { return closed.size() == 2; }));
  }
  EXPECT_EQ(closed, (std::vector<std::string>{"ok", "siti@example.id"}));
}

// ---- Widgets ----

class Dialogs : public test::ScreenTest {
protected:
  // Opens a dialog and returns where its result will appear. The outer optional is filled when the
  // dialog has finished, the inner one is its answer: empty outside means still open, empty inside
  // means closed without a result.
  template <typename T, typename Show>
  std::optional<std::optional<T>>* show(Show s) {
    auto result = std::make_shared<std::optional<std::optional<T>>>();
    results_.push_back(result);
    // The lambda captures nothing and takes the task and the result as parameters. A coroutine
    // copies its parameters into its frame, whereas captures would belong to the closure, which is
    // gone once this statement ends while the coroutine still waits for the dialog.
    spawn([](Task<std::optional<T>> t, std::shared_ptr<std::optional<std::optional<T>>> out) -> Task<void> {
      *out = co_await t;
    }(s(nav(), *auth), result));
    settle();
    return result.get();
  }
  // Keeps the results alive for the whole test, since show() hands out raw pointers.
  // shared_ptr<void> lets results of different types share one list and still destroys each one
  // correctly.
  std::vector<std::shared_ptr<void>> results_;
};

TEST_F(Dialogs, NumberFieldKeepsDigitsAndPlusAndEnterSavesOnceWithClaim) {
  std::vector<fake::Responder> pending;
  fake.onAsync("POST", routes::kMePhone.pattern,
               [&](const fake::Request&, fake::Responder r) { pending.push_back(r); });
  auto* result = show<std::string>(showPhoneSetDialog);
  auto* d = dynamic_cast<PhoneSetDialog*>(topRoute());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->titleLabel().get_text(), "Nomor WhatsApp");
  EXPECT_TRUE(d->phoneEntry().is_focus());
  EXPECT_FALSE(d->mainButton().get_sensitive());

  // Enter in the empty field sends nothing.
  test::pressKey(d->phoneEntry(), GDK_KEY_Return);
  test::drain();
  EXPECT_TRUE(pending.empty());

  // Blanks, the dash and the letters are dropped, and the plus and the digits stay.
  test::type(d->phoneEntry(), "+62 812-ab 1111 2222");
  EXPECT_EQ(d->phoneEntry().get_text(), "+6281211112222");
  EXPECT_TRUE(d->mainButton().get_sensitive());
  test::pressKey(d->phoneEntry(), GDK_KEY_Return);
  ASSERT_TRUE(runUntil([&] { return pending.size() == 1; }));
  // While the request runs the label is replaced and both buttons are disabled, so the dialog can
  // be neither sent twice nor cancelled.
  EXPECT_EQ(d->mainButton().get_label(), "...");
  EXPECT_FALSE(d->mainButton().get_sensitive());
  EXPECT_FALSE(d->cancelButton().get_sensitive());
  test::pressKey(d->phoneEntry(), GDK_KEY_Return);  // busy: nothing more
  test::runFor(std::chrono::milliseconds(50));
  EXPECT_EQ(pending.size(), 1u);

  // "claim_pending" in the answer is what turns the result into "claim".
  pending[0](fake::json(200, {{"ok", true}, {"claim_pending", true}}));
  ASSERT_TRUE(runUntil([&] { return result->has_value(); }));
  EXPECT_EQ(**result, "claim");
  EXPECT_EQ(routes::last(fake, routes::kMePhone)->json()["phone"], "+6281211112222");
}

TEST_F(Dialogs, ASevenDigitPasteVerifiesOnceWithSixDigits) {
  auto* result = show<std::string>(showPhoneChangeDialog);
  auto* d = dynamic_cast<PhoneChangeDialog*>(topRoute());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->mainButton().get_label(), "Kirim kode");
  test::type(d->phoneEntry(), " 0812 9999 0000 ");
  test::tapWidget(d->mainButton());
  // The dialog stays the same route and swaps its fields, so the step is recognised by which entry
  // is mapped.
  ASSERT_TRUE(runUntil([&] { return d->codeEntry().get_mapped(); }));
  settle();
  EXPECT_EQ(d->sentLabel().get_text(), "Kode dikirim ke 081299990000");
  EXPECT_FALSE(d->phoneEntry().get_mapped());
  EXPECT_TRUE(d->codeEntry().is_focus());
  EXPECT_EQ(d->mainButton().get_label(), "Simpan");
  EXPECT_FALSE(d->mainButton().get_sensitive());

  // The letter and the blank are dropped, leaving 1234567, and the field cuts that to 123456. The
  // text reaches six digits in one edit, which must start one verification and not one per
  // character.
  test::type(d->codeEntry(), "12a3456 7");
  ASSERT_TRUE(runUntil([&] { return result->has_value(); }));
  EXPECT_EQ(**result, "ok");
  EXPECT_EQ(routes::count(fake, routes::kMePhoneVerify), 1u);
  EXPECT_EQ(routes::last(fake, routes::kMePhoneVerify)->json()["code"], "123456");
}

TEST_F(Dialogs, EmailStepsShowTheTrimmedAddressAndPasswordBatalAnswersFalse) {
  auto* email = show<std::string>(showEmailAttachDialog);
  auto* d = dynamic_cast<EmailAttachDialog*>(topRoute());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->titleLabel().get_text(), "Pasang email");
  test::type(d->emailEntry(), " siti@example.id");
  EXPECT_TRUE(d->mainButton().get_sensitive());
  test::tapWidget(d->mainButton());
  ASSERT_TRUE(runUntil([&] { return d->codeEntry().get_mapped(); }));
  EXPECT_EQ(d->sentLabel().get_text(), "Kode dikirim ke siti@example.id. Cek juga folder Spam.");
  test::tapWidget(d->cancelButton());
  ASSERT_TRUE(runUntil([&] { return email->has_value(); }));
  // The outer optional is filled because the dialog closed; the inner one is empty because it was
  // cancelled.
  EXPECT_FALSE(email->value());  // "Batal": no result

  // The false says that the account has no password yet, which is why the dialog has no field for
  // the current one. The lambda binds it because show() passes just the navigator and the session.
  auto* password = show<bool>([](ui::Navigator& n, Auth a) { return showPasswordDialog(n, a, false); });
  auto* p = dynamic_cast<PasswordDialog*>(topRoute());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->titleLabel().get_text(), "Atur kata sandi");
  EXPECT_EQ(p->currentEntry(), nullptr);
  EXPECT_TRUE(p->newEntry().is_focus());
  EXPECT_FALSE(p->newEntry().get_visibility());
  test::type(p->newEntry(), "1234567");
  test::submit(p->repeatEntry());
  EXPECT_EQ(p->errorLabel().get_text(), "Kata sandi minimal 8 karakter");
  EXPECT_TRUE(p->errorLabel().get_visible());
  test::tapWidget(p->cancelButton());
  ASSERT_TRUE(runUntil([&] { return password->has_value(); }));
  // Cancelling this dialog answers false, unlike the code dialogs, which answer with nothing.
  EXPECT_EQ(password->value(), false);
  EXPECT_EQ(routes::count(fake, routes::kMePassword), 0u);
}

// The dialogs a press beside does not close: Escape is their "Batal" (and nothing while busy),
// Return their main action, and a refused password keeps the keyboard in the field it names.
TEST_F(Dialogs, EscapeCancelsReturnSubmitsAndARefusedPasswordKeepsItsField) {
  auto* change = show<std::string>(showPhoneChangeDialog);
  auto* d = dynamic_cast<PhoneChangeDialog*>(topRoute());
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(runUntil([&] { return d->phoneEntry().is_focus(); }));
  test::typeText(d->phoneEntry(), "081299990000");
  test::pressKey(d->phoneEntry(), GDK_KEY_Return);
  ASSERT_TRUE(runUntil([&] { return d->codeEntry().get_mapped(); }));
  EXPECT_EQ(routes::count(fake, routes::kMePhoneRequest), 1u);
  // Escape is pressed in the second step, so cancelling also works after a code was sent.
  test::pressKey(d->codeEntry(), GDK_KEY_Escape);
  ASSERT_TRUE(runUntil([&] { return change->has_value(); }));
  EXPECT_FALSE(change->value());

  std::vector<fake::Responder> pending;
  fake.onAsync("POST", routes::kMePassword.pattern,
               [&](const fake::Request&, fake::Responder r) { pending.push_back(r); });
  auto* password = show<bool>([](ui::Navigator& n, Auth a) { return showPasswordDialog(n, a, true); });
  auto* p = dynamic_cast<PasswordDialog*>(topRoute());
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(runUntil([&] { return p->currentEntry()->is_focus(); }));
  test::typeText(*p->currentEntry(), "lama12345");
  test::pressKey(*p->currentEntry(), GDK_KEY_Tab);
  test::typeText(p->newEntry(), "pendek");
  test::pressKey(p->newEntry(), GDK_KEY_Tab);
  test::typeText(p->repeatEntry(), "pendek");
  // Pressed by the pointer: the focus leaves for the button, and comes back to the field.
  test::tapWidget(p->mainButton());
  // "pendek" has six characters, and both fields hold it, so the length is the only rule broken
  // and the focus goes to the new password.
  EXPECT_EQ(p->errorLabel().get_text(), PasswordDialogState::kTooShort);
  EXPECT_TRUE(p->newEntry().is_focus());
  // The text is added to what the field holds. Thirteen characters pass the length rule, but the
  // repeat is still "pendek", so the error and the focus move on to the repeat field.
  test::typeText(p->newEntry(), "panjang");  // "pendekpanjang"
  test::pressKey(p->newEntry(), GDK_KEY_Return);
  EXPECT_EQ(p->errorLabel().get_text(), PasswordDialogState::kMismatch);
  EXPECT_TRUE(p->repeatEntry().is_focus());
  // The repeat becomes "pendekpanjang" too, and the next Return is the first one to send anything.
  test::typeText(p->repeatEntry(), "panjang");
  test::pressKey(p->repeatEntry(), GDK_KEY_Return);
  ASSERT_TRUE(runUntil([&] { return pending.size() == 1; }));
  // Busy: neither Escape nor Return does anything.
  test::pressKey(p->repeatEntry(), GDK_KEY_Escape);
  test::pressKey(p->repeatEntry(), GDK_KEY_Return);
  test::runFor(std::chrono::milliseconds(50));
  // The outer optional is still empty, so Escape did not close the dialog under its running
  // request.
  EXPECT_FALSE(password->has_value());
  EXPECT_EQ(pending.size(), 1u);
  pending[0](fake::json(200, {{"ok", true}}));
  ASSERT_TRUE(runUntil([&] { return password->has_value(); }));
  EXPECT_EQ(password->value(), true);
}

}  // namespace
}  // namespace td
