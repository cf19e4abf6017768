#include "auth/secret_store.h"

#include <libsecret/secret.h>

#include "core/gio_async.h"
#include "core/gobj.h"

namespace td::secret {

namespace {

Millis gLimit{5000};

const SecretSchema* schema() {
  static const SecretSchema s = {TD_APP_ID ".Preference",
                                 SECRET_SCHEMA_NONE,
                                 {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &s;
}

// Cancels the call when the limit passes; the call then ends with a cancelled error.
struct Deadline {
  GPtr<GCancellable> cancel{g_cancellable_new()};
  Timer timer;
  Deadline() {
    timer.start(gLimit, [c = cancel] { g_cancellable_cancel(c.get()); });
  }
};

}  // namespace

void setCallLimit(Millis limit) { gLimit = limit; }

Task<Lookup> lookup(std::string key) {
  Deadline d;
  auto res = co_await gioAsync([&](GAsyncReadyCallback cb, gpointer data) {
    secret_password_lookup(schema(), d.cancel.get(), cb, data, "key", key.c_str(), nullptr);
  });
  GError* err = nullptr;
  gchar* value = secret_password_lookup_finish(res.get(), &err);
  Lookup out;
  if (err) {
    g_error_free(err);
    co_return out;
  }
  out.answered = true;
  if (value) {
    out.value = std::string(value);
    secret_password_free(value);
  }
  co_return out;
}

Task<bool> store(std::string key, std::string value) {
  Deadline d;
  auto res = co_await gioAsync([&](GAsyncReadyCallback cb, gpointer data) {
    secret_password_store(schema(), SECRET_COLLECTION_DEFAULT, "Tadarima sign-in", value.c_str(), d.cancel.get(), cb,
                          data, "key", key.c_str(), nullptr);
  });
  GError* err = nullptr;
  const bool ok = secret_password_store_finish(res.get(), &err);
  if (err) g_error_free(err);
  co_return ok;
}

Task<bool> clear(std::string key) {
  Deadline d;
  auto res = co_await gioAsync([&](GAsyncReadyCallback cb, gpointer data) {
    secret_password_clear(schema(), d.cancel.get(), cb, data, "key", key.c_str(), nullptr);
  });
  GError* err = nullptr;
  secret_password_clear_finish(res.get(), &err);
  // "Nothing to remove" is no error: only a failed call is.
  const bool ok = err == nullptr;
  if (err) g_error_free(err);
  co_return ok;
}

}  // namespace td::secret
