/*
 * Runs the first-run setup as one coroutine: the assignments are fetched, the fonts of their pages
 * downloaded, then the phoneme reference and the speech model, after which the engine choice is
 * saved and the assets are marked ready. run() writes phase, step, progress and the detail strings
 * and calls redraw(); the view reads them back through stateOf(), detailOf() and barValueOf(). A
 * failure ends in fail(), which signs out or picks a friendly text. The host pointer also tells
 * whether the screen still exists, so code that resumes after a wait goes through shown() before
 * using it.
 */
#include "mushaf/asset_setup_state.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>
#include <string_view>

#include "alignment/model_store.h"
#include "alignment/mushaf_tokens.h"
#include "api/base.h"
#include "core/completer.h"
#include "core/errors.h"
#include "core/log.h"
#include "mushaf/page_font.h"

namespace td {

const std::array<const char*, AssetSetupScreenState::kSteps> AssetSetupScreenState::kStepTitles = {
    "Huruf mushaf", "Peta fonem bacaan", "Mesin pengenal bacaan"};

// The array size is fixed at 16 here and in the header, and tipIndex wraps by it. An entry fewer
// would leave a null pointer at the end, so change both sizes along with the list.
const std::array<const char*, 16> AssetSetupScreenState::kTips = {
    "Idzhar: nun mati/tanwin sebelum huruf halq (ء ه ع ح غ خ) dibaca jelas, tanpa dengung.",
    "Ikhfa: samarkan nun mati/tanwin sebelum 15 huruf ikhfa dengan dengung \u00B12 harakat.",
    "Idgham: nun mati/tanwin lebur ke huruf ي ن م و ل ر (disingkat \"yanmulu\").",
    "Iqlab: nun mati/tanwin sebelum ب berubah bunyi jadi mim (م) disertai dengung.",
    "Ghunnah: nun (ن) dan mim (م) bertasydid wajib didengungkan sekitar 2 harakat.",
    "Qalqalah pada huruf ق ط ب ج د (\"qatbujad\"): pantulkan saat huruf itu sukun.",
    "Mad thabi'i dibaca 2 harakat, jangan kurang dan jangan berlebih.",
    "Mad wajib muttashil dipanjangkan 4\u20135 harakat secara konsisten.",
    "Makhraj ح dari tengah tenggorokan, jangan tertukar dengan ه.",
    "ع keluar dari tengah tenggorokan; ء dari pangkal tenggorokan.",
    "ق dari pangkal lidah menempel langit-langit lunak; ك sedikit di depannya.",
    "ط\u060C د\u060C ت keluar dari ujung lidah menyentuh gusi gigi seri atas.",
    "ص\u060C س\u060C ز dari ujung lidah dekat gigi seri bawah (huruf berdesis).",
    "ذ\u060C ث\u060C ظ dari ujung lidah menyentuh ujung gigi seri atas.",
    "ض keluar dari tepi lidah menekan geraham, huruf khas bahasa Arab.",
    "Bedakan huruf tipis (ت\u060C س) dengan huruf tebal/tafkhim (ط\u060C ص).",
};

// The constructor is private, which rules out std::make_shared. The object has to live in a shared
// pointer, because run() and scheduleTip() take further pointers to it from itself.
std::shared_ptr<AssetSetupScreenState> AssetSetupScreenState::create(AppContext context, AssetSetupHost& host) {
  return std::shared_ptr<AssetSetupScreenState>(new AssetSetupScreenState(std::move(context), host));
}

AssetSetupScreenState::AssetSetupScreenState(AppContext context, AssetSetupHost& host)
    : context_(std::move(context)), host_(&host) {}

void AssetSetupScreenState::redraw() {
  if (shown()) host_->rebuild();
}

// With host_ null, shown() is false. A run in the font loop then stops before its next page, while
// one already past the fonts goes on to the end without redrawing.
void AssetSetupScreenState::dispose() {
  host_ = nullptr;
  stopTips();
}

std::vector<int> AssetSetupScreenState::pagesOf(const std::vector<api::TugasGroup>& groups) {
  // The set both drops duplicates and sorts: tasks for pages 3 to 5 and 5 to 6 give 3, 4, 5, 6.
  std::set<int> pages;
  for (const auto& g : groups)
    for (const auto& t : g.tugas) {
      // A range the Mushaf does not have names no font file: such a task is left out.
      if (t.pageStart < 1 || t.pageEnd > 604 || t.pageEnd < t.pageStart) continue;
      for (auto p = t.pageStart; p <= t.pageEnd; ++p) pages.insert(static_cast<int>(p));
    }
  return {pages.begin(), pages.end()};
}

namespace {

std::string halaman(std::size_t n) { return std::to_string(n) + " halaman"; }

// "sha" names the digest ("sha256", "SHA-256 mismatch"), so only at the start of a word: inside
// one it would take every "mushaf" of the phoneme reference's messages for a broken file.
bool contains(const std::string& text, std::string_view word) {
  const bool atWordStart = word == "sha";
  // Goes on past a rejected match, so a "mushaf" early in the text does not hide a "sha256" after
  // it. The cast keeps bytes above 127 from reaching isalpha as negative values.
  for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
    if (!atWordStart || at == 0 || !std::isalpha(static_cast<unsigned char>(text[at - 1]))) return true;
  return false;
}

// Rounds to the nearest whole unit of 1048576 bytes, halves upward for sizes: 1572864 bytes are
// 1.5 and give 2.
long long roundMb(std::int64_t bytes) { return std::llround(static_cast<double>(bytes) / 1048576.0); }

}  // namespace

Task<void> AssetSetupScreenState::run() {
  if (running_) co_return;
  auto self = shared_from_this();  // the run may outlive the screen
  running_ = true;
  // Clears running_ on each way out, early returns and exceptions included, or "Coba lagi" would
  // do nothing. It is declared after self and so destroyed before it, while the object that
  // running refers to is still alive.
  struct Ended {
    bool& running;
    ~Ended() { running = false; }
  } ended{running_};
  phase = Phase::downloading;
  errorText.reset();
  step = 0;
  fontsDetail.clear();
  modelDetail.clear();
  redraw();
  startTips();

  std::exception_ptr failure;
  try {
    auto fetch = withTimeout(api::fetchAssignments(context_.auth), kAssignmentsLimit);
    auto groups = co_await fetch;
    const std::vector<int> pages = pagesOf(groups);
    // Without any valid page the loop is skipped, fontsDetail stays empty and the run goes
    // straight to the phoneme reference.
    const std::size_t n = pages.size();
    for (std::size_t i = 0; i < n; ++i) {
      // Leaves without touching the phase or setting the ready flag, as the setup is not complete.
      if (!shown()) {
        stopTips();
        co_return;
      }
      // The text counts the page being fetched, the bar the pages finished: with 3 pages the last
      // round shows "3/3 halaman" and a bar at 2/3.
      fontsDetail = std::to_string(i + 1) + "/" + halaman(n);
      progress = static_cast<double>(i) / static_cast<double>(n);
      redraw();
      auto font = withTimeout(MushafFontManager::downloadPageFont(pages[i]), kFontLimit);
      co_await font;
    }
    if (!shown()) {
      stopTips();
      co_return;
    }

    // The on-device assets. Their failure moves the engine to the server when the configuration
    // lets the server stand in; without that permission the reading screen could not start at all
    // and the root would send the user here again, so it is a failure of the setup.
    std::exception_ptr onDevice;
    try {
      step = 1;
      fontsDetail = n > 0 ? halaman(n) : "";
      // The phoneme download reports no amount, so the value left by the fonts is cleared and the
      // bar pulses.
      progress.reset();
      redraw();
      auto tokens = withTimeout(MushafTokens::download(Auth::baseUrl()), kTokensLimit);
      (void)co_await tokens;
      step = 2;
      redraw();
      // The callback holds only a weak pointer, so a late progress call finds nothing instead of a
      // destroyed state, and the callback does not keep the state alive.
      std::weak_ptr<AssetSetupScreenState> weak = self;
      auto model = ModelStore::ensure([weak](double f, std::int64_t received, std::int64_t total) {
        auto s = weak.lock();
        if (!s || !s->shown()) return;
        s->step = 2;
        // 52428800 of 104857600 bytes read "50/100 MB".
        s->modelDetail = std::to_string(roundMb(received)) + "/" + std::to_string(roundMb(total)) + " MB";
        s->progress = f;
        s->redraw();
      });
      (void)co_await model;
      // Reached only when both the phoneme reference and the model arrived; one without the other
      // does not select this engine.
      context_.settings->engine = EngineMode::onDevice;
    } catch (...) {
      onDevice = std::current_exception();
    }
    if (onDevice) {
      if (!context_.config->allowServerFallback) {
        logLine("[setup]", "aset on-device gagal: " + td::errorText(onDevice));
        // Lands in the outer catch. step still names the asset that failed, so its row shows as
        // failed, and the engine setting is left as it was.
        std::rethrow_exception(onDevice);
      }
      logLine("[setup]", "aset on-device gagal → server dulu: " + td::errorText(onDevice));
      context_.settings->engine = EngineMode::server;
    }

    // Saved before the flag is set: if saving throws, the assets are not marked ready and the
    // setup counts as failed.
    auto save = context_.settings->save();
    co_await save;
    auto flag = context_.auth.setAssetsReady();
    co_await flag;
  } catch (...) {
    // Only stored here, because co_await is not allowed inside a catch handler and fail() has to
    // be awaited.
    failure = std::current_exception();
  }
  if (failure) {
    auto failed = fail(failure);
    co_await failed;
    co_return;
  }
  stopTips();
  phase = Phase::done;
  redraw();
}

// Ends a failed run in one of two ways. A refused session signs out and leaves the phase alone;
// every other error is logged, even when the screen is gone, and moves to the error phase with a
// text for the user.
Task<void> AssetSetupScreenState::fail(std::exception_ptr error) {
  stopTips();
  if (isUnauthorized(error)) {
    // A run of a screen that is gone must not sign out a session that came after it.
    if (shown()) host_->logout();
    co_return;
  }
  // The td:: is needed, since inside the class errorText is the member of that name.
  logLine("[setup]", "penyiapan gagal: " + td::errorText(error));
  phase = Phase::error;
  errorText = friendlyCause(error);
  redraw();
}

// Derives a row's state from phase and step instead of storing it. With step 1 while downloading,
// the rows are done, active, pending; in the error phase the middle one is failed instead.
AssetSetupScreenState::StepState AssetSetupScreenState::stateOf(int s) const {
  switch (phase) {
    case Phase::intro: return StepState::pending;
    case Phase::downloading:
    case Phase::error:
      if (s < step) return StepState::done;
      if (s == step) return phase == Phase::error ? StepState::failed : StepState::active;
      return StepState::pending;
    case Phase::done:
      // Here step is where the run stopped trying on-device assets. If the phoneme reference
      // failed (step 1) and the server stands in, rows 1 and 2 are both later; if the model failed
      // (step 2), only row 2 is. The fonts must have arrived to get this far, so row 0 is done.
      if (s == 0 || s < step || context_.settings->engine == EngineMode::onDevice) return StepState::done;
      return StepState::later;
  }
  return StepState::pending;
}

namespace {
// A transport failure, whatever its text: the transport speaks the user's language, so the English
// words of the first row are not in it. A body too large is no connection trouble.
bool isConnectionFailure(const std::exception_ptr& error) {
  // Rethrowing a null exception_ptr is undefined, so it is answered first.
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const ResponseTooLarge&) {
    // Caught ahead of ConnectionError, so an error that is both counts as too large.
    return false;
  } catch (const ConnectionError&) {
    return true;
  } catch (...) {
    return false;
  }
}
}  // namespace

// Goes by the error's type first, then by words in its text, and ends with a general message when
// nothing fits.
std::string AssetSetupScreenState::friendlyCause(const std::exception_ptr& error) {
  constexpr const char* kConnection =
      "Koneksi internet terputus atau terlalu lambat. Pastikan WiFi/data aktif dan stabil, lalu coba lagi.";
  if (isConnectionFailure(error)) return kConnection;
  std::string text = td::errorText(error);
  // The words in the rows are lowercase, so the text is lowered to match: "SHA-256 mismatch"
  // becomes "sha-256 mismatch" and finds the broken-file row.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  struct Row {
    std::vector<const char*> words;
    const char* shown;
  };
  // The first row that matches wins, so the order matters: "504 gateway timeout" has words of the
  // first and the last row and gets the connection text. New words must be lowercase.
  static const std::vector<Row> rows = {
      {{"socket", "connection", "network", "timeout", "timed out", "handshake", "lookup", "unreachable", "failed host"},
       kConnection},
      {{"enospc", "no space", "storage", "disk full"},
       "Ruang penyimpanan HP tidak cukup. Kosongkan sebagian ruang, lalu coba lagi."},
      {{"permission", "denied"}, "Aplikasi belum diizinkan menyimpan file. Periksa izin penyimpanan, lalu coba lagi."},
      {{"sha", "checksum", "corrupt", "verif"},
       "Berkas terunduh tidak utuh (kemungkinan koneksi terputus di tengah jalan). Coba lagi dengan koneksi yang "
       "stabil."},
      {{"500", "502", "503", "504", "server", "gateway"}, "Server sedang sibuk. Tunggu sebentar, lalu coba lagi."},
  };
  for (const auto& row : rows)
    for (const char* w : row.words)
      if (contains(text, w)) return row.shown;
  return "Unduhan terputus sebelum selesai. Periksa koneksi internet, lalu coba lagi.";
}

// Drops a timer that is still there first, so a repeated start leaves one rotation and not two.
// tipIndex is kept, and a retry goes on from the tip last shown.
void AssetSetupScreenState::startTips() {
  stopTips();
  tipTimer_.emplace();
  scheduleTip();
}

// Arms the timer for one tip; the callback arms it again for the next. The weak pointer keeps a
// waiting timer from holding the state alive.
void AssetSetupScreenState::scheduleTip() {
  std::weak_ptr<AssetSetupScreenState> weak = weak_from_this();
  tipTimer_->start(kTipEvery, [weak] {
    auto s = weak.lock();
    if (!s || !s->tipTimer_) return;
    if (s->shown()) {
      // Wraps from tip 15 back to 0.
      s->tipIndex = (s->tipIndex + 1) % static_cast<int>(kTips.size());
      s->redraw();
    }
    // Tested again because redraw() runs the host's code, which may have stopped the tips in the
    // meantime.
    if (s->tipTimer_) s->scheduleTip();
  });
}

void AssetSetupScreenState::stopTips() { tipTimer_.reset(); }

std::string AssetSetupScreenState::title() const {
  return phase == Phase::done ? "Siap membaca" : "Menyiapkan Tadarima";
}

std::string AssetSetupScreenState::subtitle() const {
  switch (phase) {
    case Phase::intro:
      return "Sekali saja: huruf mushaf dan mesin pengenal bacaan diunduh ke HP, supaya bacaanmu dikenali langsung "
             "di perangkat.";
    case Phase::downloading: return "Sedang menyiapkan. Mohon tetap di halaman ini sampai selesai.";
    case Phase::done: return "Sudah siap. Selamat membaca!";
    case Phase::error:
      return "Penyiapan belum selesai. Bagian yang sudah terunduh tidak akan diulang saat kamu mencoba lagi.";
  }
  return "";
}

// The fonts' text shows in every phase, so the page count stays after that step. The phoneme row
// has no detail, and the model row has one only while active or later.
std::string AssetSetupScreenState::detailOf(int s) const {
  const StepState st = stateOf(s);
  if (s == 0) return fontsDetail;
  if (s == 2) {
    if (st == StepState::later) return "menyusul";
    if (st != StepState::active) return "";
    // "50/100 MB" with progress 0.5 becomes "50/100 MB · 50%". Before the first progress call both
    // parts are missing and the result is empty.
    std::string out = modelDetail;
    if (progress) {
      const std::string pct = std::to_string(std::lround(*progress * 100)) + "%";
      out = out.empty() ? pct : out + " · " + pct;
    }
    return out;
  }
  return "";
}

// The fonts and the model share the one progress field, so the value means something only for the
// active row. For the model it is nullopt until the first progress call.
std::optional<double> AssetSetupScreenState::barValueOf(int s) const {
  if (s == 1) return std::nullopt;
  return progress;
}

std::string toString(AssetSetupScreenState::StepState s) {
  switch (s) {
    case AssetSetupScreenState::StepState::pending: return "pending";
    case AssetSetupScreenState::StepState::active: return "active";
    case AssetSetupScreenState::StepState::done: return "done";
    case AssetSetupScreenState::StepState::failed: return "failed";
    case AssetSetupScreenState::StepState::later: return "later";
  }
  return "?";
}

}  // namespace td
