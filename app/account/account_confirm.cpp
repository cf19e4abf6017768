/*
 * Asks the user to confirm signing out or deleting the account, and runs the caller's onLogout
 * only after a clear yes. Both flows are coroutines that suspend on the question, so the navigator
 * is fetched from the context and used only while the screen exists. Deletion adds a progress
 * dialog that is taken down by its route id once the request ends.
 */
#include "account/account_confirm.h"

#include <gtkmm/box.h>
#include <gtkmm/spinner.h>

#include "api/profile.h"
#include "core/attempt.h"
#include "core/errors.h"
#include "ui/buttons.h"
#include "ui/kit.h"
#include "ui/overlays.h"
#include "ui/question.h"

namespace td {

namespace {

Task<std::optional<bool>> ask(ui::Navigator& nav, std::string title, std::string body, std::string yes,
                              bool destructive) {
  return ui::ask(nav, {std::move(title), std::move(body), std::move(yes), destructive});
}

}  // namespace

Task<void> confirmLogout(ScreenContext context, std::function<void()> onLogout) {
  ui::Navigator* nav = context.navigator();
  if (!nav) co_return;
  auto asked = ask(*nav, "Keluar dari akun?", "Kamu perlu masuk lagi untuk membuka Tadarima.", "Keluar", false);
  const auto answer = co_await asked;
  // An optional without a value is not equal to true, so a question closed without an answer
  // counts as a no. An empty onLogout is skipped.
  if (answer == true && onLogout) onLogout();
}

Task<void> confirmDeleteAccount(ScreenContext context, Auth auth, std::function<void()> onLogout) {
  ui::Navigator* nav = context.navigator();
  if (!nav) co_return;
  auto asked = ask(*nav, "Hapus akun?",
                   "Seluruh data Anda (profil, riwayat bacaan, dan keanggotaan grup) akan dihapus permanen dan tidak "
                   "dapat dikembalikan.\n\nLanjutkan menghapus akun?",
                   "Hapus permanen", true);
  const auto answer = co_await asked;
  // The screen can go while the question is open, so a yes alone does not start the deletion.
  if (answer != true || !context.shown()) co_return;
  nav = context.navigator();

  auto progress = ui::dialogRoute<>(
      [](ui::Navigator&) -> std::unique_ptr<Gtk::Widget> {
        auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
        box->get_style_context()->add_class("td-dialog");
        auto* spinner = Gtk::make_managed<Gtk::Spinner>();
        spinner->set_size_request(36, 36);
        spinner->start();
        box->pack_start(*spinner, Gtk::PACK_SHRINK);
        box->show_all();
        return box;
      },
      /*dismissible=*/false);
  // Spawned, not awaited, so that the request below runs while the dialog is up. The id must be
  // read right after the push, while this dialog is still the top route.
  spawn(nav->push(std::move(progress)), "[account]");
  const ui::Navigator::RouteId progressId = nav->topId();

  const auto failure = co_await attempt(api::deleteAccount(std::move(auth)));
  if (!context.shown()) {
    // The screen went meanwhile; a deleted account still signs out.
    if (!failure && onLogout) onLogout();
    co_return;
  }
  nav = context.navigator();
  // Removal goes by id and not by popping the top, which may be another route by now.
  nav->remove(progressId);
  if (failure) {
    ui::showSnackBar(*nav, "Gagal menghapus akun: " + shownText(failure));
    co_return;
  }
  if (onLogout) onLogout();
}

}  // namespace td
