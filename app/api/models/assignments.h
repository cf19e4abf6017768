#pragma once
// The user's assignments by group and the leaderboard rows.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/models/read.h"

namespace td::api {

struct TaskReader {
  std::int64_t uid = 0;
  std::string name;
  std::optional<std::string> color;
  double persen = 0;
  static TaskReader fromJson(const Json& o);
};

struct TugasItem {
  std::int64_t id = 0;
  std::int64_t pageStart = 0;
  std::int64_t pageEnd = 0;
  std::int64_t surahStart = 0;
  std::int64_t ayahStart = 0;
  std::int64_t surahEnd = 0;
  std::int64_t ayahEnd = 0;
  std::int64_t halSelesai = 0;
  std::int64_t totalHal = 0;
  double persen = 0;
  bool selesai = false;
  std::string dueDate;
  std::string status = "berjalan";
  std::optional<std::string> note;
  bool tartilRequired = false;
  std::optional<std::int64_t> tartilPersen;
  std::vector<TaskReader> pembaca;
  static TugasItem fromJson(const Json& o);
};

struct TugasGroup {
  std::string grup;
  std::vector<TugasItem> tugas;
  static TugasGroup fromJson(const Json& o);
};

struct LeaderRow {
  std::int64_t id = 0;
  std::string name;
  std::optional<std::string> photoUrl;
  std::int64_t ayat = 0;
  std::int64_t tugas = 0;
  std::int64_t kebaikan = 0;
  std::int64_t level = 1;
  std::string levelName;
  std::int64_t khatam = 0;
  std::int64_t tartil = 0;
  std::string tartilLevelName;
  static LeaderRow fromJson(const Json& o);
};

// The rows of a leaderboard answer's "peringkat", in the service's order.
std::vector<LeaderRow> parseLeaderRows(std::string_view answerText);
// The same over text followed by `padding` readable bytes (64 or more: read in place, without a
// copy); nothing when the text is not valid UTF-8, for the caller to decode it first.
std::optional<std::vector<LeaderRow>> parseLeaderRowsInPlace(std::string_view answerText, std::size_t padding);

}  // namespace td::api
