/*
 * Sorts a failed upload into the kind that decides whether a session goes on uploading, and gives
 * each kind its text.
 */
#include "alignment/coverage_sync.h"

#include "core/errors.h"

namespace td {

std::string toString(SyncErrorKind kind) {
  switch (kind) {
    case SyncErrorKind::sementara: return "SyncErrorKind.sementara";
    case SyncErrorKind::permanen: return "SyncErrorKind.permanen";
  }
  return "SyncErrorKind.sementara";
}

SyncErrorKind classifyUploadError(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const ApiStatusException& e) {
    const int status = e.statusCode();
    if (status >= 400 && status <= 499 && status != 408 && status != 429) return SyncErrorKind::permanen;
  } catch (...) {
  }
  // Other statuses, such as 503, and exceptions of other types all end here.
  return SyncErrorKind::sementara;
}

}  // namespace td
