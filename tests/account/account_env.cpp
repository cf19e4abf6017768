#include "account_env.h"

#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <gtkmm/container.h>
#include <gtkmm/main.h>
#include <gtkmm/scrolledwindow.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "net/net.h"
#include "support/gtk_events.h"
#include "ui/fonts.h"
#include "ui/theme.h"

namespace td::test {

namespace {
// Nothing of the user's own folders is read or written.
class PrivateHome : public ::testing::Environment {
public:
  void SetUp() override {
    gchar* d = g_dir_make_tmp("td-account-home-XXXXXX", nullptr);
    home_ = d;
    g_free(d);
    g_setenv("HOME", home_.c_str(), TRUE);
    for (const char* key : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
      g_setenv(key, (home_ + "/" + key).c_str(), TRUE);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }

private:
  std::string home_;
};
const auto* home = ::testing::AddGlobalTestEnvironment(new PrivateHome);
}  // namespace

bool gtkReady() {
  static const bool ready = [] {
    if (!gtk_init_check(nullptr, nullptr)) return false;
    Gtk::Main::init_gtkmm_internals();
    AppTheme::install();
    ui::registerAppFonts(std::string(TD_TEST_BIN_DIR) + "/fonts");
    return true;
  }();
  return ready;
}

void reveal(Gtk::Widget& widget) {
  // A page just shown is laid out on the next frame.
  runUntil([&] { return widget.get_allocated_width() > 1; }, std::chrono::seconds(2));
  for (Gtk::Widget* p = widget.get_parent(); p; p = p->get_parent()) {
    auto* scroll = dynamic_cast<Gtk::ScrolledWindow*>(p);
    if (!scroll) continue;
    auto* viewport = dynamic_cast<Gtk::Bin*>(scroll->get_child());
    Gtk::Widget* content = viewport ? viewport->get_child() : nullptr;
    int x = 0, y = 0;
    if (!content || !widget.translate_coordinates(*content, 0, 0, x, y)) return;
    auto adj = scroll->get_vadjustment();
    const double page = adj->get_page_size(), h = widget.get_allocated_height();
    adj->set_value(
        std::clamp(y - (page - h) / 2, adj->get_lower(), std::max(adj->get_lower(), adj->get_upper() - page)));
    runUntil(
        [&] {
          int sx = 0, sy = 0;
          return widget.translate_coordinates(*scroll, 0, 0, sx, sy) && sy >= 0 &&
                 sy + h <= scroll->get_allocated_height();
        },
        std::chrono::seconds(2));
    return;
  }
}

void tapButton(Gtk::Button& button) {
  reveal(button);
  ASSERT_TRUE(button.get_mapped()) << "the button is not on screen";
  ASSERT_TRUE(tap(GTK_WIDGET(button.gobj()))) << "no window under the button";
  drain();
}

void submit(Gtk::Entry& entry) {
  reveal(entry);
  if (!entry.is_focus()) {
    ASSERT_TRUE(tap(GTK_WIDGET(entry.gobj())));
  }
  ASSERT_TRUE(entry.is_focus());
  pressKey(GTK_WIDGET(entry.gobj()), GDK_KEY_Return);
  drain();
}

Gtk::Button* backArrow(Gtk::Widget& page) {
  if (auto* b = dynamic_cast<Gtk::Button*>(&page); b && b->get_style_context()->has_class("td-icon-button")) return b;
  if (auto* c = dynamic_cast<Gtk::Container*>(&page))
    for (auto* child : c->get_children())
      if (auto* found = backArrow(*child)) return found;
  return nullptr;
}

void type(Gtk::Entry& entry, const std::string& text) {
  int pos = entry.get_position();
  entry.insert_text(text, static_cast<int>(text.size()), pos);
  entry.set_position(pos);
  drain();
}

PageHost::PageHost() {
  nav_.widget().set_size_request(1280, 720);
  window_.add(nav_.widget());
  window_.show_all();
  drain();
}

PageHost::~PageHost() {
  nav_.popUntilFirst();
  drain();
  window_.remove();
  drain();
}

void AccountTest::SetUp() {
  gchar* d = g_dir_make_tmp("td-account-XXXXXX", nullptr);
  dir = d;
  g_free(d);
  setBaseUrl(fake.baseUrl());
  auth = std::make_unique<Auth>(await(Auth::load(Prefs::Options{dir, Prefs::Secrets::kOff})));
  context.emplace(*auth);
}

void AccountTest::TearDown() {
  drain();
  context.reset();
  auth.reset();
  setBaseUrl(std::nullopt);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

std::vector<std::string> AccountTest::accountCalls() const {
  std::vector<std::string> out;
  for (const auto& r : fake.requests())
    if (r.path.rfind("/auth", 0) == 0 || r.path.rfind("/me", 0) == 0) out.push_back(r.method + " " + r.path);
  return out;
}

}  // namespace td::test
