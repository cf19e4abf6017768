#include "screens_env.h"

#include "ui/placeholder_screen.h"

namespace td::test {

Glib::RefPtr<Gdk::Pixbuf> pngPicture(int width, int height) {
  auto pixbuf = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, true, 8, width, height);
  pixbuf->fill(0x3366CCFF);
  return pixbuf;
}

std::string pngBytes() {
  gchar* buffer = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_buffer(pngPicture()->gobj(), &buffer, &size, "png", nullptr, nullptr);
  std::string out(buffer, size);
  g_free(buffer);
  return out;
}

void ScreenTest::SetUp() {
  if (!gtkReady()) GTEST_SKIP() << "no display";
  AccountTest::SetUp();
  routes::installDefaults(fake);
  await(auth->save("tok-7", 7, "Ani"));
  host_ = std::make_unique<PageHost>();
  host_->push<PlaceholderScreen>([] { return std::make_unique<PlaceholderScreen>("Basis", false); });
}

void ScreenTest::TearDown() {
  if (!host_) return;
  host_.reset();
  AccountTest::TearDown();
}

Gtk::Widget* ScreenTest::top() const {
  auto& n = host_->nav();
  for (std::size_t i = n.depth(); i-- > 0;)
    if (n.kindAt(i) != ui::RouteKind::snackBar) return n.widgetAt(i);
  return nullptr;
}

std::string ScreenTest::snackText() const {
  auto& n = host_->nav();
  for (std::size_t i = n.depth(); i-- > 0;) {
    if (n.kindAt(i) != ui::RouteKind::snackBar) continue;
    std::string text;
    for (const auto& t : labelTexts(GTK_WIDGET(n.widgetAt(i)->gobj()))) text += t;
    return text;
  }
  return "";
}

Gtk::Button& ScreenTest::button(const std::string& label, Gtk::Widget* root) {
  Gtk::Widget* r = root ? root : top();
  GtkWidget* found = r ? findButton(GTK_WIDGET(r->gobj()), label) : nullptr;
  if (!found) throw std::runtime_error("no button \"" + label + "\"");
  return *Glib::wrap(GTK_BUTTON(found));
}

void ScreenTest::press(const std::string& label, Gtk::Widget* root) {
  settle();
  tapButton(button(label, root));
  settle();
}

bool ScreenTest::shows(Gtk::Widget* root, const std::string& text) {
  if (!root) return false;
  for (const auto& t : labelTexts(GTK_WIDGET(root->gobj())))
    if (t == text) return true;
  return false;
}

void ScreenTest::settle() {
  drain();
  runFor(std::chrono::milliseconds(30));
}

}  // namespace td::test
