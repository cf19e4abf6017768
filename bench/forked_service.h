// What the benches that serve over loopback share: a fake service in a forked child (none of the
// serving then runs on the measuring process's main loop or counts in its memory), a private home,
// and min / median / max.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "fake_service/fake_service.h"

namespace td::bench {

// The child's side: tells the parent `line` (its port first), then serves until the parent goes
// (the pipe closes).
[[noreturn]] inline void serveUntilParentGoes(const std::string& line, int portOut, int parentGone) {
  (void)!write(portOut, line.data(), line.size());
  close(portOut);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  GIOChannel* ch = g_io_channel_unix_new(parentGone);
  g_io_add_watch(
      ch, static_cast<GIOCondition>(G_IO_HUP | G_IO_IN | G_IO_ERR),
      +[](GIOChannel*, GIOCondition, gpointer l) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(l));
        return G_SOURCE_REMOVE;
      },
      loop);
  g_main_loop_run(loop);
  _exit(0);
}

// The running child: `line` is what it told (its port first).
struct Server {
  pid_t pid = -1;
  int life = -1;  // closed, the child ends
  std::string line;
  void stop() {
    close(life);
    waitpid(pid, nullptr, 0);
  }
};

// Forks the child that runs `serve(portOut, parentGone)`. Called first in main, before this
// process has a thread or a main context to fork.
inline std::optional<Server> startServer(void (*serve)(int portOut, int parentGone)) {
  int portPipe[2], lifePipe[2];
  if (pipe(portPipe) != 0 || pipe(lifePipe) != 0) return std::nullopt;
  const pid_t pid = fork();
  if (pid == 0) {
    close(portPipe[0]);
    close(lifePipe[1]);
    serve(portPipe[1], lifePipe[0]);
  }
  close(portPipe[1]);
  close(lifePipe[0]);
  char line[64] = {};
  const bool told = read(portPipe[0], line, sizeof line - 1) > 0;
  close(portPipe[0]);
  if (!told) {
    std::fprintf(stderr, "the server did not start\n");
    return std::nullopt;
  }
  return Server{pid, lifePipe[1], line};
}

// A temporary home with its own XDG folders, set in the environment; returns its path.
inline std::string privateHome(const char* pattern) {
  gchar* d = g_dir_make_tmp(pattern, nullptr);
  const std::string dir = d;
  g_free(d);
  g_setenv("HOME", dir.c_str(), TRUE);
  g_setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), TRUE);
  g_setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), TRUE);
  g_setenv("XDG_DATA_HOME", (dir + "/data").c_str(), TRUE);
  return dir;
}

// A picture as JPEG of quality 85; takes the picture.
inline std::string jpeg(GdkPixbuf* pb) {
  gchar* buf = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_buffer(pb, &buf, &size, "jpeg", nullptr, "quality", "85", nullptr);
  g_object_unref(pb);
  std::string out(buf, size);
  g_free(buf);
  return out;
}

struct Stats {
  double min = 0, median = 0, max = 0;
};
inline Stats stats(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  if (v.empty()) return {};
  return {v.front(), v[v.size() / 2], v.back()};
}

}  // namespace td::bench
