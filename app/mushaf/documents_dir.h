#pragma once
// The user's documents directory, where the page fonts are kept.
#include <optional>
#include <string>

namespace td {

// XDG_DOCUMENTS_DIR (as GLib reads it), else $HOME/Documents. Not created here. Tests may point it
// elsewhere (nullopt: back to the platform's).
std::string documentsDirectory();
void setDocumentsDirectory(std::optional<std::string> dir);

}  // namespace td
