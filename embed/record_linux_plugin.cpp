#include "record_linux_plugin.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

#include "gst_library.h"

namespace td::embed {

namespace {

constexpr const char* kCaps = "audio/x-raw,format=S16LE,rate=16000,channels=1";

std::string pipelineFor(const GstAudioRecorder::Source& source) {
  std::string tail = std::string(" ! audioconvert ! audioresample ! ") + kCaps + " ! appsink name=sink";
  switch (source.kind) {
    case GstAudioRecorder::Source::Kind::File:
      // A clocked sink plays the file in real time, as a microphone would deliver it.
      return "filesrc name=src ! wavparse" + tail + " sync=true";
    case GstAudioRecorder::Source::Kind::TestTone:
      return "audiotestsrc is-live=true wave=sine freq=440 volume=0.5" + tail;
    case GstAudioRecorder::Source::Kind::Microphone: break;
  }
  // Never autoaudiosrc: without a sound server it streams silence instead of failing. The live
  // source sets the pace itself: a sink that waited on pulsesrc's clock stalled whenever capture
  // began with a backlog (that clock stood still until the backlog was read, which the waiting sink
  // held up), and the first session heard nothing for a minute.
  return "pulsesrc" + tail + " sync=false";
}

std::string withDetail(std::string text, const std::string& detail) {
  if (!detail.empty()) text += " (" + detail + ")";
  return text;
}

// What the user reads when a source cannot start: what is missing, then GStreamer's own words.
std::string startFailureText(const GstAudioRecorder::Source& source, const std::string& detail) {
  switch (source.kind) {
    case GstAudioRecorder::Source::Kind::File:
      return withDetail("Berkas suara tidak dapat dibuka: " + source.path, detail);
    case GstAudioRecorder::Source::Kind::TestTone: return withDetail("Nada uji tidak dapat dimulai", detail);
    case GstAudioRecorder::Source::Kind::Microphone: break;
  }
  // pulsesrc fails its start only when it cannot reach the sound server.
  return withDetail("Mikrofon tidak ditemukan: server suara PulseAudio tidak dapat dihubungi", detail);
}

// What the user reads when capture fails after its start; `heard` once any audio came.
std::string captureFailureText(const GstAudioRecorder::Source& source, bool heard, const std::string& detail) {
  switch (source.kind) {
    case GstAudioRecorder::Source::Kind::File:
      return withDetail("Berkas suara tidak dapat dibaca: " + source.path, detail);
    case GstAudioRecorder::Source::Kind::TestTone: return withDetail("Nada uji terhenti", detail);
    case GstAudioRecorder::Source::Kind::Microphone: break;
  }
  // A server without a source to record from refuses the stream right after the start.
  if (!heard) return withDetail("Mikrofon tidak ditemukan: server suara tidak memberi sumber rekaman", detail);
  return withDetail("Rekaman mikrofon terhenti", detail);
}

}  // namespace

struct GstAudioRecorder::Session : std::enable_shared_from_this<Session> {
  struct Event {
    enum class Kind { Chunk, End, Error } kind;
    std::vector<std::uint8_t> bytes;
    std::string message;
  };

  const GstLibrary* gst = nullptr;
  GstElement* pipeline = nullptr;
  GstAudioRecorder::Source source;
  std::atomic<bool> heard{false};  // a sample has come
  std::function<void(const std::vector<std::uint8_t>&)> onChunk;
  std::function<void(const std::string&)> onError;
  std::atomic<bool> active{false};
  // A file goes on as silence after its end, as a microphone does: the engine holds its last two
  // seconds until newer audio decides them.
  bool silenceAfterEnd = false;
  guint silenceSource = 0;
  gint64 silenceStart = 0;
  std::int64_t silenceChunks = 0;

  // Streaming thread only.
  std::vector<std::uint8_t> partial;

  std::mutex mutex;
  std::deque<Event> events;
  bool drainScheduled = false;

  ~Session() { teardown(); }

  void teardown() {
    if (silenceSource != 0) g_source_remove(std::exchange(silenceSource, 0));
    if (pipeline == nullptr) return;
    GstBus* bus = gst->elementGetBus(pipeline);
    gst->busSetSyncHandler(bus, nullptr, nullptr, nullptr);
    gst->objectUnref(bus);
    // Joins the streaming threads: no callback runs on this session afterwards.
    gst->elementSetState(pipeline, GST_STATE_NULL);
    gst->objectUnref(pipeline);
    pipeline = nullptr;
  }

  // Any thread. Events reach the UI thread in the order they were posted.
  void post(Event event) {
    bool schedule = false;
    {
      std::lock_guard lock(mutex);
      events.push_back(std::move(event));
      schedule = !std::exchange(drainScheduled, true);
    }
    if (!schedule) return;
    // Not g_main_context_invoke: it runs the function right here, on the streaming thread, whenever
    // this thread can acquire the default context.
    auto* self = new std::shared_ptr<Session>(shared_from_this());
    g_idle_add_full(G_PRIORITY_DEFAULT, drain, self,
                    [](gpointer p) { delete static_cast<std::shared_ptr<Session>*>(p); });
  }

  static gboolean drain(gpointer data) {
    std::shared_ptr<Session> self = *static_cast<std::shared_ptr<Session>*>(data);
    std::deque<Event> batch;
    {
      std::lock_guard lock(self->mutex);
      batch.swap(self->events);
      self->drainScheduled = false;
    }
    for (auto it = batch.begin(); it != batch.end(); ++it) {
      Event& e = *it;
      if (!self->active) break;
      if (e.kind == Event::Kind::Chunk) {
        if (self->onChunk) self->onChunk(e.bytes);
        continue;
      }
      // An error queued behind the end (another streaming thread's) still names what went wrong.
      std::string message = e.message;
      if (e.kind == Event::Kind::End) {
        auto error = std::find_if(std::next(it), batch.end(),
                                  [](const Event& x) { return x.kind == Event::Kind::Error; });
        if (error != batch.end())
          message = error->message;
        else if (auto queued = self->takeQueuedError())
          message = *queued;
        else if (self->silenceAfterEnd) {
          self->teardown();
          self->startSilence();
          break;
        } else
          message = "sumber suara berakhir";
      }
      message = captureFailureText(self->source, self->heard, message);
      self->active = false;
      self->teardown();
      auto onError = std::move(self->onError);
      if (onError) onError(message);
      break;
    }
    return G_SOURCE_REMOVE;
  }

  // Main thread: zero chunks from now on, one per 100 ms of real time.
  void startSilence() {
    silenceStart = g_get_monotonic_time();
    silenceChunks = 0;
    auto* self = new std::shared_ptr<Session>(shared_from_this());
    silenceSource = g_timeout_add_full(G_PRIORITY_DEFAULT, 100, onSilence, self,
                                       [](gpointer p) { delete static_cast<std::shared_ptr<Session>*>(p); });
  }

  static gboolean onSilence(gpointer data) {
    std::shared_ptr<Session> self = *static_cast<std::shared_ptr<Session>*>(data);
    const std::int64_t due = (g_get_monotonic_time() - self->silenceStart) / 100000;
    static const std::vector<std::uint8_t> zeros(kChunkBytes, 0);
    while (self->active && self->silenceChunks < due) {
      ++self->silenceChunks;
      if (self->onChunk) self->onChunk(zeros);
    }
    if (self->active) return G_SOURCE_CONTINUE;
    self->silenceSource = 0;
    return G_SOURCE_REMOVE;
  }

  static GstFlowReturn onSample(GstAppSink* sink, gpointer data) {
    auto* self = static_cast<Session*>(data);
    const GstLibrary& gst = *self->gst;
    GstSample* sample = gst.appSinkPullSample(sink);
    if (sample == nullptr) return GST_FLOW_EOS;
    self->heard = true;
    GstBuffer* buffer = gst.sampleGetBuffer(sample);
    GstMapInfo map;
    if (buffer != nullptr && gst.bufferMap(buffer, &map, GST_MAP_READ)) {
      self->partial.insert(self->partial.end(), map.data, map.data + map.size);
      gst.bufferUnmap(buffer, &map);
    }
    gst.miniObjectUnref(GST_MINI_OBJECT_CAST(sample));
    std::size_t offset = 0;
    while (self->partial.size() - offset >= kChunkBytes) {
      auto begin = self->partial.begin() + static_cast<std::ptrdiff_t>(offset);
      self->post(Event{Event::Kind::Chunk, std::vector<std::uint8_t>(begin, begin + kChunkBytes), {}});
      offset += kChunkBytes;
    }
    self->partial.erase(self->partial.begin(), self->partial.begin() + static_cast<std::ptrdiff_t>(offset));
    return GST_FLOW_OK;
  }

  static void onEos(GstAppSink*, gpointer data) {
    auto* self = static_cast<Session*>(data);
    if (!self->partial.empty()) {
      // The silence that follows starts within the last chunk.
      if (self->silenceAfterEnd) self->partial.resize(kChunkBytes, 0);
      self->post(Event{Event::Kind::Chunk, std::exchange(self->partial, {}), {}});
    }
    self->post(Event{Event::Kind::End, {}, {}});
  }

  // The first error queued and not drained yet, taken out of the queue.
  std::optional<std::string> takeQueuedError() {
    std::lock_guard lock(mutex);
    auto it = std::find_if(events.begin(), events.end(), [](const Event& x) { return x.kind == Event::Kind::Error; });
    if (it == events.end()) return std::nullopt;
    std::string message = std::move(it->message);
    events.erase(it);
    return message;
  }

  // Runs on the thread that posts the message. A failing element posts its error, then sends the
  // end downstream: handled here, the error is queued before that end. A bus watch on the main loop
  // handed it over only when the loop got to it, often after the end had been queued and drained.
  static GstBusSyncReply onBusSync(GstBus*, GstMessage* message, gpointer data) {
    auto* self = static_cast<Session*>(data);
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR && self->active) {
      GError* err = nullptr;
      self->gst->messageParseError(message, &err, nullptr);
      std::string text = err != nullptr ? err->message : "";
      g_clear_error(&err);
      self->post(Event{Event::Kind::Error, {}, std::move(text)});
    }
    // Nothing reads the bus: kept messages would pile up for the whole session.
    return GST_BUS_DROP;
  }
};

GstAudioRecorder::Source GstAudioRecorder::Source::fromEnvironment() {
  Source source;
  const char* file = g_getenv("TADARIMA_AUDIO_FILE");
  if (file != nullptr && *file != '\0') {
    source.kind = Kind::File;
    source.path = file;
  } else if (g_strcmp0(g_getenv("TADARIMA_AUDIO_TEST_TONE"), "1") == 0) {
    source.kind = Kind::TestTone;
  }
  return source;
}

// GStreamer is opened by the first probe or start, not here: the recorder is made at every start.
GstAudioRecorder::GstAudioRecorder(Source source) : source_(std::move(source)) {}

GstAudioRecorder::~GstAudioRecorder() { stop(); }

// A desktop has no microphone permission to refuse (nor a portal that asks for one outside a
// sandbox): what is missing shows when capture starts, in the words of its start failure.
bool GstAudioRecorder::hasPermission() { return true; }

bool GstAudioRecorder::start(std::function<void(const std::vector<std::uint8_t>&)> onChunk,
                             std::function<void(const std::string&)> onError, std::string* error) {
  auto fail = [&](std::string message) {
    if (error != nullptr) *error = std::move(message);
    return false;
  };
  if (isRecording()) return fail("Perekaman sudah berjalan");
  session_.reset();
  std::string loadError;
  const GstLibrary* gst = gstLibrary(&loadError);
  if (gst == nullptr) return fail("Perekam suara tidak tersedia: " + loadError);

  GError* parseError = nullptr;
  GstElement* pipeline = gst->parseLaunch(pipelineFor(source_).c_str(), &parseError);
  if (pipeline == nullptr || parseError != nullptr) {
    // Mostly a plug-in package not installed ("no element \"pulsesrc\"").
    std::string message = withDetail("Perekam suara tidak tersedia: plug-in GStreamer tidak lengkap",
                                     parseError != nullptr ? parseError->message : "");
    g_clear_error(&parseError);
    if (pipeline != nullptr) gst->objectUnref(pipeline);
    return fail(message);
  }
  // The pipeline is a bin (its elements are named above); no cast check, whose type function would
  // be one more symbol to look up.
  GstBin* bin = reinterpret_cast<GstBin*>(pipeline);
  if (source_.kind == Source::Kind::File) {
    GstElement* src = gst->binGetByName(bin, "src");
    g_object_set(src, "location", source_.path.c_str(), nullptr);
    gst->objectUnref(src);
  }

  auto session = std::make_shared<Session>();
  session->gst = gst;
  session->pipeline = pipeline;
  session->source = source_;
  session->onChunk = std::move(onChunk);
  session->onError = std::move(onError);
  session->active = true;
  session->silenceAfterEnd = source_.kind == Source::Kind::File;

  GstElement* sink = gst->binGetByName(bin, "sink");
  GstAppSinkCallbacks callbacks{};
  callbacks.eos = Session::onEos;
  callbacks.new_sample = Session::onSample;
  gst->appSinkSetCallbacks(reinterpret_cast<GstAppSink*>(sink), &callbacks, session.get(), nullptr);
  gst->objectUnref(sink);
  GstBus* bus = gst->elementGetBus(pipeline);
  gst->busSetSyncHandler(bus, Session::onBusSync, session.get(), nullptr);
  gst->objectUnref(bus);

  if (gst->elementSetState(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    std::string message = session->takeQueuedError().value_or("");
    session->active = false;
    session->teardown();
    return fail(startFailureText(source_, message));
  }
  session_ = std::move(session);
  return true;
}

void GstAudioRecorder::stop() {
  if (!session_) return;
  session_->active = false;
  session_->teardown();
  session_.reset();
}

bool GstAudioRecorder::isRecording() const { return session_ && session_->active; }

}  // namespace td::embed

void record_linux_plugin_register_with_registrar(TdEmbedPluginRegistrar* registrar) {
  td::embed::AudioRecorder* plugin = new td::embed::GstAudioRecorder();
  td_embed_plugin_registrar_set_plugin(registrar, plugin,
                                       [](gpointer p) { delete static_cast<td::embed::AudioRecorder*>(p); });
}
