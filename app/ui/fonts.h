#pragma once
// The application's own font files (PlusJakartaSans, Newsreader, PT Serif, Reem Kufi), registered with
// fontconfig at start so Pango finds them by the family names the theme uses. They ship as WOFF2,
// which Pango refuses (it takes only SFNT-wrapped files), so the build unpacks them to TrueType.
// Arabic text uses the system's Amiri.
#include <string>
#include <vector>

namespace td::ui {

// The folder of the font files: $TADARIMA_FONTS_DIR when set, else "fonts" beside the executable.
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

// Registers one file under `family` (a scan-time rule renames it), and under `aliases` too; false
// when fontconfig cannot load it. Does not refresh Pango: call refreshFontMap() after a batch.
bool registerFontFile(const std::string& path, const std::string& family,
                      const std::vector<std::string>& aliases = {});
void refreshFontMap();

}  // namespace td::ui
