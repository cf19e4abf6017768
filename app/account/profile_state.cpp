/*
 * Reads the profile and carries out each change to it, leaving questions and drawing to the host.
 * A change typically asks the host first, ends quietly without an answer, then saves and calls
 * load(), so that the rows show what the server holds rather than what was typed. Photo and name
 * are saved here under the busy flag; phone, e-mail and password are saved within the host's
 * dialogs, which leaves only the reload. Since the screen can close during an await, coroutines
 * take a weak token beforehand and test it before touching members again.
 */
#include "account/profile_state.h"

#include "api/profile.h"
#include "core/attempt.h"
#include "core/errors.h"
#include "ui/net_image.h"

namespace td {

// The host is kept by reference and must outlive this object.
ProfileScreenState::ProfileScreenState(Auth auth, std::function<void()> onLogout, ProfileHost& host)
    : auth_(std::move(auth)), onLogout_(std::move(onLogout)), host_(host) {}

// rfind with position 0 can match only at the start, so it tests the prefix: "62812" becomes
// "+62812", while "0812" and an empty string come back unchanged.
std::string ProfileScreenState::prettyPhone(const std::string& phone) {
  return phone.rfind("62", 0) == 0 ? "+" + phone : phone;
}

// An empty address counts as no photo, like a missing one. The photo menu offers removal only when
// this has a value.
std::optional<std::string> ProfileScreenState::photoUrl() const {
  if (!profile_ || !profile_->photoUrl || profile_->photoUrl->empty()) return std::nullopt;
  return profile_->photoUrl;
}

// Works without a profile too, with placeholders as values. The password row is added only when an
// e-mail is set, so the list has three or four entries.
std::vector<ProfileRow> ProfileScreenState::rows() const {
  std::vector<ProfileRow> out;
  out.push_back({ui::icons::person, "Nama", profile_ ? profile_->name : "-", ProfileChange::name});
  std::string phone;
  if (profile_ && profile_->phone && !profile_->phone->empty())
    phone = prettyPhone(*profile_->phone);
  else
    phone = profile_ && profile_->claimPending ? "Klaim akun lama sedang ditinjau admin" : "Belum diatur";
  out.push_back({ui::icons::chat, "WhatsApp", phone, ProfileChange::phone});
  const bool hasEmail = profile_ && profile_->email && !profile_->email->empty();
  out.push_back({ui::icons::mail, "Email", hasEmail ? *profile_->email : "Belum diatur", ProfileChange::email});
  if (hasEmail)
    out.push_back({ui::icons::lock, "Kata sandi", profile_->hasPassword ? "Sudah diatur" : "Belum diatur",
                   ProfileChange::password});
  return out;
}

void ProfileScreenState::showMessage(const std::string& text) {
  if (shown()) host_.showMessage(text);
}

// Redraws at once, so the flag and the locked widgets change together.
void ProfileScreenState::setBusy(bool busy) {
  busy_ = busy;
  host_.rebuild();
}

// Reads the profile and the sign-in methods. A failed profile read is not thrown to the caller: it
// ends in error_ or, for a 401, in the logout callback.
Task<void> ProfileScreenState::load() {
  auto weak = live_.weak();
  loading_ = true;
  if (shown()) host_.rebuild();
  auto methods = api::fetchAuthMethods();  // beside the profile read
  std::optional<api::Profile> profile;
  const auto failure = co_await attempt(api::fetchProfile(auth_), profile);
  std::optional<api::AuthMethods> offered;
  // The methods matter only beside a profile, so a failed read does not wait for them. This also
  // guarantees that offered is set wherever it is dereferenced below.
  if (!failure) offered = co_await methods;
  if (!weak) co_return;
  if (failure && isUnauthorized(failure)) {
    if (onLogout_) onLogout_();
    // The callback may have torn down the screen and this object with it, so the token is tested
    // again before any member is written.
    if (!weak) co_return;
    loading_ = false;
    if (shown()) host_.rebuild();
    co_return;
  }
  if (failure) {
    error_ = errorText(failure);
  } else {
    profile_ = std::move(profile);
    methods_ = *offered;
  }
  loading_ = false;
  if (shown()) host_.rebuild();
}

// The busy flag is not held while the menu is open; the chosen action tests it for itself. Closing
// the menu does nothing.
Task<void> ProfileScreenState::photoMenu() {
  if (busy_) co_return;
  auto weak = live_.weak();
  auto menu = host_.photoMenu(photoUrl().has_value());
  const auto choice = co_await menu;
  if (!weak || !choice) co_return;
  if (*choice == "remove") {
    auto run = removePhoto();
    co_await run;
  } else if (*choice == "pick") {
    auto run = pickPhoto();
    co_await run;
  }
}

Task<void> ProfileScreenState::pickPhoto() {
  if (busy_) co_return;
  auto weak = live_.weak();
  try {
    const ui::ImagePickOptions options{.maxWidth = 1400, .quality = 92};
    auto pick = ui::pickImage(options);
    auto picked = co_await pick;
    // Cropping opens another dialog, so the screen must still be showing and not merely alive.
    if (!weak || !picked || !shown()) co_return;
    auto cropping = host_.crop(std::move(*picked));
    auto cropped = co_await cropping;
    if (!weak || !cropped) co_return;
    setBusy(true);
    // Keeps what follows the last slash: "a/b.png" gives "b.png". Without a slash rfind returns
    // npos, and npos + 1 wraps to 0, so the whole name is kept.
    const std::string fileName = cropped->name.substr(cropped->name.rfind('/') + 1);
    std::string bytes(cropped->bytes.begin(), cropped->bytes.end());
    // Taken before the upload, because load() replaces the profile and the old address with it.
    const std::optional<std::string> before = photoUrl();
    auto upload = api::uploadPhoto(auth_, std::move(bytes), ui::mimeFromName(fileName), fileName);
    const std::string uploaded = co_await upload;
    // The new photo may stand at the old address: what is kept of either is fetched afresh.
    ui::NetImageLoader::i().forget(uploaded);
    if (before) ui::NetImageLoader::i().forget(*before);
    // Tested only now because the image loader is shared: its old entries have to go even if this
    // screen has closed.
    if (!weak) co_return;
    auto reload = load();
    co_await reload;
    showMessage("Foto profil diperbarui");
  } catch (...) {
    if (weak) showMessage(shownText(std::current_exception()));
  }
  // Picking or cropping can throw before the flag was set; then there is nothing to reset and no
  // redraw is needed.
  if (weak && busy_) setBusy(false);
}

// Stays busy from the request until the reload is over, and the flag is cleared after a failure as
// well.
Task<void> ProfileScreenState::removePhoto() {
  if (busy_) co_return;
  auto weak = live_.weak();
  setBusy(true);
  try {
    auto removal = api::deletePhoto(auth_);
    co_await removal;
    if (!weak) co_return;
    auto reload = load();
    co_await reload;
  } catch (...) {
    if (weak) showMessage(shownText(std::current_exception()));
  }
  if (weak) setBusy(false);
}

Task<void> ProfileScreenState::editName() {
  if (busy_) co_return;
  auto weak = live_.weak();
  const std::string current = name();
  auto asked = host_.askName(current);
  const auto answer = co_await asked;
  // An empty or unchanged name ends here without a request to the server.
  if (!weak || !answer || answer->empty() || *answer == current) co_return;
  setBusy(true);
  try {
    auto update = api::updateName(auth_, *answer);
    co_await update;
    if (!weak) co_return;
    auto reload = load();
    co_await reload;
    showMessage("Nama diperbarui");
  } catch (...) {
    if (weak) showMessage(shownText(std::current_exception()));
  }
  if (weak) setBusy(false);
}

// Hands back the chosen coroutine's task without being a coroutine itself; the busy test is made
// in each of them.
Task<void> ProfileScreenState::change(ProfileChange which) {
  switch (which) {
    case ProfileChange::name: return editName();
    case ProfileChange::phone: return changePhone();
    case ProfileChange::email: return changeEmail();
    case ProfileChange::password: return changePassword();
  }
  // Reached only by a value outside the enumeration; the function must return a task on every
  // path.
  return changePassword();
}

Task<void> ProfileScreenState::changePhone() {
  if (busy_) co_return;
  auto weak = live_.weak();
  auto dialog = host_.phoneDialog(methods_.wa);
  const auto result = co_await dialog;
  if (!weak || !result) co_return;
  auto reload = load();
  co_await reload;
  // The claim alert below goes through the host, so the token is tested again after the reload.
  if (!weak) co_return;
  if (*result == "claim") {
    if (shown()) {
      auto alert = host_.claimAlert();
      co_await alert;
    }
  } else {
    showMessage("Nomor WhatsApp diperbarui");
  }
}

Task<void> ProfileScreenState::changeEmail() {
  if (busy_) co_return;
  auto weak = live_.weak();
  auto asked = host_.askEmailCode();
  const bool code = co_await asked;
  // Two dialogs follow one another, so the second opens only if the screen is still showing after
  // the first.
  if (!weak || !code || !shown()) co_return;
  auto dialog = host_.emailDialog();
  const auto email = co_await dialog;
  if (!weak || !email) co_return;
  auto reload = load();
  co_await reload;
  showMessage("Email diperbarui: " + *email);
}

Task<void> ProfileScreenState::changePassword() {
  if (busy_) co_return;
  auto weak = live_.weak();
  auto dialog = host_.passwordDialog(profile_ ? profile_->hasPassword : false);
  const auto saved = co_await dialog;
  // Closing the dialog (no value) and false both end here; only true leads to the reload and the
  // message.
  if (!weak || saved != true) co_return;
  auto reload = load();
  co_await reload;
  showMessage("Kata sandi disimpan");
}

// Has no busy test, unlike the changes above, so signing out works while one of them is running.
Task<void> ProfileScreenState::logout() {
  auto asked = host_.confirmLogout(onLogout_);
  co_await asked;
}

Task<void> ProfileScreenState::deleteAccount() {
  if (busy_) co_return;
  auto asked = host_.confirmDeleteAccount(onLogout_);
  co_await asked;
}

void ProfileScreenState::onSecretTap() {
  // With kSecretTaps at 7, taps one to six return here; the seventh resets the count and opens the
  // page. No time limit applies: the count survives pauses and reloads.
  if (++tapCount_ < kSecretTaps) return;
  tapCount_ = 0;
  host_.openEngineSetup();
}

// ---- View ----

}  // namespace td
