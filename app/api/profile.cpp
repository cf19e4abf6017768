/*
 * Handles sign-in, registration, password recovery, account changes and the reading of profiles
 * and achievements. Calls made before a session exists send no credentials; the later ones carry
 * the session headers. The flows that end signed in (email login, OTP check, registration check,
 * password reset) hand the accepted answer to Auth for storing, and deleting the account clears
 * what was stored. A failed status throws before any local state changes.
 */
#include "api/profile.h"

#include "api/request.h"

namespace td::api {

using namespace json;

namespace {

// A POST of one JSON object carrying only "Content-Type" (the sign-in requests).
Task<HttpResponse> postNoSession(std::string path, Json body) {
  // Uses the static header set, so neither a stored token nor the build number goes along, even if
  // an old session is still saved.
  co_return co_await net().post(serviceUrl(path), Auth::jsonOnlyHeaders(), bodyText(body));
}

// The reference to auth must outlive the request; callers here await the task at once while their
// own copy sits in their coroutine frame.
Task<HttpResponse> postSession(const Auth& auth, std::string path, Json body) {
  co_return co_await authSendJson(auth, "POST", std::move(path), body);
}

}  // namespace

Task<Profile> fetchProfile(Auth auth) {
  auto r = co_await authGet(auth, "/me");
  // Told apart from other statuses by type, so a caller can react to an expired session without
  // reading the message.
  if (r.status == 401) throw Unauthorized();
  if (r.status != 200) throw statusFailure("GET", "/me", r.status);
  co_return Profile::fromJson(answerObject(r));
}

Task<AuthMethods> fetchAuthMethods() {
  try {
    // Sent without session headers, since the choice of sign-in methods is needed before anyone
    // has signed in.
    auto r = co_await net().get(serviceUrl("/auth/methods"));
    if (r.status == 200) co_return AuthMethods::fromJson(answerObject(r));
  } catch (...) {
  }
  // Reached on a thrown error and on any status but 200; the model's default values are then the
  // answer.
  co_return AuthMethods{};
}

Task<void> loginWithEmail(Auth auth, std::string email, std::string password) {
  Json body = {{"email", email}, {"password", password}};
  // postJson throws on any status but 200, so saveSession below sees only an accepted answer.
  Json a = co_await auth.postJson("/auth/login", body);
  co_await auth.saveSession(a);
}

Task<void> requestOtp(Auth auth, std::string phone) {
  Json body = {{"phone", phone}};
  auto r = co_await postNoSession("/auth/otp/request", body);
  if (r.status != 200) throw Auth::err(r);
}

// Unlike the email flows, this one unpacks the answer itself instead of calling saveSession,
// because its fallback name is the phone number rather than the fixed one used there.
Task<void> verifyOtp(Auth auth, std::string phone, std::string code) {
  Json body = {{"phone", phone}, {"code", code}};
  auto r = co_await postNoSession("/auth/otp/verify", body);
  if (r.status != 200) throw Auth::err(r);
  Json a = answerObject(r);
  // Every field is read before save starts, so a missing user, token or id throws while the
  // previously stored session is still untouched.
  Json user = req<Object>(a, "user");
  std::string token = req<Text>(a, "token");
  std::int64_t id = req<Int>(user, "id");
  std::string name = get<Text>(user, "name", phone);
  co_await auth.save(std::move(token), id, std::move(name));
}

// Creates no local session; that happens in verifyRegister, once the emailed code has been
// accepted.
Task<Json> registerAccount(Auth auth, std::string name, std::string email, std::string password, std::string phone) {
  Json body = {{"name", name}, {"email", email}, {"password", password}, {"phone", phone}};
  co_return co_await auth.postJson("/auth/register", body);
}

Task<bool> verifyRegister(Auth auth, std::string email, std::string code) {
  Json body = {{"email", email}, {"code", code}};
  Json a = co_await auth.postJson("/auth/register/verify", body);
  // Read before anything is stored, so a malformed answer leaves no half session.
  bool claimPending = get<Bool>(a, "claim_pending", false);
  co_await auth.saveSession(a);
  co_return claimPending;
}

Task<void> forgotPassword(Auth auth, std::string email) {
  Json body = {{"email", email}};
  (void)co_await auth.postJson("/auth/password/forgot", body);
}

Task<void> resetPassword(Auth auth, std::string email, std::string code, std::string password) {
  Json body = {{"email", email}, {"code", code}, {"password", password}};
  Json a = co_await auth.postJson("/auth/password/reset", body);
  // A successful reset also signs the user in: the answer carries a session in the same shape as a
  // login.
  co_await auth.saveSession(a);
}

Task<void> updateName(Auth auth, std::string name) {
  Json body = {{"name", name}};
  auto r = co_await postSession(auth, "/me/name", body);
  if (r.status != 200) throw Auth::err(r);
  // The local copy follows only after the service accepted the name, so a refused change leaves
  // the stored name as it was.
  co_await auth.updateLocalName(name);
}

Task<bool> setPhone(Auth auth, std::string phone) {
  Json body = {{"phone", phone}};
  // The final true adds the session headers; without it postJson sends the content type alone.
  Json a = co_await auth.postJson("/auth/me/phone", body, true);
  co_return get<Bool>(a, "claim_pending", false);
}

// First half of a two-step change: this asks for a code, and verifyPhoneChange must send the same
// number together with that code.
Task<void> requestPhoneChange(Auth auth, std::string phone) {
  Json body = {{"phone", phone}};
  auto r = co_await postSession(auth, "/auth/me/phone/request", body);
  if (r.status != 200) throw Auth::err(r);
}

Task<void> verifyPhoneChange(Auth auth, std::string phone, std::string code) {
  Json body = {{"phone", phone}, {"code", code}};
  auto r = co_await postSession(auth, "/auth/me/phone/verify", body);
  if (r.status != 200) throw Auth::err(r);
}

Task<void> requestEmailAttach(Auth auth, std::string email) {
  Json body = {{"email", email}};
  (void)co_await auth.postJson("/auth/me/email/request", body, true);
}

Task<std::string> verifyEmailAttach(Auth auth, std::string email, std::string code) {
  Json body = {{"email", email}, {"code", code}};
  Json a = co_await auth.postJson("/auth/me/email/verify", body, true);
  // Prefers the service's spelling of the address, which may differ from what the user typed.
  co_return get<Text>(a, "email", email);
}

Task<Json> setPassword(Auth auth, std::string password, std::optional<std::string> currentPassword) {
  Json body = {{"password", password}};
  // The key is omitted when no current password is given, so the service can tell "not supplied"
  // from an empty text.
  if (currentPassword) body["current_password"] = *currentPassword;
  co_return co_await auth.postJson("/auth/me/password", body, true);
}

Task<std::string> uploadPhoto(Auth auth, std::string bytes, std::string mediaType, std::string fileName) {
  // Must come before the request: a malformed type throws here and nothing is uploaded. The result
  // is also the normalised form, for example "Image/PNG" becomes "image/png".
  std::string type = parseMediaType(mediaType);
  std::vector<MultipartPart> parts{{"file", std::move(bytes), std::move(fileName), std::move(type)}};
  // Takes authHeader rather than jsonHeaders, because a multipart body needs its own Content-Type
  // with the part boundary.
  auto r = co_await net().postMultipart(serviceUrl("/me/photo"), auth.authHeader(), std::move(parts));
  if (r.status != 200) throw Auth::err(r);
  co_return req<Text>(answerObject(r), "photo_url");
}

Task<void> deletePhoto(Auth auth) {
  auto r = co_await authDelete(auth, "/me/photo");
  if (r.status != 200) throw Auth::err(r);
}

Task<void> deleteAccount(Auth auth) {
  auto r = co_await authDelete(auth, "/auth/delete-account");
  if (r.status != 200) throw Auth::err(r);
  // Runs only after a 200. On failure the session stays, so the user is still signed in and can
  // try again.
  co_await auth.logout();
}

Task<PublicProfile> fetchPublicProfile(Auth auth, std::int64_t userId) {
  auto r = co_await authGet(auth, "/public/users/" + num(userId));
  // This read and the next use apiErr for every failure, 401 included, unlike fetchProfile with
  // its separate Unauthorized.
  if (r.status != 200) throw apiErr(r);
  co_return PublicProfile::fromJson(answerObject(r));
}

Task<Achievements> fetchAchievements(Auth auth) {
  auto r = co_await authGet(auth, "/me/achievements");
  if (r.status != 200) throw apiErr(r);
  co_return Achievements::fromJson(answerObject(r));
}

}  // namespace td::api
