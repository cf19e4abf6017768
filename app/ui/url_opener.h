#pragma once
// Opening web addresses with the desktop's handler, through the embedding's URL launcher plug-in.
// `main` installs the launcher from the plug-in registry; tests install a recording fake.
#include <string>

#include "embed/host.h"

namespace td {

void setUrlLauncher(embed::UrlLauncher* launcher);  // not owned; nullptr: none
embed::UrlLauncher* urlLauncher();

// Opens `url` with the desktop's handler; false when no launcher is installed or it refuses.
// Never raises: a refusal is the caller's to ignore.
bool openUrl(const std::string& url);

}  // namespace td
