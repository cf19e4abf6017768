/*
 * Sends each line to the installed sink, or to stderr without one. One mutex covers both the
 * sink's replacement and its call, and it is not recursive, so a sink must not log or call
 * setLogSink itself.
 */
#include "core/log.h"

#include <cstdio>
#include <mutex>

namespace td {
namespace {
std::mutex& logMutex() {
  static std::mutex m;
  return m;
}
LogSink& sink() {
  static LogSink s;
  return s;
}
}  // namespace

void setLogSink(LogSink s) {
  std::lock_guard lock(logMutex());
  sink() = std::move(s);
}

void logLine(std::string_view message) {
  std::string line(message);
  std::lock_guard lock(logMutex());
  if (sink()) {
    sink()(line);
    return;
  }
  std::fprintf(stderr, "%s\n", line.c_str());
}

void logLine(std::string_view prefix, std::string_view message) {
  std::string line;
  line.reserve(prefix.size() + 1 + message.size());
  line.append(prefix).append(" ").append(message);
  logLine(std::string_view(line));
}

}  // namespace td
