// The demo account: e-mail "demo@tadarima.id" with password "tadarima123", or WhatsApp number
// "+6281234567890" with the fixed code "123456". Its profile is complete, so it goes past the gate.
#include "fake_service/routes/routes.h"
#include "world.h"

using td::fake::Json;
using td::fake::Request;

namespace {
constexpr const char* kEmail = "demo@tadarima.id";
constexpr const char* kPassword = "tadarima123";
constexpr const char* kPhone = "+6281234567890";
constexpr const char* kCode = "123456";
// One fixed token serves both ways of signing in; signedIn compares against it.
constexpr const char* kToken = "demo-token-7";

// The id 7 must equal kMe in world_home.cpp and world_inbox.cpp.
Json session() { return td::fake::routes::session(7, "Demo Tadarima", kToken); }
// Accepts this one token only, so a session with another token gets 401 from the kMe handler
// below.
bool signedIn(const Request& r) { return r.header("Authorization") == std::string("Bearer ") + kToken; }
}  // namespace

DEMO_WORLD_PART(login, 20) {
  namespace routes = td::fake::routes;
  auto& fake = world.fake;
  routes::on(fake, routes::kAuthMethods, td::fake::json(200, {{"wa", true}, {"email", true}}));
  routes::on(fake, routes::kLogin, [](const Request& r) {
    // With exceptions turned off, a malformed body gives a value that is not an object and ends in
    // the 401 below. The is_object() test must stay first, since value() throws on anything else.
    Json body = Json::parse(r.body, nullptr, false);
    if (body.is_object() && body.value("email", "") == kEmail && body.value("password", "") == kPassword)
      return td::fake::json(200, session());
    return td::fake::detail(401, "Email atau kata sandi salah");
  });
  routes::on(fake, routes::kOtpRequest, [](const Request& r) {
    Json body = Json::parse(r.body, nullptr, false);
    // The number is compared as a whole string, with its plus sign. Nothing is stored, because the
    // code is fixed.
    if (body.is_object() && body.value("phone", "") == kPhone) return td::fake::json(200, {{"ok", true}});
    return td::fake::detail(404, "Nomor WhatsApp belum terdaftar");
  });
  routes::on(fake, routes::kOtpVerify, [](const Request& r) {
    Json body = Json::parse(r.body, nullptr, false);
    // Checks phone and code together and does not need an earlier kOtpRequest.
    if (body.is_object() && body.value("phone", "") == kPhone && body.value("code", "") == kCode)
      return td::fake::json(200, session());
    return td::fake::detail(400, "Kode salah atau kedaluwarsa");
  });
  routes::on(fake, routes::kMe, [](const Request& r) {
    if (!signedIn(r)) return td::fake::detail(401, "Sesi berakhir");
    return td::fake::json(200, routes::profile({{"name", "Demo Tadarima"}, {"email", kEmail}, {"phone", kPhone}}));
  });
}
