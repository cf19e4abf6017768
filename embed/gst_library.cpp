/*
 * Opens GStreamer's core and app libraries at run time and fills a table of function pointers from
 * them. load() opens both, resolves the symbols through bind() and initialises GStreamer;
 * gstLibrary() keeps that one result, success or failure, for the rest of the process. An empty
 * error string is what marks the table as usable.
 */
#include "gst_library.h"

#include <dlfcn.h>

namespace td::embed {
namespace {

struct Loaded {
  GstLibrary table{};
  std::string error;  // empty when the table is complete
};

template <typename Fn>
bool bind(void* handle, const char* name, Fn& slot, std::string& error) {
  slot = reinterpret_cast<Fn>(dlsym(handle, name));
  // Keeps the first missing name while binding goes on: with gst_buffer_map and gst_buffer_unmap
  // both absent, the error names gst_buffer_map.
  if (slot == nullptr && error.empty()) error = std::string("GStreamer tidak punya ") + name;
  return slot != nullptr;
}

Loaded load() {
  Loaded out;
  // Global, as a linked library would be: the plug-ins GStreamer opens later resolve against it.
  // Never closed: its threads and types live as long as the process.
  void* core = dlopen("libgstreamer-1.0.so.0", RTLD_NOW | RTLD_GLOBAL);
  void* app = core != nullptr ? dlopen("libgstapp-1.0.so.0", RTLD_NOW | RTLD_GLOBAL) : nullptr;
  if (app == nullptr) {
    // If the core failed to open, the app library was not tried, so dlerror() still holds the
    // core's message.
    const char* why = dlerror();
    out.error = std::string("GStreamer tidak dapat dimuat: ") + (why != nullptr ? why : "?");
    return out;
  }
  GstLibrary& t = out.table;
  std::string& e = out.error;
  decltype(&::gst_init_check) initCheck = nullptr;
  bind(core, "gst_init_check", initCheck, e);
  bind(core, "gst_parse_launch", t.parseLaunch, e);
  bind(core, "gst_element_get_bus", t.elementGetBus, e);
  bind(core, "gst_element_set_state", t.elementSetState, e);
  bind(core, "gst_bin_get_by_name", t.binGetByName, e);
  bind(core, "gst_bus_set_sync_handler", t.busSetSyncHandler, e);
  bind(core, "gst_message_parse_error", t.messageParseError, e);
  bind(core, "gst_mini_object_unref", t.miniObjectUnref, e);
  bind(core, "gst_object_unref", t.objectUnref, e);
  bind(core, "gst_sample_get_buffer", t.sampleGetBuffer, e);
  bind(core, "gst_buffer_map", t.bufferMap, e);
  bind(core, "gst_buffer_unmap", t.bufferUnmap, e);
  bind(app, "gst_app_sink_pull_sample", t.appSinkPullSample, e);
  bind(app, "gst_app_sink_set_callbacks", t.appSinkSetCallbacks, e);
  // Must precede the call below: initCheck itself may be the symbol that was not found, and so
  // null.
  if (!e.empty()) return out;
  GError* initError = nullptr;
  if (!initCheck(nullptr, nullptr, &initError)) {
    e = std::string("GStreamer tidak dapat dimulai: ") + (initError != nullptr ? initError->message : "?");
    g_clear_error(&initError);
  }
  return out;
}

}  // namespace

const GstLibrary* gstLibrary(std::string* error) {
  // C++ runs this initialiser once even when threads race here; the others wait until it finishes.
  static const Loaded loaded = load();
  if (!loaded.error.empty()) {
    if (error != nullptr) *error = loaded.error;
    return nullptr;
  }
  return &loaded.table;
}

}  // namespace td::embed
