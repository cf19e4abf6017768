// Registration against the fake service: what is sent, the code step, refusals, the claim alert
// before the page closes; and through the sign-in screen's "Daftar akun" with real widgets.
#include <gtkmm/offscreenwindow.h>

#include "account/auth_elements.h"
#include "account/login_screen.h"
#include "account/register_screen.h"
#include "account_env.h"
#include "core/completer.h"
#include "ui/navigator.h"

namespace td {
namespace {

namespace routes = fake::routes;

using fake::Json;
using fake::routes::merged;
using test::runUntil;

// The fixture is the state's host: it records each ask.
class Register : public test::AccountTest, public RegisterHost {
protected:
  // The state is told that its page is on screen, so what follows an answer is carried out.
  // Nothing is drawn here: the tests read the state directly.
  bool shown() const override { return true; }
  void rebuild() override {}
  void showMessage(std::string) override {}
  void unfocus() override { events.push_back("unfocus"); }
  // Stays suspended until the test completes claimClosed, as an alert would until it is dismissed.
  // Both ends are recorded, so the order relative to "close" can be checked.
  Task<void> showClaimPending() override {
    events.push_back("claim");
    co_await claimClosed.future();
    events.push_back("claim closed");
  }
  void closeWithSession() override { events.push_back("close"); }
  // Name, email and phone carry outer spaces that must be trimmed on sending. The password begins
  // with a space too, but that one is part of it and must survive.
  void fill(RegisterScreenState& s) {
    s.name = "  Siti Aminah ";
    s.email = " siti@example.id ";
    s.phone = " +62812345678 ";
    s.password = " pass word";
    s.repeat = " pass word";
  }

  std::vector<std::string> events;
  Completer<void> claimClosed;
};

TEST_F(Register, SendsTheFormThenVerifiesTheCodeAndCloses) {
  auto reg = routes::on(fake, routes::kRegister, fake::json(200, {{"ok", true}}));
  // The scripted refusal answers the first request, the standing 200 the second, so the same form
  // is first refused and then accepted. The verification below is set up the same way.
  fake.script(reg, {fake::Fault::status(409, {{"detail", "Email sudah terdaftar"}})});
  auto verify = routes::on(fake, routes::kRegisterVerify,
                           fake::json(200, merged(routes::session(31, "Siti Aminah", "tok-31"),
                                                  {{"claim_pending", false}})));
  fake.script(verify, {fake::Fault::status(400, Json{{"detail", "Kode salah"}})});

  RegisterScreenState s(*auth, *this);
  fill(s);
  test::await(s.submit());
  EXPECT_EQ(s.error(), "Email sudah terdaftar");
  EXPECT_FALSE(s.codeStep());
  EXPECT_FALSE(s.busy());
  EXPECT_EQ(s.name, "  Siti Aminah ");  // the form stays as filled

  test::await(s.submit());
  ASSERT_TRUE(s.codeStep());
  EXPECT_FALSE(s.error());
  auto body = routes::last(fake, routes::kRegister)->json();
  // Compares the whole body, the order of its keys included. The repeated password is not in it.
  EXPECT_EQ(body.dump(),
            R"({"name":"Siti Aminah","email":"siti@example.id","password":" pass word","phone":"+62812345678"})");

  // The sixth digit verifies; a refused code stays and "Selesai" tries again.
  s.setCode("12345");
  // Pending work is run first, so that a request started by the fifth digit would show in the
  // count.
  test::drain();
  EXPECT_EQ(routes::count(fake, routes::kRegisterVerify), 0u);
  EXPECT_FALSE(s.verifyEnabled());
  s.setCode("123456");
  // The service counts a request before the state has dealt with its answer, so the wait also
  // needs busy() to be over; the error is not set until then.
  ASSERT_TRUE(runUntil([&] { return routes::count(fake, routes::kRegisterVerify) == 1 && !s.busy(); }));
  EXPECT_EQ(s.error(), "Kode salah");
  EXPECT_EQ(s.code, "123456");
  EXPECT_FALSE(auth->isLoggedIn());
  // The code is unchanged, so nothing would trigger it by itself; verify() is called as the button
  // does.
  test::await(s.verify());
  EXPECT_EQ(routes::last(fake, routes::kRegisterVerify)->json().dump(),
            R"({"email":"siti@example.id","code":"123456"})");
  EXPECT_EQ(auth->token(), "tok-31");
  EXPECT_EQ(events.back(), "close");
  EXPECT_EQ(std::count(events.begin(), events.end(), "claim"), 0);
}

TEST_F(Register, ClaimAlertComesBeforeTheClose) {
  routes::on(fake, routes::kRegister, fake::json(200, {{"ok", true}}));
  routes::on(fake, routes::kRegisterVerify,
             fake::json(200, merged(routes::session(31, "Siti", "tok-31"), {{"claim_pending", true}})));
  RegisterScreenState s(*auth, *this);
  fill(s);
  test::await(s.submit());
  s.setCode("123456");
  // back() on an empty vector is undefined, hence the check for emptiness first.
  ASSERT_TRUE(runUntil([&] { return !events.empty() && events.back() == "claim"; }));
  EXPECT_TRUE(auth->isLoggedIn());  // signed in already; the page waits for the alert
  EXPECT_TRUE(s.busy());
  claimClosed.complete();
  ASSERT_TRUE(runUntil([&] { return events.back() == "close"; }));
  // At least three events exist by now, since the alert recorded two and the close one; stepping
  // back three from the end is valid.
  const std::vector<std::string> tail(events.end() - 3, events.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"claim", "claim closed", "close"}));
}

TEST_F(Register, BackToTheFormKeepsItAndAskedAgainSendsAgain) {
  routes::on(fake, routes::kRegister, fake::json(200, {{"ok", true}}));
  RegisterScreenState s(*auth, *this);
  fill(s);
  test::await(s.submit());
  // Assigned directly and not through setCode(), as a half-typed code is all that is needed here.
  s.code = "12";
  s.backToForm();
  EXPECT_FALSE(s.codeStep());
  EXPECT_EQ(s.code, "");
  EXPECT_EQ(s.email, " siti@example.id ");
  test::await(s.submit());
  // Going back does not remember that the same form was already accepted: the second submit asks
  // the service for another code.
  EXPECT_EQ(routes::count(fake, routes::kRegister), 2u);
}

// ---- Widgets ----

class RegisterWidgets : public test::AccountTest {
protected:
  void SetUp() override {
    AccountTest::SetUp();
    // Set before the sign-in screen opens, so its question about the sign-in methods finds an
    // answer.
    routes::on(fake, routes::kAuthMethods, fake::json(200, {{"wa", true}, {"email", true}}));
    host_ = std::make_unique<test::ScreenHost>(test::ScreenHost::Options{.offscreen = true, .basePage = false});
    login_ = host_->open<LoginScreen>(
        [this] { return std::make_unique<LoginScreen>(*context, [this] { ++loggedIn; }); });
  }
  void TearDown() override {
    if (!host_) return;
    // The host goes before the base fixture, because its screens were given references to the
    // fixture's context.
    host_.reset();
    AccountTest::TearDown();
  }
  template <typename W>
  W* top() {
    // Null when the visible page is of another type, so a test can check with it which page is
    // open.
    return dynamic_cast<W*>(host_->nav().visiblePage());
  }

  int loggedIn = 0;
  std::unique_ptr<test::ScreenHost> host_;
  LoginScreen* login_ = nullptr;
};

TEST_F(RegisterWidgets, ARegistrationFromTheSignInScreenSignsIn) {
  // The answers are held back here until the test sends them, which lets it look at the page while
  // the registration is still running.
  std::vector<fake::Responder> pending;
  fake.onAsync("POST", routes::kRegister.pattern,
               [&](const fake::Request&, fake::Responder r) { pending.push_back(r); });
  routes::on(fake, routes::kRegisterVerify,
             fake::json(200, merged(routes::session(31, "Siti", "tok-31"), {{"claim_pending", false}})));

  test::tapWidget(login_->registerButton());
  auto* page = top<RegisterScreen>();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->formStep().get_visible());

  test::type(page->nameEntry(), "Siti");
  test::type(page->emailEntry(), "siti@example.id");
  // The space, the hyphen and the letter are dropped while typing.
  test::type(page->phoneEntry(), "+62 812-345a6789");
  EXPECT_EQ(page->phoneEntry().get_text(), "+628123456789");  // only digits and "+"
  test::type(page->passwordEntry(), "rahasia123");
  test::type(page->repeatEntry(), "rahasia12");
  test::tapWidget(page->submitButton());
  EXPECT_EQ(page->formError().get_text(), "Ulangi kata sandi belum sama");
  EXPECT_TRUE(page->formError().get_visible());
  // Unequal passwords are caught on the page, before a request is made.
  EXPECT_TRUE(pending.empty());

  // Typing adds to what is there: "rahasia12" becomes "rahasia123" and now matches.
  test::type(page->repeatEntry(), "3");
  test::submit(page->repeatEntry());  // the keyboard's "done"
  ASSERT_TRUE(runUntil([&] { return pending.size() == 1; }));
  EXPECT_FALSE(page->formError().get_visible());
  EXPECT_EQ(page->submitButton().get_label(), "Mengirim...");
  EXPECT_FALSE(page->submitButton().get_sensitive());
  EXPECT_FALSE(page->signInLink().get_sensitive());
  // While the first registration runs, "done" again sends nothing (it would mail a second code).
  test::submit(page->repeatEntry());
  // Time for a second request to arrive, if one had been sent; checking at once would prove
  // nothing.
  test::runFor(std::chrono::milliseconds(50));
  EXPECT_EQ(pending.size(), 1u);
  pending[0](fake::json(200, {{"ok", true}}));
  ASSERT_TRUE(runUntil([&] { return page->codeStepView().get_visible(); }));
  EXPECT_EQ(page->codeSubtitle().get_text(), "Kode 6 digit sudah dikirim ke siti@example.id. Cek juga folder Spam.");
  EXPECT_FALSE(page->verifyButton().get_sensitive());

  // The field keeps the digits alone, "123456", and the sixth one verifies without a press on the
  // button.
  test::type(page->codeField().input(), "12-34 56");
  ASSERT_TRUE(runUntil([&] { return loggedIn == 1; }));
  EXPECT_EQ(host_->nav().visiblePage(), login_);
  EXPECT_EQ(auth->token(), "tok-31");
}

TEST_F(RegisterWidgets, LeavingByTheLinkOrTheArrowChangesNothing) {
  test::tapWidget(login_->registerButton());
  auto* page = top<RegisterScreen>();
  ASSERT_NE(page, nullptr);
  test::tapWidget(page->signInLink());
  ASSERT_TRUE(runUntil([&] { return host_->nav().visiblePage() == login_; }));

  // A page that stored a session signs in whatever it answered.
  test::tapWidget(login_->registerButton());
  page = top<RegisterScreen>();
  ASSERT_NE(page, nullptr);
  // The session is stored behind the page's back, while its form is still empty, so leaving by the
  // arrow has one to find.
  test::await(auth->save("tok-5", 5, "Lain"));
  test::tapWidget(*test::backArrow(*page));
  // Exactly 1 also shows that leaving by the link earlier, without a session, did not count as
  // signing in.
  ASSERT_TRUE(runUntil([&] { return loggedIn == 1; }));
}

}  // namespace
}  // namespace td
