#pragma once
// Coverage chunks the service has not accepted yet, kept on disk so that nothing read is lost when
// the last upload of a session fails or the application quits first:
// <app support>/pending_coverage/<user id>/<seq>.json, each the exact body its POST /me/coverage
// would carry, written atomically. They are sent in order, one at a time, at the next start or
// reading session of the same user, and when the home tab loads again after an outage.
#include <cstdint>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/task.h"
#include "ui/app_context.h"

namespace Gtk {
class Widget;
}

namespace td {

class PendingCoverage {
public:
  static std::string folder();
  // Keeps `body` as `userId`'s newest chunk; gives its file. A failed write raises Exception.
  static std::string keep(std::int64_t userId, const json::Json& body);
  // The user's kept chunks, oldest first.
  static std::vector<std::string> files(std::int64_t userId);

  // Sends the signed-in user's chunks in order. An accepted chunk is deleted; one the service
  // refuses for good (a 4xx other than 401, 408 and 429) is deleted with a log line; any other
  // failure ends the run, that chunk and the later ones kept. A call while a run is under way waits
  // for it and runs again. The answers' totals become the context's last totals, and what the
  // service took counts up its data revision. Gives how many the service accepted; never fails.
  static Task<int> sendAll(AppContext context);
  // The service answered again (the home tab loaded): sendAll in the background when the user has
  // kept chunks, unless a run is already waiting to start, which will take them.
  static void sendKept(AppContext context);
  // A start's resend: sendAll in the background once `root` has drawn its first frame on the screen.
  static void sendAfterFirstFrame(Gtk::Widget& root, AppContext context);
};

}  // namespace td
