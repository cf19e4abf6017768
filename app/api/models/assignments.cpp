/*
 * Builds the assignment types from JSON objects, nested from TugasGroup through TugasItem to
 * TaskReader. Fields read with get name a fallback, those read with opt may stay empty, and those
 * read with req have neither.
 */
#include "api/models/assignments.h"

namespace td::api {

using namespace json;

TaskReader TaskReader::fromJson(const Json& o) {
  TaskReader r;
  r.uid = req<NumInt>(o, "uid");
  r.name = get<Text>(o, "name", "");
  r.color = opt<Text>(o, "color");
  r.persen = get<Real>(o, "persen", 0);
  return r;
}

TugasItem TugasItem::fromJson(const Json& o) {
  TugasItem t;
  t.id = req<Int>(o, "id");
  t.pageStart = req<Int>(o, "page_start");
  t.pageEnd = req<Int>(o, "page_end");
  t.surahStart = req<Int>(o, "surah_start");
  t.ayahStart = req<Int>(o, "ayah_start");
  t.surahEnd = req<Int>(o, "surah_end");
  t.ayahEnd = req<Int>(o, "ayah_end");
  t.halSelesai = req<NumInt>(o, "hal_selesai");
  t.totalHal = req<NumInt>(o, "total_hal");
  t.persen = req<Real>(o, "persen");
  t.selesai = get<Bool>(o, "selesai", false);
  t.dueDate = req<Text>(o, "due_date");
  t.status = get<Text>(o, "status", "berjalan");
  t.note = opt<Text>(o, "note");
  t.tartilRequired = get<Bool>(o, "tartil_required", false);
  // Kept optional so that an absent percentage differs from 0.
  t.tartilPersen = opt<NumInt>(o, "tartil_persen");
  t.pembaca = objectsOr<TaskReader>(o, "pembaca");
  return t;
}

// selesai and total are read for their check alone; TugasGroup has no field for them.
TugasGroup TugasGroup::fromJson(const Json& o) {
  TugasGroup g;
  g.grup = get<Text>(o, "grup", "");
  g.tugas = reqObjects<TugasItem>(o, "tugas");
  (void)req<NumInt>(o, "selesai");
  (void)req<NumInt>(o, "total");
  return g;
}

}  // namespace td::api
