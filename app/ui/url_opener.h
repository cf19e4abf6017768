#pragma once
// Opening web addresses with the desktop's handler, through the embedding's URL launcher plug-in.
// `main` hands it down as the context's URL opener (ui/app_context.h); tests give their own.
#include <string>

#include "embed/host.h"

namespace td {

// Opens `url` with `launcher`; false when there is none or it refuses. Never raises: a refusal is
// the caller's to ignore.
bool openUrl(embed::UrlLauncher* launcher, const std::string& url);

}  // namespace td
