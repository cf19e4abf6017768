// Runs a program and prints the milliseconds from its exec to the first frame of it that the X
// server has drawn: the first damage inside a top-level window the program mapped, as the server
// reports it (XDamage on the root, raw rectangles). The program is then killed with its process
// group, so its teardown is not timed; nor is this watcher's own start, which is over before the
// fork.
//
//   first_frame_watch [-v] [-t SECONDS] PROGRAM [ARGS...]
//
// stdout: one line, the milliseconds and the CPU milliseconds the program used until it was killed
// (user + system, its children included). -v: every map and damage on stderr, with its time.
// Exit status 0; 1 when the program ended, or nothing was drawn within -t seconds (default 30).
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Top-level windows created since the start, with their geometry and whether they are mapped.
struct top {
  Window id;
  int x, y, w, h;
  int mapped;
};
static struct top tops[256];
static int ntops;

static struct top* find_top(Window id) {
  for (int i = 0; i < ntops; ++i)
    if (tops[i].id == id) return &tops[i];
  return NULL;
}

static int inside_mapped(const XRectangle* r) {
  for (int i = 0; i < ntops; ++i) {
    const struct top* t = &tops[i];
    if (t->mapped && r->x < t->x + t->w && t->x < r->x + r->width && r->y < t->y + t->h && t->y < r->y + r->height)
      return 1;
  }
  return 0;
}

// Kills the program with its process group; the CPU milliseconds it used.
static double stop(pid_t pid) {
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
  struct rusage ru;
  memset(&ru, 0, sizeof ru);
  while (wait4(pid, NULL, 0, &ru) < 0 && errno == EINTR) {
  }
  return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
}

int main(int argc, char** argv) {
  int verbose = 0, opt;
  double limit_s = 30;
  while ((opt = getopt(argc, argv, "+vt:")) != -1) {
    if (opt == 'v')
      verbose = 1;
    else if (opt == 't')
      limit_s = atof(optarg);
    else
      return 2;
  }
  if (optind >= argc) {
    fprintf(stderr, "usage: first_frame_watch [-v] [-t SECONDS] PROGRAM [ARGS...]\n");
    return 2;
  }
  Display* dpy = XOpenDisplay(NULL);
  if (!dpy) {
    fprintf(stderr, "first_frame_watch: cannot open the display\n");
    return 2;
  }
  int damage_event, damage_error;
  if (!XDamageQueryExtension(dpy, &damage_event, &damage_error)) {
    fprintf(stderr, "first_frame_watch: the X server has no DAMAGE extension\n");
    return 2;
  }
  const Window root = DefaultRootWindow(dpy);
  // A software cursor over the new window would be drawn into it: keep the pointer in a corner.
  XWarpPointer(dpy, None, root, 0, 0, 0, 0, DisplayWidth(dpy, DefaultScreen(dpy)) - 1,
               DisplayHeight(dpy, DefaultScreen(dpy)) - 1);
  XSelectInput(dpy, root, SubstructureNotifyMask);
  Damage damage = XDamageCreate(dpy, root, XDamageReportRawRectangles);
  XSync(dpy, False);
  // What was drawn before the start is not the program's.
  while (XPending(dpy)) {
    XEvent ev;
    XNextEvent(dpy, &ev);
  }

  double* exec_at = mmap(NULL, sizeof(double), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (exec_at == MAP_FAILED) return 2;
  *exec_at = 0;
  const pid_t pid = fork();
  if (pid < 0) return 2;
  if (pid == 0) {
    setpgid(0, 0);
    close(ConnectionNumber(dpy));
    *exec_at = now_ms();
    execvp(argv[optind], argv + optind);
    fprintf(stderr, "first_frame_watch: cannot run %s: %s\n", argv[optind], strerror(errno));
    _exit(127);
  }
  setpgid(pid, pid);

  const double deadline = now_ms() + limit_s * 1e3;
  double drawn_at = 0;
  int ended = 0, status = 0;
  struct pollfd pfd = {ConnectionNumber(dpy), POLLIN, 0};
  while (drawn_at == 0) {
    if (!XPending(dpy)) {
      const double left = deadline - now_ms();
      if (left <= 0) break;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        ended = 1;
        break;
      }
      // Short polls: the program's end is noticed without a signal handler.
      poll(&pfd, 1, left < 50 ? (int)left + 1 : 50);
      continue;
    }
    XEvent ev;
    XNextEvent(dpy, &ev);
    const double t = now_ms();
    if (ev.type == CreateNotify && ntops < (int)(sizeof tops / sizeof tops[0])) {
      const XCreateWindowEvent* c = &ev.xcreatewindow;
      tops[ntops++] = (struct top){c->window, c->x, c->y, c->width, c->height, 0};
    } else if (ev.type == ConfigureNotify) {
      struct top* tp = find_top(ev.xconfigure.window);
      if (tp) *tp = (struct top){tp->id, ev.xconfigure.x, ev.xconfigure.y, ev.xconfigure.width, ev.xconfigure.height,
                                 tp->mapped};
    } else if (ev.type == MapNotify || ev.type == UnmapNotify) {
      struct top* tp = find_top(ev.xmap.window);
      if (tp) tp->mapped = ev.type == MapNotify;
      if (verbose && tp)
        fprintf(stderr, "%8.2f %s 0x%lx %dx%d+%d+%d\n", t - *exec_at, ev.type == MapNotify ? "map" : "unmap", tp->id,
                tp->w, tp->h, tp->x, tp->y);
    } else if (ev.type == damage_event + XDamageNotify) {
      const XDamageNotifyEvent* d = (const XDamageNotifyEvent*)&ev;
      const int ours = inside_mapped(&d->area);
      if (verbose)
        fprintf(stderr, "%8.2f damage %dx%d+%d+%d%s\n", t - *exec_at, d->area.width, d->area.height, d->area.x,
                d->area.y, ours ? "" : " (not in a new window)");
      if (ours) drawn_at = t;
    }
  }
  const double cpu_ms = ended ? 0 : stop(pid);
  // Until the server has dropped the program's windows, the next start would share it with them.
  const double gone_by = now_ms() + 2000;
  for (int left = ntops; left > 0 && now_ms() < gone_by;) {
    if (!XPending(dpy)) {
      poll(&pfd, 1, 50);
      continue;
    }
    XEvent ev;
    XNextEvent(dpy, &ev);
    if (ev.type == DestroyNotify && find_top(ev.xdestroywindow.window)) --left;
  }
  XDamageDestroy(dpy, damage);
  XCloseDisplay(dpy);
  if (drawn_at == 0) {
    if (!ended)
      fprintf(stderr, "first_frame_watch: %s drew no frame within %g s\n", argv[optind], limit_s);
    else if (WIFSIGNALED(status))
      fprintf(stderr, "first_frame_watch: %s ended by signal %d before drawing\n", argv[optind], WTERMSIG(status));
    else
      fprintf(stderr, "first_frame_watch: %s ended with status %d before drawing\n", argv[optind], WEXITSTATUS(status));
    return 1;
  }
  printf("%.2f %.0f\n", drawn_at - *exec_at, cpu_ms);
  return 0;
}
