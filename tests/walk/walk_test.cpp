// The walk: every route the frame can open is opened and closed once, as the user does it (presses
// and releases through GTK's event path, found by the texts the user reads), against the fake service
// with the demo world, under the sanitizers. Screens are found by what they show, not by their
// classes where that can be helped, so a stand-in that becomes the real screen keeps the walk going.
#include <gdk/gdkkeysyms.h>
#include <gdkmm/pixbuf.h>
#include <gtest/gtest.h>
#include <gtkmm/entry.h>
#include <gtkmm/offscreenwindow.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "account/badges_screen.h"
#include "account/levels_screen.h"
#include "account/login_screen.h"
#include "account/profile_screen.h"
#include "account/public_profile_screen.h"
#include "account/register_screen.h"
#include "alignment/model_store.h"
#include "auth/auth.h"
#include "core/log.h"
#include "core/paths.h"
#include "fake_service/fake_service.h"
#include "fake_service/routes/routes.h"
#include "frame/about_screen.h"
#include "frame/deep_link_service.h"
#include "frame/home_tab.h"
#include "frame/main.h"
#include "frame/main_shell.h"
#include "frame/main_shell_state.h"
#include "frame/startup_views.h"
#include "frame/tadarima_app.h"
#include "groups/add_task_dialog.h"
#include "groups/explorer_screen.h"
#include "groups/group_detail_screen.h"
#include "groups/group_khatam_screen.h"
#include "groups/group_members_screen.h"
#include "groups/khatam_history_screen.h"
#include "groups/task_sheet.h"
#include "mushaf/engine_setup_screen.h"
#include "mushaf/reading_screen.h"
#include "net/net.h"
#include "notifications/notification_settings_screen.h"
#include "notifications/notifications_screen.h"
#include "personal/ngaji_sendiri_screen.h"
#include "share/share_screen.h"
#include "social/chat_screen.h"
#include "social/leaderboard_screen.h"
#include "social/messages_screen.h"
#include "support/focus_ring.h"
#include "support/gtk_events.h"
#include "support/loop.h"
#include "synth_model.h"
#include "ui/icons.h"
#include "ui/image_pick.h"
#include "ui/nav_bar.h"
#include "ui/settings.h"
#include "ui/short_text.h"
#include "world.h"
#include "world_social.h"

namespace td {
namespace {

namespace routes = fake::routes;
using test::runUntil;

constexpr auto kLong = std::chrono::seconds(120);  // downloads and sessions under the sanitizers

// ---- Finding what the user sees ----

std::vector<GtkWidget*> shown(GtkWidget* root, const std::function<bool(GtkWidget*)>& match) {
  std::vector<GtkWidget*> out;
  for (GtkWidget* w : test::descendants(root))
    if (gtk_widget_get_mapped(w) && match(w)) out.push_back(w);
  return out;
}

std::string labelOf(GtkWidget* w) { return GTK_IS_LABEL(w) ? gtk_label_get_text(GTK_LABEL(w)) : ""; }

// The topmost shown label reading `text` (or starting with it), or nullptr.
GtkWidget* shownLabel(GtkWidget* root, const std::string& text, bool prefix = false) {
  auto all = shown(root, [&](GtkWidget* w) {
    const std::string t = labelOf(w);
    return GTK_IS_LABEL(w) && (prefix ? t.starts_with(text) : t == text);
  });
  return all.empty() ? nullptr : all.back();
}

// The topmost shown button labelled `text` (overlays come after the page in tree order).
GtkWidget* shownButton(GtkWidget* root, const std::string& text) {
  auto all = shown(root, [&](GtkWidget* w) {
    if (!GTK_IS_BUTTON(w)) return false;
    if (const char* l = gtk_button_get_label(GTK_BUTTON(w)); l && text == l) return true;
    for (GtkWidget* inner : test::descendants(w))
      if (labelOf(inner) == text) return true;
    return false;
  });
  return all.empty() ? nullptr : all.back();
}

// The first widget of type T under `root`, or nullptr.
template <typename T>
T* shownOf(Gtk::Widget* root) {
  for (GtkWidget* w : test::descendants(GTK_WIDGET(root->gobj())))
    if (auto* t = dynamic_cast<T*>(Glib::wrap(w))) return t;
  return nullptr;
}

// The page's back arrow: the first shown button holding the left arrow icon.
GtkWidget* backArrow(GtkWidget* page) {
  auto all = shown(page, [](GtkWidget* w) {
    if (!GTK_IS_BUTTON(w)) return false;
    for (GtkWidget* inner : test::descendants(w)) {
      auto* icon = dynamic_cast<ui::IconView*>(Glib::wrap(inner));
      if (icon && icon->icon() == ui::icons::arrowLeft) return true;
    }
    return false;
  });
  return all.empty() ? nullptr : all.front();
}

// Whether a press at the centre of `w` reaches it: the innermost window under that point belongs to
// `w`, to a widget inside it or to one holding it (not to a bar floating over it, not off screen).
bool reachable(GtkWidget* w) {
  GtkWidget* top = gtk_widget_get_toplevel(w);
  GdkWindow* at = gtk_widget_get_window(top);
  int x = 0, y = 0;
  if (!at || !gtk_widget_translate_coordinates(w, top, gtk_widget_get_allocated_width(w) / 2,
                                               gtk_widget_get_allocated_height(w) / 2, &x, &y))
    return false;
  if (x < 0 || y < 0 || x >= gdk_window_get_width(at) || y >= gdk_window_get_height(at)) return false;
  for (bool deeper = true; deeper;) {
    deeper = false;
    for (GList* l = gdk_window_peek_children(at); l; l = l->next) {
      auto* child = static_cast<GdkWindow*>(l->data);
      int cx = 0, cy = 0;
      gdk_window_get_position(child, &cx, &cy);
      if (gdk_window_is_visible(child) && x >= cx && y >= cy && x < cx + gdk_window_get_width(child) &&
          y < cy + gdk_window_get_height(child)) {
        at = child;
        x -= cx;
        y -= cy;
        deeper = true;
        break;
      }
    }
  }
  gpointer owner = nullptr;
  gdk_window_get_user_data(at, &owner);
  auto* o = static_cast<GtkWidget*>(owner);
  return o && (o == w || gtk_widget_is_ancestor(o, w) || gtk_widget_is_ancestor(w, o));
}

// Whether `w` (held by a reference) has left the widget tree: a page that reloads builds anew.
bool gone(GtkWidget* w) { return gtk_widget_in_destruction(w) || !gtk_widget_get_parent(w); }

// Scrolls what holds `w` with the wheel, as the user does, until a press on it reaches it (or it is
// gone: the loop runs between the steps). True when it is still there.
bool reveal(GtkWidget* w) {
  g_object_ref(w);
  GtkWidget* scrolled = gtk_widget_get_ancestor(w, GTK_TYPE_SCROLLED_WINDOW);
  if (scrolled) g_object_ref(scrolled);
  for (int i = 0; scrolled && i < 100 && !gone(w) && !gone(scrolled) && !reachable(w); ++i) {
    int y = 0;
    gtk_widget_translate_coordinates(w, scrolled, 0, 0, nullptr, &y);
    test::scrollAt(scrolled, y < 0 ? GDK_SCROLL_UP : GDK_SCROLL_DOWN);
    test::runFor(std::chrono::milliseconds(10));
  }
  const bool there = !gone(w);
  if (scrolled) g_object_unref(scrolled);
  g_object_unref(w);
  return there;
}

GtkEntry* shownEntry(GtkWidget* root, const std::string& placeholder) {
  auto all = shown(root, [&](GtkWidget* w) {
    const char* p = GTK_IS_ENTRY(w) ? gtk_entry_get_placeholder_text(GTK_ENTRY(w)) : nullptr;
    return p && placeholder == p;
  });
  return all.empty() ? nullptr : GTK_ENTRY(all.front());
}

// Types `text` at the end of the entry, as the keyboard's input does (through its filters).
void type(GtkEntry* entry, const std::string& text) {
  gint pos = gtk_entry_get_text_length(entry);
  gtk_editable_insert_text(GTK_EDITABLE(entry), text.c_str(), static_cast<gint>(text.size()), &pos);
}

// ---- What a screen reader reads ----

// Every control shown under `root` that a screen reader would read without a name, walking the
// accessible tree as the desktop's accessibility bus sees it: "type (role)" of each.
std::vector<std::string> unnamedControls(GtkWidget* root) {
  std::vector<std::string> out;
  std::function<void(AtkObject*)> walk = [&](AtkObject* o) {
    AtkStateSet* states = atk_object_ref_state_set(o);
    const bool showing = atk_state_set_contains_state(states, ATK_STATE_SHOWING);
    const bool focusable = atk_state_set_contains_state(states, ATK_STATE_FOCUSABLE);
    g_object_unref(states);
    if (!showing) return;
    const AtkRole role = atk_object_get_role(o);
    static const AtkRole controls[] = {ATK_ROLE_PUSH_BUTTON,  ATK_ROLE_TOGGLE_BUTTON, ATK_ROLE_CHECK_BOX,
                                       ATK_ROLE_RADIO_BUTTON, ATK_ROLE_TEXT,          ATK_ROLE_PASSWORD_TEXT,
                                       ATK_ROLE_SPIN_BUTTON,  ATK_ROLE_PAGE_TAB,      ATK_ROLE_COMBO_BOX,
                                       ATK_ROLE_MENU_ITEM,    ATK_ROLE_SLIDER,        ATK_ROLE_LINK,
                                       ATK_ROLE_ENTRY,        ATK_ROLE_LIST_ITEM};
    // A scrolled pane takes the focus to scroll by keys; it holds controls, it is none.
    const bool pane = role == ATK_ROLE_SCROLL_PANE || role == ATK_ROLE_VIEWPORT;
    const bool control = !pane &&
                         (focusable || std::find(std::begin(controls), std::end(controls), role) != std::end(controls));
    GtkWidget* w = GTK_IS_ACCESSIBLE(o) ? gtk_accessible_get_widget(GTK_ACCESSIBLE(o)) : nullptr;
    // A label is read as its text; text views of the page are no controls.
    const bool plain = w && (GTK_IS_LABEL(w) || GTK_IS_TEXT_VIEW(w));
    const char* name = atk_object_get_name(o);
    if (control && !plain && (!name || !*name)) {
      std::string what = w ? G_OBJECT_TYPE_NAME(w) : G_OBJECT_TYPE_NAME(o);
      what += std::string(" (") + atk_role_get_name(role) + ")";
      if (w && gtk_widget_get_tooltip_text(w)) what += " tooltip";
      out.push_back(what);
    }
    const int n = atk_object_get_n_accessible_children(o);
    for (int i = 0; i < n && i < 5000; ++i)
      if (AtkObject* child = atk_object_ref_accessible_child(o, i)) {
        walk(child);
        g_object_unref(child);
      }
  };
  walk(gtk_widget_get_accessible(root));
  return out;
}

// Reads the whole accessible tree under `root` as a screen reader does, shown or not: each object's
// name, description, role, states, relations, attributes, parent and place in it, its text,
// actions and extents, and its children one by one. A GLib critical on the way (run with
// G_DEBUG=fatal-criticals) ends the program; the count of objects read is returned.
std::size_t readTree(GtkWidget* root) {
  std::size_t read = 0;
  std::function<void(AtkObject*, int)> visit = [&](AtkObject* o, int depth) {
    ++read;
    (void)atk_object_get_name(o);
    (void)atk_object_get_description(o);
    (void)atk_role_get_name(atk_object_get_role(o));
    if (AtkStateSet* states = atk_object_ref_state_set(o)) g_object_unref(states);
    if (AtkRelationSet* relations = atk_object_ref_relation_set(o)) g_object_unref(relations);
    if (AtkAttributeSet* attributes = atk_object_get_attributes(o)) atk_attribute_set_free(attributes);
    (void)atk_object_get_parent(o);
    (void)atk_object_get_index_in_parent(o);
    if (ATK_IS_TEXT(o)) {
      const gint n = atk_text_get_character_count(ATK_TEXT(o));
      g_free(atk_text_get_text(ATK_TEXT(o), 0, std::min(n, 200)));
    }
    if (ATK_IS_ACTION(o))
      for (gint a = 0; a < atk_action_get_n_actions(ATK_ACTION(o)); ++a) {
        (void)atk_action_get_name(ATK_ACTION(o), a);
        (void)atk_action_get_keybinding(ATK_ACTION(o), a);
      }
    if (ATK_IS_COMPONENT(o)) {
      gint x = 0, y = 0, w = 0, h = 0;
      atk_component_get_extents(ATK_COMPONENT(o), &x, &y, &w, &h, ATK_XY_WINDOW);
    }
    const gint n = atk_object_get_n_accessible_children(o);
    for (gint i = 0; i < n && i < 5000 && depth < 200; ++i) {
      AtkObject* child = atk_object_ref_accessible_child(o, i);
      if (!child) {
        ADD_FAILURE() << atk_role_get_name(atk_object_get_role(o)) << " names " << n << " children, has none at " << i;
        continue;
      }
      visit(child, depth + 1);
      g_object_unref(child);
    }
  };
  visit(gtk_widget_get_accessible(root), 0);
  return read;
}

std::string joined(const std::vector<std::string>& items) {
  std::string s;
  for (const auto& i : items) s += (s.empty() ? "" : ", ") + i;
  return s;
}

// The platform's incoming links, as the GTK integration plug-in hands them over.
class Links : public embed::GtkIntegration {
public:
  std::optional<std::string> initialLink() override { return initial; }
  void onLink(std::function<void(const std::string&)> listener) override { listener_ = std::move(listener); }
  void arrive(const std::string& address) {
    if (listener_) listener_(address);
  }

  std::optional<std::string> initial;  // the link the program was started with

private:
  std::function<void(const std::string&)> listener_;
};

// ---- The walk's application ----

class Walk : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("td-walk-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
    std::filesystem::create_directories(dir_ / "support");
    setAppSupportDirectory((dir_ / "support").string());
    setDocumentsDirectory((dir_ / "Documents").string());
    // The demo world with the synthetic model and its tone references, which the walk downloads.
    world_.data["tone_model"] = true;
    demo::installAll(world_);
    ModelStore::setExpectedDigest(TD_SYNTH_MODEL_SHA256);
    ModelStore::setExpectedSize(TD_SYNTH_MODEL_SIZE);
    // The demo's pending invitations would ask at every start of the shell; the walk that answers
    // one lists its own.
    routes::on(fake_, routes::kOrgInvites, fake::json(200, {{"invites", fake::Json::array()}}));
    setBaseUrl(fake_.baseUrl());
    ModelStore::setBaseUrlSource([this] { return fake_.baseUrl(); });
    TadarimaAppState::resetAssetProbe();
    DeepLinkService::resetForTests();
    DeepLinkService::setLinkSource(&links_);
    setLogSink([this](const std::string& line) { logs_.push_back(line); });
  }
  void TearDown() override {
    ui::setFakeImageChooserForTests(nullptr);
    window_.reset();
    test::runFor(std::chrono::milliseconds(100));
    setLogSink(nullptr);
    DeepLinkService::resetForTests();
    TadarimaAppState::resetAssetProbe();
    setBaseUrl(std::nullopt);
    setAppSupportDirectory(std::nullopt);
    setDocumentsDirectory(std::nullopt);
    ModelStore::setBaseUrlSource(nullptr);
    ModelStore::setExpectedDigest(std::nullopt);
    ModelStore::setExpectedSize(std::nullopt);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  Prefs::Options prefs() const { return Prefs::Options{(dir_ / "prefs").string(), Prefs::Secrets::kOff}; }

  // The demo account signed in before the start, the first run done.
  void signedInBefore() {
    Auth auth = test::await(Auth::load(prefs()));
    test::await(auth.save("demo-token-7", 7, "Demo Tadarima"));
    test::await(auth.setAssetsReady());
  }
  // The settings file chose the server engine: the reading screen starts without the model.
  void serverEngineChosen() {
    Settings settings;
    settings.engine = EngineMode::server;
    std::ofstream((dir_ / "support" / "settings.json").string()) << settings.encode();
  }

  // Every image pick answers with one picture file.
  void pictureChosen() {
    const std::string picture = (dir_ / "foto.png").string();
    Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, 320, 200)->save(picture, "png");
    ui::setFakeImageChooserForTests([picture]() -> std::optional<std::string> { return picture; });
  }

  // td::main as the program runs it, with the links service and no other background work.
  TadarimaApp& start() {
    MainOptions o;
    o.prefs = prefs();
    o.show = [this](TadarimaApp& root) {
      root_ = &root;
      // Offscreen, but for the walk by keys: an offscreen window never holds the keyboard, and in a
      // window without it Tab moves no focus.
      if (realWindow_)
        window_ = std::make_unique<Gtk::Window>();
      else
        window_ = std::make_unique<Gtk::OffscreenWindow>();
      window_->set_size_request(1280, 720);  // the launcher's window (an offscreen one takes no default size)
      window_->add(root);
      window_->show_all();
    };
    auto none = [] { return []() -> Task<void> { co_return; }(); };
    o.background.deepLinkInit = [](Auth auth) { return DeepLinkService::init(std::move(auth)); };
    o.background.migrate = [none](AppContext, EngineMode) { return none(); };
    o.background.warmUp = [none](EngineMode) { return none(); };
    o.background.upgradeModel = none;
    o.background.desktopUpdateInit = none;
    o.background.selfUpdateCheck = none;
    root_ = nullptr;
    test::await(td::main(std::move(o)));
    EXPECT_NE(root_, nullptr);
    test::drain();
    return *root_;
  }

  GtkWidget* window() const { return GTK_WIDGET(window_->gobj()); }
  ui::Navigator& nav() const { return root_->navigator(); }
  GtkWidget* topPage() const { return GTK_WIDGET(nav().visiblePage()->gobj()); }

  // Waits until something shows `text`, then presses it. A page that reloads meanwhile builds its
  // rows anew, so a press that found its widget gone looks again, as a user would.
  void press(const std::string& text) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      ASSERT_TRUE(runUntil([&] { return shownButton(window(), text) || shownLabel(window(), text); }, kLong))
          << "nothing shows \"" << text << "\"";
      test::drain();
      GtkWidget* target = shownButton(window(), text);
      if (!target) target = shownLabel(window(), text);
      if (!target) continue;
      g_object_ref(target);
      const bool pressed = reveal(target) && test::tap(target);
      g_object_unref(target);
      if (pressed) return;
      test::runFor(std::chrono::milliseconds(200));
    }
    FAIL() << "\"" << text << "\" cannot be pressed";
  }
  // Presses the back arrow of the page on top and waits for the page under it.
  void back() {
    const auto depth = nav().depth();
    GtkWidget* arrow = backArrow(topPage());
    ASSERT_NE(arrow, nullptr) << "the page has no back arrow";
    ASSERT_TRUE(test::tap(arrow));
    ASSERT_TRUE(runUntil([&] { return nav().depth() < depth; }));
    test::drain();
  }
  // `open` brings a page over the one shown (a dialog may close on the way); the page's back arrow
  // closes it again.
  template <typename Page = Gtk::Widget>
  void openAndBack(const std::function<void()>& open, const std::string& what) {
    SCOPED_TRACE(what);
    Gtk::Widget* under = nav().visiblePage();
    open();
    ASSERT_TRUE(runUntil([&] { return nav().visiblePage() != under && nav().visiblePage()->get_mapped(); }, kLong))
        << what << " opened no page";
    EXPECT_NE(dynamic_cast<Page*>(nav().visiblePage()), nullptr) << what;
    test::runFor(std::chrono::milliseconds(200));  // its first loads under way
    expectNamed(what);
    back();
    ASSERT_TRUE(runUntil([&] { return nav().visiblePage() == under; }));
    // On the page, or on the sheet or dialog above it that opened what was shown.
    for (std::size_t i = nav().depth(); i-- > 0;)
      if (nav().kindAt(i) != ui::RouteKind::snackBar) {
        expectKeyboardOn(*nav().widgetAt(i), what + ", back");
        break;
      }
  }
  // A page shown holds the keyboard on one of its controls (the one that opened what covered it,
  // else its first), so keys act without a click first.
  void expectKeyboardOn(Gtk::Widget& page, const std::string& what) {
    EXPECT_TRUE(runUntil([&] {
      Gtk::Widget* focus = window_->get_focus();
      return focus && focus->get_mapped() && focus->is_ancestor(page);
    })) << what
        << ": no control of the page has the keyboard";
  }

  // `open` shows an overlay (a dialog or sheet) that shows `title`; pressing `close` (or the key)
  // takes it away.
  void overlayAndClose(const std::function<void()>& open, const std::string& title, const std::string& close,
                       guint key = 0) {
    SCOPED_TRACE(title);
    open();
    ASSERT_TRUE(runUntil([&] { return shownLabel(window(), title) != nullptr; }, kLong)) << title << " did not show";
    test::drain();
    expectNamed(title);
    if (key)
      test::pressKey(window(), key);
    else
      press(close);
    ASSERT_TRUE(runUntil([&] { return shownLabel(window(), title) == nullptr; }, kLong)) << title << " stayed";
    test::drain();
  }

  // Every control of what the window shows has a name a screen reader can read, and the whole tree
  // reads without a critical.
  void expectNamed(const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_GT(readTree(window()), 0u);
    const auto unnamed = unnamedControls(window());
    EXPECT_TRUE(unnamed.empty()) << what << ": " << joined(unnamed);
  }

  // ---- By keys alone ----

  GtkWidget* focus() const { return gtk_window_get_focus(GTK_WINDOW(window())); }
  // Whether `w` is read as `name`: its accessible name, its label, or a label inside it.
  static bool named(GtkWidget* w, const std::string& name) {
    if (const char* a = atk_object_get_name(gtk_widget_get_accessible(w)); a && name == a) return true;
    if (GTK_IS_BUTTON(w))
      if (const char* l = gtk_button_get_label(GTK_BUTTON(w)); l && name == l) return true;
    for (GtkWidget* inner : test::descendants(w))
      if (labelOf(inner) == name) return true;
    return false;
  }
  // A stop the user sees: it is drawn, and a scrolled window holding the keyboard itself has
  // something to scroll and shows a ring (the pane of a list whose rows took no focus was a stop that
  // showed nothing).
  void expectSeenStop(GtkWidget* f) {
    EXPECT_TRUE(gtk_widget_is_drawable(f)) << "Tab stopped on " << G_OBJECT_TYPE_NAME(f) << ", which does not show";
    if (!GTK_IS_SCROLLED_WINDOW(f)) return;
    GtkAdjustment* a = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(f));
    EXPECT_GT(gtk_adjustment_get_upper(a) - gtk_adjustment_get_lower(a), gtk_adjustment_get_page_size(a))
        << "Tab stopped on a scrolled window with nothing to scroll";
    auto* pane = Glib::wrap(f);
    const test::FocusRing ring = test::focusRingOf(*pane);
    EXPECT_GT(ring.pixels, 100) << "a scrolled window holds the keyboard unseen: " << ring.describe();
  }
  // Tab, as the user does, until the keyboard is on what is read as `name` (at most `presses`
  // times); every stop on the way shows. The control reached, or nullptr.
  GtkWidget* tabTo(const std::string& name, int presses = 120) {
    for (int i = 0; i < presses; ++i) {
      test::pressKey(window(), GDK_KEY_Tab);
      test::drain();
      GtkWidget* f = focus();
      if (!f) continue;
      expectSeenStop(f);
      if (named(f, name)) return f;
    }
    ADD_FAILURE() << "Tab never reached \"" << name << "\"";
    return nullptr;
  }
  // The name a stop is read by: its accessible name, else its label.
  static std::string readAs(GtkWidget* w) {
    if (const char* a = atk_object_get_name(gtk_widget_get_accessible(w)); a && *a) return a;
    for (GtkWidget* inner : test::descendants(w))
      if (!labelOf(inner).empty()) return labelOf(inner);
    return G_OBJECT_TYPE_NAME(w);
  }
  // From the page's back arrow, Tab (or `key`) until the keyboard is back on it (at most `presses`
  // times; an arrow: until it goes no further): the name of every stop on the way, each seen and
  // where a press reaches it.
  // `settled` says when what a press started (a further page) has come.
  std::vector<std::string> roundFromBack(guint key = GDK_KEY_Tab, int presses = 200,
                                         const std::function<bool()>& settled = nullptr) {
    GtkWidget* back = backArrow(topPage());
    EXPECT_NE(back, nullptr);
    if (!back) return {};
    gtk_widget_grab_focus(back);
    std::vector<std::string> stops;
    GtkWidget* last = back;
    for (int i = 0; i < presses; ++i) {
      test::pressKey(window(), key);
      test::drain();
      if (settled) EXPECT_TRUE(runUntil(settled, kLong));
      test::drain();
      GtkWidget* f = focus();
      if (!f || f == back) return stops;
      expectSeenStop(f);
      EXPECT_TRUE(reachable(f)) << readAs(f) << " has the keyboard out of sight";
      if (f == last) return stops;  // the arrow went no further
      last = f;
      stops.push_back(readAs(f));
    }
    if (key == GDK_KEY_Tab) ADD_FAILURE() << "the keyboard never came back to the back arrow";
    return stops;
  }
  // Tab to `name` and Return on it: the page it opens, once shown.
  Gtk::Widget* openByKeys(const std::string& name) {
    Gtk::Widget* under = nav().visiblePage();
    if (!tabTo(name)) return nullptr;
    test::pressKey(window(), GDK_KEY_Return);
    EXPECT_TRUE(runUntil([&] { return nav().visiblePage() != under && nav().visiblePage()->get_mapped(); }, kLong))
        << name << " opened no page";
    test::runFor(std::chrono::milliseconds(200));
    test::drain();
    return nav().visiblePage();
  }
  // Alt+Left: back to the page under this one.
  void backByKeys() {
    const auto depth = nav().depth();
    test::pressKey(window(), GDK_KEY_Left, GDK_MOD1_MASK);
    ASSERT_TRUE(runUntil([&] { return nav().depth() < depth; }, kLong)) << "Alt+Left left nothing";
    test::drain();
  }
  // The window as the X server would show it, written as a PNG under TD_WALK_SHOTS when it is set.
  void screenshot(const std::string& name) {
    const char* dir = g_getenv("TD_WALK_SHOTS");
    if (!dir || !*dir) return;
    test::waitOneFrame(window());
    Glib::RefPtr<Gdk::Pixbuf> shot;
    if (auto* offscreen = dynamic_cast<Gtk::OffscreenWindow*>(window_.get()))
      shot = offscreen->get_pixbuf();
    else if (auto gdk = window_->get_window())
      shot = Gdk::Pixbuf::create(gdk, 0, 0, gdk->get_width(), gdk->get_height());
    if (shot) shot->save(std::string(dir) + "/" + name + ".png", "png");
  }

  MainShell& shell() {
    auto* s = dynamic_cast<MainShell*>(root_->homeWidget());
    EXPECT_NE(s, nullptr);
    return *s;
  }
  // A tab of the floating bar, pressed where its item is drawn.
  void tab(int index) {
    auto& bar = shell().nav();
    // A shell just shown is laid out at its first frame: until then the bar has no width to place
    // its items in.
    ASSERT_TRUE(runUntil([&] { return bar.get_mapped() && bar.get_allocated_width() > 1; }, kLong));
    // Right after the cross-fade from the sign-in the tabs may not take presses yet: as a user, again.
    for (int attempt = 0; attempt < 10 && bar.tab() != index; ++attempt) {
      ui::GlassNavGeometry g(bar.get_allocated_width());
      const auto& item = g.items[static_cast<std::size_t>(index)];
      ASSERT_TRUE(test::tapAt(GTK_WIDGET(bar.gobj()), item.x + item.w / 2, item.y + item.h / 2));
      runUntil([&] { return bar.tab() == index; }, std::chrono::milliseconds(500));
    }
    ASSERT_EQ(bar.tab(), index);
    test::drain();
  }

  fake::FakeService fake_;
  demo::World world_{fake_};
  Links links_;
  std::vector<std::string> logs_;
  std::filesystem::path dir_;
  std::unique_ptr<Gtk::Window> window_;
  bool realWindow_ = false;
  TadarimaApp* root_ = nullptr;

private:
  static int& counter() {
    static int n = 0;
    return n;
  }
};

TEST_F(Walk, SignedOutItsTwoPagesThenSignInAndTheFirstRunSetup) {
  TadarimaApp& root = start();
  ASSERT_EQ(root.shownView(), RootView::login);
  expectNamed("sign-in");
  for (const char* link : {"Daftar akun", "Lupa kata sandi?"}) openAndBack([&] { press(link); }, link);

  type(shownEntry(window(), "Email"), "demo@tadarima.id");
  type(shownEntry(window(), "Kata sandi"), "tadarima123");
  press("Masuk");
  ASSERT_TRUE(runUntil([&] { return root.shownView() == RootView::assetSetup; }, kLong));
  expectNamed("asset setup");
  press("Unduh sekarang");
  press("Mulai");
  ASSERT_TRUE(runUntil([&] { return root.shownView() == RootView::mainShell; }, kLong));
  EXPECT_TRUE(root.state().auth().assetsReady());
}

// By keys only: the first field has the focus, Tab goes to the next, Return signs in; after the
// sign-out the sign-in screen takes the typing again.
TEST_F(Walk, SignInSignOutAndSignInAgainByKeys) {
  signedInBefore();
  serverEngineChosen();
  TadarimaApp& root = start();
  ASSERT_TRUE(runUntil([&] { return root.shownView() == RootView::mainShell; }, kLong));
  tab(3);
  press("Keluar");
  ASSERT_TRUE(runUntil([&] { return shownLabel(window(), "Keluar dari akun?") != nullptr; }));
  test::drain();
  press("Keluar");
  ASSERT_TRUE(runUntil([&] { return root.shownView() == RootView::login; }, kLong));
  EXPECT_EQ(nav().depth(), 1u);

  auto* email = shownEntry(window(), "Email");
  ASSERT_TRUE(runUntil([&] { return gtk_widget_is_focus(GTK_WIDGET(email)); })) << "the sign-in has no focused field";
  test::typeText(window(), "demo@tadarima.id");
  test::pressKey(window(), GDK_KEY_Tab);
  test::typeText(window(), "tadarima123");
  EXPECT_EQ(std::string(gtk_entry_get_text(email)), "demo@tadarima.id");
  EXPECT_EQ(std::string(gtk_entry_get_text(shownEntry(window(), "Kata sandi"))), "tadarima123");
  test::pressKey(window(), GDK_KEY_Return);
  ASSERT_TRUE(runUntil([&] { return root.shownView() != RootView::login; }, kLong));
  EXPECT_TRUE(root.state().auth().isLoggedIn());
}

// A new account, registered by the keyboard, then deleted from the menu tab: the user lands on the
// sign-in screen with nothing pushed, as after a sign-out, and can sign in again.
TEST_F(Walk, ANewAccountRegisteredAndDeletedEndsOnTheSignInScreen) {
  TadarimaApp& root = start();
  ASSERT_EQ(root.shownView(), RootView::login);
  press("Daftar akun");
  ASSERT_TRUE(runUntil([&] { return shownEntry(window(), "Nama lengkap") != nullptr; }));
  GtkEntry* name = shownEntry(window(), "Nama lengkap");
  ASSERT_TRUE(runUntil([&] { return gtk_widget_is_focus(GTK_WIDGET(name)); }));
  for (const char* field : {"Budi Baru", "budi@contoh.id", "081277778888", "rahasia123", "rahasia12"}) {
    test::typeText(window(), field);
    test::pressKey(window(), GDK_KEY_Return);  // the next field; the last one submits
  }
  // The repeat differs: the error keeps the keyboard in that field.
  ASSERT_TRUE(runUntil([&] { return shownLabel(window(), RegisterScreenState::kRepeatRule) != nullptr; }));
  GtkEntry* repeat = shownEntry(window(), "Ketik ulang kata sandi");
  EXPECT_TRUE(gtk_widget_is_focus(GTK_WIDGET(repeat)));
  test::typeText(window(), "3");
  test::pressKey(window(), GDK_KEY_Return);
  ASSERT_TRUE(runUntil([&] { return shownLabel(window(), "Cek email kamu") != nullptr; }, kLong));
  test::drain();
  test::typeText(window(), "123456");
  ASSERT_TRUE(runUntil([&] { return root.shownView() == RootView::assetSetup; }, kLong));
  press("Unduh sekarang");
  press("Mulai");
  ASSERT_TRUE(runUntil([&] { return root.shownView() == RootView::mainShell; }, kLong));

  tab(3);
  press("Hapus akun & semua data");
  press("Hapus permanen");
  ASSERT_TRUE(runUntil([&] { return root.shownView() == RootView::login; }, kLong));
  EXPECT_EQ(nav().depth(), 1u);
  EXPECT_FALSE(root.state().auth().isLoggedIn());
  EXPECT_EQ(fake_.count("DELETE", "/auth/delete-account"), 1u);
  // The deleted account is gone from the service: its sign-in is refused, the demo one works.
  ASSERT_TRUE(runUntil([&] { return shownEntry(window(), "Email") != nullptr; }));
  type(shownEntry(window(), "Email"), "demo@tadarima.id");
  type(shownEntry(window(), "Kata sandi"), "tadarima123");
  press("Masuk");
  ASSERT_TRUE(runUntil([&] { return root.shownView() != RootView::login; }, kLong));
}

TEST_F(Walk, TheStartUpErrorItsRetryAndItsLogout) {
  signedInBefore();
  world_.data["app_config"]["allow_server_fallback"] = false;
  auto failing = [] { TadarimaAppState::assetProbe().modelReady = []() -> bool { throw Exception("rusak"); }; };
  failing();
  TadarimaApp& root = start();
  ASSERT_TRUE(runUntil([&] { return shownLabel(window(), StartupErrorView::kLead, true) != nullptr; }));
  EXPECT_EQ(root.shownView(), RootView::error);
  TadarimaAppState::assetProbe().modelReady = [] { return true; };
  TadarimaAppState::assetProbe().tokensLoad = []() -> Task<bool> { co_return true; };
  press("Coba lagi");
  ASSERT_TRUE(runUntil([&] { return root.shownView() == RootView::mainShell; }, kLong));

  // A start that fails again: "Keluar" signs out.
  failing();
  TadarimaApp& again = start();
  ASSERT_TRUE(runUntil([&] { return again.shownView() == RootView::error; }));
  press("Keluar");
  ASSERT_TRUE(runUntil([&] { return again.shownView() == RootView::login; }));
}

TEST_F(Walk, TheShellItsTabsWhatTheHomeTabOpensLinksInvitesAboutAndLogout) {
  signedInBefore();
  serverEngineChosen();
  routes::on(fake_, routes::kOrgInvites,
             fake::json(200, {{"invites", fake::Json::array({routes::orgInvite(5, 21, "Halaqah Subuh")})}}));
  routes::on(fake_, routes::kOrgInviteReply, fake::json(200, fake::Json::object()));
  TadarimaApp& root = start();
  ASSERT_TRUE(runUntil([&] { return root.shownView() == RootView::mainShell; }, kLong));

  // The invitation's dialog after the first frame; accepting it opens the group's page.
  openAndBack<GroupDetailScreen>([&] { press("Setujui"); }, "organisation invite");
  EXPECT_EQ(fake_.count("POST", "/partner-admin/invites/5/21"), 1u);

  // The four tabs, each pressed where the bar draws it.
  for (int i : {1, 2, 3, 0}) {
    tab(i);
    EXPECT_EQ(shell().state().tab(), i);
    test::runFor(std::chrono::milliseconds(300));  // its rows under way
    expectNamed("tab " + std::to_string(i));
  }

  // The explorer: a search, the grid, a group's page from a card, the create sheet.
  tab(1);
  auto* explorer = shownOf<ExplorerScreen>(nav().visiblePage());
  ASSERT_NE(explorer, nullptr);
  ASSERT_TRUE(runUntil([&] { return !explorer->state().pending() && !explorer->entries().empty(); }, kLong));
  ASSERT_TRUE(test::tap(explorer->searchEntry()));
  test::typeText(explorer->searchEntry(), "majelis");
  ASSERT_TRUE(runUntil([&] { return !explorer->state().pending() && explorer->entries().size() == 1; }, kLong));
  ASSERT_TRUE(test::tap(explorer->viewButton()));
  // The grid's cards exist once its list is laid out.
  ASSERT_TRUE(runUntil([&] { return !explorer->entries().empty(); }, kLong));
  openAndBack<GroupDetailScreen>([&] { ASSERT_TRUE(test::tap(*explorer->entries().at(0))); }, "explorer group");
  ASSERT_TRUE(runUntil([&] { return !explorer->state().pending(); }, kLong));
  ASSERT_TRUE(test::tap(explorer->viewButton()));
  {
    const auto depth = nav().depth();
    ASSERT_TRUE(test::tap(explorer->createButton()));
    ASSERT_TRUE(runUntil([&] { return shownLabel(window(), "Buat grup ngaji") != nullptr; }, kLong));
    test::drain();
    test::pressKey(window(), GDK_KEY_Escape);
    ASSERT_TRUE(runUntil([&] { return nav().depth() == depth; }));
  }

  // The leaderboard: a row opens its reader's public profile, and back.
  tab(2);
  LeaderboardScreen* board = nullptr;
  ASSERT_TRUE(
      runUntil([&] { return (board = shownOf<LeaderboardScreen>(&shell())) && !board->spinnerShown(); }, kLong));
  ASSERT_GT(board->list().count(), 0u);
  openAndBack<PublicProfileScreen>(
      [&] {
        auto a = board->list().rowArea(0);
        ASSERT_TRUE(test::tapAt(GTK_WIDGET(board->list().gobj()), a.get_width() / 2.0, a.get_height() / 2.0));
      },
      "leaderboard row");
  tab(0);

  // The home tab: the hero task's reading, its detail, the personal card.
  auto* home = &shell().home();
  ASSERT_TRUE(runUntil([&] { return home->heroCard() != nullptr; }, kLong));
  const std::string read = home->heroCard()->readLabel().get_text();
  openAndBack<ReadingScreen>([&] { press(read); }, "reading screen");
  // Back from a reading the tab loads again.
  ASSERT_TRUE(runUntil([&] { return home->heroCard() != nullptr; }, kLong));
  const std::string tag = home->heroCard()->tagLabel().get_text();
  openAndBack([&] { press(tag); }, "task detail");
  ASSERT_TRUE(runUntil([&] { return home->ngajiCard() != nullptr; }, kLong)) << "no personal card";
  openAndBack<NgajiSendiriScreen>([&] { ASSERT_TRUE(test::tap(GTK_WIDGET(home->ngajiCard()->gobj()))); },
                                  "personal reading");

  // A link from the desktop opens the group's page over the shell.
  openAndBack<GroupDetailScreen>([&] { links_.arrive("https://tadarima.id/g/22"); }, "group link");

  // About, from the menu tab.
  tab(3);
  openAndBack<AboutScreen>([&] { press("Tentang Tadarima"); }, "about");

  // The totals' share card from the menu tab.
  openAndBack<ShareScreen>([&] { press("Bagikan pencapaian"); }, "share card");

  // Logout from the menu tab, once its question is answered.
  press("Keluar");
  ASSERT_TRUE(runUntil([&] { return shownLabel(window(), "Keluar dari akun?") != nullptr; }, kLong))
      << "the logout asked nothing";
  EXPECT_EQ(root.shownView(), RootView::mainShell);
  EXPECT_TRUE(root.state().auth().isLoggedIn());
  press("Keluar");  // the question's button: overlays come last, the topmost is pressed
  ASSERT_TRUE(runUntil([&] { return root.shownView() == RootView::login; }, kLong));
  EXPECT_EQ(nav().depth(), 1u);
  EXPECT_FALSE(root.state().auth().isLoggedIn());
}

// Started from a link: the group's page over the shell, then the shell, each with the keyboard on
// a control (the window had none to give back: the link came before any press).
TEST_F(Walk, StartedFromALinkTheGroupPageAndThenTheShellHoldTheKeyboard) {
  signedInBefore();
  serverEngineChosen();
  links_.initial = "https://tadarima.id/g/21";
  TadarimaApp& root = start();
  ASSERT_TRUE(runUntil([&] { return root.shownView() == RootView::mainShell; }, kLong));
  ASSERT_TRUE(runUntil([&] { return shownOf<GroupDetailScreen>(nav().visiblePage()) != nullptr; }, kLong))
      << "the link opened no group page";
  Gtk::Widget* group = nav().visiblePage();
  expectKeyboardOn(*group, "the linked group's page");
  back();
  expectKeyboardOn(*nav().visiblePage(), "the shell after the link");
}

TEST_F(Walk, TheMenuTabItsRowsTheProfileWithItsDialogsBadgesLevelsAndAPublicProfile) {
  signedInBefore();
  serverEngineChosen();
  pictureChosen();
  TadarimaApp& root = start();
  ASSERT_TRUE(runUntil([&] { return root.shownView() == RootView::mainShell; }, kLong));
  tab(3);

  for (const char* row : {"Ngaji Sendiri", "Pemberitahuan", "Pesan", "Pengaturan notifikasi", "Level Cahaya",
                          "Arsip sesi", "Bagikan pencapaian"})
    openAndBack([&] { press(row); }, row);

  // Badges: a tile's dialog.
  openAndBack<BadgesScreen>(
      [&] {
        press("Badge");
        auto* badges = dynamic_cast<BadgesScreen*>(nav().visiblePage());
        ASSERT_NE(badges, nullptr);
        ASSERT_TRUE(runUntil([&] { return !badges->tiles().empty(); }, kLong));
        test::drain();
        overlayAndClose([&] { ASSERT_TRUE(test::tap(*badges->tiles().front())); },
                        badges->tiles().front()->badge().name, "Tutup");
      },
      "badges");
  // Alt+Left leaves a pushed page as its back arrow does.
  {
    Gtk::Widget* under = nav().visiblePage();
    press("Badge");
    ASSERT_TRUE(runUntil([&] { return dynamic_cast<BadgesScreen*>(nav().visiblePage()) != nullptr; }));
    test::drain();
    test::pressKey(window(), GDK_KEY_Left, GDK_MOD1_MASK);
    ASSERT_TRUE(runUntil([&] { return nav().visiblePage() == under; })) << "Alt+Left did not leave the badges";
    test::drain();
  }

  // The profile: photo picked and cropped, then removed; each row's dialog; the confirmations; the
  // footer's seventh tap.
  openAndBack<ProfileScreen>(
      [&] {
        press("Demo Tadarima");
        auto* profile = dynamic_cast<ProfileScreen*>(nav().visiblePage());
        ASSERT_NE(profile, nullptr);
        ASSERT_TRUE(runUntil([&] { return profile->avatarButton() != nullptr; }, kLong));
        test::drain();
        ASSERT_TRUE(test::tap(*profile->avatarButton()));
        press("Pilih dari galeri");
        ASSERT_TRUE(runUntil([&] { return shownLabel(window(), "Sesuaikan foto") != nullptr; }, kLong));
        press("Gunakan");
        ASSERT_TRUE(runUntil([&] { return shownLabel(window(), "Foto profil diperbarui") != nullptr; }, kLong));
        ASSERT_TRUE(runUntil([&] { return profile->avatarButton() && !profile->state().busy(); }, kLong));
        test::drain();
        ASSERT_TRUE(test::tap(*profile->avatarButton()));
        press("Hapus foto");
        ASSERT_TRUE(runUntil([&] { return !profile->state().busy() && !profile->state().loading(); }, kLong));
        test::drain();

        // Each dialog: Escape is its "Batal"; the name's Return is its "Simpan".
        overlayAndClose([&] { press("Nama"); }, "Ganti nama", "Batal");
        {
          // A new name, typed and saved by the keyboard.
          press("Nama");
          ASSERT_TRUE(runUntil([&] { return shownLabel(window(), "Ganti nama") != nullptr; }, kLong));
          test::drain();
          test::pressKey(window(), GDK_KEY_End);
          test::typeText(window(), " Baru");
          test::pressKey(window(), GDK_KEY_Return);
          ASSERT_TRUE(runUntil([&] { return shownLabel(window(), "Ganti nama") == nullptr; }));
          ASSERT_TRUE(runUntil([&] { return shownLabel(window(), "Nama diperbarui") != nullptr; }, kLong));
        }
        overlayAndClose([&] { press("WhatsApp"); }, "Ganti WhatsApp", "", GDK_KEY_Escape);
        overlayAndClose([&] { press("Email"); }, "Ganti email", "", GDK_KEY_Escape);
        overlayAndClose(
            [&] {
              press("Email");
              press("Pakai kode email");
            },
            "Pasang email", "", GDK_KEY_Escape);
        overlayAndClose([&] { press("Kata sandi"); }, "Ubah kata sandi", "", GDK_KEY_Escape);
        overlayAndClose([&] { ASSERT_TRUE(test::tap(*profile->logoutButton())); }, "Keluar dari akun?", "Batal");
        overlayAndClose([&] { ASSERT_TRUE(test::tap(*profile->deleteButton())); }, "Hapus akun?", "Batal");
        openAndBack<EngineSetupScreen>(
            [&] {
              // The photo's snack bar lies over the footer while it shows.
              ASSERT_TRUE(runUntil(
                  [&] {
                    return !shownLabel(window(), "Foto profil diperbarui") && !shownLabel(window(), "Nama diperbarui");
                  },
                  kLong));
              reveal(GTK_WIDGET(profile->footerButton()->gobj()));
              for (int i = 0; i < 7; ++i) ASSERT_TRUE(test::tap(*profile->footerButton()));
            },
            "the footer's seventh tap");
      },
      "profile");
  EXPECT_NE(shownLabel(window(), "Demo Tadarima Baru"), nullptr) << "the menu's header kept the old name";

  // The menu's own deletion: the demo account refuses it and stays signed in.
  press("Hapus akun & semua data");
  press("Hapus permanen");
  ASSERT_TRUE(runUntil([&] { return shownLabel(window(), "Gagal menghapus akun", true) != nullptr; }, kLong));
  EXPECT_TRUE(root.state().auth().isLoggedIn());
  overlayAndClose([&] { press("Keluar"); }, "Keluar dari akun?", "Batal");

  // A public profile (the leaderboard does not open one yet): a badge, the message button, a group.
  openAndBack<PublicProfileScreen>(
      [&] {
        AppContext context = root.context();
        spawn(nav().push(ui::InstantRoute<>(
            [context](ui::Navigator&) { return std::make_unique<PublicProfileScreen>(context, 11); })));
        ASSERT_TRUE(runUntil([&] { return dynamic_cast<PublicProfileScreen*>(nav().visiblePage()) != nullptr; }));
        auto* profile = dynamic_cast<PublicProfileScreen*>(nav().visiblePage());
        ASSERT_TRUE(runUntil([&] { return !profile->badgeButtons().empty(); }, kLong));
        test::drain();
        overlayAndClose([&] { ASSERT_TRUE(test::tap(*profile->badgeButtons().front())); }, "Halaman Pertama", "Tutup");
        openAndBack([&] { press("Kirim pesan"); }, "chat");
        openAndBack<GroupDetailScreen>([&] { press("Halaqah Subuh"); }, "group");
      },
      "public profile");
}

// The messages, a chat with the demo's partner account and the notifications, from the menu tab:
// the privacy dialog, a text sent by Enter and a picture; the inbox paged
// to its end by the wheel; a notification switch flipped and saved.
TEST_F(Walk, TheMessagesAChatTheInboxAndTheNotificationSettings) {
  signedInBefore();
  serverEngineChosen();
  pictureChosen();
  TadarimaApp& root = start();
  ASSERT_TRUE(runUntil([&] { return root.shownView() == RootView::mainShell; }, kLong));
  tab(3);

  // "Pesan": the list, its privacy dialog, then the conversation with Aisyah.
  press("Pesan");
  MessagesScreen* messages = nullptr;
  ASSERT_TRUE(runUntil(
      [&] { return (messages = dynamic_cast<MessagesScreen*>(nav().visiblePage())) && !messages->rows().empty(); },
      kLong));
  test::drain();
  expectNamed("messages");
  overlayAndClose([&] { ASSERT_TRUE(test::tap(messages->privacyButton())); }, "Privasi chat", "Tutup");
  ASSERT_TRUE(runUntil([&] { return messages->row(demo::kAisyah) != nullptr; }, kLong));
  {
    const auto depth = nav().depth();
    ASSERT_TRUE(test::tap(*messages->row(demo::kAisyah)));
    ChatScreen* chat = nullptr;
    ASSERT_TRUE(
        runUntil([&] { return (chat = dynamic_cast<ChatScreen*>(nav().visiblePage())) && !chat->rows().empty(); },
                 kLong));
    test::drain();
    expectNamed("chat");
    // Shift+Enter breaks the line; Enter sends.
    Gtk::TextView* composer = chat->composer();
    ASSERT_NE(composer, nullptr);
    ASSERT_TRUE(test::tap(*composer));
    test::typeText(*composer, "Assalamualaikum");
    test::pressKey(*composer, GDK_KEY_Return, GDK_SHIFT_MASK);
    test::typeText(*composer, "Aisyah");
    const auto sent = routes::count(fake_, routes::kDmSend);
    test::pressKey(*composer, GDK_KEY_Return);
    ASSERT_TRUE(runUntil([&] { return routes::count(fake_, routes::kDmSend) == sent + 1; }, kLong));
    EXPECT_EQ(routes::last(fake_, routes::kDmSend)->json().value("body", ""), "Assalamualaikum\nAisyah");
    ASSERT_TRUE(runUntil([&] { return !chat->state().sending() && composer->get_buffer()->size() == 0; }, kLong));
    // A picture, picked and uploaded.
    ASSERT_TRUE(test::tap(chat->imageButton()));
    ASSERT_TRUE(runUntil([&] { return routes::count(fake_, routes::kDmSend) == sent + 2; }, kLong));
    EXPECT_EQ(routes::count(fake_, routes::kDmAttachment), 1u);
    ASSERT_TRUE(runUntil([&] { return !chat->state().sending(); }, kLong));
    // Block and report are in the chat's menu, a popover, which an offscreen window never lays out:
    // the chat's widget tests press them in a real window.
    back();
    ASSERT_EQ(nav().depth(), depth);
  }
  back();

  // "Pemberitahuan": paged to the end by the wheel, the unread count cleared.
  press("Pemberitahuan");
  NotificationsScreen* inbox = nullptr;
  ASSERT_TRUE(runUntil(
      [&] { return (inbox = dynamic_cast<NotificationsScreen*>(nav().visiblePage())) && !inbox->rows().empty(); },
      kLong));
  test::drain();
  expectNamed("inbox");
  const auto first = inbox->state().items().size();
  for (int i = 0; i < 400 && !inbox->state().exhausted(); ++i) {
    test::scrollAt(GTK_WIDGET(inbox->list().gobj()), GDK_SCROLL_DOWN);
    test::runFor(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(inbox->state().exhausted()) << inbox->state().items().size() << " notifications";
  EXPECT_GT(inbox->state().items().size(), first);
  EXPECT_TRUE(runUntil([&] { return root.context().signals->notifUnread.get() == 0; }, kLong));
  back();

  // "Pengaturan notifikasi": a switch flipped is saved.
  press("Pengaturan notifikasi");
  NotificationSettingsScreen* settings = nullptr;
  ASSERT_TRUE(runUntil(
      [&] {
        return (settings = dynamic_cast<NotificationSettingsScreen*>(nav().visiblePage())) &&
               !settings->cards().empty();
      },
      kLong));
  test::drain();
  expectNamed("notification settings");
  Gtk::Switch* push = settings->cards().front()->channelSwitch("push");
  ASSERT_NE(push, nullptr);
  const bool was = push->get_active();
  ASSERT_TRUE(test::tap(*push));
  ASSERT_TRUE(runUntil([&] { return routes::count(fake_, routes::kNotifPrefsPut) == 1; }, kLong));
  EXPECT_NE(push->get_active(), was);
  back();
}

// The group pages, opened by their links: a task's sheet and its two questions, the chips' screens,
// the history of closed periods, management with its two dialogs and the date picker, the members
// with the koordinator picker and question, reading one's claim, and the pages of a group not joined,
// one without tasks and one that reports to an organisation.
TEST_F(Walk, TheGroupPagesTheirSheetsDialogsAndScreens) {
  signedInBefore();
  serverEngineChosen();
  TadarimaApp& root = start();
  ASSERT_TRUE(runUntil([&] { return root.shownView() == RootView::mainShell; }, kLong));
  Gtk::Widget* shellPage = nav().visiblePage();
  auto group = [&](int id, const std::string& name) -> GroupDetailScreen* {
    links_.arrive("https://tadarima.id/g/" + std::to_string(id));
    EXPECT_TRUE(
        runUntil([&] { return dynamic_cast<GroupDetailScreen*>(nav().visiblePage()) && shownLabel(window(), name); },
                 kLong))
        << name;
    test::drain();
    return dynamic_cast<GroupDetailScreen*>(nav().visiblePage());
  };
  // An overlay (sheet, dialog, picker) that `open` brings; `close` dismisses it again.
  auto overlay = [&](const std::function<void()>& open, const std::function<void()>& close, const std::string& what) {
    SCOPED_TRACE(what);
    const auto depth = nav().depth();
    open();
    ASSERT_TRUE(runUntil([&] { return nav().depth() == depth + 1; })) << what << " opened nothing";
    test::drain();
    expectNamed(what);
    close();
    ASSERT_TRUE(runUntil([&] { return nav().depth() == depth; })) << what << " stayed";
    test::drain();
  };
  auto escape = [&] { test::pressKey(GTK_WIDGET(nav().widgetAt(nav().depth() - 1)->gobj()), GDK_KEY_Escape); };
  auto chooseFocused = [&] {
    test::drain();
    test::pressKey(window(), GDK_KEY_Return);
  };
  auto sheet = [&] { return shownOf<TaskSheet>(nav().widgetAt(nav().depth() - 1)); };

  auto* page = group(21, "Halaqah Subuh");
  ASSERT_NE(page, nullptr);
  // The sheet of the user's task; "Hapus tugas" and "Keluarkan" ask first, "Batal" keeps it all.
  overlay([&] { press("Al-Fatihah 1\u20137"); }, escape, "task sheet");
  const auto depth = nav().depth();
  auto asks = [&](const std::function<void()>& choose, const std::string& question) {
    SCOPED_TRACE(question);
    press("Al-Fatihah 1\u20137");
    ASSERT_TRUE(runUntil([&] { return sheet() != nullptr; }));
    test::drain();
    choose();
    ASSERT_TRUE(runUntil([&] { return sheet() == nullptr && shownLabel(window(), question) != nullptr; }));
    press("Batal");
    ASSERT_TRUE(runUntil([&] { return nav().depth() == depth; }));
    test::drain();
  };
  asks([&] { press("Hapus tugas"); }, "Hapus tugas?");
  asks([&] { ASSERT_TRUE(test::tap(*sheet()->kickButtons().back())); }, "Keluarkan pembaca?");
  EXPECT_EQ(fake_.count("DELETE", "/groups/21/tasks/2101"), 0u);

  // The chips and the history.
  // The period: its question (cancelled), the history from its row, a period's readers and a
  // reader's profile above them.
  openAndBack<GroupKhatamScreen>(
      [&] {
        press("Periode khatam");
        ASSERT_TRUE(runUntil([&] { return dynamic_cast<GroupKhatamScreen*>(nav().visiblePage()); }, kLong));
        test::drain();
        overlayAndClose([&] { press("Tutup periode sekarang"); }, "Tutup periode khatam?", "Batal");
        openAndBack<KhatamHistoryScreen>(
            [&] {
              press("Riwayat khatam");
              KhatamHistoryScreen* history = nullptr;
              ASSERT_TRUE(runUntil(
                  [&] {
                    history = dynamic_cast<KhatamHistoryScreen*>(nav().visiblePage());
                    return history && !history->state().loading() && !history->cards().empty();
                  },
                  kLong));
              test::drain();
              KhatamCycleCard* card = nullptr;
              for (auto* c : history->cards())
                if (!card && c->tappable()) card = c;
              ASSERT_NE(card, nullptr);
              overlay(
                  [&] {
                    reveal(GTK_WIDGET(card->button()->gobj()));
                    ASSERT_TRUE(test::tap(*card->button()));
                  },
                  [&] {
                    auto* readers = shownOf<KhatamReaderSheet>(nav().widgetAt(nav().depth() - 1));
                    ASSERT_NE(readers, nullptr);
                    // Its rows come with the sheet's first layout.
                    ASSERT_TRUE(runUntil([&] { return !readers->rows().empty(); }));
                    openAndBack<PublicProfileScreen>(
                        [&] { ASSERT_TRUE(test::tap(readers->rows().front()->nameButton())); }, "reader profile");
                    escape();
                  },
                  "reader sheet");
            },
            "khatam history");
      },
      "khatam periods");
  openAndBack([&] { press("Peringkat"); }, "group ranking");
  ASSERT_TRUE(runUntil([&] { return page->historyMenu() != nullptr; }, kLong));
  // A menu's entry is chosen by its key here: a press in a popover of an offscreen window goes
  // nowhere (the group tests press them in a real window).
  ASSERT_TRUE(test::tap(*page->historyMenu()));
  openAndBack([&] { chooseFocused(); }, "khatam history");

  // Members: the picker and the question before taking the role away.
  openAndBack<GroupMembersScreen>(
      [&] {
        press("Anggota");
        auto members = [&] { return dynamic_cast<GroupMembersScreen*>(nav().visiblePage()); };
        ASSERT_TRUE(runUntil([&] { return members() && members()->koordinatorRows().size() > 1; }, kLong));
        overlay([&] { press("Tambah"); }, escape, "koordinator picker");
        const auto& rows = members()->koordinatorRows();
        auto other = std::find_if(rows.begin(), rows.end(), [](const MemberRowView& r) { return r.menu; });
        ASSERT_NE(other, rows.end());
        Gtk::Button* entry = other->entry;
        ASSERT_TRUE(test::tap(*other->menu));
        ASSERT_TRUE(runUntil([&] { return entry->get_mapped(); }));
        overlay(
            chooseFocused,
            [&] {
              EXPECT_NE(shownLabel(window(), "Copot koordinator?"), nullptr);
              press("Batal");
            },
            "demote question");
      },
      "members");

  // Management: both dialogs, and the due date's picker from the first.
  openAndBack(
      [&] {
        press("Kelola");
        ASSERT_TRUE(runUntil([&] { return shownLabel(window(), "Tambah tugas") != nullptr; }));
        overlay([&] { press("Tambah tugas"); },
                [&] {
                  auto* dialog = shownOf<AddTaskDialog>(nav().widgetAt(nav().depth() - 1));
                  ASSERT_NE(dialog, nullptr);
                  overlay([&] { ASSERT_TRUE(test::tap(dialog->dueField())); }, escape, "date picker");
                  press("Batal");
                },
                "add-task dialog");
        overlay([&] { press("Bagi otomatis"); }, [&] { press("Batal"); }, "auto-divide dialog");
      },
      "management");

  // Reading one's own claim from the page.
  openAndBack<ReadingScreen>([&] { press("Baca"); }, "reading a claim");
  back();
  ASSERT_EQ(nav().visiblePage(), shellPage);

  // Not joined; no tasks ("Buat tugas" opens management); the organisation's consent card.
  ASSERT_NE(group(23, "Majelis Al-Ikhlas"), nullptr);
  EXPECT_NE(shownButton(window(), "Gabung grup"), nullptr);
  back();
  ASSERT_NE(group(24, "Kajian Remaja Masjid"), nullptr);
  openAndBack([&] { press("Buat tugas"); }, "management from the empty group");
  back();
  ASSERT_NE(group(25, "Tadarus Karyawan"), nullptr);
  EXPECT_TRUE(runUntil([&] { return shownLabel(window(), "Pelaporan ke PT Sejahtera Abadi") != nullptr; }));
  back();
  EXPECT_EQ(nav().visiblePage(), shellPage);
}

// By keys alone, from the shell's tab bar: a group's page from the explorer, its periods and their
// history, every card of it in turn; then from the menu tab the messages and a conversation, the
// inbox and the notification settings. Each screen's accessible tree is read whole on the way; the
// walk runs with G_DEBUG=fatal-criticals, so a critical ends it.
TEST_F(Walk, ByKeysAloneEveryHistoryCardAConversationTheInboxAndTheSettings) {
  signedInBefore();
  serverEngineChosen();
  realWindow_ = true;
  TadarimaApp& root = start();
  ASSERT_TRUE(
      runUntil([&] { return root.shownView() == RootView::mainShell && gtk_widget_get_mapped(window()); }, kLong));
  test::holdKeyboardFocus(window());
  test::runFor(std::chrono::milliseconds(300));
  test::drain();
  Gtk::Widget* shellPage = nav().visiblePage();

  // The explorer's tab, then the group's card: its page.
  ASSERT_NE(tabTo("Jelajah"), nullptr);
  test::pressKey(window(), GDK_KEY_Return);
  ASSERT_TRUE(runUntil([&] { return shell().state().tab() == 1; }, kLong));
  auto* explorer = shownOf<ExplorerScreen>(nav().visiblePage());
  ASSERT_NE(explorer, nullptr);
  ASSERT_TRUE(runUntil([&] { return !explorer->state().pending() && !explorer->entries().empty(); }, kLong));
  test::drain();
  ASSERT_NE(dynamic_cast<GroupDetailScreen*>(openByKeys("Halaqah Subuh")), nullptr);
  ASSERT_TRUE(runUntil([&] { return shownButton(window(), "Periode khatam") != nullptr; }, kLong));
  expectNamed("group page");
  ASSERT_NE(dynamic_cast<GroupKhatamScreen*>(openByKeys("Periode khatam")), nullptr);
  expectNamed("khatam periods");

  // The history: from the back arrow, Tab goes card by card through every period, then round.
  auto* history = dynamic_cast<KhatamHistoryScreen*>(openByKeys("Riwayat khatam"));
  ASSERT_NE(history, nullptr);
  ASSERT_TRUE(runUntil([&] { return !history->state().loading() && !history->cards().empty(); }, kLong));
  test::drain();
  expectNamed("khatam history");
  const std::size_t periods = history->state().cycles().size();
  ASSERT_GE(periods, 4u);
  ASSERT_NE(tabTo("Kembali"), nullptr);
  std::vector<std::int64_t> reached;
  for (std::size_t k = 0; k <= periods + 2; ++k) {
    test::pressKey(window(), GDK_KEY_Tab);
    test::drain();
    GtkWidget* f = focus();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(gtk_widget_is_drawable(f)) << "Tab stopped on " << G_OBJECT_TYPE_NAME(f) << ", which does not show";
    if (named(f, "Kembali")) break;
    KhatamCycleCard* card = nullptr;
    for (GtkWidget* w = f; w && !card; w = gtk_widget_get_parent(w))
      card = dynamic_cast<KhatamCycleCard*>(Glib::wrap(w));
    ASSERT_NE(card, nullptr) << "Tab left the cards for " << G_OBJECT_TYPE_NAME(f);
    EXPECT_TRUE(reachable(f)) << "card " << reached.size() + 1 << " has the keyboard out of sight";
    const auto texts = test::labelTexts(GTK_WIDGET(card->gobj()));
    for (const auto& c : history->state().cycles())
      if (std::find(texts.begin(), texts.end(), "#" + std::to_string(c.cycleNumber)) != texts.end())
        reached.push_back(c.cycleNumber);
    if (reached.size() == 3) screenshot("riwayat-khatam");
  }
  std::vector<std::int64_t> all;
  for (const auto& c : history->state().cycles()) all.push_back(c.cycleNumber);
  EXPECT_EQ(reached, all) << "not every card took the keyboard, in order";
  expectNamed("khatam history, a later card focused");
  backByKeys();
  backByKeys();
  backByKeys();
  ASSERT_EQ(nav().visiblePage(), shellPage);

  // The menu tab: the messages and a conversation, the inbox, the settings.
  ASSERT_NE(tabTo("Saya"), nullptr);
  test::pressKey(window(), GDK_KEY_Return);
  ASSERT_TRUE(runUntil([&] { return shell().state().tab() == 3; }, kLong));
  test::runFor(std::chrono::milliseconds(300));
  test::drain();
  auto* messages = dynamic_cast<MessagesScreen*>(openByKeys("Pesan"));
  ASSERT_NE(messages, nullptr);
  ASSERT_TRUE(runUntil([&] { return messages->row(demo::kAisyah) != nullptr; }, kLong));
  test::drain();
  expectNamed("messages");
  const std::string peer = messages->row(demo::kAisyah)->nameLabel().get_text();
  auto* chat = dynamic_cast<ChatScreen*>(openByKeys(peer));
  ASSERT_NE(chat, nullptr);
  ASSERT_TRUE(runUntil([&] { return !chat->rows().empty(); }, kLong));
  test::drain();
  expectNamed("chat");
  // After "Lainnya" the keyboard goes on to what it can use: the messages (to scroll them, when
  // they run past the view), the composer's buttons.
  ASSERT_NE(tabTo("Lainnya"), nullptr);
  ASSERT_NE(tabTo("Kirim gambar", 4), nullptr);
  backByKeys();
  backByKeys();
  // The inbox: Tab from the back arrow goes to every notification that links somewhere, today's
  // then the earlier ones, and round; Down goes down them too.
  auto* inbox = dynamic_cast<NotificationsScreen*>(openByKeys("Pemberitahuan"));
  ASSERT_NE(inbox, nullptr);
  ASSERT_TRUE(runUntil([&] { return !inbox->rows().empty(); }, kLong));
  test::drain();
  expectNamed("inbox");
  // (a user who Tabs to the end meets the rows of the next page once it has come)
  const auto pageCame = [&] { return !inbox->state().loadingMore(); };
  const auto inboxStops = roundFromBack(GDK_KEY_Tab, 200, pageCame);
  EXPECT_TRUE(inbox->state().exhausted());
  std::vector<std::string> linked;
  for (bool todays : {true, false})
    for (const auto& n : inbox->state().items())
      if (n.url && isToday(n.createdAt) == todays)
        linked.push_back(ui::shortText(n.title && !n.title->empty() ? *n.title
                                       : n.label.empty()            ? "Pemberitahuan"
                                                                    : n.label,
                                       ui::kLineChars, true));
  ASSERT_GE(linked.size(), 3u) << "the demo's inbox links too little to walk";
  EXPECT_EQ(inboxStops, linked) << "Tab went past a linked notification, or stopped on something else";
  screenshot("pemberitahuan-keys");
  auto downwards = roundFromBack(GDK_KEY_Down, static_cast<int>(linked.size()) + 2, pageCame);
  EXPECT_EQ(downwards, linked);
  backByKeys();

  // The settings: every switch of every type, in order.
  auto* settings = dynamic_cast<NotificationSettingsScreen*>(openByKeys("Pengaturan notifikasi"));
  ASSERT_NE(settings, nullptr);
  ASSERT_TRUE(runUntil([&] { return !settings->cards().empty(); }, kLong));
  test::drain();
  expectNamed("notification settings");
  std::vector<std::string> switches;
  for (const auto& pref : settings->state().prefs().value_or(std::vector<api::NotifPref>{}))
    for (const auto& channel : kNotifChannels)
      switches.push_back(ui::shortText(pref.label, ui::kLineChars, true) + ": " + channel.label);
  ASSERT_GE(switches.size(), 6u);
  EXPECT_EQ(roundFromBack(), switches) << "Tab went past a switch, or stopped on something else";
  screenshot("notifikasi-keys");
  backByKeys();
  EXPECT_EQ(nav().visiblePage(), shellPage);
}

TEST_F(Walk, TheProfileGateAfterSignInTakesTheMissingNameAndNumber) {
  TadarimaApp& root = start();
  ASSERT_EQ(root.shownView(), RootView::login);
  type(shownEntry(window(), "Email"), "baru@tadarima.id");
  type(shownEntry(window(), "Kata sandi"), "tadarima123");
  press("Masuk");
  ASSERT_TRUE(runUntil([&] { return root.shownView() == RootView::assetSetup; }, kLong));
  press("Unduh sekarang");
  press("Mulai");
  ASSERT_TRUE(runUntil([&] { return root.shownView() == RootView::profileGate; }, kLong));
  ASSERT_TRUE(runUntil([&] { return shownEntry(window(), "mis. Siti Aminah") != nullptr; }, kLong));
  expectNamed("profile gate");
  // By keys: the first empty field has the focus (not "Keluar"), Tab the next, Return saves.
  ASSERT_TRUE(runUntil([&] { return gtk_widget_is_focus(GTK_WIDGET(shownEntry(window(), "mis. Siti Aminah"))); }));
  test::typeText(window(), "Ahmad Baru");
  test::pressKey(window(), GDK_KEY_Tab);
  test::typeText(window(), "081255556666");
  EXPECT_EQ(std::string(gtk_entry_get_text(shownEntry(window(), "08xx-xxxx-xxxx"))), "081255556666");
  test::pressKey(window(), GDK_KEY_Return);
  ASSERT_TRUE(runUntil([&] { return root.shownView() == RootView::mainShell; }, kLong));
  EXPECT_EQ(root.state().auth().name().value_or(""), "Ahmad Baru");
}

}  // namespace
}  // namespace td
