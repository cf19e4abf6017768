#include "ui/fonts.h"

#include <fontconfig/fontconfig.h>
#include <gtk/gtk.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <set>

#include "core/log.h"
#include "embed/layout.h"
#include "ui/assets.h"

namespace fs = std::filesystem;

namespace td::ui {

namespace {

std::string xmlEscape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

// Files already given to fontconfig in this process.
std::set<std::string>& registeredFiles() {
  static std::set<std::string> files;
  return files;
}

struct WaitingFile {
  std::string path, family;
  std::vector<std::string> aliases;
};

// Files of late families not given to fontconfig yet, in name order.
std::deque<WaitingFile>& waitingFiles() {
  static std::deque<WaitingFile> files;
  return files;
}

// Names (families and aliases) of files registered since Pango last refreshed: Pango may still
// hold a fallback for them.
std::set<std::string>& unseenNames() {
  static std::set<std::string> names;
  return names;
}

guint lateSource = 0;

void writeFolderCaches();

bool answersTo(const WaitingFile& f, const std::string& name) {
  return f.family == name || std::find(f.aliases.begin(), f.aliases.end(), name) != f.aliases.end();
}

bool registerWaiting(const WaitingFile& f) {
  if (!registerFontFile(f.path, f.family, f.aliases)) {
    logLine("[fonts]", "cannot load " + f.path);
    return false;
  }
  unseenNames().insert(f.family);
  unseenNames().insert(f.aliases.begin(), f.aliases.end());
  return true;
}

gboolean registerNextLate(gpointer) {
  if (!waitingFiles().empty()) {
    WaitingFile f = std::move(waitingFiles().front());
    waitingFiles().pop_front();
    registerWaiting(f);
  }
  if (!waitingFiles().empty()) return G_SOURCE_CONTINUE;
  lateSource = 0;
  writeFolderCaches();
  return G_SOURCE_REMOVE;
}

void startLate() {
  if (lateSource == 0 && !waitingFiles().empty())
    lateSource = g_idle_add_full(G_PRIORITY_LOW, registerNextLate, nullptr, nullptr);
}

gboolean startLateAfterDraw(GtkWidget* widget, cairo_t*, gpointer) {
  // A frame drawn while the window is hidden (the embedding's first) is not on the screen yet.
  if (!gtk_widget_get_mapped(gtk_widget_get_toplevel(widget))) return FALSE;
  g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(startLateAfterDraw), nullptr);
  startLate();
  return FALSE;
}

}  // namespace

std::string fontsDir() {
  if (const char* env = std::getenv("TADARIMA_FONTS_DIR"); env && *env) return env;
  return (fs::path(embed::dataFolder()) / "fonts").string();
}

std::string appFontFamilyFor(const std::string& fileName) {
  static const std::pair<const char*, const char*> prefixes[] = {
      {"PlusJakartaSans-", "PlusJakartaSans"},
      {"Newsreader-", "Newsreader"},
      {"PTSerif-", "PT Serif"},
      {"ReemKufi-", "Reem Kufi"},
  };
  for (auto [prefix, family] : prefixes)
    if (fileName.starts_with(prefix)) return family;
  return "";
}

std::vector<std::string> appFontAliasesFor(const std::string& fileName) {
  if (fileName.starts_with("PTSerif-")) return {"PTSerif"};
  if (fileName.starts_with("ReemKufi-")) return {"ReemKufi"};
  return {};
}

bool isStartFontFamily(const std::string& family) { return family == "PlusJakartaSans" || family == "Newsreader"; }

namespace {

// The rule renames the family at scan time, so a file whose own name differs ("Newsreader 16pt")
// still answers to the theme's family.
std::string scanRule(const std::string& path, const std::string& family, const std::vector<std::string>& aliases) {
  std::string rule = "<match target=\"scan\"><test name=\"file\"><string>" + xmlEscape(path) +
                     "</string></test><edit name=\"family\" mode=\"assign_replace\"><string>" + xmlEscape(family) +
                     "</string>";
  for (const auto& alias : aliases) rule += "<string>" + xmlEscape(alias) + "</string>";
  return rule + "</edit></match>";
}

void loadRules(FcConfig* config, const std::string& rules) {
  std::string doc = "<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"fonts.dtd\"><fontconfig>" + rules +
                    "</fontconfig>";
  FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(doc.c_str()), FcFalse);
}

}  // namespace

bool registerFontFile(const std::string& path, const std::string& family, const std::vector<std::string>& aliases) {
  if (registeredFiles().count(path)) return true;
  FcConfig* config = FcConfigGetCurrent();
  loadRules(config, scanRule(path, family, aliases));
  if (!FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(path.c_str()))) return false;
  registeredFiles().insert(path);
  return true;
}

void refreshFontMap() {
  PangoFontMap* map = pango_cairo_font_map_get_default();
  if (PANGO_IS_FC_FONT_MAP(map)) pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(map));
  unseenNames().clear();
}

namespace {

// The folder's font files of our families, in name order.
std::vector<fs::path> appFontFiles(const std::string& dir) {
  std::error_code ec;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    auto ext = entry.path().extension().string();
    if (entry.is_regular_file(ec) && (ext == ".ttf" || ext == ".otf") &&
        !appFontFamilyFor(entry.path().filename().string()).empty())
      files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Whether fontconfig holds a valid cache of `dir` (written by an earlier start) in which every one of
// `files` answers to its own family: a cache another program wrote carries the files' own names.
bool cacheFits(FcConfig* config, const std::string& dir, const std::vector<fs::path>& files) {
  FcCache* cache = FcDirCacheLoad(reinterpret_cast<const FcChar8*>(dir.c_str()), config, nullptr);
  if (cache == nullptr) return false;
  std::set<std::string> named;
  FcFontSet* set = FcCacheCopySet(cache);
  for (int i = 0; set != nullptr && i < set->nfont; ++i) {
    FcChar8* file = nullptr;
    FcChar8* family = nullptr;
    if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch ||
        FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch)
      continue;
    const fs::path path(reinterpret_cast<const char*>(file));
    if (appFontFamilyFor(path.filename().string()) == reinterpret_cast<const char*>(family))
      named.insert(path.string());
  }
  if (set != nullptr) FcFontSetDestroy(set);
  FcDirCacheUnload(cache);
  return std::all_of(files.begin(), files.end(), [&](const fs::path& f) { return named.count(f.string()) > 0; });
}

std::string rulesFor(const std::vector<fs::path>& files) {
  std::string rules;
  for (const auto& f : files)
    rules += scanRule(f.string(), appFontFamilyFor(f.filename().string()), appFontAliasesFor(f.filename().string()));
  return rules;
}

// Every app font of `dir` at once from fontconfig's cache of the folder: one file read in place of a
// scan of each font file. False, registering nothing, without a fitting cache.
bool registerFolderFromCache(const std::string& dir, const std::vector<fs::path>& files, FontRegistration& result) {
  FcConfig* config = FcConfigGetCurrent();
  // Files given one by one before (a second registration) stay on that path: no pattern twice.
  const auto known = [](const fs::path& f) { return registeredFiles().count(f.string()) > 0; };
  if (files.empty() || std::any_of(files.begin(), files.end(), known) || !cacheFits(config, dir, files)) return false;
  // Should the cache go stale between the check and the read, fontconfig scans again: with our names.
  loadRules(config, rulesFor(files));
  if (!FcConfigAppFontAddDir(config, reinterpret_cast<const FcChar8*>(dir.c_str()))) return false;
  for (const auto& f : files) {
    registeredFiles().insert(f.string());
    result.registered.push_back(f.string());
  }
  refreshFontMap();
  return true;
}

// Folders whose cache the late queue writes once it has registered their last file.
std::set<std::string>& foldersToCache() {
  static std::set<std::string> dirs;
  return dirs;
}

// Scans the folders again (every file's rule came with its registration) and keeps fontconfig's
// cache of them for the next start.
void writeFolderCaches() {
  FcConfig* config = FcConfigGetCurrent();
  for (const auto& dir : foldersToCache()) {
    if (FcCache* cache = FcDirCacheRead(reinterpret_cast<const FcChar8*>(dir.c_str()), FcTrue, config))
      FcDirCacheUnload(cache);
  }
  foldersToCache().clear();
}

FontRegistration registerFolder(const std::string& dir, bool onlyStart) {
  FontRegistration result;
  const std::vector<fs::path> files = appFontFiles(dir);
  if (onlyStart) {
    if (registerFolderFromCache(dir, files, result)) return result;
    // A read-only folder is an AppImage's, mounted at a new path each run: a cache of it would never
    // be read again and only pile up in the user's cache folder.
    struct statvfs fsInfo {};
    if (::statvfs(dir.c_str(), &fsInfo) == 0 && !(fsInfo.f_flag & ST_RDONLY)) foldersToCache().insert(dir);
  }
  bool added = false;
  for (const auto& f : files) {
    std::string family = appFontFamilyFor(f.filename().string());
    auto& waiting = waitingFiles();
    auto queued = std::find_if(waiting.begin(), waiting.end(),
                               [&](const WaitingFile& w) { return w.path == f.string(); });
    if (onlyStart && !isStartFontFamily(family)) {
      if (!registeredFiles().count(f.string()) && queued == waiting.end())
        waiting.push_back({f.string(), family, appFontAliasesFor(f.filename().string())});
      continue;
    }
    if (queued != waiting.end()) waiting.erase(queued);
    bool known = registeredFiles().count(f.string()) > 0;
    if (registerFontFile(f.string(), family, appFontAliasesFor(f.filename().string()))) {
      result.registered.push_back(f.string());
      added = added || !known;
    } else {
      result.failed.push_back(f.string());
    }
  }
  if (added) refreshFontMap();
  if (result.registered.empty())
    logLine("[fonts]", "no app fonts found in " + dir);
  else if (!result.failed.empty())
    logLine("[fonts]", std::to_string(result.failed.size()) + " font files could not be loaded from " + dir);
  return result;
}

}  // namespace

FontRegistration registerAppFonts(const std::string& dir) { return registerFolder(dir, false); }

FontRegistration registerStartAppFonts(const std::string& dir) { return registerFolder(dir, true); }

void registerLateAppFontsAfterDraw(GtkWidget* first) {
  if (waitingFiles().empty()) return;
  if (g_signal_handler_find(first, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr, reinterpret_cast<gpointer>(startLateAfterDraw),
                            nullptr) == 0)
    g_signal_connect_after(first, "draw", G_CALLBACK(startLateAfterDraw), nullptr);
}

void ensureAppFontFamily(const std::string& family) {
  auto& waiting = waitingFiles();
  for (auto it = waiting.begin(); it != waiting.end();) {
    if (answersTo(*it, family)) {
      registerWaiting(*it);
      it = waiting.erase(it);
    } else {
      ++it;
    }
  }
  if (unseenNames().count(family)) refreshFontMap();
}

std::size_t lateAppFontsWaiting() { return waitingFiles().size(); }

}  // namespace td::ui
