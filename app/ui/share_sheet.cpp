/*
 * Shows shared text and files in a bottom sheet and carries out what its buttons ask. Both share
 * methods go through showSheet, which pushes the sheet's route and waits until it closes. The
 * buttons hold a shared SheetState, so a save that is still running when the user dismisses the
 * sheet can go on and report a failure. Copying or saving closes the sheet with a notice, while a
 * failure leaves it open and shows a message.
 */
#include "ui/share_sheet.h"

#include <glibmm/miscutils.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/clipboard.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <memory>

#include "core/completer.h"
#include "core/errors.h"
#include "core/gio_async.h"
#include "core/gobj.h"
#include "core/host_access.h"
#include "core/log.h"
#include "ui/buttons.h"
#include "ui/kit.h"
#include "ui/overlays.h"
#include "ui/theme.h"

namespace td::ui {

namespace {

constexpr int kPreviewHeight = 240;

SaveChooser& fakeSaveChooser() {
  static SaveChooser f;
  return f;
}

bool isImage(const ShareFile& f) { return f.mimeType.rfind("image/", 0) == 0; }

std::string baseName(const std::string& path) {
  GCharPtr b(g_path_get_basename(path.c_str()));
  return b ? b.get() : path;
}

// The window that a dialog should belong to: that of `near`, or of the app's own view when there
// is no widget. The type check is needed because GTK returns the topmost ancestor even when the
// widget sits in no window; the dialog then gets a null parent.
GtkWindow* hostWindow(Gtk::Widget* near) {
  GtkWidget* w = near ? near->gobj() : nullptr;
  if (!w) {
    auto* host = appHost();
    w = host ? host->view() : nullptr;
  }
  if (!w) return nullptr;
  GtkWidget* top = gtk_widget_get_toplevel(w);
  return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

// What the sheet's buttons act on; outlives the sheet while a save is under way.
struct SheetState {
  Navigator* nav = nullptr;
  Navigator::RouteId id = 0;
  Gtk::Widget* content = nullptr;  // valid while the sheet is up
  std::shared_ptr<bool> up = std::make_shared<bool>(true);

  // Does nothing once the sheet is gone, so a save that ends later neither removes a route twice
  // nor shows its notice. The navigator is copied first, so no member is read after the route is
  // removed.
  void close(const std::string& notice) {
    if (!*up) return;
    Navigator* n = nav;
    n->remove(id);
    if (!notice.empty()) showSnackBar(*n, notice);
  }
  // Asks for the current navigator instead of using `nav`, because a save can fail after the sheet
  // has closed.
  void fail(const std::string& text) {
    if (Navigator* n = navigatorKey.currentState()) showSnackBar(*n, text);
  }
};

// Yields the chosen path, or nothing when the chooser gives none, which saveFile treats as a quiet
// end. The test chooser comes first, so no plug-in is needed while it is set.
Task<std::optional<std::string>> askSavePath(std::string defaultName, GtkWindow* parent) {
  const std::string folder = saveStartFolder();
  if (fakeSaveChooser()) co_return fakeSaveChooser()(defaultName, folder);
  auto* plugins = appPlugins();
  auto* chooser = plugins ? plugins->fileChooser() : nullptr;
  if (!chooser) throw Exception("pemilih berkas tidak tersedia");
  Completer<std::optional<std::string>> chosen;
  chooser->saveFile(parent, defaultName, folder,
                    [chosen](std::optional<std::string> p) mutable { chosen.complete(std::move(p)); });
  co_return co_await chosen.future();
}

// Copies `from` to `to` (the dialog has asked about overwriting already).
Task<void> copyFile(std::string from, std::string to) {
  GPtr<GFile> src(g_file_new_for_path(from.c_str()));
  GPtr<GFile> dst(g_file_new_for_path(to.c_str()));
  auto res = co_await gioAsync([&](GAsyncReadyCallback cb, gpointer data) {
    g_file_copy_async(src.get(), dst.get(), GFileCopyFlags(G_FILE_COPY_OVERWRITE | G_FILE_COPY_NOFOLLOW_SYMLINKS),
                      G_PRIORITY_DEFAULT, nullptr, nullptr, nullptr, cb, data);
  });
  GError* err = nullptr;
  if (!g_file_copy_finish(src.get(), res.get(), &err)) {
    GErrorPtr owned(err);
    throw Exception(err && err->message ? err->message : "tidak diketahui");
  }
}

// Where a saved file went, as the user reads it: the home folder as "~".
std::string shownPath(const std::string& path) {
  const std::string home = Glib::get_home_dir();
  // The character after the prefix must be a slash: with home "/home/u", "/home/u/a.png" becomes
  // "~/a.png" but "/home/u2/a.png" stays whole.
  if (!home.empty() && path.size() > home.size() && path.compare(0, home.size(), home) == 0 && path[home.size()] == '/')
    return "~" + path.substr(home.size());
  return path;
}

Task<void> saveFile(std::shared_ptr<SheetState> state, ShareFile file) {
  std::optional<std::string> path;
  try {
    // The sheet's content serves as the dialog's anchor only while the sheet is up; after that the
    // pointer is no longer valid.
    path = co_await askSavePath(baseName(file.path), hostWindow(*state->up ? state->content : nullptr));
    if (!path) co_return;
    co_await copyFile(file.path, *path);
  } catch (...) {
    state->fail("Gagal menyimpan: " + shownText(std::current_exception()));
    co_return;
  }
  state->close("Gambar disimpan di " + shownPath(*path));
}

void copyImage(const std::shared_ptr<SheetState>& state, const ShareFile& file) {
  GError* err = nullptr;
  GdkPixbuf* pb = gdk_pixbuf_new_from_file(file.path.c_str(), &err);
  if (!pb) {
    GErrorPtr owned(err);
    state->fail("Gagal menyalin gambar");
    return;
  }
  // The wrapper takes over the reference that the load returned, so nothing is released here. The
  // clipboard gets the picture at full size, not the scaled preview.
  Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD)->set_image(Glib::wrap(pb, false));
  state->close("Gambar disalin");
}

Gtk::Widget* preview(const ShareFile& file) {
  GError* err = nullptr;
  // A width of -1 leaves the width free, so only the height is fixed and the proportions hold:
  // 1600x1200 comes out as 320x240.
  GdkPixbuf* pb = gdk_pixbuf_new_from_file_at_scale(file.path.c_str(), -1, kPreviewHeight, TRUE, &err);
  if (!pb) {
    GErrorPtr owned(err);
    return nullptr;
  }
  auto* image = Gtk::make_managed<Gtk::Image>(Glib::wrap(pb, false));
  image->set_halign(Gtk::ALIGN_CENTER);
  return image;
}

std::unique_ptr<Gtk::Widget> buildSheet(const std::shared_ptr<SheetState>& state, const std::string& text,
                                        const std::vector<ShareFile>& files) {
  const TextTheme tt = AppTheme::textTheme();
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  for (const auto& f : files) {
    if (isImage(f)) {
      // An image that cannot be decoded just has no preview; its buttons are still added below.
      if (auto* p = preview(f)) column->pack_start(*p, Gtk::PACK_SHRINK);
    } else {
      column->pack_start(*styledLabel(baseName(f.path), tt.bodyMedium), Gtk::PACK_SHRINK);
    }
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    row->set_halign(Gtk::ALIGN_CENTER);
    if (isImage(f)) {
      auto* copy = outlinedButton(kShareCopyImage);
      // The handlers hold their own copies of the state and the file, since a click comes long
      // after this function has returned.
      copy->signal_clicked().connect([state, f] { copyImage(state, f); });
      row->pack_start(*copy, Gtk::PACK_SHRINK);
    }
    auto* save = outlinedButton(kShareSave);
    save->signal_clicked().connect([state, f] { spawn(saveFile(state, f), "[share]"); });
    row->pack_start(*save, Gtk::PACK_SHRINK);
    column->pack_start(*row, Gtk::PACK_SHRINK);
  }
  if (!text.empty()) {
    // Plain text, never markup: it holds what users wrote.
    auto* body = styledLabel(text, tt.bodyMedium);
    body->set_line_wrap(true);
    body->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    body->set_selectable(true);
    body->set_max_width_chars(60);
    column->pack_start(*body, Gtk::PACK_SHRINK);
    auto* copy = filledButton(kShareCopyText);
    copy->set_halign(Gtk::ALIGN_END);
    copy->signal_clicked().connect([state, text] {
      Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD)->set_text(text);
      state->close("Teks disalin");
    });
    column->pack_start(*copy, Gtk::PACK_SHRINK);
  }
  auto sheet = sheetWidget(column, std::string("Bagikan"));
  state->content = sheet.get();
  return sheet;
}

Task<void> showSheet(std::string text, std::vector<ShareFile> files) {
  Navigator* nav = navigatorKey.currentState();
  if (!nav) {
    logLine("[share]", "no navigator; nothing shared");
    co_return;
  }
  auto state = std::make_shared<SheetState>();
  state->nav = nav;
  auto route = sheetRoute<>([state, text, files](Navigator&) { return buildSheet(state, text, files); });
  auto closed = nav->push(std::move(route));
  // Read right after the push and before the wait, while this sheet is still the top route;
  // close() removes the route by this id.
  state->id = nav->topId();
  co_await closed;
  *state->up = false;
  // The widget goes with the sheet, so a save still under way must not find the old pointer.
  state->content = nullptr;
}

}  // namespace

std::string saveStartFolder() {
  const char* pictures = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES);
  // The pictures folder may be unset or name a directory that no longer exists; both cases fall
  // back to home.
  if (pictures && *pictures && g_file_test(pictures, G_FILE_TEST_IS_DIR)) return pictures;
  return g_get_home_dir();
}

void setFakeSaveChooserForTests(SaveChooser next) { fakeSaveChooser() = std::move(next); }

Task<void> DesktopShareSheet::shareText(std::string text, std::optional<ShareRect>) {
  // A bottom sheet has no anchor: it rises from the window's bottom edge.
  co_await showSheet(std::move(text), {});
}

Task<void> DesktopShareSheet::shareFiles(std::vector<ShareFile> files, std::string text, std::optional<ShareRect>) {
  co_await showSheet(std::move(text), std::move(files));
}

}  // namespace td::ui
