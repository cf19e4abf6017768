// The demo world's accounts: registration and password reset with the code 123456 (written to the
// log as if it had been mailed), and the account changes of the profile gate. Installed after the
// sign-in part, whose demo account it takes over, so that e-mail sign-in and /me answer for every
// account:
//
//   demo@tadarima.id / tadarima123   the demo account (complete: straight to the home tab)
//   baru@tadarima.id / tadarima123   no name and no WhatsApp number: the profile gate
//   accounts registered while the service runs
//
// The WhatsApp number 0812-1111-2222 (+6281211112222) belongs to an older account: registering with
// it or giving it on the gate answers "claim_pending" true. The demo account's own number is taken,
// so giving it on the gate is refused. Started with --wa-off, the service offers no WhatsApp sign-in.
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "fake_service/routes/routes.h"
#include "world.h"
#include "world_accounts.h"

using td::fake::Json;
using td::fake::Request;

namespace {

using demo::body;
using demo::ok;
using demo::signedOut;
using demo::text;

namespace routes = td::fake::routes;
using demo::lower;

constexpr const char* kCode = "123456";
constexpr const char* kClaimNumber = "6281211112222";

using Account = demo::DemoAccount;

// A number as the service keeps it: its digits, with a leading 0 read as Indonesia's 62.
std::string normalPhone(const std::string& text) {
  std::string d;
  for (char c : text)
    if (c >= '0' && c <= '9') d += c;
  if (!d.empty() && d[0] == '0') d = "62" + d.substr(1);
  return d;
}

void logCode(const std::string& what, const std::string& to) {
  std::fprintf(stderr, "[demo] %s untuk %s: %s\n", what.c_str(), to.c_str(), kCode);
  std::fflush(stderr);
}

struct Registration {
  std::string name, password, phone;
};

struct AccountStore {
  std::map<std::int64_t, Account>& accounts = demo::demoAccounts();
  std::map<std::string, Registration> registrations;  // by e-mail, until the code is given
  std::map<std::string, bool> resets;                 // e-mails a reset code went to
  std::map<std::int64_t, std::string> attaching;      // the address a user asked to attach
  std::int64_t nextId = 100;

  Account* byEmail(const std::string& email) {
    for (auto& [id, a] : accounts)
      if (a.email && lower(*a.email) == lower(email)) return &a;
    return nullptr;
  }
  Account* byPhone(const std::string& phone) {
    for (auto& [id, a] : accounts)
      if (a.phone && normalPhone(*a.phone) == normalPhone(phone)) return &a;
    return nullptr;
  }
  Account* signedIn(const Request& r) {
    auto id = demo::sessionUser(r);
    if (!id) return nullptr;
    auto it = accounts.find(*id);
    return it == accounts.end() ? nullptr : &it->second;
  }

  static std::string tokenOf(const Account& a) { return "demo-token-" + std::to_string(a.id); }
  Json session(const Account& a) {
    demo::addSession(tokenOf(a), a.id);
    return {{"token", tokenOf(a)}, {"user", {{"id", a.id}, {"name", a.name.empty() ? Json() : Json(a.name)}}}};
  }
  static Json profile(const Account& a) {
    return routes::profile({{"id", a.id},
                            {"name", a.name},
                            {"phone", a.phone ? Json(*a.phone) : Json()},
                            {"email", a.email ? Json(*a.email) : Json()},
                            {"needs_profile", a.name.empty()},
                            {"has_password", !a.password.empty()},
                            {"needs_phone", !a.phone && !a.claimPending},
                            {"needs_email", !a.email},
                            {"claim_pending", a.claimPending},
                            {"photo_url", a.photoUrl ? Json(*a.photoUrl) : Json()},
                            {"allow_dm", a.allowDm}});
  }
};

td::fake::Response wrongCode() { return td::fake::detail(400, "Kode salah atau kedaluwarsa"); }

}  // namespace

std::map<std::int64_t, demo::DemoAccount>& demo::demoAccounts() {
  static std::map<std::int64_t, DemoAccount> accounts;
  return accounts;
}

DEMO_WORLD_PART(account, 25) {
  auto& fake = world.fake;
  auto s = std::make_shared<AccountStore>();
  world.own<std::shared_ptr<AccountStore>>(s);
  s->accounts[7] = {7, "Demo Tadarima", "demo@tadarima.id", "+6281234567890", "tadarima123", false};
  s->accounts[8] = {8, "", "baru@tadarima.id", std::nullopt, "tadarima123", false};
  demo::addSession(AccountStore::tokenOf(s->accounts[8]), 8);

  const bool wa = world.data.value("wa", true);
  routes::on(fake, routes::kAuthMethods, td::fake::json(200, {{"wa", wa}, {"email", true}}));
  if (!wa) {
    const auto off = td::fake::detail(403, "Masuk lewat WhatsApp sudah dihentikan");
    routes::on(fake, routes::kOtpRequest, off);
    routes::on(fake, routes::kOtpVerify, off);
  }

  routes::on(fake, routes::kLogin, [s](const Request& r) {
    const Json b = body(r);
    Account* a = s->byEmail(text(b, "email"));
    if (!a || a->password.empty() || a->password != text(b, "password"))
      return td::fake::detail(401, "Email atau kata sandi salah");
    return td::fake::json(200, s->session(*a));
  });
  routes::on(fake, routes::kMe, [s](const Request& r) {
    Account* a = s->signedIn(r);
    if (!a) return signedOut();
    return td::fake::json(200, AccountStore::profile(*a));
  });

  // Registration: the code goes to the log; the account exists once it is given.
  routes::on(fake, routes::kRegister, [s](const Request& r) {
    const Json b = body(r);
    const std::string email = text(b, "email");
    if (email.find('@') == std::string::npos) return td::fake::detail(422, "Format email belum benar");
    if (s->byEmail(email)) return td::fake::detail(409, "Email sudah terdaftar. Masuk atau reset kata sandi.");
    if (text(b, "password").size() < 8) return td::fake::detail(422, "Kata sandi minimal 8 karakter");
    s->registrations[lower(email)] = {text(b, "name"), text(b, "password"), text(b, "phone")};
    logCode("kode pendaftaran", email);
    return td::fake::json(200, {{"ok", true}, {"message", "Kode dikirim ke email"}});
  });
  routes::on(fake, routes::kRegisterVerify, [s](const Request& r) {
    const Json b = body(r);
    const std::string email = text(b, "email");
    auto it = s->registrations.find(lower(email));
    if (it == s->registrations.end()) return td::fake::detail(404, "Pendaftaran tidak ditemukan. Daftar lagi.");
    if (text(b, "code") != kCode) return wrongCode();
    Account a;
    a.id = s->nextId++;
    a.name = it->second.name;
    a.email = email;
    a.password = it->second.password;
    // A number of an older account: the new one goes without it until the administrators merge.
    const bool claim = normalPhone(it->second.phone) == kClaimNumber || s->byPhone(it->second.phone);
    if (claim)
      a.claimPending = true;
    else
      a.phone = it->second.phone;
    s->registrations.erase(it);
    s->accounts[a.id] = a;
    Json answer = s->session(a);
    answer["claim_pending"] = claim;
    return td::fake::json(200, answer);
  });

  // Password reset: the answer is the same whether the address is known or not.
  routes::on(fake, routes::kPasswordForgot, [s](const Request& r) {
    const std::string email = text(body(r), "email");
    if (s->byEmail(email)) {
      s->resets[lower(email)] = true;
      logCode("kode reset kata sandi", email);
    }
    return ok();
  });
  routes::on(fake, routes::kPasswordReset, [s](const Request& r) {
    const Json b = body(r);
    const std::string email = text(b, "email");
    Account* a = s->byEmail(email);
    if (!a || !s->resets.count(lower(email)) || text(b, "code") != kCode) return wrongCode();
    if (text(b, "password").size() < 8) return td::fake::detail(422, "Kata sandi minimal 8 karakter");
    a->password = text(b, "password");
    s->resets.erase(lower(email));
    return td::fake::json(200, s->session(*a));
  });

  // The gate's changes.
  routes::on(fake, routes::kMeName, [s](const Request& r) {
    Account* a = s->signedIn(r);
    if (!a) return signedOut();
    const std::string name = text(body(r), "name");
    if (name.empty()) return td::fake::detail(422, "Nama wajib diisi");
    a->name = name;
    return ok();
  });
  routes::on(fake, routes::kMePhone, [s](const Request& r) {
    Account* a = s->signedIn(r);
    if (!a) return signedOut();
    const std::string phone = text(body(r), "phone");
    if (normalPhone(phone).size() < 9) return td::fake::detail(422, "Nomor WhatsApp belum benar");
    if (normalPhone(phone) == kClaimNumber) {
      a->claimPending = true;
      return td::fake::json(200, {{"ok", true}, {"claim_pending", true}});
    }
    if (Account* other = s->byPhone(phone); other && other->id != a->id)
      return td::fake::detail(409, "Nomor WhatsApp ini sudah dipakai akun lain");
    a->phone = phone;
    return td::fake::json(200, {{"ok", true}, {"claim_pending", false}});
  });
  // Without a current password any new one is taken, again and again: the gate sends it on every save.
  routes::on(fake, routes::kMePassword, [s](const Request& r) {
    Account* a = s->signedIn(r);
    if (!a) return signedOut();
    const Json b = body(r);
    if (b.contains("current_password") && text(b, "current_password") != a->password)
      return td::fake::detail(400, "Kata sandi lama salah");
    if (text(b, "password").size() < 8) return td::fake::detail(422, "Kata sandi minimal 8 karakter");
    a->password = text(b, "password");
    return ok();
  });
  routes::on(fake, routes::kMeEmailRequest, [s](const Request& r) {
    Account* a = s->signedIn(r);
    if (!a) return signedOut();
    const std::string email = text(body(r), "email");
    if (Account* other = s->byEmail(email); other && other->id != a->id)
      return td::fake::detail(409, "Email ini sudah dipakai akun lain");
    s->attaching[a->id] = email;
    logCode("kode email", email);
    return ok();
  });
  routes::on(fake, routes::kMeEmailVerify, [s](const Request& r) {
    Account* a = s->signedIn(r);
    if (!a) return signedOut();
    const Json b = body(r);
    auto it = s->attaching.find(a->id);
    if (it == s->attaching.end() || lower(it->second) != lower(text(b, "email")) || text(b, "code") != kCode)
      return wrongCode();
    a->email = it->second;
    s->attaching.erase(it);
    return td::fake::json(200, {{"ok", true}, {"email", *a->email}});
  });
}
