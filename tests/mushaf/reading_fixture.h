#pragma once
// A reading session against the fake service with a recording fake engine, a scripted recorder
// plug-in, a recording host, the fake clock and a context of the test's own.
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "auth/auth.h"
#include "core/completer.h"
#include "core/final_work.h"
#include "core/paths.h"
#include "core/scheduler.h"
#include "fake_service/fake_service.h"
#include "fake_service/routes/routes.h"
#include "mushaf/reading_state.h"
#include "mushaf/tajwid_tally.h"
#include "net/net.h"
#include "support/loop.h"
#include "ui/app_context.h"
#include "ui/settings.h"

namespace td::test {

namespace routes = td::fake::routes;
using fake::Json;

class FakeEngine : public AlignmentEngine {
public:
  explicit FakeEngine(std::string kind) : kind(std::move(kind)) {}
  std::string kind;
  RemoteAlignmentOptions options;  // remote only
  bool hadTajwid = false;
  std::vector<std::vector<std::int64_t>> starts, anchors;
  std::size_t fed = 0;
  int stops = 0;
  std::optional<std::string> failStart;
  std::optional<Completer<>> startGate;  // start waits for it when set
  std::vector<WordHit> flushOnStop;      // the aligner's last words, emitted by stop
  Stream<WordHit> stream;

  Task<void> start(std::vector<std::int64_t> ids) override {
    starts.push_back(ids);
    if (startGate) {
      auto gate = startGate->future();
      co_await gate;
    }
    if (failStart) throw Exception(*failStart);
  }
  Stream<WordHit> feed(std::vector<std::uint8_t>) override {
    ++fed;
    return stream;
  }
  Task<void> anchor(std::vector<std::int64_t> ids) override {
    anchors.push_back(std::move(ids));
    co_return;
  }
  Task<void> stop() override {
    if (stops++ > 0) co_return;
    for (auto& h : flushOnStop) stream.add(h);
    stream.close();
    co_return;
  }
  Stream<WordHit> hits() override { return stream; }
  void emit(std::int64_t word, std::optional<std::vector<TajwidObs>> tajwid = std::nullopt) {
    WordHit h;
    h.wordId = word;
    h.confidence = 0.9;
    h.tajwid = std::move(tajwid);
    stream.add(h);
  }
};

class ScriptedRecorder : public embed::AudioRecorder {
public:
  bool permission = true;
  int starts = 0, stops = 0;
  bool recording = false;
  std::function<void(const std::vector<std::uint8_t>&)> onChunk;
  std::function<void(const std::string&)> onError;
  bool hasPermission() override { return permission; }
  bool start(std::function<void(const std::vector<std::uint8_t>&)> chunk, std::function<void(const std::string&)> error,
             std::string*) override {
    ++starts;
    onChunk = std::move(chunk);
    onError = std::move(error);
    recording = true;
    return true;
  }
  void stop() override {
    ++stops;
    recording = false;
  }
  bool isRecording() const override { return recording; }
};

class FakeHost : public ReadingHost {
public:
  int rebuilds = 0, closes = 0, recaps = 0;
  std::vector<std::string> snacks;
  std::optional<ShareCardData> share;
  std::optional<Future<ShareCardData>> fresher;
  std::optional<TartilRecap> recap;
  std::exception_ptr error;
  bool shown() const override { return true; }
  void rebuild() override { ++rebuilds; }
  void close() override { ++closes; }
  void replaceWithShare(ShareCardData d, Future<ShareCardData> f) override {
    share = std::move(d);
    fresher = std::move(f);
  }
  Task<void> showTartilRecap(TartilRecap r) override {
    ++recaps;
    recap = std::move(r);
    co_return;
  }
  void showMessage(std::string text) override { snacks.push_back(std::move(text)); }
  void reportError(std::exception_ptr e) override { error = e; }
};

struct EngineWorld {
  bool tokens = true;
  bool model = true;
  std::vector<std::shared_ptr<FakeEngine>> made;
  int tokenLoads = 0;
  std::shared_ptr<FakeEngine> last() const { return made.empty() ? nullptr : made.back(); }
  // Applied to every engine made from now on.
  std::function<void(FakeEngine&)> prepare;
};

constexpr std::int64_t kUser = 7;  // the fixture's signed-in user
inline const std::string kCoverageRoute = "POST /me/coverage";

// The word ids of a coverage upload, in its order.
inline std::vector<std::int64_t> hitIds(const Json& upload) {
  std::vector<std::int64_t> out;
  for (const auto& h : upload["hits"]) out.push_back(h["word_id"].get<std::int64_t>());
  return out;
}

class ReadingTest : public ::testing::Test {
protected:
  void SetUp() override {
    gchar* d = g_dir_make_tmp("td-reading-XXXXXX", nullptr);
    dir = d;
    g_free(d);
    setBaseUrl(fake.baseUrl());
    // Coverage kept to be sent later stays with this test.
    setAppSupportDirectory(dir + "/support");
    auth.emplace(await(Auth::load(Prefs::Options{dir, Prefs::Secrets::kOff})));
    await(auth->save("tok-7", kUser, "Ani"));
    routes::installDefaults(fake);
    context.emplace(*auth);
    setScheduler(&clock);
  }
  // One clock for the whole program: a request of one test may still hold its timers in the next.
  static FakeScheduler& sharedClock() {
    static FakeScheduler* c = new FakeScheduler;
    return *c;
  }
  void TearDown() override {
    for (auto& s : states) s->dispose();
    states.clear();
    // The sessions' last uploads end here, not in the next test's service.
    advanceUntil([] { return finalWorkPending() == 0; });
    runFor(std::chrono::milliseconds(50));
    setScheduler(nullptr);
    setBaseUrl(std::nullopt);
    setAppSupportDirectory(std::nullopt);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // Runs the loop, moving the clock on in small steps (the client's retry pauses), until `done`.
  // The clock moves only once the loop has had nothing to do for 5 ms: an exchange with the fake
  // still under way on a busy machine would otherwise see seconds of the client's time pass, and
  // meet the quit limit a quiet machine never reaches.
  bool advanceUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 400; ++i) {
      if (runUntilIdle(done)) return true;
      clock.advance(std::chrono::milliseconds(250));
    }
    return done();
  }

  ReadingDeps deps() {
    ReadingDeps d;
    d.audioRecorder = [this]() -> embed::AudioRecorder* { return plugin ? plugin : &recorder; };
    d.loadTokens = [this]() -> Task<std::optional<MushafTokens>> {
      ++world.tokenLoads;
      if (!world.tokens) co_return std::nullopt;
      co_return MushafTokens{};
    };
    d.modelReady = [this] { return world.model; };
    d.modelFile = [] { return std::string("/nonexistent/model.onnx"); };
    d.loadTajwid = []() -> Task<std::optional<TajwidMap>> { co_return TajwidMap{}; };
    d.downloadTajwid = []() -> Task<TajwidMap> { throw Exception("tidak ada"); };
    d.onDeviceEngine = [this](std::string, MushafTokens, std::optional<TajwidMap> t) {
      auto e = std::make_shared<FakeEngine>("onDevice");
      e->hadTajwid = t.has_value();
      if (world.prepare) world.prepare(*e);
      world.made.push_back(e);
      return std::shared_ptr<AlignmentEngine>(e);
    };
    d.remoteEngine = [this](std::string, RemoteAlignmentOptions o) {
      auto e = std::make_shared<FakeEngine>("remote");
      e->options = std::move(o);
      if (world.prepare) world.prepare(*e);
      world.made.push_back(e);
      return std::shared_ptr<AlignmentEngine>(e);
    };
    d.alignUri = [] { return wsAlignUri(); };
    return d;
  }

  ReadingArgs taskArgs(int from = 2, int to = 3) {
    ReadingArgs a{from, to, std::int64_t{11}, false, 0.3, 0.2, false, std::nullopt};
    return a;
  }
  ReadingArgs personalArgs(std::optional<int> initial = std::nullopt) {
    return ReadingArgs{1, 604, std::nullopt, false, 0.3, 0.2, true, initial};
  }

  std::shared_ptr<ReadingScreenState> begin(ReadingArgs args) {
    auto s = std::make_shared<ReadingScreenState>(*context, std::move(args), host, deps());
    states.push_back(s);
    s->initState();
    runUntil([&] { return s->recording() || s->startError(); });
    return s;
  }

  // Coverage bodies the fake received, in order.
  std::vector<Json> uploads() const {
    std::vector<Json> out;
    for (const auto& r : fake.find("POST", "/me/coverage")) out.push_back(r.json());
    return out;
  }

  fake::FakeService fake;
  FakeScheduler& clock = sharedClock();
  std::string dir;
  std::optional<Auth> auth;
  std::optional<AppContext> context;
  ScriptedRecorder recorder;
  embed::AudioRecorder* plugin = nullptr;  // a real recorder in place of the scripted one
  FakeHost host;
  EngineWorld world;
  std::vector<std::shared_ptr<ReadingScreenState>> states;
};

}  // namespace td::test
