/*
 * Picks the launch link out of the program's arguments and offers it as a plug-in. Registration
 * copies the arguments of the view's project, firstLink() chooses one, and LinkSource keeps it to
 * answer initialLink().
 */
#include "gtk_plugin.h"

#include <utility>

namespace td::embed {

std::optional<std::string> firstLink(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    GUri* uri = g_uri_parse(argument.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (uri == nullptr) continue;
    const char* path = g_uri_get_path(uri);
    bool has_path = path != nullptr && *path != '\0';
    // The path belongs to the URI, so it is tested before this release.
    g_uri_unref(uri);
    if (has_path) return argument;
  }
  return std::nullopt;
}

}  // namespace td::embed

namespace {

class LinkSource final : public td::embed::GtkIntegration {
public:
  explicit LinkSource(std::optional<std::string> initial) : initial_(std::move(initial)) {}
  std::optional<std::string> initialLink() override { return initial_; }
  // Every start is its own process: a later link starts a new one instead of reaching this one.
  void onLink(std::function<void(const std::string&)> listener) override { listeners_.push_back(std::move(listener)); }

private:
  std::optional<std::string> initial_;
  std::vector<std::function<void(const std::string&)>> listeners_;
};

}  // namespace

void gtk_plugin_register_with_registrar(TdEmbedPluginRegistrar* registrar) {
  std::vector<std::string> arguments;
  TdEmbedProject* project = td_embed_view_get_project(td_embed_plugin_registrar_get_view(registrar));
  if (project != nullptr)
    for (char** a = td_embed_project_get_entrypoint_arguments(project); *a != nullptr; ++a) arguments.emplace_back(*a);
  // Held as the base type because the deleter casts the untyped pointer back to that same type.
  td::embed::GtkIntegration* plugin = new LinkSource(td::embed::firstLink(arguments));
  td_embed_plugin_registrar_set_plugin(registrar, plugin,
                                       [](gpointer p) { delete static_cast<td::embed::GtkIntegration*>(p); });
}
