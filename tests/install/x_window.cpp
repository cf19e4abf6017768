/*
 * Finds another process's window on the X display, reads its class name and takes its picture. The
 * search walks the window tree from the root, matching the process id, visibility and width, and
 * the id it returns is what the other two functions take. They share no state: each goes through
 * GDK's default display, so GDK must have one open before any call.
 */
#include "install/x_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>

namespace td::test {
namespace {

Display* xDisplay() { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }

// Searched two levels down: under a reparenting window manager the program's window is a frame's child.
Window findUnder(Display* x, Window under, long pid, int depth) {
  const Atom pidAtom = XInternAtom(x, "_NET_WM_PID", False);
  // XQueryTree allocates the child list, so it is freed below after the walk, even when a match
  // ends it early.
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(x, under, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && found == 0; ++i) {
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, left = 0;
    unsigned char* data = nullptr;
    // Xlib hands back format 32 values as an array of long, whatever the size of long, hence the
    // cast below.
    if (XGetWindowProperty(x, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &n, &left, &data) ==
            Success &&
        data != nullptr && n == 1 && format == 32) {
      XWindowAttributes attrs;
      if (*reinterpret_cast<long*>(data) == pid && XGetWindowAttributes(x, children[i], &attrs) &&
          attrs.map_state == IsViewable && attrs.width >= 1280)
        found = children[i];
    }
    if (data != nullptr) XFree(data);
    // Depth 0 tests the root's children, and the descent ends with the calls at depth 2.
    if (found == 0 && depth < 2) found = findUnder(x, children[i], pid, depth + 1);
  }
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

unsigned long findWindow(long pid) {
  Display* x = xDisplay();
  return findUnder(x, DefaultRootWindow(x), pid, 0);
}

std::string wmClassInstance(unsigned long window) {
  XClassHint hint{};
  if (!XGetClassHint(xDisplay(), window, &hint)) return "";
  std::string name = hint.res_name != nullptr ? hint.res_name : "";
  if (hint.res_name != nullptr) XFree(hint.res_name);
  if (hint.res_class != nullptr) XFree(hint.res_class);
  return name;
}

GdkPixbuf* grabWindow(unsigned long window) {
  GdkWindow* foreign = gdk_x11_window_foreign_new_for_display(gdk_display_get_default(), window);
  if (foreign == nullptr) return nullptr;
  GdkPixbuf* pb = gdk_pixbuf_get_from_window(foreign, 0, 0, gdk_window_get_width(foreign),
                                             gdk_window_get_height(foreign));
  g_object_unref(foreign);
  return pb;
}

}  // namespace td::test
