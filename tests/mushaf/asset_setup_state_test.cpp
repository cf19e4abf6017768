// The first-run setup without widgets, against the fake service: the pages of the assignments, the
// steps' progress, time limits and retries, the on-device assets with and without the server
// fallback, a lapsed session, and the friendly causes.
#include <gtest/gtest.h>

#include "core/errors.h"
#include "core/scheduler.h"
#include "mushaf/asset_setup_state.h"
#include "setup_fixture.h"

namespace td {
namespace {

using Phase = AssetSetupScreenState::Phase;
using StepState = AssetSetupScreenState::StepState;
using test::await;
using test::readBytes;
using test::runUntil;

// What one redraw showed.
struct Shot {
  // Copied at the redraw, because the state moves on and a test reads the whole sequence only
  // after the run.
  Phase phase;
  int step;
  std::string fontsDetail;
  // Empty stands for a bar without a value, which differs from a bar at 0.
  std::optional<double> progress;
  std::string modelDetail;
};

// Records what the setup asks of its view.
struct RecordingHost : AssetSetupHost {
  // Empty until the fixture sets it, so a redraw asked for before that is ignored.
  std::function<void()> onRebuild;
  std::vector<std::string> messages;
  int logouts = 0;
  bool shown() const override { return true; }
  void rebuild() override {
    if (onRebuild) onRebuild();
  }
  void showMessage(std::string text) override { messages.push_back(std::move(text)); }
  void logout() override { ++logouts; }
};

// Puts a hand-driven clock in place of the real scheduler for its own lifetime, so limits of 30 s
// and 120 s pass at once. Create it before the run whose timers it must drive. The destructor
// unregisters the clock before the member dies, so the scheduler is not left pointing at it.
struct ScopedScheduler {
  FakeScheduler clock;
  ScopedScheduler() { setScheduler(&clock); }
  ~ScopedScheduler() { setScheduler(nullptr); }
  // Moves the clock first and drains the loop after, so that work queued by the timers that fired
  // can run before the test reads the state.
  void advance(Millis d) {
    clock.advance(d);
    test::drain();
  }
};

// Drives one setup state against the fake server and keeps a shot of each redraw. Steps are
// numbered 0 for the fonts, 1 for the phoneme reference and 2 for the model, in the order they
// run.
class AssetSetupState : public test::SetupFixture {
protected:
  void SetUp() override {
    SetupFixture::SetUp();
    // The base fixture has to be set up first, as the state is built on its context.
    state = AssetSetupScreenState::create(*context, host);
    host.onRebuild = [this] {
      shots.push_back({state->phase, state->step, state->fontsDetail, state->progress, state->detailOf(2)});
    };
  }
  void TearDown() override {
    // The state is disposed of while the context still exists; the base fixture goes last.
    state->dispose();
    state.reset();
    SetupFixture::TearDown();
  }
  // Runs the setup to its end (done or error).
  void runToEnd() {
    // The 30 s are real time here, so a test that installs the fake clock waits for its run by
    // other means.
    auto run = state->run();
    await(run, std::chrono::seconds(30));
  }
  std::vector<StepState> steps() const { return {state->stateOf(0), state->stateOf(1), state->stateOf(2)}; }
  // Only redraws made while downloading count, which leaves out the last one of a run, showing
  // done or error with the step number still set.
  std::vector<Shot> shotsOfStep(int step) const {
    std::vector<Shot> out;
    for (const auto& s : shots)
      if (s.step == step && s.phase == Phase::downloading) out.push_back(s);
    return out;
  }

  RecordingHost host;
  std::shared_ptr<AssetSetupScreenState> state;
  // Neither SetUp nor TearDown clears it, so a test that calls them again keeps the earlier
  // redraws.
  std::vector<Shot> shots;
  // An alias, so setting it to 0 resets the host's own count.
  int& logouts = host.logouts;
};

TEST_F(AssetSetupState, PagesOfOverlappingTasksOnceEachWithTheirProgressThenTheModelAndTheOutcomeSaved) {
  // The ranges outside the Mushaf or running backwards name no fonts and are left out.
  assign({{3, 5}, {4, 6}, {0, 2}, {600, 610}, {9, 7}});
  runToEnd();
  // Pages 3 to 5 and 4 to 6 merge into 3, 4, 5, 6, and each page is asked for once, in rising
  // order.
  EXPECT_EQ(fontRequests(), (std::vector<std::string>{"QCF2003.ttf", "QCF2004.ttf", "QCF2005.ttf", "QCF2006.ttf"}));
  std::vector<std::string> details;
  std::vector<double> bars;
  for (const auto& s : shotsOfStep(0)) {
    // Redraws of this step from before the number of pages is known have no text and would upset
    // the comparison.
    if (s.fontsDetail.empty()) continue;
    details.push_back(s.fontsDetail);
    // A missing value becomes -1, which matches no expected bar and so fails the comparison.
    bars.push_back(s.progress.value_or(-1));
  }
  EXPECT_EQ(details, (std::vector<std::string>{"1/4 halaman", "2/4 halaman", "3/4 halaman", "4/4 halaman"}));
  // The text names the page being fetched while the bar counts the pages finished: at "3/4
  // halaman" two are finished, so the bar stands at 2/4 = 0.5.
  EXPECT_EQ(bars, (std::vector<double>{0, 0.25, 0.5, 0.75}));
  // The phoneme step has a bar without a value and keeps the pages' count.
  ASSERT_FALSE(shotsOfStep(1).empty());
  EXPECT_EQ(shotsOfStep(1).front().fontsDetail, "4 halaman");
  EXPECT_FALSE(shotsOfStep(1).front().progress);
  // The model's megabytes (a few hundred KB round to 0) and its percentage.
  ASSERT_FALSE(shotsOfStep(2).empty());
  EXPECT_EQ(shotsOfStep(2).back().modelDetail, "0/0 MB · 100%");

  EXPECT_EQ(state->phase, Phase::done);
  EXPECT_EQ(state->title(), "Siap membaca");
  EXPECT_EQ(steps(), (std::vector<StepState>{StepState::done, StepState::done, StepState::done}));
  EXPECT_FALSE(state->tipsRunning());
  EXPECT_TRUE(ModelStore::isReady());
  EXPECT_EQ(readBytes(ModelStore::currentPath()), model);
  EXPECT_EQ(settingsFileText(), R"({"engine":"onDevice","exploreGrid":false})");
  EXPECT_TRUE(auth->assetsReady());
  EXPECT_EQ(readBytes(reference::storedPath(MushafTokens::kFileName)), kTokens);
}

TEST_F(AssetSetupState, WithoutAssignmentsAndWithAStoredModelBothStepsEndAtOnce) {
  // The file has to be in place before the run, which then makes no request for the model.
  std::filesystem::copy_file(TD_SYNTH_MODEL_PATH, ModelStore::currentPath());
  runToEnd();
  EXPECT_EQ(state->phase, Phase::done);
  EXPECT_TRUE(fontRequests().empty());
  EXPECT_EQ(fake.count("GET", ModelStore::remotePath), 0u);
  for (const auto& s : shots) {
    EXPECT_EQ(s.fontsDetail, "");
    EXPECT_EQ(s.modelDetail, "") << "no megabytes or percentage for a stored model";
  }
  EXPECT_EQ(context->settings->engine, EngineMode::onDevice);
  EXPECT_TRUE(auth->assetsReady());
}

TEST_F(AssetSetupState, AFontTimeOutStopsAtItsPageAndTheRetryResumesThereWhileTheTipsGoOn) {
  assign({{1, 9}});
  // Only the first request for page 8 is held; the retry's request gets the font.
  holdFirst("GET", "/fonts/QCF2008.ttf", fake::bytes(200, "font 8"));
  ScopedScheduler time;
  auto run = state->run();
  // The eighth request means that pages 1 to 7 are finished and page 8 is waiting, so the clock
  // moves only once the stall has begun.
  ASSERT_TRUE(runUntil([&] { return fake.count("GET", "/fonts/*") == 8; }));
  EXPECT_EQ(state->fontsDetail, "8/9 halaman");
  std::vector<int> tips;
  for (int i = 0; i < 5; ++i) {
    time.advance(std::chrono::seconds(6));
    tips.push_back(state->tipIndex);
  }
  ASSERT_TRUE(runUntil([&] { return run.done(); }));
  // The tips turned every 6 s until the limit of 30 s ended the run.
  EXPECT_EQ(tips, (std::vector<int>{1, 2, 3, 4, 4}));
  EXPECT_EQ(state->phase, Phase::error);
  EXPECT_EQ(state->errorText,
            "Koneksi internet terputus atau terlalu lambat. Pastikan WiFi/data aktif dan stabil, "
            "lalu coba lagi.");
  EXPECT_EQ(steps(), (std::vector<StepState>{StepState::failed, StepState::pending, StepState::pending}));
  EXPECT_FALSE(state->tipsRunning());
  EXPECT_FALSE(auth->assetsReady());
  // No settings file may exist after a failed run, since a saved outcome would count as a finished
  // setup.
  EXPECT_FALSE(std::filesystem::exists(context->settings->file()));

  // The retry fetches only from the eighth page on; this time the phoneme reference stalls and the
  // tips go on from where they were, round past the last one.
  holdFirst("GET", MushafTokens::kUrlPath, fake::text(200, kTokens));
  auto retry = state->run();
  // Checked before the loop runs again: starting a retry has to clear the old error at once, not
  // after the first reply.
  EXPECT_EQ(state->phase, Phase::downloading);
  EXPECT_FALSE(state->errorText);
  ASSERT_TRUE(runUntil([&] { return fake.count("GET", MushafTokens::kUrlPath) == 1; }));
  const auto fonts = fontRequests();
  // The first 8 requests belong to the first run, the timed-out one included. What follows is the
  // retry's, and it shows that the seven stored pages are not fetched again.
  EXPECT_EQ(std::vector<std::string>(fonts.begin() + 8, fonts.end()),
            (std::vector<std::string>{"QCF2008.ttf", "QCF2009.ttf"}));
  tips.clear();
  // Twelve turns of 6 s use 72 s of the phoneme reference's limit, which leaves the 48 s advanced
  // below.
  for (int i = 0; i < 12; ++i) {
    time.advance(std::chrono::seconds(6));
    tips.push_back(state->tipIndex);
  }
  // The index was 4 when the first run ended. Eleven turns bring it to 15, the last tip, and the
  // twelfth wraps to 0.
  EXPECT_EQ(tips, (std::vector<int>{5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0}));

  // 120 s without the phoneme reference: the server stands in and the setup still ends.
  time.advance(std::chrono::seconds(48));
  ASSERT_TRUE(runUntil([&] { return retry.done(); }));
  EXPECT_EQ(state->phase, Phase::done);
  // Without the phoneme reference the model is not tried either, so both steps are put off and no
  // model request is made.
  EXPECT_EQ(steps(), (std::vector<StepState>{StepState::done, StepState::later, StepState::later}));
  EXPECT_EQ(state->detailOf(2), "menyusul");
  EXPECT_EQ(fake.count("GET", ModelStore::remotePath), 0u);
  EXPECT_TRUE(logged("[setup] aset on-device gagal → server dulu: TimeoutException"));
  EXPECT_EQ(settingsFileText(), R"({"engine":"server","exploreGrid":false})");
  EXPECT_TRUE(auth->assetsReady());
}

TEST_F(AssetSetupState, OnDeviceFailuresFallBackToTheServerOnlyWhenTheConfigurationAllowsIt) {
  struct Case {
    const char* name;
    bool fallback;
    bool tokensFail;  // else the model fails
    // The outcome of the first run; the error cases are then run a second time.
    Phase phase;
    std::vector<StepState> steps;
    std::optional<std::string> errorText;
  } cases[] = {
      {"tokens 404, no fallback",
       false,
       true,
       Phase::error,
       {StepState::done, StepState::failed, StepState::pending},
       "Unduhan terputus sebelum selesai. Periksa koneksi internet, lalu coba lagi."},
      {"model 503, no fallback",
       false,
       false,
       Phase::error,
       {StepState::done, StepState::done, StepState::failed},
       "Server sedang sibuk. Tunggu sebentar, lalu coba lagi."},
      {"model 503, fallback",
       true,
       false,
       Phase::done,
       {StepState::done, StepState::done, StepState::later},
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh context, state and server. The test framework has already called
    // SetUp once and will call TearDown after the last case, so the pairs stay balanced.
    TearDown();
    SetUp();
    // Set after SetUp, which would otherwise replace the context that holds it.
    context->config->allowServerFallback = c.fallback;
    if (c.tokensFail)
      fake.on("GET", MushafTokens::kUrlPath, fake::detail(404, "tidak ada"));
    else
      fake.on("GET", ModelStore::remotePath, fake::empty(503));
    runToEnd();
    EXPECT_EQ(state->phase, c.phase);
    EXPECT_EQ(steps(), c.steps);
    EXPECT_EQ(state->errorText, c.errorText);
    if (c.phase == Phase::error) {
      // Nothing saved: the root brings the user back here, where "Coba lagi" finishes the setup.
      EXPECT_FALSE(std::filesystem::exists(context->settings->file()));
      EXPECT_FALSE(auth->assetsReady());
      EXPECT_EQ(context->settings->engine, EngineMode::onDevice);
      // Both routes are restored whichever one failed, and the same state is run again, as a retry
      // would do.
      fake.serveBlob(ModelStore::remotePath, model);
      fake.on("GET", MushafTokens::kUrlPath, fake::text(200, kTokens, "application/json"));
      runToEnd();
      EXPECT_EQ(state->phase, Phase::done);
      EXPECT_EQ(settingsFileText(), R"({"engine":"onDevice","exploreGrid":false})");
    } else {
      EXPECT_EQ(state->detailOf(2), "menyusul");
      EXPECT_EQ(settingsFileText(), R"({"engine":"server","exploreGrid":false})");
    }
    // Holds for every case: either the fallback let the first run finish or the retry did.
    EXPECT_TRUE(auth->assetsReady());
  }
}

TEST_F(AssetSetupState, AssignmentFailures) {
  struct Case {
    int status;
    int logouts;
    std::optional<Phase> phase;  // nullopt: no error shown, the run just stops
    std::optional<std::string> errorText;
  } cases[] = {
      {401, 1, Phase::downloading, std::nullopt},
      {503, 0, Phase::error, "Server sedang sibuk. Tunggu sebentar, lalu coba lagi."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    // The host is shared by the cases, so the logout counted for the 401 would otherwise carry
    // over to the 503.
    logouts = 0;
    fake::routes::on(fake, fake::routes::kAssignments, fake::detail(c.status, "ditolak"));
    runToEnd();
    EXPECT_EQ(logouts, c.logouts);
    // After a 401 the phase stays at downloading with no error text, because the session's end is
    // handed to the host's logout. A 503 keeps the session and shows its cause.
    EXPECT_EQ(state->phase, c.phase);
    EXPECT_EQ(state->errorText, c.errorText);
    EXPECT_FALSE(state->tipsRunning());
    // The assignments decide which pages are needed, so no font may be requested when they fail.
    EXPECT_TRUE(fontRequests().empty());
    EXPECT_FALSE(auth->assetsReady());
  }
}

TEST_F(AssetSetupState, LeavingTheScreenDuringTheFontsEndsTheRunAtTheNextPageWithoutSaving) {
  assign({{1, 3}});
  // The first font is answered at once and the second 300 ms late, which leaves time to dispose of
  // the state while that request is under way.
  fake.script(fontsRoute, {fake::Fault::none, fake::Fault::delayHead(std::chrono::milliseconds(300))});
  auto run = state->run();
  ASSERT_TRUE(runUntil([&] { return fake.count("GET", "/fonts/*") == 2; }));
  // TearDown disposes of the state again, so dispose has to bear a second call.
  state->dispose();
  ASSERT_TRUE(runUntil([&] { return run.done(); }));
  // Gives a stray request for page 3 or the phoneme reference time to arrive before the counts are
  // checked.
  test::runFor(std::chrono::milliseconds(100));
  EXPECT_EQ(fontRequests(), (std::vector<std::string>{"QCF2001.ttf", "QCF2002.ttf"}));
  // The page under way is still stored, so a later setup need not fetch it again.
  EXPECT_TRUE(std::filesystem::exists(MushafFontManager::fileFor(2)));
  EXPECT_EQ(fake.count("GET", MushafTokens::kUrlPath), 0u);
  EXPECT_FALSE(std::filesystem::exists(context->settings->file()));
  EXPECT_FALSE(auth->assetsReady());
  EXPECT_FALSE(state->tipsRunning());
}

TEST(AssetSetupCauses, FirstMatchingRowOfTheErrorsText) {
  const std::string net =
      "Koneksi internet terputus atau terlalu lambat. Pastikan WiFi/data aktif dan stabil, lalu coba lagi.";
  const std::string space = "Ruang penyimpanan HP tidak cukup. Kosongkan sebagian ruang, lalu coba lagi.";
  const std::string perm = "Aplikasi belum diizinkan menyimpan file. Periksa izin penyimpanan, lalu coba lagi.";
  const std::string broken =
      "Berkas terunduh tidak utuh (kemungkinan koneksi terputus di tengah jalan). Coba lagi "
      "dengan koneksi yang stabil.";
  const std::string busy = "Server sedang sibuk. Tunggu sebentar, lalu coba lagi.";
  const std::string other = "Unduhan terputus sebelum selesai. Periksa koneksi internet, lalu coba lagi.";
  // The texts are held by reference, so the strings above have to outlive the table.
  struct Case {
    std::exception_ptr error;
    const std::string& shown;
  } cases[] = {
      {std::make_exception_ptr(TimeoutException(30000, "Future not completed")), net},
      {std::make_exception_ptr(ConnectionError("Could not connect to 127.0.0.1: Connection refused")), net},
      // The transport's own words name no English cause; its kind is the cause.
      {std::make_exception_ptr(ConnectionError("Tidak bisa terhubung ke 127.0.0.1: sambungan ditolak")), net},
      {std::make_exception_ptr(ResponseTooLarge(1000)), other},
      {std::make_exception_ptr(Exception("Network is UNREACHABLE (503)")), net},  // row 1 before row 5
      {std::make_exception_ptr(Exception("write failed: No space left on device")), space},
      {std::make_exception_ptr(Exception("Error opening file: Permission denied")), perm},
      {std::make_exception_ptr(StateError("Checksum mismatch")), broken},
      {std::make_exception_ptr(StateError("SHA-256 tidak cocok")), broken},
      // "mushaf" holds "sha" but is no digest.
      {std::make_exception_ptr(ApiStatusException(503, "gagal unduh fonem mushaf (503)")), busy},
      {std::make_exception_ptr(ApiStatusException(404, "gagal unduh fonem mushaf (404)")), other},
      {std::make_exception_ptr(ApiStatusException(503, "GET /me/assignments → 503")), busy},
      {std::make_exception_ptr(Exception("font halaman 8 → 404")), other},
      {std::make_exception_ptr(std::runtime_error("")), other},
  };
  // The first matching row wins and case is ignored, as the capitals in UNREACHABLE show. A text
  // that matches no row, an empty one included, gives the general cause.
  for (const auto& c : cases) EXPECT_EQ(AssetSetupScreenState::friendlyCause(c.error), c.shown) << errorText(c.error);
}

TEST(AssetSetupPages, RangesWithinTheMushafOnly) {
  auto task = [](int a, int b) {
    api::TugasItem t;
    t.pageStart = a;
    t.pageEnd = b;
    return t;
  };
  // Two groups, to show that pages are merged and sorted across groups and not only within one.
  std::vector<api::TugasGroup> groups(2);
  groups[0].tugas = {task(603, 604), task(5, 5), task(-3, 2)};
  groups[1].tugas = {task(604, 605), task(2, 1), task(1, 1), task(5, 6)};
  // A range with one end outside is dropped whole, not clipped: -3 to 2 does not contribute page
  // 2, and 604 comes from 603 to 604, not from 604 to 605. Page 5 is named twice but listed once.
  EXPECT_EQ(AssetSetupScreenState::pagesOf(groups), (std::vector<int>{1, 5, 6, 603, 604}));
}

}  // namespace
}  // namespace td
