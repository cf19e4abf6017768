#pragma once
// The host accessors live in core/ so that the kit reaches the plug-ins too.
#include "core/host_access.h"
