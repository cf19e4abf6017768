#pragma once
// A stand-in application library for the embedding's tests: it records how it was started.
#include <string>
#include <vector>

#include "embed/host.h"

struct ProbeState {
  int calls = 0;
  std::vector<std::string> arguments;
  int pluginsAtStart = 0;  // how many of the four plug-ins the entry point found
  int rootDraws = 0;
  td::embed::AppHost* host = nullptr;
};

using ProbeStateFn = ProbeState* (*)();
inline constexpr const char* kProbeStateSymbol = "td_probe_state";
