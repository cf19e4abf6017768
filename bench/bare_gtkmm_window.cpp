// The other peer of the start measurement (bench/start_vs_bare.sh): what a program built on gtkmm
// pays before it does anything of its own. A non-unique Gtk::Application (as the launcher is) with
// a window of the launcher's size holding one label and one entry, left running until killed.
#include <gtkmm/application.h>
#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

namespace {

class BareWindow : public Gtk::Window {
public:
  BareWindow() : box_(Gtk::ORIENTATION_VERTICAL, 8), label_("bare_gtkmm_window") {
    set_title("bare_gtkmm_window");
    set_default_size(1280, 720);
    box_.pack_start(label_, Gtk::PACK_SHRINK);
    box_.pack_start(entry_, Gtk::PACK_SHRINK);
    add(box_);
    show_all_children();
  }

private:
  Gtk::Box box_;
  Gtk::Label label_;
  Gtk::Entry entry_;
};

}  // namespace

int main(int argc, char** argv) {
  auto app = Gtk::Application::create(argc, argv, "id.tadarima.BareGtkmmWindow", Gio::APPLICATION_NON_UNIQUE);
  BareWindow window;
  return app->run(window);
}
