/*
 * Builds the personal reading state from one answer: NgajiSendiri::fromJson hands the nested
 * target, today and history to the readers above it, and an error in any of them fails the whole
 * state. The cycle's start and the finish times are required and turned into local time. The
 * reminder is read on its own.
 */
#include "api/models/personal.h"

namespace td::api {

using namespace json;

NgajiTarget NgajiTarget::fromJson(const Json& o) {
  NgajiTarget t;
  t.kind = get<Text>(o, "kind", "none");
  // A text that does not parse gives none here, and the date is kept as parsed, without the
  // toLocal used for the times below.
  t.endDate = optDate(o, "end_date");
  t.pagesPerDay = opt<NumInt>(o, "pages_per_day");
  t.label = opt<Text>(o, "label");
  return t;
}

NgajiToday NgajiToday::fromJson(const Json& o) {
  NgajiToday t;
  // None and 0 stay apart: no portion given is not the same as a portion of nothing.
  t.targetToday = opt<NumInt>(o, "target_today");
  t.doneToday = get<NumInt>(o, "done_today", 0);
  check<NumInt>(o, "behind");
  t.status = get<Text>(o, "status", "bebas");
  t.message = opt<Text>(o, "message");
  t.estimatedEnd = opt<Text>(o, "estimated_end");
  return t;
}

NgajiKhatam NgajiKhatam::fromJson(const Json& o) {
  NgajiKhatam k;
  k.n = req<NumInt>(o, "n");
  (void)reqDate(o, "started_at");
  k.finishedAt = reqDate(o, "finished_at").toLocal();
  k.hari = get<NumInt>(o, "hari", 1);
  return k;
}

NgajiSendiri NgajiSendiri::fromJson(const Json& o) {
  NgajiSendiri s;
  s.cycleNumber = req<NumInt>(o, "cycle_number");
  s.startedAt = reqDate(o, "started_at").toLocal();
  s.pagesDone = get<NumInt>(o, "pages_done", 0);
  s.totalPages = get<NumInt>(o, "total_pages", 604);
  s.persen = get<Real>(o, "persen", 0);
  s.juzDone = get<NumInt>(o, "juz_done", 0);
  s.lastPage = get<NumInt>(o, "last_page", 1);
  s.positionLabel = opt<Text>(o, "position_label");
  // A missing target is read from an empty object, which gives kind "none" and so aktif() false;
  // today likewise falls back to status "bebas" with 0 done.
  s.target = NgajiTarget::fromJson(get<Object>(o, "target", Json::object()));
  s.today = NgajiToday::fromJson(get<Object>(o, "today", Json::object()));
  s.khatamSelesai = get<NumInt>(o, "khatam_selesai", 0);
  s.riwayat = objectsOr<NgajiKhatam>(o, "riwayat");
  s.baruKhatam = opt<NumInt>(o, "baru_khatam");
  return s;
}

// The slots must be given even when enabled is false; a missing list fails the read.
NgajiReminder NgajiReminder::fromJson(const Json& o) {
  NgajiReminder r;
  r.enabled = get<Bool>(o, "enabled", false);
  // Copied out at once, so an element of another kind fails the read rather than a later screen.
  auto slots = req<TextList>(o, "slots");
  for (std::size_t i = 0; i < slots.size(); ++i) r.slots.push_back(slots.at(i));
  return r;
}

}  // namespace td::api
