#pragma once
// Where the program's files lie, found from the running executable (never a path of the build).
// Two layouts:
// - beside the program (a build's bin/, an AppImage): lib/ with the application library and ONNX
//   Runtime, assets/ and fonts/, all in the executable's folder;
// - installed under a prefix (cmake --install, the Debian package): <prefix>/bin/tadarima_capture,
//   the libraries in <prefix>/lib/tadarima, assets/ and fonts/ in <prefix>/share/tadarima.
// The install rules (packaging/CMakeLists.txt) use the same names.
#include <glib.h>

#include <string>

namespace td::embed {

inline constexpr const char* kLibDirBeside = "lib";
inline constexpr const char* kInstalledLibDir = "lib/tadarima";
inline constexpr const char* kInstalledDataDir = "share/tadarima";

// The folder of the running executable, symlinks resolved ("" when it cannot be read): not argv[0],
// since the program may be started through a symlink or from PATH.
inline std::string executableFolder() {
  g_autofree char* exe = g_file_read_link("/proc/self/exe", nullptr);
  if (exe == nullptr) return "";
  g_autofree char* dir = g_path_get_dirname(exe);
  return dir;
}

// The folder that holds assets/ and fonts/: the executable's own, else <prefix>/share/tadarima when
// that holds them, else the executable's (where a message then names them missing).
inline std::string dataFolder() {
  const std::string dir = executableFolder();
  if (dir.empty()) return dir;
  g_autofree char* beside = g_build_filename(dir.c_str(), "assets", nullptr);
  if (g_file_test(beside, G_FILE_TEST_IS_DIR)) return dir;
  g_autofree char* prefix = g_path_get_dirname(dir.c_str());
  g_autofree char* data = g_build_filename(prefix, kInstalledDataDir, nullptr);
  g_autofree char* installed = g_build_filename(data, "assets", nullptr);
  return g_file_test(installed, G_FILE_TEST_IS_DIR) ? std::string(data) : dir;
}

// The application library `name`: in lib/ beside the executable, else in <prefix>/lib/tadarima when
// it is there, else the path beside (where the loader's message then names it missing).
inline std::string appLibraryPath(const char* name) {
  const std::string dir = executableFolder();
  if (dir.empty()) {
    g_autofree char* rel = g_build_filename(kLibDirBeside, name, nullptr);
    return rel;
  }
  g_autofree char* beside = g_build_filename(dir.c_str(), kLibDirBeside, name, nullptr);
  if (g_file_test(beside, G_FILE_TEST_EXISTS)) return beside;
  g_autofree char* prefix = g_path_get_dirname(dir.c_str());
  g_autofree char* installed = g_build_filename(prefix, kInstalledLibDir, name, nullptr);
  if (g_file_test(installed, G_FILE_TEST_EXISTS)) return installed;
  return beside;
}

}  // namespace td::embed
