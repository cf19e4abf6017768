#pragma once
// Every REST operation of the service client with the models that parse its answers.
#include "api/base.h"
#include "api/dm.h"
#include "api/groups.h"
#include "api/khatam.h"
#include "api/notifications.h"
#include "api/org.h"
#include "api/personal.h"
#include "api/profile.h"
