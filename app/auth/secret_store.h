#pragma once
// The login token in the Secret Service (libsecret, asynchronous calls only). Every call has a
// limit, so a Secret Service that does not answer ends the call: a lookup never unlocks (so it
// never raises a prompt) and has a short limit; a store or clear may wait on a keyring prompt (a
// new or locked keyring) and has a longer one, which callers never wait for on the way to a frame.
#include <optional>
#include <string>

#include "core/scheduler.h"
#include "core/task.h"

namespace td::secret {

// The outcome of a lookup: `answered` is false when no Secret Service answered (no bus, no service,
// an error or the limit ran out); `locked` when the item exists but only an unlock prompt would
// give its value.
struct Lookup {
  bool answered = false;
  bool locked = false;
  std::optional<std::string> value;
};

Task<Lookup> lookup(std::string key);
// False when nothing was stored: no service, an error, a prompt dismissed or the limit ran out
// (which dismisses the prompt).
Task<bool> store(std::string key, std::string value);
Task<bool> clear(std::string key);

// Tests: the limits of lookups (5 s by default) and of stores and clears (60 s).
void setCallLimits(Millis lookupLimit, Millis changeLimit);
// Tests: how many stores were started in this process (each may raise a prompt).
int storesStarted();

}  // namespace td::secret
