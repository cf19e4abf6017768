#include "ui/settings.h"

#include <gio/gio.h>

#include <algorithm>

#include "core/atomic_file.h"
#include "core/gio_async.h"
#include "core/gobj.h"
#include "core/json.h"
#include "core/paths.h"
#include "net/net.h"

namespace td {

std::string_view engineModeName(EngineMode mode) { return mode == EngineMode::server ? "server" : "onDevice"; }

std::string toString(EngineMode mode) { return "EngineMode." + std::string(engineModeName(mode)); }

Settings::Settings(std::optional<std::string> file, Writer writer)
    : file_(std::move(file)), writer_(std::move(writer)) {
  if (!writer_) writer_ = [](std::string path, std::string text) { return writeFileAtomicallyAsync(path, text); };
}

std::string Settings::file() const { return file_ ? *file_ : appSupportDirectory() + "/settings.json"; }

std::string Settings::encode() const {
  json::Json o = json::Json::object();
  o["engine"] = std::string(engineModeName(engine));
  o["exploreGrid"] = exploreGrid;
  return o.dump();
}

void Settings::apply(std::string_view text) {
  const json::Json doc = json::parse(text);
  const json::Json& o = json::asObject(doc, "settings");
  // A non-text "engine" ends the load here, before the explorer flag is read.
  if (auto name = json::opt<json::Text>(o, "engine")) {
    if (*name == "onDevice")
      engine = EngineMode::onDevice;
    else if (*name == "server")
      engine = EngineMode::server;
  }
  const json::Json* grid = json::find(o, "exploreGrid");
  exploreGrid = grid && grid->is_boolean() && grid->get<bool>();
}

Task<void> Settings::load() {
  auto self = shared_from_this();
  try {
    GPtr<GFile> f(g_file_new_for_path(file().c_str()));
    auto res = co_await gioAsync(
        [&](GAsyncReadyCallback cb, gpointer data) { g_file_load_contents_async(f.get(), nullptr, cb, data); });
    char* contents = nullptr;
    gsize length = 0;
    GError* error = nullptr;
    if (!g_file_load_contents_finish(f.get(), res.get(), &contents, &length, nullptr, &error)) {
      g_error_free(error);  // missing or unreadable: the values stay
      co_return;
    }
    GCharPtr owned(contents);
    std::string_view text(contents, length);
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) co_return;
    apply(text);
  } catch (...) {
    // Loading never fails.
  }
}

Task<void> Settings::save() {
  auto self = shared_from_this();
  const std::uint64_t mine = ++asked_;
  // Writes from the thread pool land in any order, so one at a time, each with the values of its
  // start: wait for the one on its way; one that started after this call covers it.
  while (writing_) {
    auto earlier = *writing_;
    co_await earlier;
    if (covered_ >= mine) co_return;
  }
  if (covered_ >= mine) co_return;
  Completer<> done;
  writing_ = done.future();
  const std::uint64_t covers = asked_;
  std::exception_ptr failure;
  try {
    auto write = writer_(file(), encode());
    co_await write;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) covered_ = std::max(covered_, covers);
  writing_.reset();
  // The waiters go on from here: the first writes again when this one did not cover it.
  done.complete();
  if (failure) std::rethrow_exception(failure);
}

std::string wsAlignUri() {
  std::string s = baseUrl();
  if (auto at = s.find("https://"); at != std::string::npos) s.replace(at, 8, "wss://");
  if (auto at = s.find("http://"); at != std::string::npos) s.replace(at, 7, "ws://");
  s += "/align";
  GError* error = nullptr;
  if (!g_uri_is_valid(s.c_str(), G_URI_FLAGS_NONE, &error)) {
    GErrorPtr owned(error);
    throw FormatException(std::string(owned->message) + ": " + s);
  }
  return s;
}

}  // namespace td
