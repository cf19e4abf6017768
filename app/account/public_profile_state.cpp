/*
 * Reads one profile and turns its numbers into display texts. load() stores either a profile or an
 * error, then asks the host to rebuild.
 */
#include "account/public_profile_state.h"

#include "api/base.h"
#include "api/profile.h"
#include "core/attempt.h"
#include "core/errors.h"

namespace td {

// Level 3 named "X" with rank 12 starts "Lv 3 X · #12 · "; with rank 0 it is just "Lv 3 X", as
// rank and kebaikan drop out together.
std::string publicSummary(const api::PublicProfile& p) {
  std::vector<std::string> parts;
  if (!p.levelName.empty()) parts.push_back("Lv " + std::to_string(p.level) + " " + p.levelName);
  if (p.rank > 0) {
    parts.push_back("#" + std::to_string(p.rank));
    parts.push_back(api::fmtNum(p.kebaikan) + " kebaikan");
  }
  std::string out;
  for (const auto& part : parts) out += (out.empty() ? "" : " \u00B7 ") + part;
  return out;
}

std::vector<std::pair<std::string, std::string>> publicTotals(const api::PublicProfile& p) {
  return {{api::fmtNum(p.totalPages), "halaman terbaca"},
          {std::to_string(p.juz) + "/30", "juz tersentuh"},
          {std::to_string(p.khatamCount), "khatam"},
          {std::to_string(p.tasksDone), "tugas selesai"}};
}

bool offersMessage(std::optional<std::int64_t> ownId, std::int64_t profileId) { return ownId && *ownId != profileId; }

PublicProfileScreenState::PublicProfileScreenState(Auth auth, std::int64_t userId, PublicProfileHost& host)
    : auth_(std::move(auth)), userId_(userId), host_(host) {}

PublicProfileScreenState::~PublicProfileScreenState() { live_.kill(); }

bool PublicProfileScreenState::offersMessage() const {
  // The td:: is needed: inside the class the plain name finds this member, which hides the free
  // function.
  return profile_ && td::offersMessage(auth_.userId(), profile_->id);
}

Task<void> PublicProfileScreenState::load() {
  auto weak = live_.weak();
  std::optional<api::PublicProfile> profile;
  const auto failure = co_await attempt(api::fetchPublicProfile(auth_, userId_), profile);
  // The state may have been destroyed during the await, so no member is touched before this check.
  if (!weak) co_return;
  loading_ = false;
  if (failure) {
    error_ = "Gagal memuat profil.\n" + errorText(failure);
  } else {
    profile_ = std::move(profile);
  }
  if (host_.shown()) host_.rebuild();
}

}  // namespace td
