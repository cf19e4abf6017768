/*
 * Process-wide test state, the TZ variable and the epoch clock source, is replaced in constructors
 * and put back in destructors.
 */
#include "personal_env.h"

#include <cstdlib>
#include <ctime>

#include "api/date_time.h"
#include "core/scheduler.h"

namespace td::test {

ScopedZone::ScopedZone(const char* zone) {
  // Copied, because setenv may invalidate the pointer getenv returned. With TZ unset, old_ stays
  // empty and the destructor unsets it.
  if (const char* tz = std::getenv("TZ")) old_ = tz;
  setenv("TZ", zone, 1);
  tzset();
}

ScopedZone::~ScopedZone() {
  if (old_)
    setenv("TZ", old_->c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

ScopedNow::ScopedNow(const std::string& isoUtc) {
  const std::int64_t ms = api::DateTime::parseIso(isoUtc)->epochMillis();
  setEpochMillisSource([ms] { return ms; });
}

ScopedNow::~ScopedNow() { setEpochMillisSource(nullptr); }

void SessionFixture::SetUp() {
  SignedInTest::SetUp();
  // The reading screen starts without the model.
  context->settings->engine = EngineMode::server;
}

}  // namespace td::test
