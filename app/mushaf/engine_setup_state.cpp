/*
 * Runs the two downloads as coroutines and keeps their outcome in fields that the host draws from.
 * items() hands out the actions that start them; each download sets busy, redraws, awaits, writes
 * message and ends in refresh(), which reads the stores again and redraws. busy lets only one run
 * at a time, and shown() stops redraws after dispose().
 */
#include "mushaf/engine_setup_state.h"

#include <cmath>

#include "alignment/model_store.h"
#include "alignment/mushaf_tokens.h"
#include "auth/auth.h"
#include "core/attempt.h"
#include "core/errors.h"
#include "core/log.h"

namespace td {

// The constructor is private, so std::make_shared cannot call it.
std::shared_ptr<EngineSetupScreenState> EngineSetupScreenState::create(ui::ScreenHost& host) {
  return std::shared_ptr<EngineSetupScreenState>(new EngineSetupScreenState(host));
}

void EngineSetupScreenState::redraw() {
  if (shown()) host_->rebuild();
}

void EngineSetupScreenState::dispose() { host_ = nullptr; }

Task<void> EngineSetupScreenState::refresh() {
  // Keeps the state alive across the await, even if the screen drops its reference meanwhile.
  auto self = shared_from_this();
  const bool ready = ModelStore::isReady();
  auto load = MushafTokens::loadCached();
  std::optional<MushafTokens> tokens = co_await load;
  if (!shown()) co_return;
  modelReady = ready;
  // Zero stands for not stored; items() shows the row as missing then.
  wordCount = tokens ? static_cast<long long>(tokens->wordCount()) : 0;
  redraw();
}

Task<void> EngineSetupScreenState::downloadModel() {
  if (busy) co_return;
  auto self = shared_from_this();
  busy = true;
  modelDownloading_ = true;
  message.reset();
  // Zero rather than empty, so the bar appears at 0% with the redraw below.
  progress = 0.0;
  redraw();
  // The progress callback holds no ownership; the coroutine's self does that.
  std::weak_ptr<EngineSetupScreenState> weak = self;
  const auto failure = co_await attempt(ModelStore::ensure([weak](double f, std::int64_t, std::int64_t) {
    auto s = weak.lock();
    if (!s || !s->shown()) return;
    s->progress = f;
    s->redraw();
  }));
  modelDownloading_ = false;
  if (shown()) {
    message = failure ? "Gagal: " + errorText(failure) : std::string("Model siap dipakai.");
    busy = false;
  }
  if (failure) logLine("[model]", "unduh dari Model & data gagal: " + errorText(failure));
  // Nothing has been redrawn since message and busy changed; refresh() does it, and takes
  // modelReady from the store instead of inferring it from the outcome.
  auto again = refresh();
  co_await again;
}

Task<void> EngineSetupScreenState::downloadMushaf() {
  if (busy) co_return;
  auto self = shared_from_this();
  busy = true;
  message.reset();
  redraw();
  std::optional<MushafTokens> tokens;
  const auto failure = co_await attempt(MushafTokens::download(Auth::baseUrl()), tokens);
  if (shown()) {
    // tokens is read only when there was no failure.
    message = failure ? "Gagal: " + errorText(failure)
                      : "Mushaf siap (" + std::to_string(tokens->wordCount()) + " kata).";
    busy = false;
  }
  auto again = refresh();
  co_await again;
}

std::vector<EngineSetupScreenState::Item> EngineSetupScreenState::items() {
  // Weak, so an action still waiting in a row neither keeps the state alive nor runs once it is
  // gone.
  std::weak_ptr<EngineSetupScreenState> weak = weak_from_this();
  auto start = [weak](Task<void> (EngineSetupScreenState::*op)()) {
    return [weak, op] {
      if (auto s = weak.lock()) spawn(((*s).*op)(), "[engine-setup]");
    };
  };
  Item mushaf{"Mushaf (teks & token)",
              wordCount <= 0 ? "Belum diunduh · ±1,7 MB" : std::to_string(wordCount) + " kata · tersimpan",
              wordCount > 0, busy ? std::function<void()>{} : start(&EngineSetupScreenState::downloadMushaf)};
  Item model{"Model pengenal suara",
             modelReady ? "Tersimpan, tidak perlu diunduh lagi" : "Belum diunduh · ±73 MB, sekali saja", modelReady,
             busy ? std::function<void()>{} : start(&EngineSetupScreenState::downloadModel)};
  return {std::move(mushaf), std::move(model)};
}

std::optional<std::string> EngineSetupScreenState::percentText() const {
  if (!barShown()) return std::nullopt;
  // Rounded to the nearest whole: 0.375 gives "38%".
  return std::to_string(std::lround(*progress * 100)) + "%";
}

}  // namespace td
