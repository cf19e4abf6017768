/*
 * Reads closed khatam periods, each cycle building its contributors through objectsOr, so one bad
 * entry in the summary fails the whole cycle. Keys that are checked but not stored still fail the
 * read when their value is of another kind.
 */
#include "api/models/khatam.h"

namespace td::api {

using namespace json;

KhatamContributor KhatamContributor::fromJson(const Json& o) {
  KhatamContributor c;
  c.userId = req<NumInt>(o, "user_id");
  c.name = get<Text>(o, "name", "");
  c.photoUrl = opt<Text>(o, "photo_url");
  c.color = opt<Text>(o, "color");
  c.pages = get<NumInt>(o, "pages", 0);
  c.words = get<NumInt>(o, "words", 0);
  c.percent = get<Real>(o, "percent", 0);
  return c;
}

KhatamCycle KhatamCycle::fromJson(const Json& o) {
  KhatamCycle k;
  (void)req<NumInt>(o, "id");
  k.cycleNumber = req<NumInt>(o, "cycle_number");
  k.closedAt = opt<Text>(o, "closed_at");
  check<NumInt>(o, "page_start");
  check<NumInt>(o, "page_end");
  k.percent = get<Real>(o, "percent", 0);
  k.participantCount = get<NumInt>(o, "participant_count", 0);
  check<Text>(o, "reason");
  k.isKhatam = get<Bool>(o, "is_khatam", false);
  // Without a top reader, or with one that has no name, topName stays none.
  if (auto top = opt<Object>(o, "top")) {
    check<Real>(*top, "id");
    k.topName = opt<Text>(*top, "name");
  }
  k.summary = objectsOr<KhatamContributor>(o, "summary");
  return k;
}

}  // namespace td::api
