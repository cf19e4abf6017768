// Every endpoint of the service answers sample data; the parts after this one refine it.
#include "fake_service/routes/routes.h"
#include "world.h"

DEMO_WORLD_PART(defaults, 0) { td::fake::routes::installDefaults(world.fake); }
