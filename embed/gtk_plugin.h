#pragma once
// GTK integration plug-in: the links the application was started with.
#include "td_embed_view.h"

G_BEGIN_DECLS
void gtk_plugin_register_with_registrar(TdEmbedPluginRegistrar* registrar);
G_END_DECLS

#ifdef __cplusplus
#include <optional>
#include <string>
#include <vector>

namespace td::embed {
// The first argument that parses as a URI with a non-empty path (what the link service gets as the
// initial link); file names and options have no scheme and are skipped.
std::optional<std::string> firstLink(const std::vector<std::string>& arguments);
}  // namespace td::embed
#endif
