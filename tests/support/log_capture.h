#pragma once
// The log lines a fixture caught: capture from SetUp, stop in TearDown before the folders go.
#include <string>
#include <vector>

#include "core/log.h"

namespace td::test {

class LogCapture {
protected:
  void captureLogs() {
    setLogSink([this](const std::string& line) { logs.push_back(line); });
  }
  void stopLogs() { setLogSink(nullptr); }
  // Some caught line holds `text`.
  bool logged(const std::string& text) const {
    for (const auto& l : logs)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

  std::vector<std::string> logs;
};

}  // namespace td::test
