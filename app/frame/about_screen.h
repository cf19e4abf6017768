#pragma once
// The "Tentang" page: icon, name, version, description, links to the service's site, privacy
// policy and release notes, and the attribution sheet of the recognition models.
#include <gtkmm/box.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/completer.h"
#include "core/task.h"
#include "ui/app_context.h"
#include "ui/icons.h"

namespace Gtk {
class Label;
}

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
};

class AboutScreen : public Gtk::Box {
public:
  // `opener`: the desktop's URL opener (the context's).
  explicit AboutScreen(UrlOpener opener);
  ~AboutScreen() override;

  // Opens an address with the desktop's handler; a refusal is not reported.
  void open(const std::string& address);
  // Shows the attribution sheet on the navigator that holds `context` (or the root one).
  static void showAttribution(Gtk::Widget& context);

  Gtk::Label& versionLabel() { return *version_; }
  // The rows' widgets, in order (TdRow).
  const std::vector<Gtk::Widget*>& rowWidgets() const { return rows_; }

private:
  UrlOpener open_;
  Gtk::Label* version_ = nullptr;
  std::vector<Gtk::Widget*> rows_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace td
