#include "support/gtk_events.h"

namespace td::test {

namespace {

GdkDevice* pointer() { return gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())); }
GdkDevice* keyboard() { return gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())); }

// The topmost visible child window of `w` holding (x, y) (relative to `w`), recursively, as GDK
// finds the window under the pointer: a pass-through window only through a child of its own. The
// point comes back relative to the window found.
GdkWindow* deepestAt(GdkWindow* w, double& x, double& y) {
  for (GList* l = gdk_window_peek_children(w); l; l = l->next) {
    auto* child = static_cast<GdkWindow*>(l->data);
    if (!gdk_window_is_visible(child)) continue;
    int cx = 0, cy = 0;
    gdk_window_get_position(child, &cx, &cy);
    const int cw = gdk_window_get_width(child), ch = gdk_window_get_height(child);
    if (x >= cx && x < cx + cw && y >= cy && y < cy + ch) {
      double lx = x - cx, ly = y - cy;
      GdkWindow* found = deepestAt(child, lx, ly);
      if (found == child && gdk_window_get_pass_through(child)) continue;
      x = lx;
      y = ly;
      return found;
    }
  }
  return w;
}

// The window a press on `w` goes to, as GDK routes it: the first window upwards that asks for
// presses, else the toplevel. It also takes the implicit grab, so the motion and the release of
// that press go there too. The point comes back relative to it.
GdkWindow* grabWindow(GdkWindow* w, double& x, double& y) {
  for (;;) {
    if (gdk_window_get_events(w) & GDK_BUTTON_PRESS_MASK) return w;
    GdkWindow* parent = gdk_window_get_parent(w);
    if (!parent || gdk_window_get_window_type(w) != GDK_WINDOW_CHILD) return w;
    int px = 0, py = 0;
    gdk_window_get_position(w, &px, &py);
    x += px;
    y += py;
    w = parent;
  }
}

struct Target {
  GdkWindow* window = nullptr;
  double x = 0, y = 0;
  // Whether the window asks for the event (GDK drops it otherwise).
  bool wants(GdkEventMask mask) const { return (gdk_window_get_events(window) & mask) != 0; }
};

// Where a pointer at (x, y) of `widget` lands; with `pressed` where a press there goes.
// A user presses what is drawn: first let GTK lay out and map what was just built or shown (the
// layout runs on the frame clock, not at once), up to two seconds. False when the widget went away
// meanwhile (a screen that rebuilt it).
}  // namespace

void waitOneFrame(GtkWidget* widget) {
  GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
  if (!clock) return;
  bool painted = false;
  const gulong id = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](bool* p) { *p = true; }), &painted);
  gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_LAYOUT);
  const gint64 end = g_get_monotonic_time() + 2 * G_USEC_PER_SEC;
  while (!painted && g_get_monotonic_time() < end) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  g_signal_handler_disconnect(clock, id);
}

namespace {

bool settle(GtkWidget* widget) {
  g_object_ref(widget);
  const gint64 end = g_get_monotonic_time() + 2 * G_USEC_PER_SEC;
  auto gone = [widget] { return gtk_widget_in_destruction(widget) || !gtk_widget_get_parent(widget); };
  auto laidOut = [widget] {
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    return gtk_widget_is_drawable(widget) && a.width > 1 && a.height > 1;
  };
  while (!gone() && !laidOut() && g_get_monotonic_time() < end) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  // What is ready runs, as drain() has it: a bounded number of rounds, since a frame clock that is
  // never done (an animation under load) keeps the loop busy forever.
  for (int i = 0; i < 10000 && !gone() && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
  // A change made just before (a scrim hidden) reaches the windows only at the next frame's layout:
  // until then an overlay's input window still lies over what is drawn. A user presses what the
  // last frame showed, so wait for one frame to be painted.
  if (!gone()) waitOneFrame(widget);
  const bool alive = !gone();
  g_object_unref(widget);
  return alive;
}

bool locate(GtkWidget* widget, double x, double y, Target& out, bool pressed = false) {
  if (!widget || !settle(widget)) return false;
  if (!gtk_widget_is_drawable(widget)) return false;
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  GdkWindow* topWindow = gtk_widget_get_window(top);
  if (!topWindow) return false;
  int tx = 0, ty = 0;
  if (!gtk_widget_translate_coordinates(widget, top, int(x), int(y), &tx, &ty)) return false;
  double px = tx + (x - int(x)), py = ty + (y - int(y));
  if (px < 0 || py < 0 || px >= gdk_window_get_width(topWindow) || py >= gdk_window_get_height(topWindow)) return false;
  out.window = deepestAt(topWindow, px, py);
  if (pressed) out.window = grabWindow(out.window, px, py);
  out.x = px;
  out.y = py;
  return true;
}

void send(GdkEvent* e) {
  gtk_main_do_event(e);
  gdk_event_free(e);
}

GdkEvent* buttonEvent(GdkEventType type, const Target& t, guint state) {
  GdkEvent* e = gdk_event_new(type);
  e->button.window = GDK_WINDOW(g_object_ref(t.window));
  e->button.button = 1;
  e->button.x = t.x;
  e->button.y = t.y;
  e->button.x_root = t.x;
  e->button.y_root = t.y;
  e->button.state = state;
  e->button.time = GDK_CURRENT_TIME;
  gdk_event_set_device(e, pointer());
  return e;
}

}  // namespace

bool tapAt(GtkWidget* widget, double x, double y) {
  Target t;
  if (!locate(widget, x, y, t, true)) return false;
  if (t.wants(GDK_BUTTON_PRESS_MASK)) send(buttonEvent(GDK_BUTTON_PRESS, t, 0));
  if (t.wants(GDK_BUTTON_RELEASE_MASK)) send(buttonEvent(GDK_BUTTON_RELEASE, t, GDK_BUTTON1_MASK));
  return true;
}

bool tap(GtkWidget* widget) {
  if (!widget || !settle(widget)) return false;
  return tapAt(widget, gtk_widget_get_allocated_width(widget) / 2.0, gtk_widget_get_allocated_height(widget) / 2.0);
}

bool drag(GtkWidget* widget, double x, double y, double dx, double dy) {
  Target start, end;
  if (!locate(widget, x, y, start, true)) return false;
  if (start.wants(GDK_BUTTON_PRESS_MASK)) send(buttonEvent(GDK_BUTTON_PRESS, start, 0));
  // The motion and the release go to the window that took the press (the implicit grab).
  end = start;
  end.x += dx;
  end.y += dy;
  GdkEvent* m = gdk_event_new(GDK_MOTION_NOTIFY);
  m->motion.window = GDK_WINDOW(g_object_ref(end.window));
  m->motion.x = end.x;
  m->motion.y = end.y;
  m->motion.x_root = end.x;
  m->motion.y_root = end.y;
  m->motion.state = GDK_BUTTON1_MASK;
  m->motion.time = GDK_CURRENT_TIME;
  gdk_event_set_device(m, pointer());
  if (end.wants(GdkEventMask(GDK_POINTER_MOTION_MASK | GDK_BUTTON_MOTION_MASK | GDK_BUTTON1_MOTION_MASK)))
    send(m);
  else
    gdk_event_free(m);
  if (end.wants(GDK_BUTTON_RELEASE_MASK)) send(buttonEvent(GDK_BUTTON_RELEASE, end, GDK_BUTTON1_MASK));
  return true;
}

namespace {

// A crossing of `type` into or out of the settled `widget`, (dx, dy) from its middle, sent to the
// window under its middle if that window asks for `mask`.
bool crossing(GtkWidget* widget, GdkEventType type, double dx, double dy, GdkNotifyType detail, GdkEventMask mask) {
  Target t;
  if (!locate(widget, gtk_widget_get_allocated_width(widget) / 2.0, gtk_widget_get_allocated_height(widget) / 2.0, t))
    return false;
  GdkEvent* e = gdk_event_new(type);
  e->crossing.window = GDK_WINDOW(g_object_ref(t.window));
  e->crossing.x = t.x + dx;
  e->crossing.y = t.y + dy;
  e->crossing.x_root = e->crossing.x;
  e->crossing.y_root = e->crossing.y;
  e->crossing.mode = GDK_CROSSING_NORMAL;
  e->crossing.detail = detail;
  e->crossing.time = GDK_CURRENT_TIME;
  gdk_event_set_device(e, pointer());
  if (t.wants(mask))
    send(e);
  else
    gdk_event_free(e);
  return true;
}

}  // namespace

bool hover(GtkWidget* widget) {
  if (!widget || !settle(widget)) return false;
  return crossing(widget, GDK_ENTER_NOTIFY, 0, 0, GDK_NOTIFY_ANCESTOR, GDK_ENTER_NOTIFY_MASK);
}

bool leave(GtkWidget* widget, double x, double y, GdkNotifyType detail) {
  if (!widget || !settle(widget)) return false;
  const double cx = gtk_widget_get_allocated_width(widget) / 2.0, cy = gtk_widget_get_allocated_height(widget) / 2.0;
  return crossing(widget, GDK_LEAVE_NOTIFY, x - cx, y - cy, detail, GDK_LEAVE_NOTIFY_MASK);
}

bool pointAt(GtkWidget* widget, double x, double y) {
  Target t;
  if (!locate(widget, x, y, t)) return false;
  // As GDK sends it: to the first window upwards that asks for motion.
  const auto mask = GdkEventMask(GDK_POINTER_MOTION_MASK);
  while (!t.wants(mask) && gdk_window_get_window_type(t.window) == GDK_WINDOW_CHILD) {
    GdkWindow* parent = gdk_window_get_parent(t.window);
    if (!parent) break;
    int px = 0, py = 0;
    gdk_window_get_position(t.window, &px, &py);
    t.x += px;
    t.y += py;
    t.window = parent;
  }
  if (!t.wants(mask)) return true;
  GdkEvent* m = gdk_event_new(GDK_MOTION_NOTIFY);
  m->motion.window = GDK_WINDOW(g_object_ref(t.window));
  m->motion.x = t.x;
  m->motion.y = t.y;
  m->motion.x_root = t.x;
  m->motion.y_root = t.y;
  m->motion.time = GDK_CURRENT_TIME;
  gdk_event_set_device(m, pointer());
  send(m);
  return true;
}

bool scrollAt(GtkWidget* widget, GdkScrollDirection direction, double dx, double dy) {
  Target t;
  if (!widget || !settle(widget)) return false;
  if (!locate(widget, gtk_widget_get_allocated_width(widget) / 2.0, gtk_widget_get_allocated_height(widget) / 2.0, t))
    return false;
  GdkEvent* e = gdk_event_new(GDK_SCROLL);
  e->scroll.window = GDK_WINDOW(g_object_ref(t.window));
  e->scroll.direction = direction;
  e->scroll.x = t.x;
  e->scroll.y = t.y;
  e->scroll.x_root = t.x;
  e->scroll.y_root = t.y;
  e->scroll.delta_x = dx;
  e->scroll.delta_y = dy;
  e->scroll.time = GDK_CURRENT_TIME;
  gdk_event_set_device(e, pointer());
  send(e);
  return true;
}

void holdKeyboardFocus(GtkWidget* widget) {
  GdkWindow* window = gtk_widget_get_window(gtk_widget_get_toplevel(widget));
  if (!window) return;
  GdkEvent* e = gdk_event_new(GDK_FOCUS_CHANGE);
  e->focus_change.window = GDK_WINDOW(g_object_ref(window));
  e->focus_change.in = TRUE;
  gdk_event_set_device(e, keyboard());
  send(e);
}

void pressKey(GtkWidget* widget, guint keyval, GdkModifierType state) {
  keyEvent(widget, GDK_KEY_PRESS, keyval, state);
  keyEvent(widget, GDK_KEY_RELEASE, keyval, state);
}

void keyEvent(GtkWidget* widget, GdkEventType type, guint keyval, GdkModifierType state) {
  GdkWindow* window = gtk_widget_get_window(gtk_widget_get_toplevel(widget));
  if (!window) return;
  // Key bindings (Tab, Return) match the hardware key code: take the keymap's for this key value.
  guint16 code = 0;
  guint8 group = 0;
  GdkKeymapKey* keys = nullptr;
  gint n = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_window_get_display(window)), keyval, &keys,
                                        &n) &&
      n > 0) {
    code = static_cast<guint16>(keys[0].keycode);
    group = static_cast<guint8>(keys[0].group);
    if (keys[0].level == 1) state = GdkModifierType(state | GDK_SHIFT_MASK);
  }
  g_free(keys);
  GdkEvent* e = gdk_event_new(type);
  e->key.window = GDK_WINDOW(g_object_ref(window));
  e->key.keyval = keyval;
  e->key.state = state;
  e->key.hardware_keycode = code;
  e->key.group = group;
  e->key.time = GDK_CURRENT_TIME;
  // The text of a character key, as X fills it in (type-ahead handlers read it).
  if (const gunichar c = gdk_keyval_to_unicode(keyval); c >= 0x20 && c != 0x7f) {
    char text[8] = {};
    e->key.length = g_unichar_to_utf8(c, text);
    e->key.string = g_strdup(text);
  }
  gdk_event_set_device(e, keyboard());
  send(e);
}

void typeText(GtkWidget* widget, const std::string& utf8) {
  for (const gchar* p = utf8.c_str(); *p; p = g_utf8_next_char(p))
    pressKey(widget, gdk_unicode_to_keyval(g_utf8_get_char(p)));
}

std::vector<GtkWidget*> descendants(GtkWidget* root) {
  std::vector<GtkWidget*> out;
  if (!root) return out;
  out.push_back(root);
  if (GTK_IS_CONTAINER(root)) {
    std::vector<GtkWidget*> children;
    gtk_container_forall(
        GTK_CONTAINER(root),
        [](GtkWidget* w, gpointer data) { static_cast<std::vector<GtkWidget*>*>(data)->push_back(w); }, &children);
    for (GtkWidget* c : children) {
      auto sub = descendants(c);
      out.insert(out.end(), sub.begin(), sub.end());
    }
  }
  return out;
}

GtkWidget* findButton(GtkWidget* root, const std::string& label) {
  for (GtkWidget* w : descendants(root)) {
    if (!GTK_IS_BUTTON(w)) continue;
    if (const char* l = gtk_button_get_label(GTK_BUTTON(w)); l && label == l) return w;
    for (GtkWidget* inner : descendants(w))
      if (GTK_IS_LABEL(inner) && label == gtk_label_get_text(GTK_LABEL(inner))) return w;
  }
  return nullptr;
}

GtkWidget* findNamed(GtkWidget* root, const std::string& name) {
  for (GtkWidget* w : descendants(root))
    if (name == gtk_widget_get_name(w)) return w;
  return nullptr;
}

std::vector<std::string> labelTexts(GtkWidget* root) {
  std::vector<std::string> out;
  for (GtkWidget* w : descendants(root))
    if (GTK_IS_LABEL(w)) out.emplace_back(gtk_label_get_text(GTK_LABEL(w)));
  return out;
}

}  // namespace td::test
