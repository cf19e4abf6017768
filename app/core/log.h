#pragma once
// Debug log lines with a bracketed area prefix, e.g. logLine("[reading]", "..."). Never pass a token,
// password, code or Authorization header here.
#include <functional>
#include <string>
#include <string_view>

namespace td {

void logLine(std::string_view prefix, std::string_view message);
void logLine(std::string_view message);

// Tests capture lines; nullptr restores stderr.
using LogSink = std::function<void(const std::string& line)>;
void setLogSink(LogSink sink);

}  // namespace td
