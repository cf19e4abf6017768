/*
 * Searches, stores and clears secrets as coroutines over libsecret's asynchronous calls. Each
 * operation starts a deadline from one of two file-wide limits, suspends in gioAsync until
 * libsecret calls back, then collects the outcome with the matching finish function. A GError,
 * including that of a cancelled call, is freed here and turned into a plain result value. The
 * three operations use the same schema and "key" attribute, so lookup and clear match what store
 * wrote.
 */
#include "auth/secret_store.h"

#include <libsecret/secret.h>

#include "core/gio_async.h"
#include "core/gobj.h"

namespace td::secret {

namespace {

Millis gLookupLimit{5000};
// Long enough for a person to answer a "new keyring" or unlock prompt.
Millis gChangeLimit{60000};
int gStores = 0;

// The attribute list ends at the entry with the null name.
const SecretSchema* schema() {
  static const SecretSchema s = {TD_APP_ID ".Preference",
                                 SECRET_SCHEMA_NONE,
                                 {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                 0,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr};
  return &s;
}

// Cancels the call when the limit passes; the call then ends with a cancelled error (and libsecret
// dismisses a prompt it opened).
struct Deadline {
  GPtr<GCancellable> cancel{g_cancellable_new()};
  Timer timer;
  explicit Deadline(Millis limit) {
    // The callback holds its own reference to the cancellable, so it does not rely on this
    // struct's address.
    timer.start(limit, [c = cancel] { g_cancellable_cancel(c.get()); });
  }
};

}  // namespace

// Read when a call sets up its deadline: a call already running keeps the limit it began with.
void setCallLimits(Millis lookupLimit, Millis changeLimit) {
  gLookupLimit = lookupLimit;
  gChangeLimit = changeLimit;
}

int storesStarted() { return gStores; }

Task<Lookup> lookup(std::string key) {
  Deadline d(gLookupLimit);
  GHashTable* attrs = secret_attributes_build(schema(), "key", key.c_str(), nullptr);
  // Without SECRET_SEARCH_UNLOCK: a locked item is reported, never unlocked behind a prompt.
  auto res = co_await gioAsync([&](GAsyncReadyCallback cb, gpointer data) {
    secret_service_search(nullptr, schema(), attrs,
                          static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS),
                          d.cancel.get(), cb, data);
  });
  // Owned here across the await, and released before the error check so that both outcomes free
  // it.
  g_hash_table_unref(attrs);
  GError* err = nullptr;
  GList* items = secret_service_search_finish(nullptr, res.get(), &err);
  Lookup out;
  if (err) {
    g_error_free(err);
    // Still the defaults: not answered, not locked, no value.
    co_return out;
  }
  out.answered = true;
  for (GList* l = items; l; l = l->next) {
    auto* item = SECRET_ITEM(l->data);
    if (secret_item_get_locked(item)) {
      out.locked = true;
      // Goes on searching, since a later match may be unlocked and readable.
      continue;
    }
    if (SecretValue* v = secret_item_get_secret(item)) {
      // Null when the secret is not text; the loop then tries the next item.
      if (const gchar* text = secret_value_get_text(v)) out.value = std::string(text);
      secret_value_unref(v);
    }
    if (out.value) break;
  }
  g_list_free_full(items, g_object_unref);
  // One locked and one readable match give the value with `locked` false.
  if (out.value) out.locked = false;
  co_return out;
}

Task<bool> store(std::string key, std::string value) {
  // Counted before the outcome is known, so failed stores count too.
  ++gStores;
  Deadline d(gChangeLimit);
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
  Deadline d(gChangeLimit);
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
