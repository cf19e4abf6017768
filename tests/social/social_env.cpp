#include "social_env.h"

#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <gtkmm/main.h>

#include <cstdlib>
#include <filesystem>

#include "net/net.h"
#include "support/gtk_events.h"
#include "support/loop.h"
#include "ui/fonts.h"
#include "ui/overlays.h"
#include "ui/placeholder_screen.h"
#include "ui/theme.h"

namespace td::test {

namespace {

// HOME and the XDG folders point into a temporary folder before anything reads them.
class TempHome : public ::testing::Environment {
public:
  void SetUp() override {
    gchar* d = g_dir_make_tmp("td-social-XXXXXX", nullptr);
    root_ = d;
    g_free(d);
    for (const char* sub : {"config", "data", "cache"}) std::filesystem::create_directories(root_ / sub);
    setenv("HOME", root_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

private:
  std::filesystem::path root_;
};
const auto* home = ::testing::AddGlobalTestEnvironment(new TempHome);

void collect(GtkWidget* w, std::vector<Gtk::Widget*>& out) {
  out.push_back(Glib::wrap(w));
  if (GTK_IS_CONTAINER(w))
    gtk_container_forall(
        GTK_CONTAINER(w),
        [](GtkWidget* child, gpointer data) { collect(child, *static_cast<std::vector<Gtk::Widget*>*>(data)); }, &out);
}

}  // namespace

bool gtkReady() {
  static const bool ready = [] {
    if (!gtk_init_check(nullptr, nullptr)) return false;
    Gtk::Main::init_gtkmm_internals();
    // Switches toggle and popovers open at once, without waiting for frames of an animation.
    g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
    AppTheme::install();
    ui::registerAppFonts(std::string(TD_TEST_BIN_DIR) + "/fonts");
    return true;
  }();
  return ready;
}

std::vector<Gtk::Widget*> allWidgets(Gtk::Widget* root) {
  std::vector<Gtk::Widget*> out;
  if (root) collect(root->gobj(), out);
  return out;
}

void SessionFixture::SetUp() {
  gchar* d = g_dir_make_tmp("td-social-prefs-XXXXXX", nullptr);
  dir = d;
  g_free(d);
  setBaseUrl(fake.baseUrl());
  auth.emplace(await(Auth::load(Prefs::Options{dir, Prefs::Secrets::kOff})));
  await(auth->save("tok-7", 7, "Ani"));
  routes::installDefaults(fake);
  context.emplace(*auth);
}

void SessionFixture::TearDown() {
  drain();
  context.reset();
  setBaseUrl(std::nullopt);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

void ScreenFixture::SetUp() {
  if (!gtkReady()) GTEST_SKIP() << "no display";
  SessionFixture::SetUp();
  // A real window on the display (an offscreen one never lays out popovers), the application's size.
  window = std::make_unique<Gtk::Window>();
  nav = std::make_unique<ui::Navigator>();
  window->add(nav->widget());
  window->set_default_size(1280, 720);
  window->set_size_request(1280, 720);
  window->show_all();
  runUntil([&] { return window->get_mapped() && window->get_allocated_height() == 720; }, std::chrono::seconds(5));
  // The first route is never popped: a base page stands under every screen a test pushes.
  push<PlaceholderScreen>(std::string("Basis"), false);
}

void ScreenFixture::TearDown() {
  if (!window) return;
  nav->popUntilFirst();
  drain();
  window->remove();
  nav.reset();
  window.reset();
  drain();
  SessionFixture::TearDown();
}

Gtk::Widget* ScreenFixture::topRoute() const {
  for (std::size_t i = nav->depth(); i-- > 0;)
    if (nav->kindAt(i) != ui::RouteKind::snackBar) return nav->widgetAt(i);
  return nullptr;
}

std::string ScreenFixture::snackText() const {
  for (std::size_t i = nav->depth(); i-- > 0;) {
    if (nav->kindAt(i) != ui::RouteKind::snackBar) continue;
    std::string text;
    for (const auto& t : labelTexts(nav->widgetAt(i)->gobj())) text += t;
    return text;
  }
  return "";
}

void ScreenFixture::settle() {
  drain();
  // Sizes settle over a few frames; a tap needs the final allocation.
  runFor(std::chrono::milliseconds(30));
  drain();
}

void ScreenFixture::tap(Gtk::Widget* w) {
  ASSERT_NE(w, nullptr);
  // Held by its GObject: a reload during settle() may replace the widget, and its C++ side with it.
  GtkWidget* raw = GTK_WIDGET(g_object_ref(w->gobj()));
  settle();
  const bool gone = gtk_widget_in_destruction(raw) || !gtk_widget_get_parent(raw);
  const bool taken = !gone && test::tap(raw);
  int x = 0, y = 0;
  GtkWidget* top = gtk_widget_get_toplevel(raw);
  if (!gone) gtk_widget_translate_coordinates(raw, top, 0, 0, &x, &y);
  const int w0 = gtk_widget_get_allocated_width(raw), h0 = gtk_widget_get_allocated_height(raw);
  g_object_unref(raw);
  ASSERT_FALSE(gone) << "the widget went away before the tap";
  ASSERT_TRUE(taken) << "nothing took the tap at " << x << "," << y << " (" << w0 << " x " << h0 << ")";
  drain();
}

}  // namespace td::test
