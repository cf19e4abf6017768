#include "file_selector_plugin.h"

#include <memory>

namespace {

class NativeFileChooser final : public td::embed::FileChooser {
public:
  explicit NativeFileChooser(TdEmbedView* view) : view_(view) {}

  void openImage(GtkWindow* parent, std::function<void(std::optional<std::string>)> done) override {
    if (parent == nullptr) {
      GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view_));
      if (GTK_IS_WINDOW(top)) parent = GTK_WINDOW(top);
    }
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new("Pilih gambar", parent, GTK_FILE_CHOOSER_ACTION_OPEN,
                                                               "Buka", "Batal");
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, "Gambar");
    gtk_file_filter_add_pixbuf_formats(filter);
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), FALSE);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    showWithCallback(dialog, std::move(done));
  }

  void saveFile(GtkWindow* parent, const std::string& defaultName, const std::string& folder,
                std::function<void(std::optional<std::string>)> done) override {
    if (parent == nullptr) {
      GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view_));
      if (GTK_IS_WINDOW(top)) parent = GTK_WINDOW(top);
    }
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new("Simpan gambar", parent, GTK_FILE_CHOOSER_ACTION_SAVE,
                                                               "Simpan", "Batal");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!folder.empty()) gtk_file_chooser_set_current_folder(chooser, folder.c_str());
    gtk_file_chooser_set_current_name(chooser, defaultName.c_str());
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    showWithCallback(dialog, std::move(done));
  }

private:
  static void showWithCallback(GtkFileChooserNative* dialog, std::function<void(std::optional<std::string>)> done) {
    auto* pending = new std::function<void(std::optional<std::string>)>(std::move(done));
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(on_response), pending,
        [](gpointer data, GClosure*) { delete static_cast<decltype(pending)>(data); }, GConnectFlags(0));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  }

  static void on_response(GtkNativeDialog* dialog, int response, gpointer data) {
    auto* done = static_cast<std::function<void(std::optional<std::string>)>*>(data);
    std::optional<std::string> path;
    if (response == GTK_RESPONSE_ACCEPT) {
      g_autofree char* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
      if (file != nullptr) path = file;
    }
    // Take the callback out first: dropping the dialog frees the closure data.
    auto callback = std::move(*done);
    g_object_unref(dialog);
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
