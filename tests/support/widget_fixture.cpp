#include "support/widget_fixture.h"

#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <gtkmm/main.h>
#include <gtkmm/offscreenwindow.h>
#include <gtkmm/scrolledwindow.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "net/net.h"
#include "support/display.h"
#include "support/gtk_events.h"
#include "ui/fonts.h"
#include "ui/placeholder_screen.h"
#include "ui/theme.h"

namespace td::test {

bool startGtk() {
  static const bool ready = [] {
    if (!gtk_init_check(nullptr, nullptr)) return false;
    Gtk::Main::init_gtkmm_internals();
    g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
    ui::registerAppFonts(std::string(TD_TEST_BIN_DIR) + "/fonts");
    AppTheme::install();
    keepKeyboardFocusInProcess();
    return true;
  }();
  return ready;
}

namespace {

class WidgetEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    if (!startGtk()) startGtkOrExit();
  }
};
const auto* env = ::testing::AddGlobalTestEnvironment(new WidgetEnvironment);

void collect(GtkWidget* w, std::vector<Gtk::Widget*>& out) {
  out.push_back(Glib::wrap(w));
  if (GTK_IS_CONTAINER(w))
    gtk_container_forall(
        GTK_CONTAINER(w),
        [](GtkWidget* child, gpointer data) { collect(child, *static_cast<std::vector<Gtk::Widget*>*>(data)); }, &out);
}

}  // namespace

// ---- Finding what is shown ----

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
  const auto texts = shownTexts(root);
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

bool hasText(Gtk::Widget* root, const std::string& text) {
  if (!root) return false;
  const auto texts = labelTexts(GTK_WIDGET(root->gobj()));
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

Gtk::Button* backArrow(Gtk::Widget& page) {
  if (auto* b = dynamic_cast<Gtk::Button*>(&page); b && b->get_style_context()->has_class("td-icon-button")) return b;
  if (auto* c = dynamic_cast<Gtk::Container*>(&page))
    for (auto* child : c->get_children())
      if (auto* found = backArrow(*child)) return found;
  return nullptr;
}

// ---- Acting as the user does ----

void settle() {
  drain();
  // Sizes settle over a few frames; a tap needs the final allocation. A busy machine may not have run
  // one in the 40 ms, so every window on screen also lays out once more.
  runFor(std::chrono::milliseconds(40));
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w; w = w->next) g_object_ref(w->data);  // a frame may close one
  for (GList* w = windows; w; w = w->next)
    if (gtk_widget_get_mapped(GTK_WIDGET(w->data))) waitOneFrame(GTK_WIDGET(w->data));
  g_list_free_full(windows, g_object_unref);
  drain();
}

void reveal(Gtk::Widget& widget) {
  // Held by its GObject, through the C API: the page may rebuild while the loop runs.
  GtkWidget* w = GTK_WIDGET(g_object_ref(widget.gobj()));
  auto alive = [w] { return !gtk_widget_in_destruction(w); };
  // A page just shown is laid out on the next frame.
  runUntil([&] { return !alive() || gtk_widget_get_allocated_width(w) > 1; }, std::chrono::seconds(2));
  GtkWidget* parent = alive() ? gtk_widget_get_parent(w) : nullptr;
  GtkWidget* scroll = parent ? gtk_widget_get_ancestor(parent, GTK_TYPE_SCROLLED_WINDOW) : nullptr;
  if (scroll) {
    const int h = gtk_widget_get_allocated_height(w);
    auto inView = [&] {
      int sx = 0, sy = 0;
      return !alive() || (gtk_widget_translate_coordinates(w, scroll, 0, 0, &sx, &sy) && sy >= 0 &&
                          sy + h <= gtk_widget_get_allocated_height(scroll));
    };
    GtkWidget* viewport = gtk_bin_get_child(GTK_BIN(scroll));
    GtkWidget* content = viewport && GTK_IS_BIN(viewport) ? gtk_bin_get_child(GTK_BIN(viewport)) : nullptr;
    int x = 0, y = 0;
    if (!inView() && content && gtk_widget_translate_coordinates(w, content, 0, 0, &x, &y)) {
      GtkAdjustment* adj = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroll));
      const double page = gtk_adjustment_get_page_size(adj), lower = gtk_adjustment_get_lower(adj);
      gtk_adjustment_set_value(adj, std::clamp(y - (page - h) / 2, lower,
                                               std::max(lower, gtk_adjustment_get_upper(adj) - page)));
      runUntil(inView, std::chrono::seconds(2));
    }
  }
  g_object_unref(w);
}

void tapWidget(Gtk::Widget& widget) {
  // Held by its GObject: a reload while the loop runs may replace the widget, and its C++ side with
  // it, so `widget` is not touched again once the loop has run.
  GtkWidget* raw = GTK_WIDGET(g_object_ref(widget.gobj()));
  auto gone = [raw] { return gtk_widget_in_destruction(raw) || !gtk_widget_get_parent(raw); };
  // What is ready runs first; then the widget is scrolled into view (the loop runs only when it must)
  // and tapped once laid out, before a later answer can rebuild it.
  drain();
  if (!gone()) reveal(*Glib::wrap(raw));
  const bool wentAway = gone();
  const bool mapped = !wentAway && gtk_widget_get_mapped(raw);
  GtkWidget* top = mapped ? GTK_WIDGET(g_object_ref(gtk_widget_get_toplevel(raw))) : nullptr;
  const bool taken = mapped && tap(raw);
  int x = 0, y = 0;
  if (!wentAway) gtk_widget_translate_coordinates(raw, gtk_widget_get_toplevel(raw), 0, 0, &x, &y);
  const int w = gtk_widget_get_allocated_width(raw), h = gtk_widget_get_allocated_height(raw);
  g_object_unref(raw);
  // The user looks at the frame after the press: what it rebuilt is laid out (lazy rows built).
  if (top) {
    if (taken && gtk_widget_get_realized(top)) waitOneFrame(top);
    g_object_unref(top);
  }
  ASSERT_FALSE(wentAway) << "the widget went away before the tap";
  ASSERT_TRUE(mapped) << "the widget is not on screen";
  ASSERT_TRUE(taken) << "nothing took the tap at " << x << "," << y << " (" << w << " x " << h << ")";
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

void type(Gtk::Entry& entry, const std::string& text) {
  int pos = entry.get_position();
  entry.insert_text(text, static_cast<int>(text.size()), pos);
  entry.set_position(pos);
  drain();
}

// ---- Pixels ----

cairo_surface_t* renderWidget(Gtk::Widget& w, int width, int height) {
  Gtk::OffscreenWindow win;
  win.set_default_size(width, height);
  win.add(w);
  win.show_all();
  win.resize(width, height);
  w.set_size_request(width, height);
  runFor(std::chrono::milliseconds(60));
  // The size takes effect in the next frame's layout, which a busy machine may not have reached.
  waitOneFrame(GTK_WIDGET(win.gobj()));
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(s);
  gtk_widget_draw(GTK_WIDGET(win.gobj()), cr);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  win.remove();
  return s;
}

unsigned pixelAt(cairo_surface_t* s, int x, int y) {
  auto* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  unsigned p = *reinterpret_cast<std::uint32_t*>(data + y * stride + x * 4);
  unsigned a = p >> 24;
  if (a == 0) return 0;
  auto un = [a](unsigned c) { return std::min(255u, (c * 255 + a / 2) / a); };
  return (a << 24) | (un((p >> 16) & 0xFF) << 16) | (un((p >> 8) & 0xFF) << 8) | un(p & 0xFF);
}

int colorDistance(unsigned a, unsigned b) {
  int d = 0;
  for (int shift = 0; shift < 32; shift += 8)
    d = std::max(d, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
  return d;
}

// ---- A navigator in a window ----

void ScreenHost::open(Options o) {
  close();
  if (o.offscreen) {
    window_ = std::make_unique<Gtk::OffscreenWindow>();
  } else {
    window_ = std::make_unique<Gtk::Window>();
    window_->set_default_size(o.width, o.height);
  }
  nav_ = std::make_unique<ui::Navigator>(o.key);
  // An offscreen window shrinks to what its content asks for at each relayout.
  nav_->widget().set_size_request(o.width, o.height);
  window_->set_size_request(o.width, o.height);
  window_->add(nav_->widget());
  window_->show_all();
  if (!o.offscreen)
    runUntil([&] { return window_->get_mapped() && window_->get_allocated_height() == o.height; },
             std::chrono::seconds(5));
  drain();
  // The first route is never popped: a base page stands under every screen a test pushes.
  if (o.basePage) push<PlaceholderScreen>(std::string("Basis"), false);
}

void ScreenHost::close() {
  if (!window_) return;
  nav_->popUntilFirst();
  drain();
  runFor(std::chrono::milliseconds(20));
  window_->remove();
  nav_.reset();
  window_.reset();
  drain();
}

void ScreenHost::holdFocus() {
  ASSERT_EQ(dynamic_cast<Gtk::OffscreenWindow*>(window_.get()), nullptr) << "an offscreen window holds no focus";
  holdKeyboardFocus(*window_);
  ASSERT_TRUE(window_->has_toplevel_focus());
}

Gtk::Widget* ScreenHost::topRoute() const {
  for (std::size_t i = nav_->depth(); i-- > 0;)
    if (nav_->kindAt(i) != ui::RouteKind::snackBar) return nav_->widgetAt(i);
  return nullptr;
}

std::string ScreenHost::snackText() const {
  for (std::size_t i = nav_->depth(); i-- > 0;) {
    if (nav_->kindAt(i) != ui::RouteKind::snackBar) continue;
    std::string text;
    for (const auto& t : labelTexts(GTK_WIDGET(nav_->widgetAt(i)->gobj()))) text += t;
    return text;
  }
  return "";
}

void ScreenHost::settleUntil(const std::function<bool()>& done) {
  EXPECT_TRUE(runUntil(done, std::chrono::seconds(20)));
  settle();
}

void ScreenHost::tap(Gtk::Widget* w) {
  ASSERT_NE(w, nullptr);
  tapWidget(*w);
}

Gtk::Widget* ScreenHost::button(const std::string& label, Gtk::Widget* root) const {
  Gtk::Widget* r = root ? root : topRoute();
  GtkWidget* b = r ? findButton(GTK_WIDGET(r->gobj()), label) : nullptr;
  return b ? Glib::wrap(b) : nullptr;
}

void ScreenHost::press(const std::string& label, Gtk::Widget* root) {
  settle();
  Gtk::Widget* b = button(label, root);
  ASSERT_NE(b, nullptr) << "no button \"" << label << "\"";
  tap(b);
  settle();
}

// ---- Sessions against the fake service ----

void FakeServiceTest::SetUp() {
  gchar* d = g_dir_make_tmp("td-prefs-XXXXXX", nullptr);
  dir = d;
  g_free(d);
  setBaseUrl(fake.baseUrl());
  auth.emplace(await(Auth::load(Prefs::Options{dir, Prefs::Secrets::kOff})));
  context.emplace(*auth);
}

void FakeServiceTest::TearDown() {
  drain();
  context.reset();
  setBaseUrl(std::nullopt);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

void SignedInTest::SetUp() {
  FakeServiceTest::SetUp();
  await(auth->save("tok-7", 7, "Ani"));
  routes::installDefaults(fake);
}

}  // namespace td::test
