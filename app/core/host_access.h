#pragma once
// The embedding's host, kept for the parts of the application that reach the plug-ins (links, URL
// launcher, file chooser, recorder) or the window. Set once by the entry point.
#include "embed/host.h"

namespace td {

// The host handed to the entry point, or nullptr (tests, before the entry point ran).
embed::AppHost* appHost();
void setAppHost(embed::AppHost* host);

// A plug-in of the host's registry, or nullptr without a host or without that plug-in.
embed::PluginRegistry* appPlugins();

}  // namespace td
