// The password reset against the fake service, and through the sign-in screen's "Lupa kata sandi?"
// with real widgets.
#include <gtkmm/offscreenwindow.h>

#include "account/auth_elements.h"
#include "account/forgot_password_screen.h"
#include "account/login_screen.h"
#include "account_env.h"
#include "account_hosts.h"
#include "ui/navigator.h"

namespace td {
namespace {

namespace routes = fake::routes;

using fake::Json;
using test::runUntil;

// Drives the password reset first through ForgotPasswordScreenState alone, with a small host that
// counts closes, then through real widgets opened from the sign-in screen. Each reset registers
// the fake's answers, asks for a code with the address, moves to the code step and sends address,
// code and password in one request. The tests compare what is shown with what the fake received.
// Success shows in two places: the token held by auth, and a count raised by the host or by the
// login screen's callback.
class Forgot : public test::AccountTest {};

TEST_F(Forgot, CodeAndPasswordGoTogetherAndAResendAsksAgain) {
  routes::on(fake, routes::kPasswordForgot, fake::json(200, {{"ok", true}}));
  auto reset = routes::on(fake, routes::kPasswordReset, fake::json(200, routes::session(9, "Budi", "tok-9")));
  // The fault is used up by the first reset; the second one gets the 200 registered above, so one
  // test sees a refusal and then a success.
  fake.script(reset, {fake::Fault::status(400, Json{{"detail", "Kode salah atau kedaluwarsa"}})});
  struct Host : test::QuietForgotHost {
    int closed = 0;
    void closeWithSession() override { ++closed; }
  } host;
  int& closed = host.closed;
  ForgotPasswordScreenState s(*auth, "budi@example.id", host);

  test::await(s.request());
  ASSERT_TRUE(s.codeStep());
  EXPECT_EQ(routes::last(fake, routes::kPasswordForgot)->json().dump(), R"({"email":"budi@example.id"})");
  s.setField(s.code, "123456");  // six digits alone send nothing
  // The trailing space has to survive into the request body checked at the end, whereas the spaces
  // around the address typed later are trimmed off.
  s.setField(s.password, "baru12345 ");
  // Queued work gets its chance to run first. Without this, a count of zero would also pass for a
  // request that was merely waiting.
  test::drain();
  EXPECT_EQ(routes::count(fake, routes::kPasswordReset), 0u);

  test::await(s.reset());
  EXPECT_EQ(s.error(), "Kode salah atau kedaluwarsa");
  EXPECT_EQ(s.code, "123456");
  EXPECT_EQ(s.password, "baru12345 ");
  EXPECT_EQ(closed, 0);

  // "Kirim ulang": the address step again; the next code goes to the address as edited.
  s.resend();
  EXPECT_FALSE(s.codeStep());
  EXPECT_FALSE(s.error());
  EXPECT_EQ(s.code, "");
  EXPECT_EQ(s.password, "baru12345 ");
  s.setField(s.email, " budi2@example.id ");
  test::await(s.request());
  EXPECT_EQ(routes::last(fake, routes::kPasswordForgot)->json()["email"], "budi2@example.id");
  s.setField(s.code, "654321");
  test::await(s.reset());
  // The whole serialized body is compared, so an extra key fails the check as well as a wrong
  // value.
  EXPECT_EQ(routes::last(fake, routes::kPasswordReset)->json().dump(),
            R"({"email":"budi2@example.id","code":"654321","password":"baru12345 "})");
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(auth->token(), "tok-9");
}

// ---- Widgets ----

class ForgotWidgets : public test::AccountTest {
protected:
  void SetUp() override {
    AccountTest::SetUp();
    routes::on(fake, routes::kAuthMethods, fake::json(200, {{"wa", true}, {"email", true}}));
    host_ = std::make_unique<test::ScreenHost>(test::ScreenHost::Options{.offscreen = true, .basePage = false});
    login_ = host_->open<LoginScreen>(
        [this] { return std::make_unique<LoginScreen>(*context, [this] { ++loggedIn; }); });
  }
  // The host goes first, because its login screen was built on the base fixture's context. A
  // second call finds no host and does nothing.
  void TearDown() override {
    if (!host_) return;
    host_.reset();
    AccountTest::TearDown();
  }
  // Gives null when another kind of page is visible, so callers assert on the result before using
  // it.
  ForgotPasswordScreen* openForgot() {
    test::tapWidget(login_->forgotButton());
    return dynamic_cast<ForgotPasswordScreen*>(host_->nav().visiblePage());
  }

  int loggedIn = 0;
  std::unique_ptr<test::ScreenHost> host_;
  // Borrowed from host_, which owns the screen; not to be used once host_ is reset.
  LoginScreen* login_ = nullptr;
};

TEST_F(ForgotWidgets, OpensWithTheTypedAddressAndTheArrowChangesNothing) {
  auto* page = openForgot();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->emailEntry().get_text(), "");
  // An empty address field takes the focus at once; one that arrives filled in does not, as the
  // second half of the test checks.
  EXPECT_TRUE(page->emailEntry().is_focus());
  test::tapWidget(*test::backArrow(*page));
  ASSERT_TRUE(runUntil([&] { return host_->nav().visiblePage() == login_; }));
  EXPECT_EQ(loggedIn, 0);

  test::type(login_->emailEntry(), "  budi@example.id ");
  page = openForgot();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->initialEmail(), "budi@example.id");
  EXPECT_EQ(page->emailEntry().get_text(), "budi@example.id");
  EXPECT_FALSE(page->emailEntry().is_focus());
}

TEST_F(ForgotWidgets, ResetThroughTheKeyboardSignsIn) {
  std::vector<fake::Responder> pending;
  // The responder is kept instead of being answered, so the request stays open while the busy
  // label and a second submit are tried.
  fake.onAsync("POST", routes::kPasswordForgot.pattern,
               [&](const fake::Request&, fake::Responder r) { pending.push_back(r); });
  routes::on(fake, routes::kPasswordReset, fake::json(200, routes::session(9, "Budi", "tok-9")));
  test::type(login_->emailEntry(), "budi@example.id");
  auto* page = openForgot();
  ASSERT_NE(page, nullptr);

  test::submit(page->emailEntry());
  ASSERT_TRUE(runUntil([&] { return pending.size() == 1; }));
  EXPECT_EQ(page->requestButton().get_label(), "Mengirim...");
  test::submit(page->emailEntry());  // nothing while the first request runs
  // A request that must not happen leaves nothing to wait for, so the loop simply runs for 50 ms
  // before the count is read again.
  test::runFor(std::chrono::milliseconds(50));
  EXPECT_EQ(pending.size(), 1u);
  pending[0](fake::json(200, {{"ok", true}}));
  ASSERT_TRUE(runUntil([&] { return page->codeStepView().get_visible(); }));
  EXPECT_EQ(page->codeSubtitle().get_text(),
            "Bila budi@example.id terdaftar, kode 6 digit sudah dikirim ke sana. Cek juga folder Spam.");

  // Five digits are one short, so the press only brings the error text. The "6" typed next
  // completes 123456.
  test::type(page->codeField().input(), "12345");
  test::tapWidget(page->resetButton());
  EXPECT_EQ(page->codeError().get_text(), "Isi kode 6 digit dari email");
  test::type(page->codeField().input(), "6");
  test::type(page->passwordEntry(), "baru12345");
  test::submit(page->passwordEntry());
  ASSERT_TRUE(runUntil([&] { return loggedIn == 1; }));
  EXPECT_EQ(host_->nav().visiblePage(), login_);
  EXPECT_EQ(auth->token(), "tok-9");
}

}  // namespace
}  // namespace td
