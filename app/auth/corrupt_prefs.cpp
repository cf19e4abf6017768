#include "auth/corrupt_prefs.h"

#include <fcntl.h>
#include <glib.h>
#include <stdio.h>

#include <cerrno>
#include <cstring>

namespace td {

std::string setAsideCorruptPrefs(const std::string& path) {
  const std::string base = path + ".corrupt-" + std::to_string(g_get_real_time() / 1000);
  for (int n = 0;; ++n) {
    const std::string target = n == 0 ? base : base + "-" + std::to_string(n);
    // Never over another file: two starts at once each keep their own copy.
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return target;
    const int err = errno;
    if (err == EEXIST) continue;
    throw Exception("Cannot set aside " + path + ": " + std::strerror(err));
  }
}

}  // namespace td
