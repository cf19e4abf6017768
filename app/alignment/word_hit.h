#pragma once
// The values a recogniser hands across subsystem borders: one recognised word (`WordHit`), one tajwid
// rule tested on it (`TajwidObs`), and the tartil colour those observations give a word.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace td {

struct TajwidObs {
  std::string rule;
  bool strict = false;
  int expect = 0;
  double score = 0;
  std::optional<int> got;
  bool ok = false;

  // "TajwidObs(<rule> <got or ->/<expect> ok=<true|false>)"
  std::string toString() const;
  bool operator==(const TajwidObs&) const = default;
};

struct WordHit {
  std::int64_t wordId = 0;
  std::int64_t tMs = 0;
  double confidence = 0;
  std::optional<std::vector<TajwidObs>> tajwid;

  // "WordHit(<id> @<tMs>ms <confidence, two decimals>)"
  std::string toString() const;
};

enum class TartilColor { gold, red, plain };

// "TartilColor.gold" etc.
std::string toString(TartilColor c);

// Gold only when every rule was met and every strict one with a score of at least goldMin; red when a
// strict rule was missed with a score of at most redMax; else plain. A NaN score passes the goldMin
// test and fails the redMax one (both comparisons are false).
TartilColor tartilColorFor(const std::vector<TajwidObs>& observations, double goldMin, double redMax);

}  // namespace td
