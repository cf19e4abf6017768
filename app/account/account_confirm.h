#pragma once
// The two questions asked before leaving the account, from the menu and the profile screen.
#include <functional>

#include "auth/auth.h"
#include "core/task.h"
#include "ui/screen_context.h"

namespace td {

// "Keluar dari akun?": only "Keluar" runs onLogout (not waited for); completes once answered.
Task<void> confirmLogout(ScreenContext context, std::function<void()> onLogout);

// "Hapus akun?": on "Hapus permanen" deletes the account under a progress dialog, then runs
// onLogout; a failure closes the progress and says "Gagal menghapus akun: <message>", and the user
// stays signed in. Completes when the deletion succeeded or failed (or the question was declined).
Task<void> confirmDeleteAccount(ScreenContext context, Auth auth, std::function<void()> onLogout);

}  // namespace td
