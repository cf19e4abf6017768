// The model and data screen without widgets: what its rows say about the stored files, and its two
// downloads with their progress, outcome messages and the rows that stop reacting meanwhile.
#include <gtest/gtest.h>

#include "mushaf/engine_setup_state.h"
#include "setup_fixture.h"

namespace td {
namespace {

using test::await;
using test::readBytes;
using test::runUntil;

// Each test drives the state object directly and judges it by three things: the rows from items(),
// the public fields, and the snapshots taken at every redraw the state requests.
class EngineSetupState : public test::SetupFixture {
protected:
  // The handler goes in after create, since it reads `state`. It samples rows and bar inside the
  // redraw itself, because values that last only while a download runs are gone once await
  // returns.
  void SetUp() override {
    SetupFixture::SetUp();
    state = EngineSetupScreenState::create(host);
    host.onRebuild = [this] {
      auto rows = state->items();
      shots.push_back({state->busy, state->progress, state->barShown(), rows[0].tappable(), rows[1].tappable()});
    };
  }
  // Undoes SetUp in reverse: the state is disposed and released while the base fixture still
  // stands.
  void TearDown() override {
    state->dispose();
    state.reset();
    SetupFixture::TearDown();
  }
  void refresh() {
    auto r = state->refresh();
    await(r);
  }
  std::string storedTokensPath() const { return reference::storedPath(MushafTokens::kFileName); }

  // Filled by position in SetUp, so a new or moved field must change there too; swapped bools
  // would still compile.
  struct Shot {
    bool busy;
    std::optional<double> progress;
    bool bar;
    bool mushafTappable, modelTappable;
  };
  // Records the redraws the state asks for.
  struct RecordingHost : ui::ScreenHost {
    std::function<void()> onRebuild;
    // Constantly in view, so these tests do not cover a screen that has gone away.
    bool shown() const override { return true; }
    void rebuild() override {
      if (onRebuild) onRebuild();
    }
    // Dropped: outcome texts are checked through state->message instead.
    void showMessage(std::string) override {}
  } host;
  // Declared after host, so it is also destroyed before the host it was created with.
  std::shared_ptr<EngineSetupScreenState> state;
  std::vector<Shot> shots;
};

TEST_F(EngineSetupState, RowsFollowWhatIsStored) {
  struct Case {
    const char* name;
    // An empty string stands for the generated 1234-word file; other text is written as it is.
    const char* tokensFile;  // nullptr: none
    const char* modelFile;   // the model file placed, nullptr: none
    const char* mushafDetail;
    const char* modelDetail;
  } cases[] = {
      {"nothing", nullptr, nullptr, "Belum diunduh · ±1,7 MB", "Belum diunduh · ±73 MB, sekali saja"},
      {"unparseable tokens", "{not json", nullptr, "Belum diunduh · ±1,7 MB", "Belum diunduh · ±73 MB, sekali saja"},
      {"the earlier model alone", nullptr, ModelStore::earlierName, "Belum diunduh · ±1,7 MB",
       "Tersimpan, tidak perlu diunduh lagi"},
      {"both", "", ModelStore::currentName, "1234 kata · tersimpan", "Tersimpan, tidak perlu diunduh lagi"},
  };
  // Builds {"1":[1],"2":[1],...} up to key 1234, which the row must report as "1234 kata".
  std::string many = "{";
  for (int i = 1; i <= 1234; ++i) many += (i > 1 ? ",\"" : "\"") + std::to_string(i) + "\":[1]";
  many += "}";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // gtest has already run SetUp once, so each case first closes the previous fixture; gtest's
    // own TearDown then matches the last SetUp.
    TearDown();
    SetUp();
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // refresh reads it.
    if (c.tokensFile) std::ofstream(storedTokensPath()) << (*c.tokensFile ? c.tokensFile : many.c_str());
    if (c.modelFile) std::filesystem::copy_file(TD_SYNTH_MODEL_PATH, dir_ / "support" / c.modelFile);
    refresh();
    auto rows = state->items();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].title, "Mushaf (teks & token)");
    EXPECT_EQ(rows[0].detail, c.mushafDetail);
    EXPECT_EQ(rows[1].title, "Model pengenal suara");
    EXPECT_EQ(rows[1].detail, c.modelDetail);
    // A stored thing does not react; a missing one does.
    EXPECT_EQ(rows[0].tappable(), !rows[0].ok);
    EXPECT_EQ(rows[1].tappable(), !rows[1].ok);
    // Only the unparseable case gets here: its file must be gone, not just reported as missing.
    if (c.tokensFile && *c.tokensFile) {
      EXPECT_FALSE(std::filesystem::exists(storedTokensPath()));
    }
  }
}

TEST_F(EngineSetupState, ModelDownloadShowsItsBarFromZeroThenTheStoredRow) {
  refresh();
  // Drops redraws caused by refresh, so front() is the download's first.
  shots.clear();
  auto download = state->downloadModel();
  await(download);
  ASSERT_GE(shots.size(), 3u);
  // Busy from the first redraw on, at 0 %, neither row reacting; then the reports.
  EXPECT_TRUE(shots.front().busy);
  // An unset progress would fail here too, as an empty optional never equals 0.0.
  EXPECT_EQ(shots.front().progress, 0.0);
  std::vector<double> seen;
  for (const auto& s : shots)
    if (s.busy) {
      EXPECT_TRUE(s.bar);
      EXPECT_FALSE(s.mushafTappable);
      EXPECT_FALSE(s.modelTappable);
      // A missing progress becomes -1, so 0, 0.5, unset would break the ascending order checked
      // below.
      seen.push_back(s.progress.value_or(-1));
    }
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  // The opening 0 counts as one, so at least two further busy redraws are needed.
  EXPECT_GT(seen.size(), 2u) << "a model of several blocks reports more than once";
  EXPECT_DOUBLE_EQ(seen.back(), 1.0);

  EXPECT_FALSE(state->busy);
  EXPECT_EQ(state->message, "Model siap dipakai.");
  EXPECT_TRUE(state->modelReady);
  EXPECT_FALSE(state->barShown());
  EXPECT_EQ(state->items()[1].detail, "Tersimpan, tidak perlu diunduh lagi");
  EXPECT_FALSE(state->items()[1].tappable());
  EXPECT_TRUE(state->items()[0].tappable());
  EXPECT_EQ(readBytes(ModelStore::currentPath()), model);

  // The phoneme download that follows has no bar of its own, nor the model's last one.
  shots.clear();
  // Starts with progress still at 1.0 from the model, so being busy with a progress value must not
  // be enough to show the bar.
  auto mushaf = state->downloadMushaf();
  await(mushaf);
  ASSERT_FALSE(shots.empty());
  EXPECT_TRUE(shots.front().busy);
  for (const auto& s : shots) EXPECT_FALSE(s.bar);
  EXPECT_EQ(state->progress, 1.0) << "nothing sets it back";
}

TEST_F(EngineSetupState, DownloadOutcomes) {
  struct Case {
    const char* name;
    bool mushaf;
    // An empty function keeps the fixture's own answers.
    std::function<void(fake::FakeService&)> serve;
    std::string message;
    bool ok;
  } cases[] = {
      {"tokens", true, [](fake::FakeService&) {}, "Mushaf siap (3 kata).", true},
      {"tokens 404", true,
       [](fake::FakeService& f) { f.on("GET", MushafTokens::kUrlPath, fake::detail(404, "tidak ada")); },
       "Gagal: Exception: gagal unduh fonem mushaf (404)", false},
      {"model 503", false, [](fake::FakeService& f) { f.on("GET", ModelStore::remotePath, fake::empty(503)); },
       "Gagal: Exception: unduh model gagal (503)", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    c.serve(fake);
    refresh();
    auto download = c.mushaf ? state->downloadMushaf() : state->downloadModel();
    await(download);
    EXPECT_EQ(state->message, c.message);
    EXPECT_FALSE(state->busy);
    // Row 0 is the mushaf and row 1 the model, as in items().
    const auto row = state->items()[c.mushaf ? 0 : 1];
    EXPECT_EQ(row.ok, c.ok);
    EXPECT_EQ(row.tappable(), !c.ok) << "a failed download leaves its row to try again";
  }
}

}  // namespace
}  // namespace td
