#pragma once
// What the readers of the demo world have read while the service runs, and the one rule every
// reader's totals follow (World::shared<Totals>()). world_reading.cpp takes in the coverage
// uploads, world_groups.cpp the tasks they finish; the totals, the leaderboards, the profiles, the
// group rankings and the groups' "Ayat dibaca" add these to what each reader had at the start.
//
//   auto totals = world.shared<demo::Totals>();
//   totals->follow();                          // every part has taken in what was sent
//   std::int64_t k = totals->of(7).kebaikan();
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace demo {

// Ten kebaikan for every letter read.
inline constexpr std::int64_t kKebaikanPerLetter = 10;

struct ReadTotals {
  std::int64_t ayat = 0;     // verses of which a session read 70 % of the words, once a session
  std::int64_t halaman = 0;  // pages of which a session read 70 % of the words, once a session
  std::int64_t huruf = 0;    // letters of the words read, once a session and word
  std::int64_t tartil = 0;   // words heard in tartil mode, once a session and word
  std::int64_t tugas = 0;    // tasks finished

  std::int64_t kebaikan() const { return huruf * kKebaikanPerLetter; }
  ReadTotals& operator+=(const ReadTotals& o) {
    ayat += o.ayat;
    halaman += o.halaman;
    huruf += o.huruf;
    tartil += o.tartil;
    tugas += o.tugas;
    return *this;
  }
};

struct Totals {
  std::map<std::int64_t, ReadTotals> byUser;
  std::map<std::pair<std::int64_t, std::int64_t>, ReadTotals> byGroup;  // by group and user: read in its tasks
  // The group a task belongs to (world_groups.cpp tells it).
  std::function<std::optional<std::int64_t>(std::int64_t task)> groupOfTask;
  // Parts that take in the request log only when asked (world_groups.cpp's task progress).
  std::vector<std::function<void()>> followers;

  void follow() const {
    for (const auto& f : followers) f();
  }
  ReadTotals of(std::int64_t user) const {
    auto it = byUser.find(user);
    return it == byUser.end() ? ReadTotals{} : it->second;
  }
  ReadTotals in(std::int64_t group, std::int64_t user) const {
    auto it = byGroup.find({group, user});
    return it == byGroup.end() ? ReadTotals{} : it->second;
  }
  std::int64_t ayatIn(std::int64_t group) const {
    std::int64_t n = 0;
    for (auto it = byGroup.lower_bound({group, INT64_MIN}); it != byGroup.end() && it->first.first == group; ++it)
      n += it->second.ayat;
    return n;
  }
  // Adds to the user's totals, and to the group's when the reading was in one of its tasks.
  void add(std::int64_t user, std::optional<std::int64_t> group, const ReadTotals& t) {
    byUser[user] += t;
    if (group) byGroup[{*group, user}] += t;
  }
};

}  // namespace demo
