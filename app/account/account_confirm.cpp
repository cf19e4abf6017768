#include "account/account_confirm.h"

#include <gtkmm/box.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/spinner.h>

#include "api/profile.h"
#include "core/errors.h"
#include "ui/buttons.h"
#include "ui/kit.h"
#include "ui/overlays.h"

namespace td {

namespace {

// A question with "Batal" (false) and a filled answer (true), red when it destroys.
std::unique_ptr<Gtk::Widget> questionWidget(ui::Navigator& nav, const std::string& title, const std::string& body,
                                            const std::string& yes, bool destructive) {
  const TextTheme tt = AppTheme::textTheme();
  auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  box->get_style_context()->add_class("td-dialog");
  box->set_size_request(380, -1);
  auto* t = ui::styledLabel(title, tt.headlineSmall);
  t->set_line_wrap(true);
  box->pack_start(*t, Gtk::PACK_SHRINK);
  auto* b = ui::styledLabel(body, tt.bodyMedium.withColor(palette::muted));
  b->set_line_wrap(true);
  b->set_max_width_chars(46);
  box->pack_start(*b, Gtk::PACK_SHRINK);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->set_halign(Gtk::ALIGN_END);
  auto* no = ui::textButton("Batal");
  no->signal_clicked().connect([&nav] { nav.pop(false); });
  auto* ok = ui::filledButton(yes);
  if (destructive) {
    auto css = Gtk::CssProvider::create();
    const Color red = AppTheme::scheme().error;
    css->load_from_data("button { background-color: " + red.css() + "; } button:hover { background-color: " +
                        red.withOpacity(0.88).css() + "; }");
    ok->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  }
  ok->signal_clicked().connect([&nav] { nav.pop(true); });
  row->pack_start(*no, Gtk::PACK_SHRINK);
  row->pack_start(*ok, Gtk::PACK_SHRINK);
  box->pack_start(*row, Gtk::PACK_SHRINK);
  box->show_all();
  return box;
}

Task<std::optional<bool>> ask(ui::Navigator& nav, std::string title, std::string body, std::string yes,
                              bool destructive) {
  auto route = ui::dialogRoute<bool>([title, body, yes, destructive](ui::Navigator& n) {
    return questionWidget(n, title, body, yes, destructive);
  });
  auto asked = nav.push(std::move(route));
  co_return co_await asked;
}

}  // namespace

Task<void> confirmLogout(ScreenContext context, std::function<void()> onLogout) {
  ui::Navigator* nav = context.navigator();
  if (!nav) co_return;
  auto asked = ask(*nav, "Keluar dari akun?", "Kamu perlu masuk lagi untuk membuka Tadarima.", "Keluar", false);
  const auto answer = co_await asked;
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
  if (answer != true || !context.mounted()) co_return;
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
  spawn(nav->push(std::move(progress)), "[account]");
  const ui::Navigator::RouteId progressId = nav->topId();

  std::exception_ptr failure;
  try {
    auto deletion = api::deleteAccount(std::move(auth));
    co_await deletion;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!context.mounted()) {
    // The screen went meanwhile; a deleted account still signs out.
    if (!failure && onLogout) onLogout();
    co_return;
  }
  nav = context.navigator();
  nav->remove(progressId);
  if (failure) {
    ui::showSnackBar(*nav, "Gagal menghapus akun: " + shownText(failure));
    co_return;
  }
  if (onLogout) onLogout();
}

}  // namespace td
