/*
 * Two awaited requests with the same course: a status other than 200 throws apiErr, and a 200 is
 * read as a JSON object.
 */
#include "api/khatam.h"

#include "api/request.h"
#include "core/off_main.h"

namespace td::api {

Task<std::vector<KhatamCycle>> fetchKhatamHistory(Auth auth, std::int64_t groupId) {
  auto r = co_await authGet(auth, "/public/groups/" + num(groupId) + "/khatam-history");
  if (r.status != 200) throw apiErr(r);
  // As many periods as the group has closed: parsed on a worker.
  auto shared = std::make_shared<HttpResponse>(std::move(r));
  // The status is tested before r is moved into shared; the lambda's copy of the pointer keeps the
  // response alive for the parse.
  co_return co_await runOffMain<std::vector<KhatamCycle>>(
      [shared] { return objectsOr<KhatamCycle>(answerObject(*shared), "cycles"); });
}

Task<std::int64_t> closeKhatamCycle(Auth auth, std::int64_t groupId) {
  auto r = co_await authPostEmpty(auth, "/groups/" + num(groupId) + "/close-cycle");
  if (r.status != 200) throw apiErr(r);
  co_return json::req<json::Int>(answerObject(r), "cycle_number");
}

}  // namespace td::api
