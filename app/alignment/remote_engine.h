#pragma once
// The recogniser of the service: one alignment WebSocket per page (a new connection on every
// anchor), a hello announcing the session and the expected words, the microphone's PCM as binary
// frames with a voiced-time report at most every 5 s, and the service's hit messages as WordHits.
// The service records the reading from the socket itself.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "alignment/alignment_engine.h"
#include "core/scheduler.h"

namespace td {

struct RemoteAlignmentOptions {
  std::int64_t userId = 0;
  int pageStart = 0;
  int pageEnd = 0;
  std::optional<std::string> token;
  std::optional<std::int64_t> assignmentId;
  bool personal = false;
  // The session's voiced milliseconds so far (the recorder's voicedMs).
  std::function<std::int64_t()> voicedMs;
  // The application's build number (sent when above 0).
  std::int64_t appBuild = 0;
};

class RemoteAlignmentEngine : public AlignmentEngine {
public:
  static constexpr Millis readyLimit{15000};
  static constexpr Millis voicedEvery{5000};
  static constexpr Millis doneLimit{30000};

  // `uri`: the alignment WebSocket address (wsAlignUri()).
  RemoteAlignmentEngine(std::string uri, RemoteAlignmentOptions options);
  ~RemoteAlignmentEngine() override;

  Task<void> start(std::vector<std::int64_t> wordIds) override;
  Stream<WordHit> feed(std::vector<std::uint8_t> pcm) override;
  Task<void> anchor(std::vector<std::int64_t> wordIds) override;
  Task<void> stop() override;
  Stream<WordHit> hits() override;

  bool connected() const;  // a connection is open and current
  bool stopped() const;

  struct State;

private:
  std::shared_ptr<State> s_;
};

// The hello of a connection (keys in the protocol's order).
std::string remoteHello(const RemoteAlignmentOptions& options, const std::vector<std::int64_t>& wordIds);

}  // namespace td
