/*
 * Collects the installers that the parts of the demo world register, runs them on a world, and
 * gives request handlers their common helpers. Registration fills a process-wide list through
 * addPart, and installAll must come after it to see every part. Sign-in rests on a second
 * process-wide table from token to user id, so worlds in one process share sessions. The request
 * readers turn bad input into a default value or an empty result.
 */
#include "world.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <tuple>

namespace demo {

namespace {

struct Part {
  std::string name;
  int order;
  InstallPart install;
};

// A function-local list: parts register from static initialisers in any order of files.
std::vector<Part>& parts() {
  static std::vector<Part> list;
  return list;
}

}  // namespace

namespace {
std::map<std::string, std::int64_t>& sessions() {
  static std::map<std::string, std::int64_t> tokens{{"demo-token-7", 7}};
  return tokens;
}
}  // namespace

std::string newRunStamp() {
  // Two worlds in one process (the tests') within one microsecond differ by the count.
  static std::atomic<unsigned> made{0};
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  std::string out;
  // Writes base 36 from the last digit forward, each new digit going in front: 1295 gives z, then
  // 35 is left and gives zz.
  for (auto v = static_cast<std::uint64_t>(us); v; v /= 36)
    out.insert(out.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[v % 36]);
  const unsigned n = made++;
  // The first stamp in a process has no suffix; the second ends in -1.
  return n ? out + "-" + std::to_string(n) : out;
}

std::int64_t newRunIdBase() {
  // A run started a second later gets a base one million higher, provided the clock is not set
  // back.
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::optional<std::int64_t> userOfToken(const std::string& token) {
  auto it = sessions().find(token);
  if (it == sessions().end()) return std::nullopt;
  return it->second;
}

std::optional<std::int64_t> sessionUser(const td::fake::Request& r) {
  const std::string header = r.header("Authorization");
  const std::string bearer = "Bearer ";
  // Matches only at the start of the header and is case-sensitive; a missing prefix counts as
  // signed out.
  if (header.rfind(bearer, 0) != 0) return std::nullopt;
  return userOfToken(header.substr(bearer.size()));
}

// Adding a known token again moves it to the new user.
void addSession(const std::string& token, std::int64_t userId) { sessions()[token] = userId; }

std::int64_t idOf(const td::fake::Request& r, const char* name) {
  try {
    return std::stoll(r.param(name));
  } catch (...) {
    // Text without a leading number, or one too large for 64 bits, ends here.
    return -1;
  }
}

int queryInt(const td::fake::Request& r, const char* name, int fallback) {
  auto v = r.queryParam(name);
  if (!v) return fallback;
  try {
    return std::stoi(*v);
  } catch (...) {
    return fallback;
  }
}

std::string lower(std::string text) {
  for (auto& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

td::fake::Json body(const td::fake::Request& r) {
  // With exceptions turned off, malformed JSON yields a discarded value, which is not an object
  // and so becomes an empty one.
  td::fake::Json b = td::fake::Json::parse(r.body, nullptr, false);
  return b.is_object() ? b : td::fake::Json::object();
}

std::string text(const td::fake::Json& b, const char* key) {
  auto it = b.find(key);
  // A number or null under the key reads the same as a missing key.
  return it != b.end() && it->is_string() ? it->get<std::string>() : std::string();
}

td::fake::Response signedOut() { return td::fake::detail(401, "Sesi berakhir"); }
td::fake::Response ok() { return td::fake::json(200, {{"ok", true}}); }

bool addPart(const char* name, int order, InstallPart install) {
  parts().push_back({name, order, install});
  // The result lets a static variable's initialiser make the call.
  return true;
}

void installAll(World& world) {
  auto list = parts();
  // Equal orders fall back to the name, so the sequence does not depend on which file registered
  // first: (2, b), (2, a), (1, z) run as z, a, b.
  std::sort(list.begin(), list.end(),
            [](const Part& a, const Part& b) { return std::tie(a.order, a.name) < std::tie(b.order, b.name); });
  for (const auto& p : list) p.install(world);
}

}  // namespace demo
