#pragma once
// What the demo world's social parts share: who a user is (by id, across the accounts, the groups'
// members and the leaderboards' generated readers), the pictures the demo draws and serves from its
// own address, and the inbox that other parts add notifications to.
#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fake_service/fake_service.h"

namespace demo {

// The third complete account, the demo account's partner in its direct messages.
inline constexpr std::int64_t kAisyah = 33;

struct Someone {
  std::int64_t id = 0;
  std::string name;
  std::optional<std::string> photoUrl;
};

// Any user of the world that other users can see: an account, a member of the demo groups or a
// reader of the leaderboards (world_ranking.cpp).
std::optional<Someone> someone(std::int64_t id);
// A user's place on the "Kebaikan" leaderboard (world_ranking.cpp); 0 when not ranked.
std::int64_t kebaikanPlace(std::int64_t id);
// What a reader the leaderboards rank by name had read before the service started
// (world_ranking.cpp); none for a user they do not name. What is read later adds to it (Totals).
struct Standing {
  std::int64_t ayat = 0, halaman = 0, tugas = 0, kebaikan = 0, khatam = 0;
};
std::optional<Standing> standingAtStart(std::int64_t id);

// The public profile of a member of the demo groups, the demo user included (world_profile.cpp).
// `base`: the service's address, which the members' photos are served under.
std::optional<td::fake::Json> memberProfile(std::int64_t id, const std::string& base);

// Drawn pictures (world_pictures.cpp), at the demo's own address `base`: round-faced avatars
// (`n` any number, taken modulo the set) and photos of a message (a picture and its thumbnail).
std::string avatarUrl(const std::string& base, int n);
std::string photoUrl(const std::string& base, int n, bool thumb = false);
// The width and height of a PNG, JPEG or GIF, when its header tells them.
std::optional<std::pair<int, int>> imageSize(const std::string& bytes);

// A point in time as the service writes it: "2026-12-01T09:00:00Z".
std::string isoTime(std::time_t t);

// The inbox of every user (world_inbox.cpp); World::shared<Inboxes>() is the one the world serves.
struct Inboxes {
  struct Inbox {
    std::vector<td::fake::Json> items;  // oldest first; ids rise
    std::int64_t readUpTo = 0;          // every id up to this one is read
  };
  std::map<std::int64_t, Inbox> byUser;
  std::int64_t nextId = 1;
  std::time_t start = 0;  // the service's start: the seeded entries' times count back from it

  // The user's inbox, seeded on first use.
  Inbox& of(std::int64_t user);
  // A new, unread entry, newest of the user's inbox; `entry` holds every key but "id".
  std::int64_t add(std::int64_t user, td::fake::Json entry);
};

}  // namespace demo
