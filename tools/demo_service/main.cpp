// demo_service [--port 8765] [--host 127.0.0.1] [--wa-off] [--tone-model]: the fake service with a small
// demo world, for running the application by hand. --wa-off serves sign-in by WhatsApp code as
// switched off. --tone-model serves the synthetic tone model and its references in place of the
// speech model trained on espeak-ng's voice (the tones of make_demo_wav without --speech; a build
// accepts it when configured with -DTADARIMA_DEMO_MODEL=tones).
#include <glib-unix.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "world.h"

namespace {

void usage(FILE* to) {
  std::fprintf(to, "usage: demo_service [--port 8765] [--host 127.0.0.1] [--wa-off] [--tone-model]\n");
}

gboolean quit(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  td::fake::Options options;
  options.port = 8765;
  options.quiet = false;
  bool waOff = false;
  bool toneModel = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      usage(stdout);
      return 0;
    }
    if (arg == "--wa-off") {
      waOff = true;
      continue;
    }
    if (arg == "--tone-model") {
      toneModel = true;
      continue;
    }
    if ((arg == "--port" || arg == "--host") && i + 1 < argc) {
      std::string value = argv[++i];
      if (arg == "--host") {
        options.host = value;
        continue;
      }
      unsigned port = 0;
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
      if (ec != std::errc() || end != value.data() + value.size() || port > 65535) {
        std::fprintf(stderr, "demo_service: bad port %s\n", value.c_str());
        return 2;
      }
      options.port = static_cast<std::uint16_t>(port);
      continue;
    }
    usage(stderr);
    return 2;
  }

  try {
    td::fake::FakeService fake(options);
    demo::World world{fake};
    world.data["wa"] = !waOff;
    world.data["tone_model"] = toneModel;
    demo::installAll(world);

    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_unix_signal_add(SIGINT, quit, loop);
    g_unix_signal_add(SIGTERM, quit, loop);
    std::printf("listening on %s\n", fake.baseUrl().c_str());
    std::fflush(stdout);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "demo_service: %s\n", e.what());
    return 1;
  }
  return 0;
}
