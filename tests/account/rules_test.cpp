// The forms' local rules: registration's in order, the reset page's checks, the gate's name and
// number rules and when the gate is needed.
#include "account/forgot_password_screen.h"
#include "account/form_text.h"
#include "account/profile_gate_screen.h"
#include "account/register_screen.h"
#include "account_env.h"
#include "account_hosts.h"

namespace td {
namespace {

namespace routes = fake::routes;

std::string repeated(const std::string& piece, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += piece;
  return s;
}

class Rules : public test::AccountTest {};

// Each row fills the five fields and asks invalid() for one message. The rules run in the order
// name, email, phone, password, repeat, and the last rows break two or more at once to pin that
// order.
TEST_F(Rules, RegistrationRulesGiveTheFirstFailingMessage) {
  using S = RegisterScreenState;
  // This sits on the upper limit of the name: 100 code points pass and one more fails, so a rule
  // that counted bytes would wrongly refuse this one at 200.
  const std::string arabic100 = repeated("\u0639", 100);  // 100 code points, 200 bytes
  struct Row {
    std::string name, email, phone, password, repeat;
    const char* message;  // nullptr: every rule passes
  };
  // Most rows break a single rule, so the message names that rule and no other. The phone limit is
  // nine digits: "+12345678" has nine characters but eight digits and fails, while "+123456789"
  // passes.
  const Row rows[] = {
      {" a ", "a@b.c", "+628123456789", "12345678", "12345678", S::kNameRule},
      {"\u00A0\u3000Ab\u2003\uFEFF", "a@b.c", "081234567", "12345678", "12345678", nullptr},  // Unicode trim
      {arabic100, "a@b.c", "081234567", "12345678", "12345678", nullptr},
      {arabic100 + "\u0639", "a@b.c", "081234567", "12345678", "12345678", S::kNameRule},
      {"Ani", "a@b", "081234567", "12345678", "12345678", S::kEmailRule},
      {"Ani", "a@b.", "081234567", "12345678", "12345678", S::kEmailRule},
      {"Ani", "a b@c.d", "081234567", "12345678", "12345678", S::kEmailRule},
      {"Ani", "a@b@c.d", "081234567", "12345678", "12345678", S::kEmailRule},
      {"Ani", "a@b\u00A0c.d", "081234567", "12345678", "12345678", S::kEmailRule},
      {"Ani", "  a@b.c\t", "081234567", "12345678", "12345678", nullptr},
      {"Ani", "a@b.c", "+12345678", "12345678", "12345678", S::kPhoneRule},  // "+" is no digit
      {"Ani", "a@b.c", "+123456789", "12345678", "12345678", nullptr},
      {"Ani", "a@b.c", "+123456789", "1234567", "1234567", S::kPasswordRule},
      {"Ani", "a@b.c", "+123456789", "        ", "        ", nullptr},  // 8 spaces count
      {"Ani", "a@b.c", "+123456789", "12345678", "12345679", S::kRepeatRule},
      {"A", "nope", "1", "1", "2", S::kNameRule},  // the first failing rule speaks
      // Two later rules failing together: the earlier one speaks.
      {"Ani", "nope", "1", "12345678", "12345678", S::kEmailRule},
      {"Ani", "a@b.c", "1", "1234567", "1234567", S::kPhoneRule},
      {"Ani", "a@b.c", "+123456789", "1234567", "7654321", S::kPasswordRule},
  };
  test::QuietFormHost host;
  S state(*auth, host);
  for (const auto& row : rows) {
    // One state serves all rows, so every field is set again each time; a field left out would
    // carry over from the row before.
    state.name = row.name, state.email = row.email, state.phone = row.phone;
    state.password = row.password, state.repeat = row.repeat;
    const auto got = state.invalid();
    // "(none)" stands for no message on both sides, so a row that should pass fails the test if
    // any rule speaks.
    EXPECT_EQ(got.value_or("(none)"), row.message ? row.message : "(none)") << row.name << " / " << row.email;
  }
}

// The shape is one "@" with text before it, and after it a dot that has at least one character on
// each side. In "a@.b.c" the second dot qualifies, with ".b" before it and "c" after; in "a@.b"
// the only dot has nothing before it.
TEST(EmailShape, AnswersLikeTheWholeTextPatternAtAnyLength) {
  EXPECT_TRUE(isEmailShape("a@.b.c"));  // the dot needs one character on each side, not a label
  EXPECT_TRUE(isEmailShape("a@b..c"));
  EXPECT_FALSE(isEmailShape("a@.b"));
  EXPECT_FALSE(isEmailShape("@b.c"));
  EXPECT_FALSE(isEmailShape(""));
  // A pasted text of 50,000 characters is judged in one pass (a regex engine overflows its stack).
  const std::string longLocal(50000, 'x');
  EXPECT_TRUE(isEmailShape(longLocal + "@b.c"));
  EXPECT_FALSE(isEmailShape(longLocal + "@bc"));
  // 50,000 characters full of dots but without an "@", so the dots alone must not satisfy the
  // check.
  EXPECT_FALSE(isEmailShape(repeated("a.", 25000)));
}

TEST(FormText, TrimsUnicodeSpaceAndCountsCodePoints) {
  EXPECT_EQ(trimText("\u3000\u00A0 Siti \u2029\u0085"), "Siti");
  // The trim stops at the first character that is not white space, so the plain space behind the
  // zero-width one stays too.
  EXPECT_EQ(trimText("\u200B x"), "\u200B x");  // a zero-width space is no white space
  EXPECT_EQ(trimText(" \u00A0 "), "");
  EXPECT_EQ(codePoints("\u0639\u0644\u064A"), 3u);
  EXPECT_EQ(codePoints("\xFF\xFE"), 2u);  // stray bytes count one each
}

TEST_F(Rules, ResetChecksComeBeforeAnythingIsSent) {
  using S = ForgotPasswordScreenState;
  // The fake accepts every request, so a refusal below can only come from the screen's own check.
  routes::on(fake, routes::kPasswordForgot, fake::json(200, {{"ok", true}}));
  struct Row {
    const char* email;
    const char* message;
  };
  // The check here is looser than registration's: a lone "@" is enough, and " abc " fails for lack
  // of one.
  for (const Row& row : {Row{"", S::kEmailRule}, Row{" abc ", S::kEmailRule}, Row{"@", nullptr}}) {
    test::QuietForgotHost host;
    S state(*auth, row.email, host);
    test::await(state.request());
    EXPECT_EQ(state.error().value_or("(none)"), row.message ? row.message : "(none)") << row.email;
    // The screen moves on to the code step only when the request went through; a refused address
    // leaves it on the email step.
    EXPECT_EQ(state.codeStep(), row.message == nullptr);
  }
  // All three rows share one fake, so a count of one also proves that the two refused rows sent
  // nothing.
  EXPECT_EQ(routes::count(fake, routes::kPasswordForgot), 1u);  // only "@" went out

  routes::on(fake, routes::kPasswordReset, fake::json(200, routes::session(9, "Budi", "tok-9")));
  struct Code {
    const char* code;
    const char* password;
    const char* message;
  };
  // The code must have six digits: five and seven are both refused. The first row has a bad
  // password as well, and the code's message wins because the code is checked first.
  for (const Code& c : {Code{"12345", "short", S::kCodeRule}, Code{"1234567", "12345678", S::kCodeRule},
                        Code{"123456", "1234567", S::kPasswordRule}, Code{"123456", "        ", nullptr}}) {
    test::QuietForgotHost host;
    S state(*auth, "a@b.c", host);
    // reset() is called without a request() before it, so its checks are tested apart from the
    // email step.
    state.code = c.code, state.password = c.password;
    test::await(state.reset());
    EXPECT_EQ(state.error().value_or("(none)"), c.message ? c.message : "(none)") << c.code << " " << c.password;
  }
  // This must stop the test on failure, since the next line reads the last recorded request.
  ASSERT_EQ(routes::count(fake, routes::kPasswordReset), 1u);
  // The eight spaces arrive unchanged: the password is not trimmed, neither for its length check
  // nor when it is sent.
  EXPECT_EQ(routes::last(fake, routes::kPasswordReset)->json()["password"], "        ");
}

TEST(GateRules, IsNeededForNameOrPhoneOrAnEmailOnceWhatsappIsOff) {
  struct Row {
    bool needsProfile, needsPhone, needsEmail, wa, needed;
  };
  // A missing name or phone opens the gate even with WhatsApp on. A missing email does so only
  // with WhatsApp off, and WhatsApp being off opens nothing by itself.
  const Row rows[] = {
      {false, false, false, true, false}, {true, false, false, true, true},  {false, true, false, true, true},
      {false, false, true, true, false},  {false, false, true, false, true}, {false, false, false, false, false},
  };
  for (const auto& r : rows) {
    api::Profile p;
    p.needsProfile = r.needsProfile, p.needsPhone = r.needsPhone, p.needsEmail = r.needsEmail;
    api::AuthMethods m;
    m.wa = r.wa;
    EXPECT_EQ(ProfileGateScreen::isNeeded(p, m), r.needed)
        << r.needsProfile << r.needsPhone << r.needsEmail << " wa " << r.wa;
  }
}

TEST(GateRules, NameIsNeitherAnAddressNorANumber) {
  struct Row {
    std::string name;
    bool valid;
  };
  // Length is counted in code points after the trim, from 2 to 100. A name made only of digits and
  // phone punctuation is refused from eight digits on, but letters beside the digits make it a
  // name again.
  const Row rows[] = {
      {"A", false},
      {"  A \u3000", false},
      {"Ab", true},
      {" \u00A0Ab\u00A0 ", true},
      {"siti@example", false},
      {"0812-3456 7890", false},  // twelve digits in groups
      {"+62 812-3456-7890", false},
      {"1234567", true},  // seven digits pass
      {"12345678", false},
      {"Siti 12345678", true},
      {repeated("\u0639", 100), true},
      {repeated("\u0639", 101), false},
  };
  for (const auto& r : rows) EXPECT_EQ(ProfileGateScreenState::nameValid(r.name), r.valid) << r.name;
  // Only digits count, not separators or the plus sign: 4 + 3 + 1 is one short of the nine needed,
  // and 2 + 3 + 4 just reaches it.
  EXPECT_FALSE(ProfileGateScreenState::phoneValid("0812-345-6"));   // 8 digits
  EXPECT_TRUE(ProfileGateScreenState::phoneValid("+62 812-3456"));  // 9 digits
}

}  // namespace
}  // namespace td
