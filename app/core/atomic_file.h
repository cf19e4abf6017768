#pragma once
// Writing a whole file so that no half-written file ever stands under its name: the bytes go to a
// temporary file beside it, are flushed to the disk, and the temporary file is renamed over the
// target. A concurrent reader sees the old content or the new, never a mix.
#include <string>
#include <string_view>

#include "core/task.h"

namespace td {

// Creates the parent directory (mode 0700) when missing. Failures raise Exception naming the path
// and the system's reason; the temporary file is removed.
void writeFileAtomically(const std::string& path, std::string_view data, int mode = 0644);

// The same on a worker thread, so the flush never stalls the UI thread; resumes on the main context.
Task<void> writeFileAtomicallyAsync(std::string path, std::string data, int mode = 0644);

}  // namespace td
