/*
 * Reads page progress, totals, session recaps and the session report. Keys the app relies on are
 * required, others take a default, and optional numbers stay none so that they are not mistaken
 * for 0. Rapor::fromJson builds its two lists from the readers above it, where one bad element
 * fails the whole report.
 */
#include "api/models/reading.h"

namespace td::api {

using namespace json;

PageProgress PageProgress::fromJson(const Json& o) {
  PageProgress p;
  p.page = req<NumInt>(o, "page");
  check<Real>(o, "persen");
  p.sudahDibaca = get<Bool>(o, "sudah_dibaca", false);
  return p;
}

MyStats MyStats::fromJson(const Json& o) {
  MyStats s;
  s.ayat = req<NumInt>(o, "ayat");
  s.halaman = req<NumInt>(o, "halaman");
  s.tugas = req<NumInt>(o, "tugas");
  check<NumInt>(o, "huruf");
  s.kebaikan = get<NumInt>(o, "kebaikan", 0);
  s.level = get<NumInt>(o, "level", 1);
  s.levelName = get<Text>(o, "level_name", "");
  s.khatam = get<NumInt>(o, "khatam", 0);
  s.rank = opt<NumInt>(o, "rank");
  return s;
}

SessionRecap SessionRecap::fromJson(const Json& o) {
  SessionRecap r;
  r.id = req<NumInt>(o, "id");
  r.tanggal = optDate(o, "tanggal");
  auto selesai = optDate(o, "selesai");
  // The span from tanggal to selesai is used when both parse and the end is later: 08:00:00 to
  // 08:02:30 gives 150000 ms. Equal or reversed times, or a missing one, fall to voiced_ms below,
  // so the span cannot be zero or negative.
  if (r.tanggal && selesai && selesai->isAfter(*r.tanggal)) {
    r.duration = std::chrono::duration_cast<std::chrono::milliseconds>(*selesai - *r.tanggal);
  } else {
    // Read in this branch alone; without the key the duration is 0.
    r.duration = std::chrono::milliseconds(get<NumInt>(o, "voiced_ms", 0));
  }
  r.halaman = get<NumInt>(o, "halaman", 0);
  r.kata = get<NumInt>(o, "kata", 0);
  r.tartil = get<Bool>(o, "tartil", false);
  r.tartilPersen = opt<NumInt>(o, "tartil_persen");
  return r;
}

SessionRecap sessionRecapFromJson(const Json& o) { return SessionRecap::fromJson(o); }

RaporKaidah RaporKaidah::fromJson(const Json& o) {
  RaporKaidah k;
  (void)req<Text>(o, "kode");
  k.nama = req<Text>(o, "nama");
  k.saran = get<Text>(o, "saran", "");
  // Both counts are required, since a default of 0 would pass for a real result.
  k.total = req<NumInt>(o, "total");
  k.tepat = req<NumInt>(o, "tepat");
  return k;
}

RaporPerbaikan RaporPerbaikan::fromJson(const Json& o) {
  RaporPerbaikan p;
  (void)req<NumInt>(o, "word_id");
  p.teks = req<Text>(o, "teks");
  p.ayat = req<Text>(o, "ayat");
  p.nama = req<Text>(o, "nama");
  p.seharusnya = opt<NumInt>(o, "seharusnya");
  p.dibaca = opt<NumInt>(o, "dibaca");
  return p;
}

Rapor Rapor::fromJson(const Json& o) {
  Rapor r;
  r.tartil = get<Bool>(o, "tartil", false);
  r.pesan = get<Text>(o, "pesan", "");
  r.persen = opt<NumInt>(o, "persen");
  // A missing or null list gives an empty one, so a report without details still reads.
  r.kaidah = objectsOr<RaporKaidah>(o, "kaidah");
  r.perbaiki = objectsOr<RaporPerbaikan>(o, "perbaiki");
  return r;
}

}  // namespace td::api
