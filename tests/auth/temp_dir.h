#pragma once
// A throw-away folder per test, removed with everything in it when it goes out of scope.
#include <glib.h>
#include <glib/gstdio.h>

#include <string>

namespace td::test {

class TempDir {
public:
  explicit TempDir(const std::string& prefix = "td-auth") {
    gchar* d = g_dir_make_tmp((prefix + "-XXXXXX").c_str(), nullptr);
    path_ = d ? d : "";
    g_free(d);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    if (!path_.empty()) removeTree(path_);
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
  static void removeTree(const std::string& p) {
    if (GDir* dir = g_dir_open(p.c_str(), 0, nullptr)) {
      while (const char* name = g_dir_read_name(dir)) {
        const std::string child = p + "/" + name;
        // A link is removed, never followed: what it points at is not the test's.
        if (!g_file_test(child.c_str(), G_FILE_TEST_IS_SYMLINK) && g_file_test(child.c_str(), G_FILE_TEST_IS_DIR))
          removeTree(child);
        else
          g_unlink(child.c_str());
      }
      g_dir_close(dir);
    }
    g_rmdir(p.c_str());
  }
  std::string path_;
};

}  // namespace td::test
