// The profile gate against the fake service: the order of saving, a refused number, the claim alert,
// the e-mail attachment with its password; and as real widgets.
#include <gtkmm/offscreenwindow.h>

#include "account/auth_elements.h"
#include "account/profile_gate_screen.h"
#include "account_env.h"
#include "core/completer.h"
#include "ui/navigator.h"

namespace td {
namespace {

namespace routes = fake::routes;

using fake::Json;
using test::runUntil;

// Checks what a signed-in user still has to supply, in which order it is sent and when the gate
// reports that it is finished. Profiles are the fake's default with some keys overridden. The
// fixture is itself the host given to ProfileGateScreenState, so the claim alert, done and logout
// land in events, where the tests read their order. A save posts name, password and phone in turn,
// stops at the first failure and reports done last. The widget tests reuse the fixture, but their
// screen gets callbacks that write to the same list.
api::Profile profileOf(const Json& extra) { return api::Profile::fromJson(routes::profile(extra)); }
// Only wa is chosen by the tests; the other members keep the defaults of AuthMethods.
api::AuthMethods methods(bool wa) {
  api::AuthMethods m;
  m.wa = wa;
  return m;
}

// The fixture is the state's host: it records each ask.
class Gate : public test::AccountTest, public ProfileGateHost {
protected:
  void SetUp() override {
    AccountTest::SetUp();
    // The gate works on a session that already exists. The name stored here is the one a
    // successful name request later replaces.
    test::await(auth->save("tok-7", 7, "Pengguna"));
  }
  // A constant answer: for the state, its screen stays up through the whole test.
  bool shown() const override { return true; }
  void rebuild() override {}
  void showMessage(std::string) override {}
  // Suspends until the test completes claimClosed, which plays the user closing the alert. The
  // save waits on this task, so "done" cannot be recorded before then.
  Task<void> showClaimPending() override {
    events.push_back("claim");
    co_await claimClosed.future();
  }
  void done() override { events.push_back("done"); }
  void logout() override { events.push_back("logout"); }
  // The state is given the fixture as its host and the fixture's auth, so it must not outlive the
  // test body that holds it.
  std::unique_ptr<ProfileGateScreenState> gate(const Json& profile, bool wa = true) {
    return std::make_unique<ProfileGateScreenState>(*auth, profileOf(profile), methods(wa), *this);
  }

  std::vector<std::string> events;
  Completer<void> claimClosed;
};

TEST_F(Gate, SavesNamePasswordPhoneInOrderAndARefusedNumberKeepsTheRest) {
  routes::on(fake, routes::kMeName, fake::json(200, {{"ok", true}}));
  routes::on(fake, routes::kMePassword, fake::json(200, {{"ok", true}}));
  auto phone = routes::on(fake, routes::kMePhone, fake::json(200, {{"ok", true}, {"claim_pending", false}}));
  // Only the first phone request is refused; the next one falls through to the 200 answer above.
  fake.script(phone, {fake::Fault::status(409, Json{{"detail", "Nomor WhatsApp ini sudah dipakai akun lain"}})});
  auto s = gate({{"name", ""}, {"phone", nullptr}, {"needs_profile", true}, {"needs_phone", true}});
  EXPECT_FALSE(s->valid());
  // The name ends in a no-break space, which must be trimmed like the plain blanks in front: the
  // body checked below is exactly "Siti Aminah".
  s->setField(s->name, "  Siti Aminah\u00A0");
  s->setField(s->phone, "0812-345-6");
  EXPECT_FALSE(s->valid());  // 8 digits
  // Hyphens do not count towards the length: 0812-345-6 has 4+3+1 = 8 digits and is refused,
  // 0812-3456-78 has 4+4+2 = 10 and passes. They are still sent as typed, and just the outer
  // blanks go.
  s->setField(s->phone, " 0812-3456-78 ");
  s->setField(s->password, "pendek");  // no password needed: any one typed is sent unchanged
  ASSERT_TRUE(s->valid());

  // Whatever was logged earlier is dropped, so the exact comparison below sees the calls of this
  // save alone.
  fake.clearLog();
  test::await(s->save());
  EXPECT_EQ(accountCalls(),
            (std::vector<std::string>{"POST /me/name", "POST /auth/me/password", "POST /auth/me/phone"}));
  EXPECT_EQ(s->error(), "Nomor WhatsApp ini sudah dipakai akun lain");
  // The busy state has to end after a refusal too, or the second save below could not be started
  // by a user.
  EXPECT_FALSE(s->busy());
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(auth->name(), "Siti Aminah");  // saved, and kept in the session
  EXPECT_EQ(routes::last(fake, routes::kMeName)->json()["name"], "Siti Aminah");
  EXPECT_EQ(routes::last(fake, routes::kMePassword)->json().dump(), R"({"password":"pendek"})");
  EXPECT_EQ(routes::last(fake, routes::kMePhone)->json()["phone"], "0812-3456-78");

  // A new save sends everything again.
  fake.clearLog();
  test::await(s->save());
  EXPECT_EQ(accountCalls(),
            (std::vector<std::string>{"POST /me/name", "POST /auth/me/password", "POST /auth/me/phone"}));
  EXPECT_FALSE(s->error());
  // The list was empty after the refusal, so this also proves that the two saves together ended
  // the gate just once.
  EXPECT_EQ(events, std::vector<std::string>{"done"});
}

TEST_F(Gate, AFailedNameStopsBeforeTheRest) {
  routes::on(fake, routes::kMeName, fake::detail(422, "Nama tidak boleh dipakai"));
  auto s = gate({{"needs_profile", true}});
  s->setField(s->name, "Budi");
  s->setField(s->password, "rahasia123");
  fake.clearLog();
  test::await(s->save());
  // The password was filled in as well, yet it is not sent: the save ends at the first call that
  // fails, and the name goes first.
  EXPECT_EQ(accountCalls(), std::vector<std::string>{"POST /me/name"});
  EXPECT_EQ(s->error(), "Nama tidak boleh dipakai");
}

TEST_F(Gate, ClaimAlertIsClosedBeforeDone) {
  routes::on(fake, routes::kMePhone, fake::json(200, {{"ok", true}, {"claim_pending", true}}));
  auto s = gate({{"needs_phone", true}, {"phone", nullptr}});
  s->setField(s->phone, "081211112222");
  // Spawned, not awaited: the save cannot finish until the alert is closed, and it is this test
  // that closes it further down. Awaiting here would never return.
  spawn(s->save(), "[test]");
  ASSERT_TRUE(runUntil([&] { return !events.empty(); }));
  EXPECT_EQ(events, std::vector<std::string>{"claim"});
  // The phone request has been answered by now, but the state stays busy for as long as the alert
  // is open.
  EXPECT_TRUE(s->busy());
  claimClosed.complete();
  ASSERT_TRUE(runUntil([&] { return events.size() == 2; }));
  EXPECT_EQ(events.back(), "done");
}

TEST_F(Gate, AnEmailAttachedHereAsksForAPasswordWhenItIsTheOnlyWayIn) {
  routes::on(fake, routes::kMeEmailRequest, fake::json(200, {{"ok", true}}));
  routes::on(fake, routes::kMeEmailVerify, fake::json(200, {{"ok", true}, {"email", "siti@example.id"}}));
  routes::on(fake, routes::kMePassword, fake::json(200, {{"ok", true}}));
  // With these settings the address is mandatory, and once it has been verified a password is
  // asked for as well.
  auto s = gate({{"email", nullptr}, {"needs_email", true}, {"has_password", false}}, /*wa=*/false);
  EXPECT_TRUE(s->emailRequired());
  EXPECT_TRUE(s->emailCardShown());
  EXPECT_FALSE(s->valid());

  s->startEmail();
  // The step is an optional bool: no value while the card is at rest, false while the address is
  // asked for, true while the code is. An empty optional does not equal false, so this also proves
  // that a step is open.
  EXPECT_EQ(s->emailStep(), false);
  s->setField(s->email, "siti.example.id");
  // An address without "@" is caught before any request, which the count of zero below confirms.
  test::await(s->sendCode());
  EXPECT_EQ(s->error(), "Format email belum benar");
  EXPECT_EQ(routes::count(fake, routes::kMeEmailRequest), 0u);
  s->setField(s->email, " siti@example.id ");
  test::await(s->sendCode());
  EXPECT_EQ(s->emailStep(), true);
  EXPECT_EQ(routes::last(fake, routes::kMeEmailRequest)->json()["email"], "siti@example.id");

  s->setCode("12345");
  test::drain();
  EXPECT_EQ(routes::count(fake, routes::kMeEmailVerify), 0u);
  s->setCode("123456");  // the sixth character verifies
  // The verification is started by setCode itself and is not awaited here, so the test polls for
  // its result.
  ASSERT_TRUE(runUntil([&] { return s->verifiedEmail().has_value(); }));
  EXPECT_EQ(*s->verifiedEmail(), "siti@example.id");
  EXPECT_TRUE(s->justVerified());
  EXPECT_FALSE(s->emailStep().has_value());
  EXPECT_TRUE(s->passwordNeeded());
  EXPECT_FALSE(s->valid());
  // Eight characters are the minimum when a password is needed: 1234567 has seven and keeps the
  // gate invalid, 12345678 has eight. In the first test none was needed, so the six letters of
  // "pendek" passed.
  s->setField(s->password, "1234567");
  EXPECT_FALSE(s->valid());
  s->setField(s->password, "12345678");
  EXPECT_TRUE(s->valid());
  fake.clearLog();
  test::await(s->save());
  // The address was already attached by the verify call, so the password is all that is left to
  // send.
  EXPECT_EQ(accountCalls(), std::vector<std::string>{"POST /auth/me/password"});
  EXPECT_EQ(events, std::vector<std::string>{"done"});
}

TEST_F(Gate, AStoredEmailIsEnoughAndNothingIsSent) {
  // The profile asks for an e-mail but brings one along, so nothing is missing. A save with
  // nothing to send must still end in "done".
  auto s = gate({{"email", "ani@example.com"}, {"needs_email", true}}, /*wa=*/false);
  EXPECT_EQ(s->verifiedEmail(), "ani@example.com");
  EXPECT_FALSE(s->passwordNeeded());
  EXPECT_TRUE(s->valid());
  fake.clearLog();
  test::await(s->save());
  EXPECT_TRUE(accountCalls().empty());
  EXPECT_EQ(events, std::vector<std::string>{"done"});
}

// ---- Widgets ----

class GateWidgets : public Gate {
protected:
  void SetUp() override {
    Gate::SetUp();
    host_ = std::make_unique<test::ScreenHost>(test::ScreenHost::Options{.offscreen = true, .basePage = false});
  }
  // The screen was built on auth and its callbacks write to events, so it is destroyed while both
  // still exist. A second call finds no host and does nothing.
  void TearDown() override {
    if (!host_) return;
    host_.reset();
    Gate::TearDown();
  }
  // The factory copies profile and wa, so it does not depend on the caller's temporaries. The
  // returned screen belongs to host_ and lives no longer than that.
  ProfileGateScreen& show(const Json& profile, bool wa = true) {
    return *host_->open<ProfileGateScreen>([this, profile, wa] {
      return std::make_unique<ProfileGateScreen>(
          *auth, profileOf(profile), methods(wa), [this] { events.push_back("done"); },
          [this] { events.push_back("logout"); });
    });
  }

  std::unique_ptr<test::ScreenHost> host_;
};

TEST_F(GateWidgets, ShowsWhatIsMissingAndSavesWithTheClaimAlert) {
  std::vector<fake::Responder> pending;
  // The phone request is held open so that the busy button and the disabled logout can be seen
  // before the answer is given.
  fake.onAsync("POST", routes::kMePhone.pattern,
               [&](const fake::Request&, fake::Responder r) { pending.push_back(r); });
  routes::on(fake, routes::kMeName, fake::json(200, {{"ok", true}}));
  auto& g = show(
      {{"name", ""}, {"phone", nullptr}, {"needs_profile", true}, {"needs_phone", true}, {"claim_pending", true}});
  EXPECT_EQ(g.titleLabel().get_text(), "Kenalkan dirimu");
  EXPECT_TRUE(g.nameRow().get_visible());
  EXPECT_TRUE(g.phoneRow().get_visible());
  EXPECT_TRUE(g.claimNotice().get_visible());
  EXPECT_TRUE(g.emailCard().get_visible());  // a name is asked for: the card shows the stored address
  EXPECT_TRUE(g.verifiedRow().get_visible());
  EXPECT_EQ(g.verifiedLabel().get_text(), "Email: ani@example.com");
  EXPECT_FALSE(g.passwordRow().get_visible());
  EXPECT_FALSE(g.saveButton().get_sensitive());

  test::type(g.nameEntry(), "Siti");
  // The entry filters while typing: the blanks and the "a" are dropped, which leaves the 4+4+1+2 =
  // 11 digits 08123456789.
  test::type(g.phoneEntry(), "0812 3456 7a89");
  EXPECT_EQ(g.phoneEntry().get_text(),
            "0812345678"
            "9");
  ASSERT_TRUE(g.saveButton().get_sensitive());
  test::tapWidget(g.saveButton());
  ASSERT_TRUE(runUntil([&] { return pending.size() == 1; }));
  EXPECT_TRUE(g.saveBusyShown());
  EXPECT_FALSE(g.logoutButton().get_sensitive());
  pending[0](fake::json(200, {{"ok", true}, {"claim_pending", true}}));
  // Depth 2 is the gate with the alert on top of it, at index 1. The empty event list shows that
  // "done" is still held back.
  ASSERT_TRUE(runUntil([&] { return host_->nav().depth() == 2; }));
  EXPECT_EQ(host_->nav().kindAt(1), ui::RouteKind::dialog);
  EXPECT_TRUE(events.empty());
  Gtk::Button* ok = nullptr;
  // Walks the dialog's widget tree for the button with this label. It is a std::function because a
  // plain lambda cannot call itself by name. The null check below fails the test if no button
  // matches.
  std::function<void(Gtk::Widget&)> find = [&](Gtk::Widget& w) {
    if (auto* b = dynamic_cast<Gtk::Button*>(&w); b && b->get_label() == "Mengerti") ok = b;
    // A Gtk::Button is a container too, so the two casts are separate checks and not alternatives.
    if (auto* c = dynamic_cast<Gtk::Container*>(&w))
      for (auto* child : c->get_children()) find(*child);
  };
  find(*host_->nav().widgetAt(1));
  ASSERT_NE(ok, nullptr);
  test::tapWidget(*ok);
  ASSERT_TRUE(runUntil([&] { return !events.empty(); }));
  EXPECT_EQ(events, std::vector<std::string>{"done"});
}

TEST_F(GateWidgets, TheEmailCardWalksItsStepsAndKeluarSignsOut) {
  routes::on(fake, routes::kMeEmailRequest, fake::json(200, {{"ok", true}}));
  routes::on(fake, routes::kMeEmailVerify, fake::json(200, {{"ok", true}}));
  auto& g = show({{"email", nullptr}, {"needs_email", true}, {"has_password", false}}, /*wa=*/false);
  EXPECT_EQ(g.titleLabel().get_text(), "Satu langkah lagi");
  EXPECT_FALSE(g.nameRow().get_visible());
  EXPECT_FALSE(g.claimNotice().get_visible());
  EXPECT_EQ(g.emailHeading().get_text(), "Pasang email untuk masuk");
  EXPECT_TRUE(g.attachButton().get_visible());

  test::tapWidget(g.attachButton());
  // Mapped is stricter than visible: a widget can carry the visible flag while a hidden parent
  // keeps it off the screen. The steps of the card are therefore checked by what is really on
  // display.
  ASSERT_TRUE(g.emailEntry().get_mapped());
  EXPECT_TRUE(g.emailEntry().is_focus());
  test::type(g.emailEntry(), "siti@example.id");
  test::tapWidget(g.cancelButton());
  EXPECT_TRUE(g.attachButton().get_mapped());
  test::tapWidget(g.attachButton());
  EXPECT_EQ(g.emailEntry().get_text(), "siti@example.id");  // the typed address stays
  test::submit(g.emailEntry());
  ASSERT_TRUE(runUntil([&] { return g.codeSentLabel().get_mapped(); }));
  EXPECT_EQ(g.codeSentLabel().get_text(), "Kode dikirim ke siti@example.id. Cek juga Spam.");
  EXPECT_FALSE(g.verifyButton().get_sensitive());
  // The sixth digit starts the verification, so the verify button, disabled above for the empty
  // code, is never pressed.
  test::type(g.codeField().input(), "123456");
  ASSERT_TRUE(runUntil([&] { return g.verifiedRow().get_mapped(); }));
  EXPECT_EQ(g.verifiedLabel().get_text(), "Email: siti@example.id");  // the address sent, as none came back
  EXPECT_TRUE(g.passwordRow().get_visible());
  EXPECT_FALSE(g.saveButton().get_sensitive());
  test::type(g.passwordEntry(), "12345678");
  EXPECT_TRUE(g.saveButton().get_sensitive());

  // Everything is filled in and could be saved, yet leaving this way records just "logout", with
  // no "done" beside it.
  test::tapWidget(g.logoutButton());
  EXPECT_EQ(events, std::vector<std::string>{"logout"});
}

}  // namespace
}  // namespace td
