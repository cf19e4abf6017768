/*
 * Exchanges the user's personal reading state with the service under /me/ngaji. Reads decode a 200
 * answer into models; saves build a JSON object and hand it to one shared helper that checks the
 * status. Optional values that are empty are left out of a body rather than sent as null.
 */
#include "api/personal.h"

#include "api/request.h"

namespace td::api {

using namespace json;

namespace {
// Holds auth by reference across a suspension, so the returned task must be awaited while the
// caller's Auth is alive. The savers below do so by awaiting it directly with their own by-value
// parameter.
Task<void> write(const Auth& auth, std::string method, std::string path, Json body) {
  auto r = co_await authSendJson(auth, std::move(method), std::move(path), body);
  if (r.status != 200) throw apiErr(r);
}
}  // namespace

Task<NgajiSendiri> fetchNgaji(Auth auth) {
  auto r = co_await authGet(auth, "/me/ngaji");
  if (r.status != 200) throw apiErr(r);
  co_return NgajiSendiri::fromJson(answerObject(r));
}

Task<WordIds> fetchNgajiCovered(Auth auth, int pageStart, int pageEnd) {
  auto r = co_await authGet(auth, "/me/ngaji/covered?page_start=" + num(pageStart) + "&page_end=" + num(pageEnd));
  if (r.status != 200) throw apiErr(r);
  // The word list is required: an answer without "word_ids" is treated as malformed, not as
  // nothing covered.
  co_return req<IntList>(answerObject(r), "word_ids");
}

Task<void> saveNgajiPosition(Auth auth, int page, std::optional<std::int64_t> wordId) {
  Json body = Json::object();
  body["page"] = page;
  if (wordId) body["word_id"] = *wordId;
  co_await write(auth, "PUT", "/me/ngaji/position", std::move(body));
}

// Kept apart from the sending so the body can be built without a request. "kind" is present in
// every body; the other keys appear only when the target has them.
Json ngajiTargetBody(const NgajiTarget& t) {
  Json body = Json::object();
  body["kind"] = t.kind;
  if (t.endDate) body["end_date"] = t.endDate->dateText();
  if (t.pagesPerDay) body["pages_per_day"] = *t.pagesPerDay;
  if (t.label) body["label"] = *t.label;
  return body;
}

Task<void> saveNgajiTarget(Auth auth, NgajiTarget target) {
  co_await write(auth, "PUT", "/me/ngaji/target", ngajiTargetBody(target));
}

Task<NgajiReminder> fetchNgajiReminder(Auth auth) {
  auto r = co_await authGet(auth, "/me/ngaji/reminder");
  if (r.status != 200) throw apiErr(r);
  co_return NgajiReminder::fromJson(answerObject(r));
}

Task<void> saveNgajiReminder(Auth auth, NgajiReminder reminder) {
  Json body = Json::object();
  body["enabled"] = reminder.enabled;
  body["slots"] = reminder.slots;
  co_await write(auth, "PUT", "/me/ngaji/reminder", std::move(body));
}

Task<void> markNgajiCelebrated(Auth auth, std::int64_t cycleNumber) {
  Json body = Json::object();
  body["cycle_number"] = cycleNumber;
  co_await write(auth, "POST", "/me/ngaji/celebrated", std::move(body));
}

}  // namespace td::api
