#pragma once
// A scripted /align service on the fake: what it answers to each connection's hello, the hits it
// sends, and whether it says "done" after "stop".
#include <memory>
#include <vector>

#include "fake_service/fake_service.h"

namespace td::test {

struct AlignScript {
  enum class OnHello { ready, error, silence, close };
  // Per connection in order; the last entry holds for every later one.
  std::vector<OnHello> onHello{OnHello::ready};
  fake::Json errorValue = "sesi ditolak";
  bool errorAfterReady = false;
  std::vector<fake::Json> afterReady;  // messages sent right after "ready"
  // Hits sent once this many audio bytes have arrived on a connection (0: never).
  std::size_t hitsAfterBytes = 0;
  fake::Json hitsMessage;
  bool doneOnStop = true;

  int connections = 0;
};

inline fake::WsHandler alignHandler(std::shared_ptr<AlignScript> script) {
  auto bytes = std::make_shared<std::map<int, std::size_t>>();
  fake::WsHandler h;
  h.onFrame = [script, bytes](fake::WsConnection& c, const fake::WsFrame& f) {
    if (f.binary) {
      auto& n = (*bytes)[c.id()];
      const bool before = n < script->hitsAfterBytes;
      n += f.data.size();
      if (script->hitsAfterBytes && before && n >= script->hitsAfterBytes) c.sendJson(script->hitsMessage);
      return;
    }
    fake::Json v;
    try {
      v = f.json();
    } catch (const std::exception&) {
      return;
    }
    if (v.contains("session")) {
      const int i = script->connections++;
      const auto mode = script->onHello[std::min<std::size_t>(i, script->onHello.size() - 1)];
      switch (mode) {
        case AlignScript::OnHello::ready:
          c.sendJson({{"ready", true}, {"session_id", 77}});
          for (const auto& m : script->afterReady) c.sendJson(m);
          if (script->errorAfterReady) c.sendJson({{"error", script->errorValue}});
          break;
        case AlignScript::OnHello::error: c.sendJson({{"error", script->errorValue}}); break;
        case AlignScript::OnHello::silence: break;
        case AlignScript::OnHello::close: c.close(1000, "pergi"); break;
      }
    } else if (v.contains("stop") && script->doneOnStop) {
      c.sendJson({{"done", true}, {"words_heard", nullptr}});
    }
  };
  return h;
}

}  // namespace td::test
