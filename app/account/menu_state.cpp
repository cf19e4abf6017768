/*
 * Loads the data behind the "Saya" tab and turns it into the texts the widgets show. build() takes
 * a new number, publishes what is already at hand, then spawns two reads that run side by side.
 * Each read compares its number with builds_ after its await, so an answer to an older build is
 * never shown. The avatar loads separately, once at start() and again whenever avatarRev changes.
 * After an await, the weak token is tested before members are touched, as the owner may be gone.
 */
#include "account/menu_state.h"

#include "account/form_text.h"
#include "api/personal.h"
#include "api/profile.h"
#include "core/attempt.h"

namespace td {

MenuAvatarState::MenuAvatarState(Auth auth, ui::ScreenHost& host) : auth_(std::move(auth)), host_(host) {}

// Members are destroyed in reverse order, live_ before rev_. Dropping the subscription here keeps
// a change of avatarRev from calling load() once live_ is gone.
MenuAvatarState::~MenuAvatarState() { rev_ = Subscription(); }

void MenuAvatarState::start() {
  spawn(load(), "[menu]");
  rev_ = avatarRev.listen([this](const std::int64_t&) { spawn(load(), "[menu]"); });
}

Task<void> MenuAvatarState::load() {
  auto weak = live_.weak();
  std::optional<api::Profile> profile;
  // On a failure the avatar keeps what it showed, also on 401.
  if (co_await attempt(api::fetchProfile(auth_), profile) || !weak) co_return;
  photoUrl_ = profile->photoUrl;
  host_.rebuild();
}

MenuScreenState::MenuScreenState(AppContext context, ui::ScreenHost& host)
    : context_(std::move(context)), host_(host) {}

void MenuScreenState::build() {
  const std::uint64_t build = ++builds_;
  name_ = trimText(context_.auth.name().value_or(""));
  if (build == 1) stats_ = *context_.lastStats;
  changed();
  spawn(readStats(build), "[menu]");
  spawn(readNgaji(build), "[menu]");
}

Task<void> MenuScreenState::readStats(std::uint64_t build) {
  auto weak = live_.weak();
  auto lastStats = context_.lastStats;  // kept whether or not this tab is still here
  std::optional<api::MyStats> stats;
  // A null result means success. The shared copy is updated before the test below, so even an
  // overtaken read, or one whose tab has gone, leaves its totals for the next tab's first build.
  if (!co_await attempt(api::fetchStats(context_.auth), stats)) *lastStats = stats;
  // A later build's read decides.
  if (!weak || build != builds_) co_return;
  stats_ = std::move(stats);
  changed();
}

Task<void> MenuScreenState::readNgaji(std::uint64_t build) {
  auto weak = live_.weak();
  std::optional<Ngaji> ngaji;
  try {
    auto read = api::fetchNgaji(context_.auth);
    const api::NgajiSendiri n = co_await read;
    ngaji = Ngaji{n.khatamSelesai, n.cycleNumber};
  } catch (...) {
  }
  if (!weak || build != builds_) co_return;
  // A failed read leaves ngaji empty, so the earlier counts are dropped and ngajiSubtitle()
  // returns to its general text.
  ngaji_ = ngaji;
  changed();
}

std::optional<std::string> MenuScreenState::levelLine() const {
  if (!stats_ || stats_->levelName.empty()) return std::nullopt;
  std::string line = "Lv " + std::to_string(stats_->level) + " " + stats_->levelName;
  if (stats_->rank) line += " \u00B7 #" + std::to_string(*stats_->rank);
  return line;
}

std::string MenuScreenState::ngajiSubtitle() const {
  if (!ngaji_) return "Tilawah pribadi & khatam sendiri";
  // With khatamSelesai 2 and cycleNumber 3 this gives "Khatam sendiri 2× · kini ke-3".
  return "Khatam sendiri " + std::to_string(ngaji_->khatamSelesai) + "\u00D7 \u00B7 kini ke-" +
         std::to_string(ngaji_->cycleNumber);
}

std::string MenuScreenState::notifSubtitle(std::int64_t unread) {
  return unread >= 1 ? std::to_string(unread) + " belum dibaca" : "Kabar grup & tugasmu";
}

std::optional<std::string> MenuScreenState::pillText(std::int64_t unread) {
  if (unread < 1) return std::nullopt;
  return unread >= 100 ? "99+" : std::to_string(unread);
}

}  // namespace td
