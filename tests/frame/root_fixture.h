/*
 * Gives a test its own folder, fake service, session and context, and clears the process-wide
 * settings afterwards. SetUp points the base URL, support folder and model source at the fixture
 * before it loads the session. TearDown undoes that, drains the loop and then deletes the folder,
 * so queued work does not lose its files midway. Tests sign in, place files and set answers before
 * the root's checks run, since the checks read all three.
 */
#pragma once
// A signed-out or signed-in session in a private preference store, the fake service as the base
// URL, a private application-support folder, and a context of the test's own around the session.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "alignment/model_store.h"
#include "alignment/mushaf_tokens.h"
#include "api/app_config.h"
#include "auth/auth.h"
#include "core/log.h"
#include "core/paths.h"
#include "fake_service/fake_service.h"
#include "fake_service/routes/routes.h"
#include "frame/deep_link_service.h"
#include "frame/tadarima_app.h"
#include "net/net.h"
#include "support/log_capture.h"
#include "support/loop.h"
#include "synth_model.h"
#include "ui/app_context.h"
#include "ui/settings.h"

namespace td::test {

class RootFixture : public ::testing::Test, protected LogCapture {
protected:
  void SetUp() override {
    // The process id separates parallel test runs, the counter the tests within one: process 4321
    // gets td-root-4321-0, then td-root-4321-1.
    dir_ = std::filesystem::temp_directory_path() /
           ("td-root-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
    std::filesystem::create_directories(dir_ / "support");
    setAppSupportDirectory((dir_ / "support").string());
    setBaseUrl(fake.baseUrl());
    ModelStore::setBaseUrlSource([this] { return fake.baseUrl(); });
    TadarimaAppState::resetAssetProbe();
    DeepLinkService::resetForTests();
    captureLogs();
    auth = std::make_unique<Auth>(await(Auth::load(Prefs::Options{(dir_ / "prefs").string(), Prefs::Secrets::kOff})));
    context.emplace(*auth);
  }
  void TearDown() override {
    stopLogs();
    setBaseUrl(std::nullopt);
    setAppSupportDirectory(std::nullopt);
    ModelStore::setBaseUrlSource(nullptr);
    TadarimaAppState::resetAssetProbe();
    DeepLinkService::resetForTests();
    drain();
    // With an error code, a failed removal does not throw out of TearDown.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Passing false leaves the first-run flag unset, which leads to the asset setup.
  void signIn(bool assetsReady = true) {
    await(auth->save("tok-7", 7, "Ani"));
    if (assetsReady) await(auth->setAssetsReady());
  }
  // The model and the phoneme tokens in the application-support folder.
  void placeModelAndTokens() {
    // Without overwriting, a second call in one test would throw.
    std::filesystem::copy_file(TD_SYNTH_MODEL_PATH, ModelStore::currentPath(),
                               std::filesystem::copy_options::overwrite_existing);
    std::ofstream(dir_ / "support" / MushafTokens::kFileName) << R"({"1":[3,4],"2":[5]})";
  }
  void answerProfile(const fake::Json& extra = fake::Json::object()) {
    fake::routes::on(fake, fake::routes::kMe, fake::json(200, fake::routes::profile(extra)));
  }
  void answerMethods(bool wa, bool email) {
    fake::routes::on(fake, fake::routes::kAuthMethods, fake::json(200, {{"wa", wa}, {"email", email}}));
  }

  // Members are destroyed in reverse order: the context goes before the session, and the session
  // before the service.
  fake::FakeService fake;
  std::unique_ptr<Auth> auth;
  std::optional<AppContext> context;
  std::filesystem::path dir_;

private:
  static int& counter() {
    static int n = 0;
    return n;
  }
};

}  // namespace td::test
