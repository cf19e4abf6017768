/*
 * Turns a ranking row's figures into what is displayed: a medal number and its picture path,
 * whether a photo exists, and a line of reading totals.
 */
#include "social/ranking_rows.h"

#include <string>

namespace td {

std::optional<int> medalOf(std::int64_t rank) {
  if (rank < 1 || rank > 10) return std::nullopt;
  return static_cast<int>(rank);
}

std::string medalPath(int medal) { return "assets/medals/medal" + std::to_string(medal) + ".png"; }

// Presence is tested first, so an absent photoUrl is never dereferenced.
bool hasPhoto(const api::LeaderRow& row) { return row.photoUrl && !row.photoUrl->empty(); }

std::string readingLine(const api::LeaderRow& row) {
  std::string s = std::to_string(row.ayat) + " ayat · " + std::to_string(row.tugas) + " tugas selesai";
  if (row.khatam >= 1) s += " · " + std::to_string(row.khatam) + "× khatam";
  return s;
}

}  // namespace td
