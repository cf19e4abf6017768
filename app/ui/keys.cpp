/*
 * Decides where the keyboard goes in a GTK widget tree and which button a shortcut presses, by
 * walking the tree and testing what is mapped, sensitive and focusable. Flags, focus keys and weak
 * references sit as named data on the GObjects, so functions called at different times share them
 * without a registry. focusFirstControl records on the window where it put the focus as a stopgap;
 * FocusKeeper does not learn that control's key and may take the focus from it in apply(). Work
 * that depends on rebuilt widgets waits for a map, a layout or an idle call. The rest finds room
 * for snack bars and gives widgets accessible names, roles and keys.
 */
#include "ui/keys.h"

#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <vector>

#include "ui/buttons.h"
#include "ui/icons.h"
#include "ui/lazy_list.h"

namespace td::ui {

namespace {

const char* markKey(KeyMark mark) { return mark == KeyMark::back ? "td-key-back" : "td-key-cancel"; }

// Widgets under `root` in tree order (the order Tab follows in a box).
void collect(GtkWidget* w, std::vector<GtkWidget*>& out) {
  // The widget itself comes before its children, so a search can match `root` too.
  out.push_back(w);
  if (!GTK_IS_CONTAINER(w)) return;
  GList* children = gtk_container_get_children(GTK_CONTAINER(w));
  for (GList* l = children; l; l = l->next) collect(static_cast<GtkWidget*>(l->data), out);
  // Frees the list alone; the widgets in it still belong to their containers.
  g_list_free(children);
}

// Mapped, not merely visible: a widget on a hidden stack page may have its visible flag set and
// still be unable to show the focus. Sensitivity includes that of the parents.
bool focusable(GtkWidget* w) {
  return gtk_widget_get_mapped(w) && gtk_widget_is_sensitive(w) && gtk_widget_get_can_focus(w);
}

}  // namespace

void markButton(Gtk::Button& button, KeyMark mark) {
  // The pointer 1 is just a non-null flag, so there is nothing to free. The two marks use separate
  // keys, and one button can carry both.
  g_object_set_data(G_OBJECT(button.gobj()), markKey(mark), GINT_TO_POINTER(1));
}

// A disabled button is still returned, so a caller can tell "there but busy" from "none";
// pressIfEnabled then refuses it.
Gtk::Button* markedButton(Gtk::Widget& root, KeyMark mark) {
  std::vector<GtkWidget*> all;
  collect(root.gobj(), all);
  for (GtkWidget* w : all)
    if (GTK_IS_BUTTON(w) && gtk_widget_get_mapped(w) && g_object_get_data(G_OBJECT(w), markKey(mark)))
      return Glib::wrap(GTK_BUTTON(w));
  return nullptr;
}

// Accepts nullptr, so the result of markedButton can be passed straight in.
bool pressIfEnabled(Gtk::Button* button) {
  if (!button || !button->is_visible() || !button->is_sensitive()) return false;
  button->clicked();
  return true;
}

Gtk::Button* backArrow() {
  auto* button = iconButton(icons::arrowLeft, 24);
  markButton(*button, KeyMark::back);
  setAccessibleName(*button, "Kembali");
  button->set_tooltip_text("Kembali");
  return button;
}

// The error must equal the rule's text exactly. The first pair that matches and has an entry wins;
// a null entry is passed over and the search goes on. With no match the focus stays where it is.
void focusFieldOfError(const std::optional<std::string>& error,
                       std::initializer_list<std::pair<const char*, Gtk::Entry*>> fields) {
  if (!error) return;
  for (const auto& [rule, entry] : fields)
    if (*error == rule && entry) {
      // Without selecting, or the next key typed would replace the text the user came back to
      // correct.
      entry->grab_focus_without_selecting();
      return;
    }
}

void submitOnReturn(Gtk::Entry& entry, Gtk::Button& primary) {
  // Holds `primary` by reference: the button has to live as long as the entry can be activated.
  entry.signal_activate().connect([&primary] { pressIfEnabled(&primary); });
}

// False has several meanings: not shown, no window, no empty field, or an empty field that already
// has the focus. focusFirstControl therefore checks the current focus again before it moves on to
// other controls.
bool focusFirstField(Gtk::Widget& root) {
  if (!root.get_mapped()) return false;
  // get_toplevel gives the topmost ancestor even when that is no window, hence the cast.
  auto* window = dynamic_cast<Gtk::Window*>(root.get_toplevel());
  if (!window) return false;
  std::vector<GtkWidget*> all;
  collect(root.gobj(), all);
  GtkWidget* first = nullptr;
  // A text field: a line (entry) or a box of lines (a chat's composer), editable and empty.
  auto emptyField = [](GtkWidget* w) {
    if (GTK_IS_ENTRY(w))
      return gtk_editable_get_editable(GTK_EDITABLE(w)) && gtk_entry_get_text_length(GTK_ENTRY(w)) == 0;
    if (GTK_IS_TEXT_VIEW(w))
      return gtk_text_view_get_editable(GTK_TEXT_VIEW(w)) &&
             gtk_text_buffer_get_char_count(gtk_text_view_get_buffer(GTK_TEXT_VIEW(w))) == 0;
    return false;
  };
  for (GtkWidget* w : all)
    if (focusable(w) && emptyField(w)) {
      first = w;
      break;
    }
  if (!first) return false;
  // An empty field the screen chose itself keeps the focus; a button the window fell on does not.
  if (Gtk::Widget* focus = window->get_focus();
      focus && focus->get_mapped() && focus->is_ancestor(root) && emptyField(focus->gobj()))
    return false;
  if (GTK_IS_ENTRY(first))
    gtk_entry_grab_focus_without_selecting(GTK_ENTRY(first));
  else
    gtk_widget_grab_focus(first);
  return true;
}

namespace {
// On the window: a GWeakRef to the control that focusFirstControl chose.
constexpr const char* kStandIn = "td-focus-stand-in";
// On the window: set once its focus watch is connected, so that repeated calls do not add more
// handlers.
constexpr const char* kStandInWatch = "td-focus-stand-in-watch";
// On the window: set just while child_focus runs.
constexpr const char* kPlacingStandIn = "td-focus-placing-stand-in";

void freeWeakRef(gpointer p) {
  auto* r = static_cast<GWeakRef*>(p);
  // Cleared before the delete, since GObject keeps track of the reference by its address. That is
  // also why it lives on the heap.
  g_weak_ref_clear(r);
  delete r;
}

// Whether `focus` is where focusFirstControl put the keyboard for want of a better place.
bool standIn(Gtk::Window& window, Gtk::Widget& focus) {
  auto* ref = static_cast<GWeakRef*>(g_object_get_data(G_OBJECT(window.gobj()), kStandIn));
  if (!ref) return false;
  auto* held = static_cast<GtkWidget*>(g_weak_ref_get(ref));
  // g_weak_ref_get returns a strong reference. It can go at once, because `held` is merely
  // compared as an address afterwards; a destroyed widget gives null, which matches no focus.
  if (held) g_object_unref(held);
  return held == focus.gobj();
}
}  // namespace

bool focusFirstControl(Gtk::Widget& root) {
  if (focusFirstField(root)) return true;
  auto* window = dynamic_cast<Gtk::Window*>(root.get_toplevel());
  if (!root.get_mapped() || !window) return false;
  if (Gtk::Widget* focus = window->get_focus();
      focus && focus->get_mapped() && (focus == &root || focus->is_ancestor(root)))
    return false;
  // Tab's first stop under `root`, in Tab's order (a chain unset starts from the beginning).
  window->unset_focus();
  g_object_set_data(G_OBJECT(window->gobj()), kPlacingStandIn, GINT_TO_POINTER(1));
  const bool placed = root.child_focus(Gtk::DIR_TAB_FORWARD);
  g_object_set_data(G_OBJECT(window->gobj()), kPlacingStandIn, nullptr);
  if (!placed) return false;
  // A stand-in: a screen that rebuilds its controls gives the keyboard back to its own one.
  if (Gtk::Widget* focus = window->get_focus()) {
    // Recorded after child_focus, as a watch from an earlier call runs during it and drops a
    // record that names another widget. Setting the data frees the previous reference.
    auto* ref = new GWeakRef;
    g_weak_ref_init(ref, focus->gobj());
    g_object_set_data_full(G_OBJECT(window->gobj()), kStandIn, ref, freeWeakRef);
    // It is one no longer once the keyboard goes elsewhere.
    if (!g_object_get_data(G_OBJECT(window->gobj()), kStandInWatch)) {
      g_object_set_data(G_OBJECT(window->gobj()), kStandInWatch, GINT_TO_POINTER(1));
      window->signal_set_focus().connect([window](Gtk::Widget* now) {
        // Setting null runs freeWeakRef. The focus arriving on the same widget again keeps the
        // record.
        if (!now || !standIn(*window, *now)) g_object_set_data(G_OBJECT(window->gobj()), kStandIn, nullptr);
      });
    }
  }
  return true;
}

Gtk::Widget* firstControl(Gtk::Widget& root) {
  std::vector<GtkWidget*> all;
  collect(root.gobj(), all);
  for (GtkWidget* w : all)
    if (focusable(w)) return Glib::wrap(w);
  return nullptr;
}

void focusFirstControlWhenShown(Gtk::Widget& root) {
  auto later = [&root] {
    // track_obj drops the idle call if `root` is destroyed before it runs.
    Glib::signal_idle().connect_once(sigc::track_obj([&root] { focusFirstControl(root); }, root));
  };
  if (root.get_mapped()) {
    later();
    return;
  }
  // The handler needs its own connection, which exists once connect has returned; the shared
  // pointer lets it disconnect itself at the first map.
  auto once = std::make_shared<sigc::connection>();
  *once = root.signal_map().connect([once, later] {
    once->disconnect();
    later();
  });
}

namespace {
constexpr const char* kClearOfSnackBars = "td-clear-of-snack-bars";
}

void keepClearOfSnackBars(Gtk::Widget& widget) {
  g_object_set_data(G_OBJECT(widget.gobj()), kClearOfSnackBars, GINT_TO_POINTER(1));
}

namespace {

// What of `w` is shown, in `area`'s coordinates: its allocation cut to the scrolled windows it
// stands in (up to `page`); empty when nothing is.
GdkRectangle shownPart(GtkWidget* w, GtkWidget* area, GtkWidget* page) {
  GdkRectangle none{0, 0, 0, 0};
  int x = 0, y = 0;
  if (!gtk_widget_translate_coordinates(w, area, 0, 0, &x, &y)) return none;
  GdkRectangle shown{x, y, gtk_widget_get_allocated_width(w), gtk_widget_get_allocated_height(w)};
  // Nested scrolled windows cut the rectangle one after another. A row at y 380, 60 high, in a
  // view that ends at 400 keeps a height of 20.
  for (GtkWidget* p = gtk_widget_get_parent(w); p && p != page; p = gtk_widget_get_parent(p)) {
    if (!GTK_IS_SCROLLED_WINDOW(p)) continue;
    int px = 0, py = 0;
    if (!gtk_widget_translate_coordinates(p, area, 0, 0, &px, &py)) return none;
    const GdkRectangle view{px, py, gtk_widget_get_allocated_width(p), gtk_widget_get_allocated_height(p)};
    if (!gdk_rectangle_intersect(&shown, &view, &shown)) return none;
  }
  return shown;
}

}  // namespace

// Starts above the marked widgets and climbs past one obstacle after another. In an area of 400 ×
// 800, a bar of 300 × 48 starts at margin 24 and spans 728 to 776. A button at x 50, y 740, 100 ×
// 40, is in its way, so the margin becomes 800 - 740 + 12 = 72. The bar then spans 680 to 728,
// just clear of the button, and 72 is returned.
int snackBarMargin(Gtk::Widget& area, Gtk::Widget& page, int width, int height) {
  constexpr int kDefault = 24, kGap = 12;
  const int areaWidth = area.get_allocated_width(), areaHeight = area.get_allocated_height();
  int aboveMarked = kDefault;
  std::vector<GdkRectangle> controls;
  std::vector<GtkWidget*> all;
  collect(page.gobj(), all);
  for (GtkWidget* w : all) {
    if (!gtk_widget_is_drawable(w)) continue;
    const bool marked = g_object_get_data(G_OBJECT(w), kClearOfSnackBars) != nullptr;
    if (!marked && !gtk_widget_get_can_focus(w)) continue;
    const GdkRectangle r = shownPart(w, area.gobj(), page.gobj());
    if (r.width <= 0 || r.height <= 0) continue;
    if (marked) {
      // Marked widgets that begin in the upper half are ignored, or one near the top would push
      // the bar up the whole screen.
      if (r.y >= areaHeight / 2) aboveMarked = std::max(aboveMarked, areaHeight - r.y + kGap);
      continue;
    }
    // A list or a pane taking the keyboard as a whole is no one control to keep clear of.
    if (r.height > areaHeight / 3) continue;
    controls.push_back(r);
  }
  // The bar's horizontal span with the gap added on both sides, so a control right beside it
  // counts as in the way.
  const int left = (areaWidth - width) / 2 - kGap, right = left + width + 2 * kGap;
  int margin = aboveMarked;
  // Ends because a control in the way has its top above bottom + kGap, which makes the next margin
  // strictly larger, until the bar fits or its top leaves the lower half.
  for (;;) {
    const int bottom = areaHeight - margin, top = bottom - height;
    if (top < areaHeight / 2) return aboveMarked;
    // Start value that means "nothing in the way"; a control that overlaps can only lower it.
    int highest = bottom + kGap;
    for (const auto& r : controls)
      if (r.x < right && r.x + r.width > left && r.y < bottom + kGap && r.y + r.height > top - kGap)
        highest = std::min(highest, r.y);
    if (highest == bottom + kGap) return margin;
    margin = areaHeight - highest + kGap;
  }
}

void focusSoon(Gtk::Widget& widget) {
  auto grab = [&widget] {
    if (auto* entry = dynamic_cast<Gtk::Entry*>(&widget))
      entry->grab_focus_without_selecting();
    else
      widget.grab_focus();
  };
  if (widget.get_mapped()) {
    grab();
    return;
  }
  auto once = std::make_shared<sigc::connection>();
  *once = widget.signal_map().connect([once, grab, &widget] {
    once->disconnect();
    Glib::signal_idle().connect_once(sigc::track_obj(
        [grab, &widget] {
          // Checked again, since the widget may have been hidden between its map and the idle
          // call.
          if (widget.get_mapped()) grab();
        },
        widget));
  });
}

namespace {
constexpr const char* kFocusKey = "td-focus-key";

// An empty result means the control cannot be recognised after a rebuild.
std::string focusKeyOf(GtkWidget* w) {
  if (const auto* key = static_cast<const std::string*>(g_object_get_data(G_OBJECT(w), kFocusKey))) return *key;
  const char* name = atk_object_get_name(gtk_widget_get_accessible(w));
  return name ? name : "";
}
}  // namespace

void setFocusKey(Gtk::Widget& widget, const std::string& key) {
  // The widget owns the copied string; setting a new key frees the old one.
  g_object_set_data_full(G_OBJECT(widget.gobj()), kFocusKey, new std::string(key),
                         [](gpointer p) { delete static_cast<std::string*>(p); });
}

FocusKeeper::FocusKeeper(Gtk::Widget& root) : root_(root) {
  // `root` may be put in a window later or moved to another, so the window is looked up again
  // whenever the hierarchy changes.
  hierarchy_ = root_.signal_hierarchy_changed().connect([this](Gtk::Widget*) { follow(); });
  follow();
}

FocusKeeper::~FocusKeeper() {
  // These handlers hold `this`, so none may outlive the keeper.
  hierarchy_.disconnect();
  setFocus_.disconnect();
  idle_.disconnect();
  map_.disconnect();
  layout_.disconnect();
}

void FocusKeeper::follow() {
  // Disconnected first, or after a move the old window's focus would still change the key.
  setFocus_.disconnect();
  auto* window = dynamic_cast<Gtk::Window*>(root_.get_toplevel());
  if (!window) return;
  setFocus_ = window->signal_set_focus().connect([this, window](Gtk::Widget* focus) {
    // Focus leaving for another route or for nowhere keeps what had it here; so does a stand-in.
    if (!focus || (focus != &root_ && !focus->is_ancestor(root_))) return;
    if (g_object_get_data(G_OBJECT(window->gobj()), kPlacingStandIn)) return;
    std::string key = focusKeyOf(focus->gobj());
    // A control without a key clears the old one; otherwise restore() would send the keyboard back
    // to a control the user had already left.
    key_ = key.empty() ? std::nullopt : std::optional(std::move(key));
  });
}

void FocusKeeper::restore() {
  // Several rebuilds before the idle call lead to a single apply().
  if (!key_ || idle_.connected()) return;
  // On idle: the new widgets are mapped by then, and the navigator has given the focus back.
  idle_ = Glib::signal_idle().connect([this] {
    apply();
    return false;
  });
}

void FocusKeeper::apply() {
  auto* window = dynamic_cast<Gtk::Window*>(root_.get_toplevel());
  if (!key_ || !window) return;
  // Rebuilt while covered by a page: once it shows again.
  if (!root_.get_mapped()) {
    // One wait for the map is enough, however many rebuilds happen meanwhile. It goes back through
    // restore(), so the focus still moves on idle.
    if (!map_.connected())
      map_ = root_.signal_map().connect([this] {
        map_.disconnect();
        restore();
      });
    return;
  }
  if (Gtk::Widget* focus = window->get_focus();
      focus && focus->get_mapped() && focus->is_sensitive() && !standIn(*window, *focus))
    return;
  std::vector<GtkWidget*> all;
  collect(root_.gobj(), all);
  bool waiting = false;
  // Keys need not be unique: the first match that can take the focus wins, so a disabled one does
  // not end the search. A match that cannot take the focus at all, such as a plain label with the
  // same name, does not count as waiting.
  for (GtkWidget* w : all) {
    if (focusKeyOf(w) != *key_) continue;
    if (focusable(w)) {
      gtk_widget_grab_focus(w);
      return;
    }
    waiting = waiting || gtk_widget_get_can_focus(w);  // there, but disabled or not yet shown
  }
  // The key is kept, and neither a list nor the fallback is tried: a later restore() finds the
  // control once it is enabled.
  if (waiting) return;
  // A list made anew (the group page's tasks) builds its rows at its first layout: the control
  // may be one of them.
  for (GtkWidget* w : all)
    if (auto* list = dynamic_cast<LazyList*>(Glib::ObjectBase::_get_current_wrapper(G_OBJECT(w)));
        list && list->rowsPending()) {
      // Replaces an earlier wait, so at most one list is watched at a time.
      layout_.disconnect();
      layout_ = list->signal_size_allocate().connect([this](Gtk::Allocation&) {
        layout_.disconnect();
        restore();  // on idle, after the rows the layout brings are built
      });
      return;
    }
  if (!fallback_) return;
  // If this control is under `root`, the focus handler from follow() then takes its key as the new
  // one.
  if (Gtk::Widget* instead = fallback_(); instead && focusable(instead->gobj())) instead->grab_focus();
}

void nameButtonsByTooltips() {
  static bool installed = false;
  // An emission hook covers the whole process, so a second one would just repeat the work.
  if (installed) return;
  installed = true;
  // On "map": every button, whoever built it, once it is shown.
  g_signal_add_emission_hook(
      g_signal_lookup("map", GTK_TYPE_WIDGET), 0,
      [](GSignalInvocationHint*, guint n, const GValue* values, gpointer) -> gboolean {
        // TRUE keeps the hook installed; FALSE would remove it after this emission.
        if (n < 1) return TRUE;
        auto* object = static_cast<GObject*>(g_value_get_object(&values[0]));
        if (!GTK_IS_BUTTON(object) || !gtk_widget_get_has_tooltip(GTK_WIDGET(object))) return TRUE;
        AtkObject* a = gtk_widget_get_accessible(GTK_WIDGET(object));
        const char* name = atk_object_get_name(a);
        // A name already there stays. That includes one set here earlier, so a tooltip changed
        // later does not change the name.
        if (name && *name) return TRUE;
        g_autofree char* tip = gtk_widget_get_tooltip_text(GTK_WIDGET(object));
        if (tip && *tip) atk_object_set_name(a, tip);
        return TRUE;
      },
      nullptr, nullptr);
}

void setAccessibleName(Gtk::Widget& widget, const std::string& name) {
  atk_object_set_name(gtk_widget_get_accessible(widget.gobj()), name.c_str());
}

void setAccessibleRole(Gtk::Widget& widget, AtkRole role) {
  atk_object_set_role(gtk_widget_get_accessible(widget.gobj()), role);
}

std::string accessibleName(Gtk::Widget& widget) {
  const char* name = atk_object_get_name(gtk_widget_get_accessible(widget.gobj()));
  return name ? name : "";
}

void makeActivatable(Gtk::Widget& panel, const std::string& name, std::function<void()> onActivate) {
  panel.set_can_focus(true);
  // A press gives it the keyboard, as a button's does: what it opens hands the keyboard back here.
  panel.add_events(Gdk::BUTTON_PRESS_MASK);
  panel.signal_button_press_event().connect(
      [&panel](GdkEventButton* e) {
        // The type test leaves out the extra events GTK sends for double and triple clicks.
        if (e->button == GDK_BUTTON_PRIMARY && e->type == GDK_BUTTON_PRESS) panel.grab_focus();
        return false;
      },
      false);
  panel.get_style_context()->add_class("td-activatable");  // the theme's ring
  setAccessibleName(panel, name);
  setAccessibleRole(panel, ATK_ROLE_PUSH_BUTTON);
  // Key events travel up from the focused widget, so a Return that a child leaves unhandled
  // activates the panel too. The key counts as handled even when `onActivate` is empty.
  panel.signal_key_press_event().connect([onActivate = std::move(onActivate)](GdkEventKey* e) {
    switch (e->keyval) {
      case GDK_KEY_Return:
      case GDK_KEY_KP_Enter:
      case GDK_KEY_ISO_Enter:
      case GDK_KEY_space:
      case GDK_KEY_KP_Space:
        if (onActivate) onActivate();
        return true;
      default: return false;
    }
  });
  // The ring is painted in the draw handler, so gaining or losing the focus has to ask for a
  // redraw.
  panel.signal_focus_in_event().connect([&panel](GdkEventFocus*) {
    panel.queue_draw();
    return false;
  });
  panel.signal_focus_out_event().connect([&panel](GdkEventFocus*) {
    panel.queue_draw();
    return false;
  });
  // Connected to run after the default drawing, which puts the ring over the children. It is inset
  // by 1 px on each side: a panel 200 wide gets a ring 198 wide.
  panel.signal_draw().connect(
      [&panel](const Cairo::RefPtr<Cairo::Context>& cr) {
        if (panel.has_visible_focus())
          gtk_render_focus(panel.get_style_context()->gobj(), cr->cobj(), 1, 1, panel.get_allocated_width() - 2,
                           panel.get_allocated_height() - 2);
        return false;
      },
      true);
}

}  // namespace td::ui
