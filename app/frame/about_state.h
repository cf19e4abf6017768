#pragma once
// The "Tentang" page's logic, without widgets: the texts, the four rows on the configured base URL,
// the version read once per process, and what a row's tap does.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/completer.h"
#include "core/liveness.h"
#include "core/task.h"
#include "ui/app_context.h"
#include "ui/icons.h"
#include "ui/screen_host.h"

namespace td {

struct AppVersionInfo {
  std::string version;
  std::int64_t build = 0;
};

struct AboutRow {
  ui::Icon icon;
  std::string title;
  std::optional<std::string> subtitle;
  std::optional<std::string> address;  // opened on a tap; none: the attribution sheet
};

// The page's side.
class AboutHost : public ui::ScreenHost {
public:
  // The attribution sheet; ends when it is closed.
  virtual Task<void> showAttribution() = 0;
};

class AboutScreenState {
public:
  static constexpr const char* kTitle = "Tentang";
  static constexpr const char* kName = "Tadarima";
  static constexpr const char* kDescription =
      "Tadarima membantu kamu membaca Al-Quran bersama tim: bacaan diverifikasi dari suara, tugas dibagi per "
      "halaman, dan progres dipantau bersama. Gratis, tanpa iklan.";
  static constexpr const char* kSheetTitle = "Atribusi & Lisensi";
  static const char* const kAttribution;
  static const char* const kMaker;

  // "Versi <version> (build <n>)" once known; "Versi" before that and when unreadable.
  static std::string versionLine(const std::optional<AppVersionInfo>& info);
  // The four rows, built on the configured base URL.
  static std::vector<AboutRow> rows();
  // The host name of the base URL (the base URL itself when it has none).
  static std::string siteHost();

  // The version information, read once per process on first use and shared by every opening.
  static Future<std::optional<AppVersionInfo>> versionInfo();
  // Tests: where the version comes from (nullptr: the build's own), and forgetting the read.
  using VersionSource = std::function<Task<std::optional<AppVersionInfo>>()>;
  static void setVersionSource(VersionSource source);

  // `opener`: the desktop's URL opener (the context's).
  AboutScreenState(UrlOpener opener, AboutHost& host);
  // Reads the version (once per process) and draws it in, if the page still stands.
  void start();
  // None until read, and when unreadable.
  const std::optional<AppVersionInfo>& version() const { return version_; }
  // A row's tap: its address with the desktop's handler (a refusal is not reported), else the sheet.
  void tap(const AboutRow& row);

private:
  UrlOpener open_;
  AboutHost& host_;
  std::optional<AppVersionInfo> version_;
  LiveToken live_;
};

}  // namespace td
