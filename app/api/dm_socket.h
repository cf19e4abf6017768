#pragma once
// The direct-message socket: one WebSocket to <base ws URL>/dm/stream while a message screen is
// open. The first frame carries the login token; after that it only receives. Every text frame
// that holds a JSON object is an event on `events()`. Lost connections reconnect after 1, 2, 4, 8,
// then every 15 s; any frame received resets the wait to 1 s. Without a stored token it stays
// idle. No failure of the socket reaches its owner.
#include <memory>

#include "auth/auth.h"
#include "core/json.h"
#include "core/scheduler.h"
#include "core/stream.h"

namespace td {

class DmSocket {
public:
  enum class State {
    kConnecting,  // a connection is being opened or is open
    kWaiting,     // a reconnect timer is pending
    kIdle,        // no token was stored: nothing will happen until dispose
    kClosed,      // disposed
  };

  // Connects at once (without waiting for the connection).
  explicit DmSocket(Auth auth);
  // Disposes.
  ~DmSocket();
  DmSocket(const DmSocket&) = delete;
  DmSocket& operator=(const DmSocket&) = delete;

  // The server events (JSON objects). A listener sees only events that arrive while it listens;
  // after dispose() it receives the end once.
  Stream<json::Json> events() const;
  // Ends the socket for good; safe at any time, also while connecting; idempotent.
  void dispose();

  State state() const;
  Millis backoff() const;  // the wait before the next reconnect

  struct Impl;

private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace td
