/*
 * Value types for reading progress and session reports; a Rapor owns its rule results and
 * corrections. The lists and texts are held by value, so nothing refers back to the JSON.
 */
#pragma once
// Answers of the reading-progress, coverage, totals and session-report reads.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/models/read.h"

namespace td::api {

struct PageProgress {
  std::int64_t page = 0;
  bool sudahDibaca = false;
  static PageProgress fromJson(const Json& o);
};

struct MyStats {
  std::int64_t ayat = 0;
  std::int64_t halaman = 0;
  std::int64_t tugas = 0;
  std::int64_t kebaikan = 0;
  std::int64_t level = 1;
  std::string levelName;
  std::int64_t khatam = 0;
  // None when no rank is given; the other totals here are plain numbers.
  std::optional<std::int64_t> rank;
  static MyStats fromJson(const Json& o);
  // Compares all the totals, so a change in any one makes two values differ.
  bool operator==(const MyStats&) const = default;
};

struct SessionRecap {
  std::int64_t id = 0;
  std::optional<DateTime> tanggal;
  // From the start and end times when they are usable, otherwise the voiced time the service
  // gives.
  std::chrono::milliseconds duration{0};
  std::int64_t halaman = 0;
  std::int64_t kata = 0;
  bool tartil = false;
  std::optional<std::int64_t> tartilPersen;
  static SessionRecap fromJson(const Json& o);
};
// The same read as SessionRecap::fromJson, as a free function.
SessionRecap sessionRecapFromJson(const Json& o);

struct RaporKaidah {
  std::string nama;
  std::string saran;
  std::int64_t total = 0;
  std::int64_t tepat = 0;
  static RaporKaidah fromJson(const Json& o);
};

struct RaporPerbaikan {
  std::string teks;
  std::string ayat;
  std::string nama;
  // Either number may be none; test both before comparing them.
  std::optional<std::int64_t> seharusnya;
  std::optional<std::int64_t> dibaca;
  static RaporPerbaikan fromJson(const Json& o);
};

struct Rapor {
  bool tartil = false;
  std::string pesan;
  std::optional<std::int64_t> persen;
  std::vector<RaporKaidah> kaidah;
  std::vector<RaporPerbaikan> perbaiki;
  static Rapor fromJson(const Json& o);
};

}  // namespace td::api
