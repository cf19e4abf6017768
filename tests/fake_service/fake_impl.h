#pragma once
// Inside of FakeService, shared by its HTTP and WebSocket halves.
#include <libsoup/soup.h>

#include <deque>
#include <set>

#include "core/gobj.h"
#include "fake_service/fake_service.h"

namespace td::fake {

struct Route {
  std::string key;  // "METHOD pattern"
  std::string method;
  std::string pattern;
  Handler handler;
  AsyncHandler async;
  std::uint64_t order = 0;
};

struct WsRoute {
  std::string key;  // "WS path"
  std::string path;
  WsHandler handler;
};

class WsConnectionImpl;

struct FakeService::Impl : std::enable_shared_from_this<Impl> {
  Options options;
  SoupServer* server = nullptr;
  std::uint16_t port = 0;

  std::vector<Route> routes;  // in registration order; later ones win
  std::uint64_t nextOrder = 0;
  std::map<std::string, WsRoute> wsRoutes;          // by path
  std::map<std::string, std::deque<Fault>> faults;  // by route key; survive re-registration
  std::vector<Request> log;
  std::vector<std::shared_ptr<WsConnectionImpl>> sockets;
  int nextSocketId = 1;

  std::set<guint> timers;
  std::vector<GPtr<GIOStream>> held;  // stolen connections that are never answered

  ~Impl();
  void listen();

  // HTTP.
  static void onRequest(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable* query, gpointer self);
  void handle(SoupServerMessage* msg, GHashTable* query);
  const Route* findRoute(const Request& r, bool* otherMethod) const;
  std::optional<Fault> nextFault(const std::string& key);
  void deliver(SoupServerMessage* msg, Response response, const Fault& fault, bool paused);
  void setResponse(SoupServerMessage* msg, const Response& response);
  // Takes the connection from libsoup on the next idle and hands it to `then`.
  void steal(SoupServerMessage* msg, std::function<void(GPtr<GIOStream>)> then);
  void writeRaw(GPtr<GIOStream> stream, std::string data, std::function<void(GPtr<GIOStream>)> then);
  // Writes `block` `times` times, one write after the other, then closes the connection.
  void writeRepeated(GPtr<GIOStream> stream, std::shared_ptr<const std::string> block, std::size_t times);
  // Writes byte `at` of `body` after `every`, then the next, until the end; then closes.
  void drip(GPtr<GIOStream> stream, std::shared_ptr<const std::string> body, std::size_t at,
            std::chrono::milliseconds every);
  void after(std::chrono::milliseconds d, std::function<void()> fn);
  void note(const Request& r, std::string_view outcome) const;

  // WebSocket.
  static void onWebSocket(SoupServer*, SoupServerMessage* msg, const char* path, SoupWebsocketConnection* conn,
                          gpointer self);
  bool handleUpgrade(SoupServerMessage* msg, Request& req);

  std::string key(std::string_view method, std::string_view pattern) const {
    return std::string(method) + " " + std::string(pattern);
  }
};

struct Responder::State {
  std::weak_ptr<FakeService::Impl> impl;
  GPtr<SoupServerMessage> msg;
  Fault fault;
  bool answered = false;
};

Request readRequest(SoupServerMessage* msg, GHashTable* query);

}  // namespace td::fake
