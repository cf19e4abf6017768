#pragma once
// The application's own font files (PlusJakartaSans, Newsreader, PT Serif, Reem Kufi), registered with
// fontconfig at start so Pango finds them by the family names the theme uses. They ship as WOFF2,
// which Pango refuses (it takes only SFNT-wrapped files), so the build unpacks them to TrueType.
// Arabic text uses the system's Amiri.
#include <cstddef>
#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;

namespace td::ui {

// The folder of the font files: $TADARIMA_FONTS_DIR when set, else "fonts" beside the executable, or
// in <prefix>/share/tadarima for an installed program.
std::string fontsDir();

// The family a file answers to, from its name ("PlusJakartaSans-…" → "PlusJakartaSans",
// "Newsreader-…" → "Newsreader", "PTSerif-…" → "PT Serif", "ReemKufi-…" → "Reem Kufi"); empty for
// a file that is not one of ours.
std::string appFontFamilyFor(const std::string& fileName);
// Further family names a file answers to, for text drawn with the names the share card uses
// ("PTSerif", "ReemKufi").
std::vector<std::string> appFontAliasesFor(const std::string& fileName);

struct FontRegistration {
  std::vector<std::string> registered;  // file paths
  std::vector<std::string> failed;      // file paths fontconfig could not load
};

// Registers every .ttf/.otf file of `dir` that belongs to an app family, each under its
// family name (whatever the file declares), then tells Pango the font set changed. Registering the
// same folder again adds nothing. Logs one "[fonts]" line when files are missing or fail.
FontRegistration registerAppFonts(const std::string& dir = fontsDir());

// The start registers only the families its first screens draw (sign-in, start-up checks, home):
// PlusJakartaSans and Newsreader. The others (the share card's PT Serif and Reem Kufi) wait: after
// the first frame they are registered on idle, one file at a time, and text about to be laid out in
// a waiting family registers that family at once (TextStyle and the share card's text do), so no
// text is ever laid out with a fallback for a family of ours.
bool isStartFontFamily(const std::string& family);

// registerAppFonts for the start. With fontconfig's cache of `dir` from an earlier start (one in
// which every file answers to its family), every family at once from the cache, nothing left
// waiting. Without one: the start families now, the other files left waiting, and the cache is
// written once the last of them is in.
FontRegistration registerStartAppFonts(const std::string& dir = fontsDir());

// Once `first` has drawn on the screen (a frame drawn while its window is still hidden does not
// count), registers the waiting files on low-priority idle, one file per idle, so
// the UI never waits on more than one file's scan, then keeps fontconfig's cache of the start's
// folder (one scan of it, once). Without Pango's refresh: that comes with ensureAppFontFamily, when
// something draws the family.
void registerLateAppFontsAfterDraw(GtkWidget* first);

// Makes `family` (a family name or an alias) ready for Pango before text is laid out in it: its
// waiting files are registered now and Pango refreshed if it has not seen them yet. Cheap once done,
// and for families that are not ours.
void ensureAppFontFamily(const std::string& family);

// Files still waiting to be registered.
std::size_t lateAppFontsWaiting();

// Registers one file under `family` (a scan-time rule renames it), and under `aliases` too; false
// when fontconfig cannot load it. Does not refresh Pango: call refreshFontMap() after a batch.
bool registerFontFile(const std::string& path, const std::string& family, const std::vector<std::string>& aliases = {});
void refreshFontMap();

}  // namespace td::ui
