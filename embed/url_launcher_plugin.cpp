/*
 * Opens URLs with the desktop's handler, using the view's window as parent when there is one, and
 * hands the view a plug-in object that it owns from then on.
 */
#include "url_launcher_plugin.h"

namespace {

class DesktopUrlLauncher final : public td::embed::UrlLauncher {
public:
  explicit DesktopUrlLauncher(TdEmbedView* view) : view_(view) {}

  bool launch(const std::string& url, std::string* error) override {
    GtkWindow* parent = nullptr;
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view_));
    // Outside a window, gtk_widget_get_toplevel returns the topmost widget it finds, so the parent
    // stays null unless that is a real toplevel window.
    if (GTK_IS_WINDOW(top) && gtk_widget_is_toplevel(top)) parent = GTK_WINDOW(top);
    g_autoptr(GError) err = nullptr;
    if (gtk_show_uri_on_window(parent, url.c_str(), GDK_CURRENT_TIME, &err)) return true;
    if (error != nullptr) *error = err != nullptr ? err->message : "cannot open " + url;
    return false;
  }

private:
  TdEmbedView* view_;
};

}  // namespace

void url_launcher_plugin_register_with_registrar(TdEmbedPluginRegistrar* registrar) {
  // Held as the interface pointer before it becomes a gpointer, because the lookup and the deleter
  // cast back to exactly that type.
  td::embed::UrlLauncher* plugin = new DesktopUrlLauncher(td_embed_plugin_registrar_get_view(registrar));
  td_embed_plugin_registrar_set_plugin(registrar, plugin,
                                       [](gpointer p) { delete static_cast<td::embed::UrlLauncher*>(p); });
}
