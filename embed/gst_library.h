#pragma once
// GStreamer, opened on first use. Only the recorder needs it: linked into the launcher, it made every
// start load and initialise a dozen libraries (and read the plug-in registry) the first frame never
// uses. The headers give the types; the calls go through this table.
#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <string>

namespace td::embed {

struct GstLibrary {
  decltype(&::gst_parse_launch) parseLaunch;
  decltype(&::gst_element_get_bus) elementGetBus;
  decltype(&::gst_element_set_state) elementSetState;
  decltype(&::gst_bin_get_by_name) binGetByName;
  decltype(&::gst_bus_set_sync_handler) busSetSyncHandler;
  decltype(&::gst_message_parse_error) messageParseError;
  decltype(&::gst_mini_object_unref) miniObjectUnref;
  decltype(&::gst_object_unref) objectUnref;
  decltype(&::gst_sample_get_buffer) sampleGetBuffer;
  decltype(&::gst_buffer_map) bufferMap;
  decltype(&::gst_buffer_unmap) bufferUnmap;
  decltype(&::gst_app_sink_pull_sample) appSinkPullSample;
  decltype(&::gst_app_sink_set_callbacks) appSinkSetCallbacks;
};

// The library, opened and initialised on the first call (any thread); the same table afterwards.
// nullptr, with `error` set, when it cannot be opened; later calls fail the same way.
const GstLibrary* gstLibrary(std::string* error = nullptr);

}  // namespace td::embed
