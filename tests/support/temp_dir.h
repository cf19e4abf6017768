#pragma once
// A throw-away folder per test, removed with everything in it when it goes out of scope.
#include <glib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace td::test {

class TempDir {
public:
  explicit TempDir(const std::string& prefix = "td-test") {
    gchar* d = g_dir_make_tmp((prefix + "-XXXXXX").c_str(), nullptr);
    path_ = d ? d : "";
    g_free(d);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // Links inside are removed, never followed.
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

  static std::string read(const std::string& file) {
    gchar* text = nullptr;
    gsize len = 0;
    if (!g_file_get_contents(file.c_str(), &text, &len, nullptr)) return {};
    std::string s(text, len);
    g_free(text);
    return s;
  }

private:
  std::string path_;
};

}  // namespace td::test
