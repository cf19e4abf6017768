/*
 * Wraps a libsoup WebSocket connection behind the WsConnection interface and keeps its frames,
 * close code and last error for tests to read. Control begins with start(); the static callbacks
 * then bring libsoup's events back to the object through `self`, until the connection closes or
 * detach() ends it.
 */
#pragma once
// One accepted WebSocket connection of the fake.
#include "fake_service/fake_impl.h"

namespace td::fake {

class WsConnectionImpl final : public WsConnection {
public:
  WsConnectionImpl(int id, Request request, SoupWebsocketConnection* conn, WsHandler handler);
  ~WsConnectionImpl() override;

  void start();   // listens and calls onOpen
  void detach();  // the fake goes away: no more callbacks, connection ended

  const Request& request() const override { return request_; }
  int id() const override { return id_; }
  void sendText(std::string_view text) override;
  void sendJson(const Json& value) override;
  void sendBinary(std::string_view data) override;
  void close(int code, std::string_view reason) override;
  void abort() override;
  bool isOpen() const override;
  // Hands out a copy, so a test can keep it while further frames are recorded.
  std::vector<WsFrame> frames() const override { return frames_; }
  std::optional<int> closeCode() const override { return closeCode_; }
  std::string lastError() const override { return lastError_; }

private:
  // `self` is a raw pointer, so the object must outlive the handlers it is passed to.
  static void onMessage(SoupWebsocketConnection*, gint type, GBytes* message, gpointer self);
  static void onClosed(SoupWebsocketConnection*, gpointer self);
  static void onError(SoupWebsocketConnection*, GError* error, gpointer self);
  void send(SoupWebsocketDataType type, std::string_view data);
  void release();

  int id_;
  Request request_;
  SoupWebsocketConnection* conn_;  // our reference until "closed"
  WsHandler handler_;
  std::vector<WsFrame> frames_;
  std::optional<int> closeCode_;
  std::string lastError_;
  bool closed_ = false;
};

}  // namespace td::fake
