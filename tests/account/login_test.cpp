// The sign-in screen and the code field, as widgets against the fake service.
#include <gtkmm/offscreenwindow.h>

#include "account/auth_elements.h"
#include "account/forgot_password_screen.h"
#include "account/login_screen.h"
#include "root_fixture.h"
#include "support/gtk_events.h"
#include "support/widget_fixture.h"
#include "td_embed_view.h"
#include "ui/navigator.h"
#include "ui/theme.h"

namespace td {
namespace {

using test::runUntil;

class Login : public test::RootFixture {
protected:
  // The screen on a navigator, in the embedding's view as the program hosts it, in a window of the
  // launcher's size. A real toplevel: GTK asks the pointer's state of a window that gains the
  // focus, which an offscreen window cannot answer on X11.
  LoginScreen& show() {
    window_ = std::make_unique<Gtk::Window>();
    nav_ = std::make_unique<ui::Navigator>();
    TdEmbedView* view = td_embed_view_new(nullptr);
    gtk_widget_set_size_request(GTK_WIDGET(view), 1280, 720);
    gtk_container_add(GTK_CONTAINER(window_->gobj()), GTK_WIDGET(view));
    td_embed_view_set_root(view, GTK_WIDGET(nav_->widget().gobj()));
    spawn(nav_->push(ui::InstantRoute<>([this](ui::Navigator&) {
      auto s = std::make_unique<LoginScreen>(*context, [this] { ++loggedIn; });
      screen_ = s.get();
      return s;
    })),
          "[test]");
    window_->show_all();
    test::drain();
    return *screen_;
  }
  void TearDown() override {
    nav_.reset();
    window_.reset();
    RootFixture::TearDown();
  }
  void focusWindow() { test::holdKeyboardFocus(*window_); }
  Gtk::Widget* focused() { return window_->get_focus(); }
  // Types `text` into the entry as the keyboard would (through its insert-text handlers).
  static void type(Gtk::Entry& e, const std::string& text) {
    int pos = e.get_text().bytes();
    e.insert_text(text, static_cast<int>(text.size()), pos);
  }

  int loggedIn = 0;
  std::unique_ptr<Gtk::Window> window_;
  std::unique_ptr<ui::Navigator> nav_;
  LoginScreen* screen_ = nullptr;
};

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
  fake.onAsync("GET", "/auth/methods", [&](const fake::Request&, fake::Responder r) { pending.push_back(r); });
  for (const auto& c : cases) {
    pending.clear();
    LoginScreen& s = show();
    ASSERT_TRUE(runUntil([&] { return !pending.empty(); }));
    if (c.methods) {
      pending[0](fake::json(200, {{"wa", c.methods->first}, {"email", c.methods->second}}));
      ASSERT_TRUE(runUntil([&] { return s.state().methods().has_value(); }));
    }
    SCOPED_TRACE(c.methods ? std::to_string(c.methods->first) + std::to_string(c.methods->second) : "unread");
    EXPECT_EQ(s.forgotButton().get_parent()->get_visible(), c.links);
    EXPECT_EQ(s.forgotSpace().get_visible(), !c.links);
    EXPECT_EQ(s.registerRow().get_visible(), c.links);
    EXPECT_EQ(s.methodsRow().get_visible(), c.whatsapp);
    // The inputs and "Masuk" stay whatever the service offers.
    EXPECT_TRUE(s.emailEntry().get_visible() && s.passwordEntry().get_visible() && s.loginButton().get_visible());
  }
}

TEST_F(Login, EmailSignInStoresTheSessionOrShowsTheRefusal) {
  answerMethods(true, true);
  auto key = fake.on("POST", "/auth/login", fake::json(200, fake::routes::session(7, "Ani", "tok-7")));
  fake.script(key, {fake::Fault::status(401, {{"detail", "Email atau kata sandi salah"}})});
  LoginScreen& s = show();
  EXPECT_FALSE(s.loginButton().get_sensitive());
  type(s.emailEntry(), "  a@ ");
  type(s.passwordEntry(), " x");
  EXPECT_TRUE(s.loginButton().get_sensitive());  // anything with "@" and a password goes

  ASSERT_TRUE(test::tap(s.loginButton()));
  EXPECT_EQ(s.loginButton().get_label(), "Memeriksa...");
  EXPECT_FALSE(s.loginButton().get_sensitive());
  EXPECT_FALSE(s.forgotButton().get_sensitive());
  ASSERT_TRUE(runUntil([&] { return !s.state().busy(); }));
  EXPECT_EQ(s.errorLabel().get_text(), "Email atau kata sandi salah");
  EXPECT_TRUE(s.errorLabel().get_visible());
  EXPECT_EQ(s.emailEntry().get_text(), "  a@ ");
  EXPECT_EQ(loggedIn, 0);

  ASSERT_TRUE(test::tap(s.passwordEntry()));
  test::pressKey(s, GDK_KEY_Return);  // the keyboard's "done"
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
  auto verify = fake.on("POST", "/auth/otp/verify", fake::json(200, {{"token", "tok-9"}, {"user", {{"id", 9}}}}));
  fake.script(verify, {fake::Fault::status(400, {{"detail", "Kode salah"}})});
  LoginScreen& s = show();
  ASSERT_TRUE(runUntil([&] { return s.methodsRow().get_visible(); }));
  ASSERT_TRUE(test::tap(s.whatsappButton()));
  ASSERT_TRUE(s.phonePage().get_visible());
  EXPECT_EQ(focused(), &s.phoneEntry());  // it takes the keyboard at once
  EXPECT_FALSE(s.emailPage().get_visible());

  // Only digits and "+" get in; an empty number cannot be sent.
  test::pressKey(s, GDK_KEY_Return);
  type(s.phoneEntry(), "+62 81a2-3");
  EXPECT_EQ(s.phoneEntry().get_text(), "+628123");
  test::pressKey(s, GDK_KEY_Return);
  ASSERT_TRUE(runUntil([&] { return s.codePage().get_visible(); }));
  EXPECT_EQ(fake.count("POST", "/auth/otp/request"), 1u);
  EXPECT_EQ(fake.last("POST", "/auth/otp/request")->json()["phone"], "+628123");
  EXPECT_EQ(s.codeSentLabel().get_text(), "Kode dikirim ke WhatsApp +628123");

  type(s.codeEntry(), "12a345");
  EXPECT_FALSE(s.verifyButton().get_sensitive());
  test::runFor(std::chrono::milliseconds(50));
  EXPECT_EQ(fake.count("POST", "/auth/otp/verify"), 0u);
  type(s.codeEntry(), "6");  // the sixth digit verifies without a press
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

TEST_F(Login, ChangingNumberKeepsItAndEmptiesTheCode) {
  answerMethods(true, true);
  fake.on("POST", "/auth/otp/request", fake::json(200, {{"ok", true}}));
  LoginScreen& s = show();
  ASSERT_TRUE(runUntil([&] { return s.methodsRow().get_visible(); }));
  ASSERT_TRUE(test::tap(s.whatsappButton()));
  type(s.phoneEntry(), "0812");
  test::pressKey(s, GDK_KEY_Return);
  ASSERT_TRUE(runUntil([&] { return s.codePage().get_visible(); }));
  type(s.codeEntry(), "12");
  ASSERT_TRUE(test::tap(s.changeNumberButton()));
  EXPECT_TRUE(s.phonePage().get_visible());
  EXPECT_EQ(s.phoneEntry().get_text(), "0812");
  EXPECT_EQ(s.codeEntry().get_text(), "");
  ASSERT_TRUE(test::tap(s.otherMethodButton()));
  EXPECT_TRUE(s.emailPage().get_visible());
}

// The link and the page's back arrow pressed as the pointer does; the way back once aborted the
// program inside the push's coroutine frame.
TEST_F(Login, ForgotPasswordOpensFromItsLinkAndItsBackArrowReturns) {
  answerMethods(true, true);
  LoginScreen& s = show();
  test::runFor(std::chrono::milliseconds(100));
  type(s.emailEntry(), " ani@example.com ");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(test::tap(test::findButton(GTK_WIDGET(s.gobj()), "Lupa kata sandi?")));
    ASSERT_TRUE(runUntil([&] { return nav_->depth() == 2; }));
    auto* page = dynamic_cast<ForgotPasswordScreen*>(nav_->visiblePage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->initialEmail(), "ani@example.com");
    test::drain();
    GtkWidget* arrow = nullptr;
    for (GtkWidget* w : test::descendants(GTK_WIDGET(page->gobj())))
      if (!arrow && GTK_IS_BUTTON(w) && gtk_style_context_has_class(gtk_widget_get_style_context(w), "td-icon-button"))
        arrow = w;
    ASSERT_TRUE(test::tap(arrow));
    ASSERT_TRUE(runUntil([&] { return nav_->depth() == 1; }));
    test::drain();  // the page is freed on idle
    EXPECT_EQ(nav_->visiblePage(), &s);
  }
  EXPECT_EQ(loggedIn, 0);
}

// Tab walks the fields and buttons in the order they stand, with nothing unseen between them, and
// what is typed lands in the field that has the focus. The first field, focused at once, still
// shows what it is for.
TEST_F(Login, TabFollowsTheFieldsAndButtonsAndTypingLandsInTheFocusedField) {
  answerMethods(true, true);
  LoginScreen& s = show();
  ASSERT_TRUE(runUntil([&] { return s.methodsRow().get_visible(); }));
  test::runFor(std::chrono::milliseconds(50));
  focusWindow();
  ASSERT_EQ(focused(), &s.emailEntry());  // the window's first field when it shows
  ASSERT_TRUE(s.emailEntry().has_focus());

  // Its hint stays while it is empty: pixels of the hint colour in the text area.
  {
    const int w = s.emailEntry().get_allocated_width(), h = s.emailEntry().get_allocated_height();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    gtk_widget_draw(GTK_WIDGET(s.emailEntry().gobj()), cr);
    cairo_destroy(cr);
    int hint = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 56; x < w / 2; ++x)
        if (test::colorDistance(test::pixelAt(surface, x, y), palette::faint.argb) < 24) ++hint;
    cairo_surface_destroy(surface);
    EXPECT_GT(hint, 20);
  }

  test::typeText(s, "ani@example.com");
  test::pressKey(s, GDK_KEY_Tab);
  EXPECT_EQ(focused(), &s.passwordEntry());
  test::typeText(s, "rahasia");
  EXPECT_EQ(s.emailEntry().get_text(), "ani@example.com");
  EXPECT_EQ(s.passwordEntry().get_text(), "rahasia");
  EXPECT_EQ(s.state().password, "rahasia");
  ASSERT_TRUE(s.loginButton().get_sensitive());

  const std::vector<std::pair<Gtk::Widget*, const char*>> order = {
      {&s.forgotButton(), "Lupa kata sandi?"},   {&s.loginButton(), "Masuk"},
      {&s.registerButton(), "Daftar akun"},      {&s.whatsappButton(), "WhatsApp"},
      {&s.privacyButton(), "Kebijakan Privasi"}, {&s.emailEntry(), "email, again"},
  };
  for (const auto& [widget, name] : order) {
    test::pressKey(s, GDK_KEY_Tab);
    EXPECT_EQ(focused(), widget) << name;
  }
  // Shift+Tab goes back; Return on "Masuk" signs in.
  for (int i = 0; i < 4; ++i) test::pressKey(s, GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK);
  EXPECT_EQ(focused(), &s.loginButton());
  fake.on("POST", "/auth/login", fake::json(200, fake::routes::session(7, "Ani", "tok-7")));
  test::pressKey(s, GDK_KEY_Return);
  ASSERT_TRUE(runUntil([&] { return loggedIn == 1; }));
  EXPECT_EQ(fake.last("POST", "/auth/login")->json()["email"], "ani@example.com");
}

TEST(OtpCodeField, FiltersHighlightsAndReportsOnlyUserEdits) {
  auto buffer = Gtk::EntryBuffer::create();
  std::vector<std::string> changes;
  Gtk::OffscreenWindow window;
  OtpCodeField field(
      buffer, [&](const std::string& t) { changes.push_back(t); }, true);
  window.add(field);
  window.show_all();
  test::drain();

  struct Paste {
    const char* text;
    const char* kept;
  };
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
  EXPECT_TRUE(OtpCodeField::highlightFor(5, 6, true));
  EXPECT_TRUE(OtpCodeField::highlightFor(5, 5, true));
  EXPECT_FALSE(OtpCodeField::highlightFor(4, 5, true));
  EXPECT_FALSE(OtpCodeField::highlightFor(0, 0, false));

  // A new controller: the old one no longer reaches the boxes.
  auto other = Gtk::EntryBuffer::create("42");
  field.setController(other);
  buffer->set_text("999");
  EXPECT_EQ(field.boxText(0), "4");
  EXPECT_EQ(field.boxText(2), "");
}

}  // namespace
}  // namespace td
