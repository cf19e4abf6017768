#pragma once
// A signed-in session (token "tok-7", user 7, build 42) against a fresh fake service.
#include <gtest/gtest.h>

#include <glib/gstdio.h>

#include <optional>
#include <string>

#include "api/api.h"
#include "auth/auth.h"
#include "fake_service/fake_service.h"
#include "fake_service/routes/routes.h"
#include "support/loop.h"

namespace td::api::test {

namespace routes = td::fake::routes;
using td::test::await;

class ApiTest : public ::testing::Test {
protected:
  void SetUp() override {
    gchar* d = g_dir_make_tmp("td-api-XXXXXX", nullptr);
    dir = d;
    g_free(d);
    setBaseUrl(fake.baseUrl());
    auth.emplace(await(Auth::load(Prefs::Options{dir, Prefs::Secrets::kOff})));
    appBuild = 42;
    await(auth->save("tok-7", 7, "Ani"));
    routes::installDefaults(fake);
  }
  void TearDown() override {
    setBaseUrl(std::nullopt);
    appBuild = 0;
    g_unlink((dir + "/preferences.json").c_str());
    g_rmdir(dir.c_str());
  }

  // The body bytes of the last request of an endpoint.
  std::string lastBody(const routes::Endpoint& e) {
    auto r = routes::last(fake, e);
    EXPECT_TRUE(r) << e.key();
    return r ? r->body : "";
  }

  fake::FakeService fake;
  std::string dir;
  std::optional<Auth> auth;
};

// Runs the task to its end and gives its failure (nullptr when it succeeded).
template <typename T>
std::exception_ptr failureOf(Task<T> task) {
  td::test::runUntil([&] { return task.done(); });
  if (!task.done()) return std::make_exception_ptr(std::runtime_error("task did not finish"));
  return task.error();
}

// "ok" for success, else the kind and the text form: "Exception: ...", "Unauthorized",
// "ApiStatusException(404): Exception: ...", "ParseError".
template <typename T>
std::string outcome(Task<T> task) {
  auto e = failureOf(std::move(task));
  if (!e) return "ok";
  try {
    std::rethrow_exception(e);
  } catch (const Unauthorized&) {
    return "Unauthorized";
  } catch (const ApiStatusException& x) {
    return "ApiStatusException(" + std::to_string(x.statusCode()) + "): " + x.what();
  } catch (const json::ParseError&) {
    return "ParseError";
  } catch (const std::exception& x) {
    return x.what();
  }
}

}  // namespace td::api::test
