#pragma once
// Another process's window on the test's X display (Xlib stays out of the tests: its macros clash
// with GoogleTest's names).
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <string>

namespace td::test {

// The shown top-level window of at least 1280 px that process `pid` owns (_NET_WM_PID), or 0.
unsigned long findWindow(long pid);
// The instance name of its WM_CLASS ("" when it has none).
std::string wmClassInstance(unsigned long window);
// What the window shows now (a new reference), or null.
GdkPixbuf* grabWindow(unsigned long window);

}  // namespace td::test
