// The sign-in screen and the code field, as widgets against the fake service.
#include <gtkmm/offscreenwindow.h>

#include "account/auth_elements.h"
#include "account/forgot_password_screen.h"
#include "account/login_screen.h"
#include "root_fixture.h"
#include "support/gtk_events.h"
#include "ui/navigator.h"

namespace td {
namespace {

using test::runUntil;

// Every test drives a real LoginScreen inside a navigator and an offscreen window, with the
// network side answered by the fixture's fake service. Call show() only after setting up the fake
// answers, because the screen asks for the sign-in methods on its own. Sign-in success is seen
// through loggedIn, which counts calls of the callback given to the screen.
class Login : public test::RootFixture {
protected:
  // Builds a fresh window, navigator and screen, and may be called again in one test, as the
  // methods test does for each case. The returned reference is good only until the next show() or
  // TearDown, which replace or drop the navigator holding the page.
  LoginScreen& show() {
    window_ = std::make_unique<Gtk::OffscreenWindow>();
    nav_ = std::make_unique<ui::Navigator>();
    window_->add(nav_->widget());
    // The push is spawned rather than awaited, so show() can hand back the page while it is still
    // open. The route's builder runs inside it and sets screen_, which must have happened by the
    // return below.
    spawn(nav_->push(ui::InstantRoute<>([this](ui::Navigator&) {
            auto s = std::make_unique<LoginScreen>(*auth, [this] { ++loggedIn; });
            screen_ = s.get();
            return s;
          })),
          "[test]");
    window_->show_all();
    test::drain();
    return *screen_;
  }
  // The screen was built on the fixture's auth, so the widgets go before the base class takes down
  // its part.
  void TearDown() override {
    nav_.reset();
    window_.reset();
    RootFixture::TearDown();
  }
  // Types `text` into the entry as the keyboard would (through its insert-text handlers).
  static void type(Gtk::Entry& e, const std::string& text) {
    // Starting at the end makes repeated calls append: "12a345" and then "6" leave "123456" in the
    // code field. GTK counts the length in bytes but the position in characters, and the two agree
    // for the ASCII text typed here.
    int pos = e.get_text().bytes();
    e.insert_text(text, static_cast<int>(text.size()), pos);
  }

  int loggedIn = 0;
  std::unique_ptr<Gtk::OffscreenWindow> window_;
  std::unique_ptr<ui::Navigator> nav_;
  // Borrowed from the navigator, and set by the route builder in show().
  LoginScreen* screen_ = nullptr;
};

// The links follow the email method and the button follows WhatsApp. Before the answer arrives the
// screen looks as if only email were offered, so a slow service still leaves a usable form.
TEST_F(Login, MethodsDecideTheLinksAndTheWhatsappButton) {
  struct Case {
    std::optional<std::pair<bool, bool>> methods;  // wa, email; nothing: not yet arrived
    bool links, whatsapp;
  };
  const Case cases[] = {
      {std::nullopt, true, false},
      {std::pair{true, true}, true, true},
      {std::pair{true, false}, false, true},
      {std::pair{false, true}, true, false},
      {std::pair{false, false}, false, false},
  };
  std::vector<fake::Responder> pending;
  // The answer is held back so that the "not yet arrived" case can be looked at while the request
  // is still open.
  fake.onAsync("GET", "/auth/methods", [&](const fake::Request&, fake::Responder r) { pending.push_back(r); });
  for (const auto& c : cases) {
    // Without this, pending[0] would be the responder of an earlier case's screen and the new one
    // would never get its answer.
    pending.clear();
    LoginScreen& s = show();
    ASSERT_TRUE(runUntil([&] { return !pending.empty(); }));
    if (c.methods) {
      pending[0](fake::json(200, {{"wa", c.methods->first}, {"email", c.methods->second}}));
      ASSERT_TRUE(runUntil([&] { return s.state().methods().has_value(); }));
    }
    SCOPED_TRACE(c.methods ? std::to_string(c.methods->first) + std::to_string(c.methods->second) : "unread");
    // get_visible() tells only a widget's own flag, not its ancestors', so the check is on the
    // parent, which is what gets hidden. The space is its opposite and is shown just when the
    // links are not.
    EXPECT_EQ(s.forgotButton().get_parent()->get_visible(), c.links);
    EXPECT_EQ(s.forgotSpace().get_visible(), !c.links);
    EXPECT_EQ(s.registerRow().get_visible(), c.links);
    EXPECT_EQ(s.methodsRow().get_visible(), c.whatsapp);
    // The inputs and "Masuk" stay whatever the service offers.
    EXPECT_TRUE(s.emailEntry().get_visible() && s.passwordEntry().get_visible() && s.loginButton().get_visible());
  }
}

// The scripted 401 is used up by the first attempt, and the second falls through to the stored
// session answer. One screen thus goes through refusal and then success without anything being
// typed again.
TEST_F(Login, EmailSignInStoresTheSessionOrShowsTheRefusal) {
  answerMethods(true, true);
  auto key = fake.on("POST", "/auth/login", fake::json(200, fake::routes::session(7, "Ani", "tok-7")));
  fake.script(key, {fake::Fault::status(401, {{"detail", "Email atau kata sandi salah"}})});
  LoginScreen& s = show();
  EXPECT_FALSE(s.loginButton().get_sensitive());
  type(s.emailEntry(), "  a@ ");
  type(s.passwordEntry(), " x");
  EXPECT_TRUE(s.loginButton().get_sensitive());  // anything with "@" and a password goes

  s.loginButton().clicked();
  // Checked before the main loop runs again, so the busy label and the disabled buttons must be
  // set within the click itself.
  EXPECT_EQ(s.loginButton().get_label(), "Memeriksa...");
  EXPECT_FALSE(s.loginButton().get_sensitive());
  EXPECT_FALSE(s.forgotButton().get_sensitive());
  ASSERT_TRUE(runUntil([&] { return !s.state().busy(); }));
  EXPECT_EQ(s.errorLabel().get_text(), "Email atau kata sandi salah");
  EXPECT_TRUE(s.errorLabel().get_visible());
  // The entry keeps the text as typed, spaces included. Trimming happens only in the request,
  // where the email goes as "a@" while the password keeps its leading space.
  EXPECT_EQ(s.emailEntry().get_text(), "  a@ ");
  EXPECT_EQ(loggedIn, 0);

  s.passwordEntry().activate();  // the keyboard's "done"
  ASSERT_TRUE(runUntil([&] { return loggedIn == 1; }));
  auto body = fake.last("POST", "/auth/login")->json();
  EXPECT_EQ(body["email"], "a@");
  EXPECT_EQ(body["password"], " x");
  EXPECT_EQ(auth->token(), "tok-7");
  EXPECT_EQ(auth->name(), "Ani");
}

TEST_F(Login, WhatsappCodeVerifiesAtTheSixthDigitAndRetriesAfterARefusal) {
  answerMethods(true, true);
  fake.on("POST", "/auth/otp/request", fake::json(200, {{"ok", true}}));
  // The user in this answer has an id but no name, which is what makes the name fall back to the
  // phone number at the end.
  auto verify = fake.on("POST", "/auth/otp/verify", fake::json(200, {{"token", "tok-9"}, {"user", {{"id", 9}}}}));
  fake.script(verify, {fake::Fault::status(400, {{"detail", "Kode salah"}})});
  LoginScreen& s = show();
  // The WhatsApp button is hidden until the methods have been read, so the click has to wait for
  // them.
  ASSERT_TRUE(runUntil([&] { return s.methodsRow().get_visible(); }));
  s.whatsappButton().clicked();
  ASSERT_TRUE(s.phonePage().get_visible());
  EXPECT_FALSE(s.emailPage().get_visible());

  // Only digits and "+" get in; an empty number cannot be sent.
  s.phoneEntry().activate();
  type(s.phoneEntry(), "+62 81a2-3");
  EXPECT_EQ(s.phoneEntry().get_text(), "+628123");
  s.phoneEntry().activate();
  ASSERT_TRUE(runUntil([&] { return s.codePage().get_visible(); }));
  // One request in all, which also proves that the earlier activation with an empty number sent
  // nothing.
  EXPECT_EQ(fake.count("POST", "/auth/otp/request"), 1u);
  EXPECT_EQ(fake.last("POST", "/auth/otp/request")->json()["phone"], "+628123");
  EXPECT_EQ(s.codeSentLabel().get_text(), "Kode dikirim ke WhatsApp +628123");

  // The letter is dropped, leaving "12345": five digits, one short of a verification.
  type(s.codeEntry(), "12a345");
  EXPECT_FALSE(s.verifyButton().get_sensitive());
  // Gives a verification sent too early time to reach the service before the count is checked.
  test::runFor(std::chrono::milliseconds(50));
  EXPECT_EQ(fake.count("POST", "/auth/otp/verify"), 0u);
  type(s.codeEntry(), "6");  // the sixth digit verifies without a press
  // The request is counted before its answer is handled, so the wait also needs the state to be
  // idle before the error text is read.
  ASSERT_TRUE(runUntil([&] { return fake.count("POST", "/auth/otp/verify") == 1 && !s.state().busy(); }));
  EXPECT_EQ(s.errorLabel().get_text(), "Kode salah");
  EXPECT_EQ(s.codeEntry().get_text(), "123456");
  EXPECT_EQ(loggedIn, 0);

  // Deleting and retyping the last digit tries again.
  s.codeEntry().delete_text(5, 6);
  type(s.codeEntry(), "6");
  ASSERT_TRUE(runUntil([&] { return loggedIn == 1; }));
  auto body = fake.last("POST", "/auth/otp/verify")->json();
  EXPECT_EQ(body["phone"], "+628123");
  EXPECT_EQ(body["code"], "123456");
  EXPECT_EQ(auth->token(), "tok-9");
  EXPECT_EQ(auth->name(), "+628123");  // no name in the answer
}

// Going back from the code page keeps the number for correction but drops the digits, which
// belonged to the earlier code. Two digits stay below six, so nothing is verified on the way.
TEST_F(Login, ChangingNumberKeepsItAndEmptiesTheCode) {
  answerMethods(true, true);
  fake.on("POST", "/auth/otp/request", fake::json(200, {{"ok", true}}));
  LoginScreen& s = show();
  ASSERT_TRUE(runUntil([&] { return s.methodsRow().get_visible(); }));
  s.whatsappButton().clicked();
  type(s.phoneEntry(), "0812");
  s.phoneEntry().activate();
  ASSERT_TRUE(runUntil([&] { return s.codePage().get_visible(); }));
  type(s.codeEntry(), "12");
  s.changeNumberButton().clicked();
  EXPECT_TRUE(s.phonePage().get_visible());
  EXPECT_EQ(s.phoneEntry().get_text(), "0812");
  EXPECT_EQ(s.codeEntry().get_text(), "");
  s.otherMethodButton().clicked();
  EXPECT_TRUE(s.emailPage().get_visible());
}

// The link and the page's back arrow pressed as the pointer does; the way back once aborted the
// program inside the push's coroutine frame.
TEST_F(Login, ForgotPasswordOpensFromItsLinkAndItsBackArrowReturns) {
  answerMethods(true, true);
  LoginScreen& s = show();
  window_->set_size_request(1280, 720);  // the launcher's window; the page scrolls in less
  test::runFor(std::chrono::milliseconds(100));
  type(s.emailEntry(), " ani@example.com ");
  // The second round shows that the link still works after a return and that the email is handed
  // over again, trimmed each time.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(test::tap(test::findButton(GTK_WIDGET(s.gobj()), "Lupa kata sandi?")));
    ASSERT_TRUE(runUntil([&] { return nav_->depth() == 2; }));
    auto* page = dynamic_cast<ForgotPasswordScreen*>(nav_->visiblePage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->initialEmail(), "ani@example.com");
    // Lets the new page settle before its arrow is looked up and tapped.
    test::drain();
    // The arrow is found by its style class, and the first match among the descendants counts, so
    // an icon button placed before it would be tapped instead.
    GtkWidget* arrow = nullptr;
    for (GtkWidget* w : test::descendants(GTK_WIDGET(page->gobj())))
      if (!arrow && GTK_IS_BUTTON(w) && gtk_style_context_has_class(gtk_widget_get_style_context(w), "td-icon-button"))
        arrow = w;
    ASSERT_TRUE(test::tap(arrow));
    ASSERT_TRUE(runUntil([&] { return nav_->depth() == 1; }));
    test::drain();  // the page is freed on idle
    // The same screen object comes back; it was kept beneath the pushed page, not rebuilt.
    EXPECT_EQ(nav_->visiblePage(), &s);
  }
  EXPECT_EQ(loggedIn, 0);
}

TEST(OtpCodeField, FiltersHighlightsAndReportsOnlyUserEdits) {
  if (!gdk_display_get_default()) GTEST_SKIP() << "no display";
  auto buffer = Gtk::EntryBuffer::create();
  std::vector<std::string> changes;
  Gtk::OffscreenWindow window;
  OtpCodeField field(buffer, [&](const std::string& t) { changes.push_back(t); }, true);
  window.add(field);
  window.show_all();
  test::drain();

  struct Paste {
    const char* text;
    const char* kept;
  };
  // Non-digits are dropped first and the rest is cut to six, so "98765432" keeps "987654". A paste
  // with no digits changes nothing and so makes no call. The buffer is emptied before the list is
  // cleared, so a call caused by the reset would not be counted.
  for (const Paste& p : {Paste{"12-34 56", "123456"}, Paste{"98765432", "987654"}, Paste{"abc", ""}}) {
    buffer->set_text("");
    changes.clear();
    int pos = 0;
    field.input().insert_text(p.text, static_cast<int>(std::strlen(p.text)), pos);
    EXPECT_EQ(buffer->get_text(), p.kept) << p.text;
    EXPECT_EQ(changes, std::string(p.kept).empty() ? std::vector<std::string>{} : std::vector<std::string>{p.kept});
  }

  // The caller clearing the controller empties the boxes without a call.
  buffer->set_text("123456");
  changes.clear();
  buffer->set_text("");
  EXPECT_TRUE(changes.empty());
  EXPECT_EQ(field.boxText(0), "");

  // Highlight: the next place, the last box once full, nothing without focus.
  EXPECT_TRUE(OtpCodeField::highlightFor(0, 0, true));
  // The arguments are the box index, the number of digits entered and the focus. With six digits
  // there is no box 6, so box 5 keeps the highlight; with five, box 5 is the next place and box 4
  // is already filled.
  EXPECT_TRUE(OtpCodeField::highlightFor(5, 6, true));
  EXPECT_TRUE(OtpCodeField::highlightFor(5, 5, true));
  EXPECT_FALSE(OtpCodeField::highlightFor(4, 5, true));
  EXPECT_FALSE(OtpCodeField::highlightFor(0, 0, false));

  // A new controller: the old one no longer reaches the boxes.
  auto other = Gtk::EntryBuffer::create("42");
  // "42" fills boxes 0 and 1. Had the old buffer still been connected, "999" would have put a 9 in
  // boxes 0 and 2.
  field.setController(other);
  buffer->set_text("999");
  EXPECT_EQ(field.boxText(0), "4");
  EXPECT_EQ(field.boxText(2), "");
}

}  // namespace
}  // namespace td
