// The remote app configuration and a health check.
#include "world.h"

using td::fake::Json;
using td::fake::Request;

DEMO_WORLD_PART(app, 10) {
  world.data["app_config"] = Json{
      {"min_build", 0},           {"latest_build", 0},       {"message", ""}, {"allow_server_fallback", true},
      {"tajwid_gold_score", 0.3}, {"tajwid_red_score", 0.2},
  };
  demo::World* w = &world;
  world.fake.on("GET", "/app/config", [w](const Request&) { return td::fake::json(200, w->data["app_config"]); });
  // Lets a developer try e.g. the forced update: curl -X PUT -d '{"min_build": 99}' .../demo/app-config
  world.fake.on("PUT", "/demo/app-config", [w](const Request& r) {
    Json change = Json::parse(r.body, nullptr, false);
    if (!change.is_object()) return td::fake::detail(400, "body must be a JSON object");
    for (auto& [k, v] : change.items()) w->data["app_config"][k] = v;
    return td::fake::json(200, w->data["app_config"]);
  });
  world.fake.on("GET", "/health", td::fake::json(200, {{"status", "ok"}}));
}
