#pragma once
// A signed-in session in a private preference store, private application-support and documents
// folders, the fake service as the base URL with the synthetic model and a small phoneme reference
// published, and a context of the test's own around the session.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "alignment/model_store.h"
#include "alignment/mushaf_tokens.h"
#include "alignment/reference_files.h"
#include "auth/auth.h"
#include "core/log.h"
#include "core/paths.h"
#include "fake_service/fake_service.h"
#include "fake_service/routes/routes.h"
#include "mushaf/page_font.h"
#include "net/net.h"
#include "support/log_capture.h"
#include "support/loop.h"
#include "synth_model.h"
#include "ui/app_context.h"
#include "ui/settings.h"

namespace td::test {

inline std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class SetupFixture : public ::testing::Test, protected LogCapture {
protected:
  static constexpr const char* kTokens = R"({"1":[1,2],"2":[3],"3":[4,5]})";

  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("td-setup-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
    std::filesystem::create_directories(dir_ / "support");
    setAppSupportDirectory((dir_ / "support").string());
    setDocumentsDirectory((dir_ / "Documents").string());
    setBaseUrl(fake.baseUrl());
    ModelStore::setBaseUrlSource([this] { return fake.baseUrl(); });
    captureLogs();
    auth = std::make_unique<Auth>(await(Auth::load(Prefs::Options{(dir_ / "prefs").string(), Prefs::Secrets::kOff})));
    await(auth->save("tok-7", 7, "Ani"));
    context.emplace(*auth);
    model = readBytes(TD_SYNTH_MODEL_PATH);
    ASSERT_EQ(model.size(), static_cast<std::size_t>(TD_SYNTH_MODEL_SIZE));
    // The service here publishes the synthetic model, whatever model the build's demo serves.
    ModelStore::setExpectedDigest(TD_SYNTH_MODEL_SHA256);
    ModelStore::setExpectedSize(TD_SYNTH_MODEL_SIZE);
    modelRoute = fake.serveBlob(ModelStore::remotePath, model);
    tokensRoute = fake.on("GET", MushafTokens::kUrlPath, fake::text(200, kTokens, "application/json"));
    fontsRoute = fake.on("GET", "/fonts/*", fake::bytes(200, "not really a font"));
    assign({});
  }
  void TearDown() override {
    // Answers left pending end their requests, so no download waits past the test.
    if (!held_->empty()) {
      for (auto& r : *held_) r.closeConnection();
      held_->clear();
      runFor(std::chrono::milliseconds(300));
    }
    drain();
    stopLogs();
    setBaseUrl(std::nullopt);
    setAppSupportDirectory(std::nullopt);
    setDocumentsDirectory(std::nullopt);
    ModelStore::setBaseUrlSource(nullptr);
    ModelStore::setExpectedDigest(std::nullopt);
    ModelStore::setExpectedSize(std::nullopt);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // GET /me/assignments answers one group with tasks of these page ranges.
  void assign(const std::vector<std::pair<int, int>>& ranges) {
    fake::Json items = fake::Json::array();
    int id = 1;
    for (auto [a, b] : ranges) items.push_back(fake::routes::tugasItem(id++, a, b));
    fake::Json answer = {{"grup", fake::Json::array({fake::routes::tugasGroup("Halaqah", items)})}};
    assignmentsRoute = fake::routes::on(fake, fake::routes::kAssignments, fake::json(200, answer));
  }
  // The first request of the route stays unanswered until the test ends; later ones get `normal`.
  std::string holdFirst(const std::string& method, const std::string& pattern, fake::Response normal) {
    auto seen = std::make_shared<int>(0);
    return fake.onAsync(method, pattern, [held = held_, seen, normal](const fake::Request&, fake::Responder r) {
      if ((*seen)++ == 0)
        held->push_back(r);
      else
        r(normal);
    });
  }
  // The pages whose font the fake was asked for, in order of the requests.
  std::vector<std::string> fontRequests() const {
    std::vector<std::string> out;
    for (const auto& r : fake.find("GET", "/fonts/*")) out.push_back(r.path.substr(std::string("/fonts/").size()));
    return out;
  }
  std::string settingsFileText() const { return readBytes(context->settings->file()); }

  fake::FakeService fake;
  std::unique_ptr<Auth> auth;
  std::optional<AppContext> context;
  std::filesystem::path dir_;
  std::string model;
  std::string modelRoute, tokensRoute, fontsRoute, assignmentsRoute;

private:
  std::shared_ptr<std::vector<fake::Responder>> held_ = std::make_shared<std::vector<fake::Responder>>();
  static int& counter() {
    static int n = 0;
    return n;
  }
};

}  // namespace td::test
