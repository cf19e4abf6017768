#pragma once
// The platform's standard directories.
#include <optional>
#include <string>

namespace td {

// The application-support directory: $XDG_DATA_HOME (or ~/.local/share) + "/" + the application id.
// Not created here. Tests may point it elsewhere (nullopt: back to the platform's).
std::string appSupportDirectory();
void setAppSupportDirectory(std::optional<std::string> dir);

// The user's documents directory (where the page fonts are kept): XDG_DOCUMENTS_DIR as GLib reads it,
// else $HOME/Documents. Not created here. Tests may point it elsewhere (nullopt: back to the platform's).
std::string documentsDirectory();
void setDocumentsDirectory(std::optional<std::string> dir);

}  // namespace td
