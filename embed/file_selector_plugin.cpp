#include "file_selector_plugin.h"

#include <algorithm>
#include <memory>

namespace {

// GTK's own file chooser dialog, fitted into the window it belongs to: on its own it takes the
// size it last had or one from the font (822 px tall over a 720 px window).
class NativeFileChooser final : public td::embed::FileChooser {
public:
  explicit NativeFileChooser(TdEmbedView* view) : view_(view) {}

  void openImage(GtkWindow* parent, std::function<void(std::optional<std::string>)> done) override {
    parent = parentOr(parent);
    GtkWidget* dialog = gtk_file_chooser_dialog_new("Pilih gambar", parent, GTK_FILE_CHOOSER_ACTION_OPEN, "Batal",
                                                    GTK_RESPONSE_CANCEL, "Buka", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, "Gambar");
    gtk_file_filter_add_pixbuf_formats(filter);
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), FALSE);
    showWithCallback(dialog, parent, std::move(done));
  }

  void saveFile(GtkWindow* parent, const std::string& defaultName, const std::string& folder,
                std::function<void(std::optional<std::string>)> done) override {
    parent = parentOr(parent);
    GtkWidget* dialog = gtk_file_chooser_dialog_new("Simpan gambar", parent, GTK_FILE_CHOOSER_ACTION_SAVE, "Batal",
                                                    GTK_RESPONSE_CANCEL, "Simpan", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!folder.empty()) gtk_file_chooser_set_current_folder(chooser, folder.c_str());
    gtk_file_chooser_set_current_name(chooser, defaultName.c_str());
    showWithCallback(dialog, parent, std::move(done));
  }

private:
  GtkWindow* parentOr(GtkWindow* parent) const {
    if (parent != nullptr) return parent;
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view_));
    return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
  }

  // At most the parent's size less a margin: GTK keeps a window within its own size hints, whatever
  // size the chooser asks for when it maps.
  static void fitInto(GtkWidget* dialog, GtkWindow* parent) {
    if (parent == nullptr || !gtk_widget_get_visible(GTK_WIDGET(parent))) return;
    int w = 0, h = 0;
    gtk_window_get_size(parent, &w, &h);
    GdkGeometry hints{};
    hints.max_width = std::max(360, w - 48);
    hints.max_height = std::max(320, h - 48);
    gtk_window_set_geometry_hints(GTK_WINDOW(dialog), nullptr, &hints, GDK_HINT_MAX_SIZE);
    gtk_window_set_default_size(GTK_WINDOW(dialog), std::min(800, hints.max_width), std::min(600, hints.max_height));
  }

  // Return in the chooser's location field hides that field while the key is still down (the chooser
  // goes on with the path it read), and a key typed into the list opens the field before it is
  // realised: the key's release would go to a focus widget that is not realised, a GTK critical.
  // Such a release reaches no widget.
  static gboolean dropReleaseToUnrealisedFocus(GtkWidget* dialog, GdkEventKey*, gpointer) {
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(dialog));
    return focus != nullptr && !gtk_widget_get_realized(focus);
  }

  static void showWithCallback(GtkWidget* dialog, GtkWindow* parent,
                               std::function<void(std::optional<std::string>)> done) {
    g_signal_connect(dialog, "key-release-event", G_CALLBACK(dropReleaseToUnrealisedFocus), nullptr);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    fitInto(dialog, parent);
    auto* pending = new std::function<void(std::optional<std::string>)>(std::move(done));
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(on_response), pending,
        [](gpointer data, GClosure*) { delete static_cast<decltype(pending)>(data); }, GConnectFlags(0));
    gtk_widget_show(dialog);
  }

  static void on_response(GtkDialog* dialog, int response, gpointer data) {
    auto* done = static_cast<std::function<void(std::optional<std::string>)>*>(data);
    if (!*done) return;  // answered already (a second response while it closes)
    std::optional<std::string> path;
    if (response == GTK_RESPONSE_ACCEPT) {
      g_autofree char* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
      if (file != nullptr) path = file;
    }
    auto callback = std::move(*done);
    *done = nullptr;
    // Destroyed once its own handlers are done with it, not from inside its response.
    gtk_widget_hide(GTK_WIDGET(dialog));
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer d) -> gboolean {
          gtk_widget_destroy(GTK_WIDGET(d));
          return G_SOURCE_REMOVE;
        },
        g_object_ref(dialog), g_object_unref);
    if (callback) callback(std::move(path));
  }

  TdEmbedView* view_;
};

}  // namespace

void file_selector_plugin_register_with_registrar(TdEmbedPluginRegistrar* registrar) {
  td::embed::FileChooser* plugin = new NativeFileChooser(td_embed_plugin_registrar_get_view(registrar));
  td_embed_plugin_registrar_set_plugin(registrar, plugin,
                                       [](gpointer p) { delete static_cast<td::embed::FileChooser*>(p); });
}
