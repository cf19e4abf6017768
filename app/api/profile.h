#pragma once
// Sign-in, registration, password reset and the user's own account; public profiles and
// achievements. The account operations fail with the plain failure of Auth::err.
#include <cstdint>
#include <optional>
#include <string>

#include "api/models/profile.h"
#include "auth/auth.h"
#include "core/task.h"

namespace td::api {

// 401: Unauthorized; other statuses: "GET /me → <status>".
Task<Profile> fetchProfile(Auth auth);
// Never fails: both methods offered when the service cannot say.
Task<AuthMethods> fetchAuthMethods();

Task<void> loginWithEmail(Auth auth, std::string email, std::string password);
Task<void> requestOtp(Auth auth, std::string phone);
// Without a name in the answer the phone number is stored as the name.
Task<void> verifyOtp(Auth auth, std::string phone, std::string code);
// The answer object, which nothing uses; stores nothing.
Task<Json> registerAccount(Auth auth, std::string name, std::string email, std::string password, std::string phone);
// Stores the session; the answer's "claim_pending".
Task<bool> verifyRegister(Auth auth, std::string email, std::string code);
Task<void> forgotPassword(Auth auth, std::string email);
Task<void> resetPassword(Auth auth, std::string email, std::string code, std::string password);

Task<void> updateName(Auth auth, std::string name);
// "claim_pending": the number belongs to an older account whose merge awaits the administrators.
Task<bool> setPhone(Auth auth, std::string phone);
Task<void> requestPhoneChange(Auth auth, std::string phone);
Task<void> verifyPhoneChange(Auth auth, std::string phone, std::string code);
Task<void> requestEmailAttach(Auth auth, std::string email);
// The attached address ("email" of the answer, else the one sent).
Task<std::string> verifyEmailAttach(Auth auth, std::string email, std::string code);
Task<Json> setPassword(Auth auth, std::string password, std::optional<std::string> currentPassword = std::nullopt);
// The new picture's URL. A media type that does not parse fails before anything is sent.
Task<std::string> uploadPhoto(Auth auth, std::string bytes, std::string mediaType, std::string fileName);
Task<void> deletePhoto(Auth auth);
// On success the session is removed (Auth::logout).
Task<void> deleteAccount(Auth auth);

Task<PublicProfile> fetchPublicProfile(Auth auth, std::int64_t userId);
Task<Achievements> fetchAchievements(Auth auth);

}  // namespace td::api
