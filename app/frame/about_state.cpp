/*
 * Holds the page's logic without touching widgets. The version is read through one process-wide
 * cached future that the AboutScreenState objects share; start() awaits it, stores the result and
 * asks the host to rebuild. A tap opens the row's address or, for a row without one, the host's
 * attribution sheet.
 */
#include "frame/about_state.h"

#include "core/gobj.h"
#include "core/json.h"
#include "net/net.h"

namespace td {

const char* const AboutScreenState::kAttribution =
    "Pengenalan bacaan di perangkat memakai model fonem berarsitektur Zipformer (k2-fsa/icefall, lisensi "
    "Apache 2.0) yang dilatih untuk mengenali bacaan Al-Quran dalam aksara fonetik Al-Quran (Quran Phonetic "
    "Script, lisensi MIT). Mesin cadangan di server memakai model pengenal suara yang dilatih dengan dataset "
    "rekaman bacaan Al-Quran terbuka; setiap model dan dataset dipakai sesuai lisensi dan atribusi penulisnya. "
    "Tadarima gratis dan tanpa iklan, sesuai ketentuan lisensi model.";
const char* const AboutScreenState::kMaker = "Dibuat dengan sepenuh hati oleh tim Tadarima.";

namespace {

// A future once begun is kept, even when its read failed and gave nullopt, so the source is not
// asked again until setVersionSource() clears it.
struct VersionCache {
  AboutScreenState::VersionSource source;
  std::optional<Future<std::optional<AppVersionInfo>>> future;
};
VersionCache& versionCache() {
  static VersionCache c;
  return c;
}

Task<std::optional<AppVersionInfo>> buildVersion() { co_return AppVersionInfo{TD_APP_VERSION, TD_APP_BUILD}; }

Task<std::optional<AppVersionInfo>> readVersion(AboutScreenState::VersionSource source) {
  try {
    // Inside the try, so a source that throws when called is handled like one whose task fails.
    Task<std::optional<AppVersionInfo>> read = source ? source() : buildVersion();
    co_return co_await read;
  } catch (...) {
    co_return std::nullopt;  // unreadable: the line says "Versi"
  }
}

}  // namespace

std::string AboutScreenState::versionLine(const std::optional<AppVersionInfo>& info) {
  if (!info) return "Versi";
  return "Versi " + info->version + " (build " + json::intText(info->build) + ")";
}

std::string AboutScreenState::siteHost() {
  std::string base = baseUrl();
  GUri* uri = g_uri_parse(base.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return base;
  // An address can parse and still have no host; the row then shows the whole base address.
  std::string host = g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
  g_uri_unref(uri);
  return host.empty() ? base : host;
}

std::vector<AboutRow> AboutScreenState::rows() {
  const std::string base = baseUrl();
  return {
      {ui::icons::globe, siteHost(), std::nullopt, base},
      {ui::icons::shield, "Kebijakan privasi", std::nullopt, base + "/privacy"},
      {ui::icons::news, "Yang baru di Tadarima", "Catatan pembaruan tiap versi", base + "/pembaruan"},
      {ui::icons::balance, "Atribusi & lisensi", "Model & dataset pengenal bacaan", std::nullopt},
  };
}

Future<std::optional<AppVersionInfo>> AboutScreenState::versionInfo() {
  auto& c = versionCache();
  if (!c.future) c.future = share(readVersion(c.source));
  return *c.future;
}

void AboutScreenState::setVersionSource(VersionSource source) {
  auto& c = versionCache();
  c.source = std::move(source);
  // Pages already waiting keep the old future; the next versionInfo() call reads from the new
  // source.
  c.future.reset();
}

AboutScreenState::AboutScreenState(UrlOpener opener, AboutHost& host) : open_(std::move(opener)), host_(host) {}

void AboutScreenState::start() {
  // The lambda captures nothing, because its closure is a temporary that is gone when a suspended
  // coroutine resumes; parameters are copied into the frame instead.
  spawn(
      [](AboutScreenState* self, LiveToken::Weak alive) -> Task<void> {
        auto info = co_await versionInfo();
        // The page may have been destroyed during the wait, so the token is tested before self is
        // dereferenced.
        if (!alive || !self->host_.shown()) co_return;
        self->version_ = std::move(info);
        self->host_.rebuild();
      }(this, live_.weak()),
      "[about]");
}

void AboutScreenState::tap(const AboutRow& row) {
  if (!row.address) {
    spawn(host_.showAttribution(), "[about]");
    return;
  }
  // Without an opener a tap does nothing, and the opener's result is ignored.
  if (open_) (void)open_(*row.address);
}

}  // namespace td
