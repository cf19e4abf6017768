#pragma once
// The login token in the Secret Service (libsecret, asynchronous calls only). Every call has a
// short limit: a Secret Service that does not answer must not hold up the start or a sign-in.
#include <optional>
#include <string>

#include "core/scheduler.h"
#include "core/task.h"

namespace td::secret {

// The outcome of a call: `answered` is false when no Secret Service answered (no bus, no service,
// an error or the limit ran out).
struct Lookup {
  bool answered = false;
  std::optional<std::string> value;
};

Task<Lookup> lookup(std::string key);
Task<bool> store(std::string key, std::string value);
Task<bool> clear(std::string key);

// Tests: the limit of every call (5 s by default).
void setCallLimit(Millis limit);

}  // namespace td::secret
