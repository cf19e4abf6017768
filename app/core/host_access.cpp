/*
 * Holds the host as a plain pointer in one global; nothing here deletes it.
 */
#include "core/host_access.h"

namespace td {
namespace {
embed::AppHost* gHost = nullptr;
}

embed::AppHost* appHost() { return gHost; }
void setAppHost(embed::AppHost* host) { gHost = host; }
embed::PluginRegistry* appPlugins() { return gHost ? &gHost->plugins() : nullptr; }

}  // namespace td
