#include "personal_env.h"

#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <gtkmm/main.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "api/date_time.h"
#include "core/scheduler.h"
#include "net/net.h"
#include "ui/fonts.h"
#include "ui/placeholder_screen.h"
#include "ui/theme.h"

namespace td::test {

namespace {

// HOME and the XDG folders point into a temporary folder before anything reads them.
class TempHome : public ::testing::Environment {
public:
  void SetUp() override {
    gchar* d = g_dir_make_tmp("td-personal-XXXXXX", nullptr);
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

ScopedZone::ScopedZone(const char* zone) {
  if (const char* tz = std::getenv("TZ")) old_ = tz;
  setenv("TZ", zone, 1);
  tzset();
}

ScopedZone::~ScopedZone() {
  if (old_)
    setenv("TZ", old_->c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

ScopedNow::ScopedNow(const std::string& isoUtc) {
  const std::int64_t ms = api::DateTime::parseIso(isoUtc)->epochMillis();
  setEpochMillisSource([ms] { return ms; });
}

ScopedNow::~ScopedNow() { setEpochMillisSource(nullptr); }

std::vector<Gtk::Widget*> allWidgets(Gtk::Widget* root) {
  std::vector<Gtk::Widget*> out;
  if (root) collect(root->gobj(), out);
  return out;
}

std::vector<std::string> shownTexts(Gtk::Widget* root) {
  std::vector<std::string> out;
  for (auto* w : allWidgets(root))
    if (auto* l = dynamic_cast<Gtk::Label*>(w); l && l->get_mapped()) out.push_back(l->get_text());
  return out;
}

bool showsText(Gtk::Widget* root, const std::string& text) {
  for (const auto& t : shownTexts(root))
    if (t == text) return true;
  return false;
}

void SessionFixture::SetUp() {
  gchar* d = g_dir_make_tmp("td-personal-prefs-XXXXXX", nullptr);
  dir = d;
  g_free(d);
  setBaseUrl(fake.baseUrl());
  auth.emplace(await(Auth::load(Prefs::Options{dir, Prefs::Secrets::kOff})));
  await(auth->save("tok-7", 7, "Ani"));
  routes::installDefaults(fake);
  context.emplace(*auth);
  // The reading screen starts without the model.
  context->settings->engine = EngineMode::server;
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
  runFor(std::chrono::milliseconds(20));
  window->remove();
  nav.reset();
  window.reset();
  drain();
  SessionFixture::TearDown();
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

void ScreenFixture::settleUntil(const std::function<bool()>& done) {
  EXPECT_TRUE(runUntil(done, std::chrono::seconds(20)));
  settle();
}

namespace {
void reveal(GtkWidget* w) {
  for (GtkWidget* p = gtk_widget_get_parent(w); p; p = gtk_widget_get_parent(p)) {
    if (!GTK_IS_SCROLLED_WINDOW(p)) continue;
    GtkWidget* content = gtk_bin_get_child(GTK_BIN(p));
    int x = 0, y = 0;
    if (!content || !gtk_widget_translate_coordinates(w, content, 0, 0, &x, &y)) return;
    GtkAdjustment* adj = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(p));
    const double page = gtk_adjustment_get_page_size(adj), value = gtk_adjustment_get_value(adj);
    const int h = gtk_widget_get_allocated_height(w);
    if (y >= value && y + h <= value + page) return;
    gtk_adjustment_set_value(adj, std::max(0.0, y + h - page / 2));
    return;
  }
}
}  // namespace

void ScreenFixture::tap(Gtk::Widget* w) {
  ASSERT_NE(w, nullptr);
  settle();
  reveal(w->gobj());
  // Held by its GObject: a reload during settle() may replace the widget, and its C++ side with it.
  GtkWidget* raw = GTK_WIDGET(g_object_ref(w->gobj()));
  settle();
  const bool gone = gtk_widget_in_destruction(raw) || !gtk_widget_get_parent(raw);
  const bool taken = !gone && test::tap(raw);
  g_object_unref(raw);
  ASSERT_FALSE(gone) << "the widget went away before the tap";
  ASSERT_TRUE(taken) << "nothing took the tap";
  drain();
}

Gtk::Widget* ScreenFixture::button(const std::string& label) const {
  GtkWidget* b = findButton(topWidget()->gobj(), label);
  return b ? Glib::wrap(b) : nullptr;
}

void ScreenFixture::press(const std::string& label) {
  Gtk::Widget* b = button(label);
  ASSERT_NE(b, nullptr) << "no button " << label;
  tap(b);
}

}  // namespace td::test
