// From a word hit delivered to the reading session until its word is repainted in the page view:
// the hit crosses the engine's stream, the session marks it, the screen updates the pager, and
// the next frame paints the page view (an offscreen window). Runs under a display (xvfb-run -a bin/bench_reading).
//
// readingMemory: the process's resident memory with the reading screen open on the real on-device
// engine (the worker, ONNX Runtime and the model) after 30 s of audio, against the same process
// before the screen opened. The model is the synthetic one, or TD_BENCH_MODEL's; the phoneme
// reference holds the page's words, and with TD_BENCH_PHONEMES (a Mushaf's reference, such as
// third_party/speech/mushaf_phonemes.json) that Mushaf's words too, as the application's does. Run
// it alone (--benchmark_filter=readingMemory), since the other benchmark's session stays in the
// process.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <gtkmm/main.h>
#include <gtkmm/offscreenwindow.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "alignment/on_device_engine.h"
#include "alignment/ort_runtime.h"
#include "auth/auth.h"
#include "core/paths.h"
#include "fake_service/fake_service.h"
#include "fake_service/routes/routes.h"
#include "mushaf/reading_screen.h"
#include "net/net.h"
#include "support/loop.h"
#include "synth_model.h"
#include "ui/app_context.h"
#include "ui/navigator.h"
#include "ui/settings.h"
#include "ui/theme.h"

namespace {

using td::fake::Json;

class LoopEngine : public td::AlignmentEngine {
public:
  td::Stream<td::WordHit> stream;
  td::Task<void> start(std::vector<std::int64_t>) override { co_return; }
  td::Stream<td::WordHit> feed(std::vector<std::uint8_t>) override { return stream; }
  td::Task<void> anchor(std::vector<std::int64_t>) override { co_return; }
  td::Task<void> stop() override {
    stream.close();
    co_return;
  }
  td::Stream<td::WordHit> hits() override { return stream; }
};

class SilentRecorder : public td::embed::AudioRecorder {
public:
  std::function<void(const std::vector<std::uint8_t>&)> onChunk;
  bool hasPermission() override { return true; }
  bool start(std::function<void(const std::vector<std::uint8_t>&)> chunk, std::function<void(const std::string&)>,
             std::string*) override {
    onChunk = std::move(chunk);
    return true;
  }
  void stop() override {}
  bool isRecording() const override { return true; }
};

// Page 100: 15 lines of 9 words and an ayah sign, Amiri standing in for the page's font.
struct Session {
  td::fake::FakeService fake;
  std::string docs;
  std::optional<td::Auth> auth;
  std::optional<td::AppContext> context;
  SilentRecorder recorder;
  std::shared_ptr<LoopEngine> engine = std::make_shared<LoopEngine>();
  Gtk::OffscreenWindow window;
  std::unique_ptr<td::ui::Navigator> nav;
  td::ReadingScreen* screen = nullptr;

  // With a model path: the real on-device engine on that model, each word of the page two tokens.
  explicit Session(std::optional<std::string> model = std::nullopt) {
    char tmpl[] = "/tmp/td-bench-reading-XXXXXX";
    docs = g_mkdtemp(tmpl);
    td::setDocumentsDirectory(docs);
    td::setBaseUrl(fake.baseUrl());
    td::fake::routes::installDefaults(fake);
    std::filesystem::create_directories(docs + "/mushaf_fonts");
    std::filesystem::copy_file("/usr/share/fonts/opentype/fonts-hosny-amiri/Amiri-Regular.ttf",
                               docs + "/mushaf_fonts/QCF2100.ttf");
    Json words = Json::array();
    Json ids = Json::array();
    int id = 100001;
    for (int line = 1; line <= 15; ++line) {
      for (int w = 0; w < 9; ++w) {
        ids.push_back(id);
        words.push_back({{"word_id", id++}, {"line", line}, {"glyph", "ٱلرَّحْمَٰنِ "}, {"surah", 2}, {"ayah", line + 1}});
      }
      words.push_back({{"line", line}, {"glyph", "۝١ "}, {"surah", 2}, {"ayah", line + 1}});
    }
    fake.on("GET", "/pages/100", td::fake::json(200, {{"page", 100}, {"font", "QCF2100"}, {"words", words}}));
    fake.on("GET", "/words", td::fake::json(200, {{"word_ids", ids}}));
    auth.emplace(td::test::await(td::Auth::load(td::Prefs::Options{docs, td::Prefs::Secrets::kOff})));
    td::test::await(auth->save("tok-7", 7, "Ani"));
    context.emplace(*auth);

    td::ReadingDeps deps;
    deps.audioRecorder = [this] { return &recorder; };
    deps.loadTokens = []() -> td::Task<std::optional<td::MushafTokens>> { co_return td::MushafTokens{}; };
    deps.modelReady = [] { return true; };
    deps.modelFile = [] { return std::string(); };
    deps.loadTajwid = []() -> td::Task<std::optional<td::TajwidMap>> { co_return std::nullopt; };
    deps.downloadTajwid = []() -> td::Task<td::TajwidMap> { co_return td::TajwidMap{}; };
    deps.onDeviceEngine = [this](std::string, td::MushafTokens, std::optional<td::TajwidMap>) {
      return std::shared_ptr<td::AlignmentEngine>(engine);
    };
    if (model) {
      std::string tokens = "{";
      if (const char* mushaf = std::getenv("TD_BENCH_PHONEMES"); mushaf && *mushaf) {
        std::ifstream in(mushaf);
        tokens.assign(std::istreambuf_iterator<char>(in), {});
        tokens.erase(tokens.find_last_of('}'));
        tokens += ",";
      }
      for (int w = 0; w < 135; ++w)
        tokens += (w ? ",\"" : "\"") + std::to_string(100001 + w) + "\":[" + std::to_string(1 + w % 15) + "," +
                  std::to_string(1 + (w + 7) % 15) + "]";
      tokens += "}";
      deps.loadTokens = [tokens]() -> td::Task<std::optional<td::MushafTokens>> {
        co_return td::MushafTokens::parse(tokens);
      };
      deps.modelFile = [model] { return *model; };
      deps.onDeviceEngine = [](std::string path, td::MushafTokens t, std::optional<td::TajwidMap> tajwid) {
        return std::shared_ptr<td::AlignmentEngine>(
            std::make_shared<td::OnDeviceAlignmentEngine>(std::move(path), std::move(t), std::move(tajwid)));
      };
    }
    deps.remoteEngine = [this](std::string, td::RemoteAlignmentOptions) {
      return std::shared_ptr<td::AlignmentEngine>(engine);
    };
    deps.alignUri = [] { return td::wsAlignUri(); };
    td::ReadingArgs args{100, 100, std::int64_t{1}, false, 0.3, 0.2, false, std::nullopt};

    nav = std::make_unique<td::ui::Navigator>();
    window.add(nav->widget());
    window.set_default_size(700, 1000);
    window.show_all();
    td::spawn(nav->push(td::ui::InstantRoute<>([context = *context, args, deps](td::ui::Navigator&) {
      return std::make_unique<td::ReadingScreen>(context, args, deps);
    })));
    screen = dynamic_cast<td::ReadingScreen*>(nav->visiblePage());
    td::test::runUntil(
        [&] {
          auto* pager = screen->pager();
          auto* view = pager ? pager->currentView() : nullptr;
          return view && view->painter() != nullptr;
        },
        std::chrono::seconds(120));
    td::test::runFor(std::chrono::milliseconds(200));
  }
  ~Session() {
    nav.reset();
    td::test::runFor(std::chrono::milliseconds(100));
    std::filesystem::remove_all(docs);
  }
};

void hitToRepaint(benchmark::State& state) {
  static Session* s = new Session;
  if (!s->screen || !s->screen->pager() || !s->screen->pager()->currentView()) {
    state.SkipWithError("the reading screen did not start");
    return;
  }
  bool painted = false;
  auto drawn = s->screen->pager()->currentView()->signal_draw().connect(
      [&painted](const Cairo::RefPtr<Cairo::Context>&) {
        painted = true;
        return false;
      },
      true);
  std::int64_t next = 0;
  const auto& reading = s->screen->state();
  for (auto _ : state) {
    td::WordHit h;
    h.wordId = 100001 + (next++ % 135);
    h.confidence = 0.9;
    const auto before = reading.hitCount();
    s->engine->stream.add(h);
    // The listener marks the word and updates the pager in the same step that queues the hit.
    while (reading.hitCount() == before) g_main_context_iteration(nullptr, TRUE);
    // Then the frame that paints the page with the word read.
    painted = false;
    while (!painted) g_main_context_iteration(nullptr, TRUE);
  }
  drawn.disconnect();
}
BENCHMARK(hitToRepaint)->Unit(benchmark::kMicrosecond);

double residentMb() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

void readingMemory(benchmark::State& state) {
  const char* env = std::getenv("TD_BENCH_MODEL");
  const std::string model = env && *env ? env : TD_SYNTH_MODEL_PATH;
  td::OrtRuntime::setLibraryPath(std::string(TD_TEST_BIN_DIR) + "/lib/libonnxruntime.so.1.22.0");
  for (auto _ : state) {
    td::test::runFor(std::chrono::milliseconds(200));
    const double before = residentMb();
    auto* s = new Session(model);
    td::test::runUntil([&] { return static_cast<bool>(s->recorder.onChunk); }, std::chrono::seconds(120));
    if (!s->recorder.onChunk) {
      state.SkipWithError("the reading screen did not start recording");
      return;
    }
    // 30 s of audio at the recorder's pace of 100 ms chunks, a tone in every other second.
    for (int i = 0; i < 300; ++i) {
      std::vector<std::uint8_t> chunk(3200, 0);
      if ((i / 10) % 2 == 0)
        for (int k = 0; k < 1600; ++k) {
          const auto v = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * kSynthToneHz[1 + i % 15] * k / 16000.0));
          chunk[2 * k] = static_cast<std::uint8_t>(v & 0xff);
          chunk[2 * k + 1] = static_cast<std::uint8_t>((v >> 8) & 0xff);
        }
      s->recorder.onChunk(chunk);
      td::test::runFor(std::chrono::milliseconds(5));
    }
    td::test::runFor(std::chrono::milliseconds(500));
    const double open = residentMb();
    state.counters["before_mb"] = before;
    state.counters["open_mb"] = open;
    state.counters["screen_mb"] = open - before;
    // Kept: the worker and its model live as long as the process, as in the application.
    (void)s;
  }
}
BENCHMARK(readingMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "bench_reading needs a display (xvfb-run -a)\n");
    return 1;
  }
  Gtk::Main::init_gtkmm_internals();
  td::AppTheme::install();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
