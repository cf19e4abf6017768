// The keyboard conventions the navigator applies to the route on top, pressed through GTK's event
// path: Escape as an overlay's cancel, Alt+Left and the pointer's back button as a page's back arrow,
// the first text field focused when a route comes to the top, the focus back where it was after an
// overlay, Return as a form's primary button.
#include <gdk/gdkkeysyms.h>
#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/scrolledwindow.h>

#include "nav_window.h"
#include "support/focus_ring.h"
#include "ui/buttons.h"
#include "ui/keys.h"
#include "ui/overlays.h"
#include "ui/title_bar.h"

namespace td {
namespace {

using test::drain;
using test::pressKey;
using test::runUntil;

// A form: a filled entry, an empty one, and its buttons; `cancel` marked as the overlay's cancel.
struct Form : Gtk::Box {
  explicit Form(bool withBack) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8) {
    if (withBack) pack_start(*ui::titleBar("Halaman"), Gtk::PACK_SHRINK);
    filled.set_text("ada");
    pack_start(filled, Gtk::PACK_SHRINK);
    pack_start(empty, Gtk::PACK_SHRINK);
    cancel = ui::textButton("Batal");
    ui::markButton(*cancel, ui::KeyMark::cancel);
    cancel->signal_clicked().connect([this] { ++cancels; });
    ok = ui::filledButton("Simpan");
    ok->signal_clicked().connect([this] { ++oks; });
    ui::submitOnReturn(empty, *ok);
    pack_start(*cancel, Gtk::PACK_SHRINK);
    pack_start(*ok, Gtk::PACK_SHRINK);
    show_all();
  }
  Gtk::Entry filled, empty;
  Gtk::Button* cancel = nullptr;
  Gtk::Button* ok = nullptr;
  int cancels = 0, oks = 0;
};

class Keys : public test::NavWindowTest {
protected:
  GtkWidget* win() const { return GTK_WIDGET(host_->window().gobj()); }
  Gtk::Widget* focus() const { return host_->window().get_focus(); }
  template <typename T = std::monostate>
  Task<std::optional<T>> pushForm(Form*& out, bool withBack = true) {
    auto t = nav_->push(ui::InstantRoute<T>([&out, withBack](ui::Navigator&) {
      auto f = std::make_unique<Form>(withBack);
      out = f.get();
      return f;
    }));
    settle();
    drain();
    return t;
  }
  // A press and release of the pointer's button `button` where the window shows `w`.
  void pointerButton(Gtk::Widget& w, guint button) {
    int x = 0, y = 0;
    ASSERT_TRUE(
        w.translate_coordinates(host_->window(), w.get_allocated_width() / 2, w.get_allocated_height() / 2, x, y));
    for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
      GdkEvent* e = gdk_event_new(type);
      e->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(win())));
      e->button.button = button;
      e->button.x = e->button.x_root = x;
      e->button.y = e->button.y_root = y;
      e->button.time = GDK_CURRENT_TIME;
      gdk_event_set_device(e, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
      gtk_main_do_event(e);
      gdk_event_free(e);
    }
    drain();
  }
};

TEST_F(Keys, APushedPageFocusesItsFirstEmptyFieldAndAltLeftOrTheBackButtonPopsIt) {
  Form* form = nullptr;
  auto first = pushForm(form);
  ASSERT_TRUE(runUntil([&] { return focus() == &form->empty; }));
  test::typeText(win(), "abc");
  EXPECT_EQ(form->empty.get_text(), "abc");

  pressKey(win(), GDK_KEY_Left, GDK_MOD1_MASK);
  ASSERT_TRUE(runUntil([&] { return first.done(); }));
  EXPECT_EQ(nav_->depth(), 1u);

  auto second = pushForm(form);
  pointerButton(*form, 8);
  ASSERT_TRUE(runUntil([&] { return second.done(); }));

  // A page without a back arrow has no way back, and the first route stays.
  auto third = pushForm(form, false);
  pressKey(win(), GDK_KEY_Left, GDK_MOD1_MASK);
  pointerButton(*form, 8);
  EXPECT_FALSE(third.done());
  nav_->pop();
  drain();
  pressKey(win(), GDK_KEY_Left, GDK_MOD1_MASK);
  EXPECT_EQ(nav_->depth(), 1u);
}

TEST_F(Keys, EscapeIsAnOverlaysCancelNotWhileItIsDisabledAndTheFocusComesBack) {
  Form* page = nullptr;
  auto shown = pushForm(page);
  ASSERT_TRUE(runUntil([&] { return focus() == &page->empty; }));
  page->filled.grab_focus();
  drain();

  // A dialog that a press beside does not close: Escape presses its cancel, unless that is disabled.
  Form* dialog = nullptr;
  auto asked = nav_->push(ui::dialogRoute<>(
      [&dialog](ui::Navigator&) {
        auto f = std::make_unique<Form>(false);
        dialog = f.get();
        return f;
      },
      /*dismissible=*/false));
  settle();
  ASSERT_TRUE(runUntil([&] { return focus() == &dialog->empty; }));
  // Tab goes round the dialog's own controls, never to the page under it.
  for (int i = 0; i < 8; ++i) {
    pressKey(win(), GDK_KEY_Tab);
    ASSERT_TRUE(focus() && focus()->is_ancestor(*dialog)) << "Tab " << i << " left the dialog";
  }
  dialog->empty.grab_focus();
  dialog->cancel->set_sensitive(false);
  pressKey(win(), GDK_KEY_Escape);
  EXPECT_EQ(dialog->cancels, 0);
  dialog->cancel->set_sensitive(true);
  pressKey(win(), GDK_KEY_Escape);
  EXPECT_EQ(dialog->cancels, 1);

  // Return in the form's field is its primary button, and nothing while that is disabled.
  pressKey(win(), GDK_KEY_Return);
  EXPECT_EQ(dialog->oks, 1);
  dialog->ok->set_sensitive(false);
  pressKey(win(), GDK_KEY_Return);
  EXPECT_EQ(dialog->oks, 1);

  // Without a cancel a dismissible overlay goes; a non-dismissible one stays.
  nav_->pop();
  ASSERT_TRUE(runUntil([&] { return focus() == &page->filled; })) << "the focus went back where it was";
  auto choice = ui::showChoiceDialog<int>(*nav_, "Pilih", "", {{{"Satu"}, 1}});
  settle();
  pressKey(win(), GDK_KEY_Escape);
  ASSERT_TRUE(runUntil([&] { return choice.done(); }));
  EXPECT_FALSE(choice.result());
  auto busy = nav_->push(ui::dialogRoute<>([](ui::Navigator&) { return std::make_unique<Gtk::Label>("..."); }, false));
  settle();
  pressKey(win(), GDK_KEY_Escape);
  EXPECT_FALSE(busy.done());
  nav_->pop();
  drain();
}

// A page of controls and no field (a group page): a titled bar, two buttons, and a panel made a
// control that a tap opens, as the home tab's rows are; "Dua" and the panel push `opens`.
struct Controls : Gtk::Box {
  explicit Controls(std::function<void()> opens) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8) {
    pack_start(*ui::titleBar("Grup"), Gtk::PACK_SHRINK);
    one = ui::textButton("Satu");
    two = ui::textButton("Dua");
    two->signal_clicked().connect(opens);
    panel.set_visible_window(false);
    panel.add(*Gtk::make_managed<Gtk::Label>("Al-Baqarah 1\u20135"));
    panel.set_size_request(-1, 48);
    ui::makeActivatable(panel, "Al-Baqarah 1\u20135", opens);
    panel.add_events(Gdk::BUTTON_RELEASE_MASK);
    panel.signal_button_release_event().connect([opens](GdkEventButton*) {
      opens();
      return true;
    });
    for (Gtk::Widget* w : {static_cast<Gtk::Widget*>(one), static_cast<Gtk::Widget*>(two)})
      pack_start(*w, Gtk::PACK_SHRINK);
    pack_start(panel, Gtk::PACK_SHRINK);
    show_all();
  }
  Gtk::Button* back() { return ui::markedButton(*this, ui::KeyMark::back); }
  Gtk::Button *one = nullptr, *two = nullptr;
  Gtk::EventBox panel;
};

// A page shown, pushed or shown again, always has a control with the keyboard: the one that opened
// what covered it (a button or a panel, pressed by the pointer), else its first control, also when
// the window had no focus as the cover came (a link, a dialog after the first frame).
TEST_F(Keys, APageShownAgainFocusesTheControlThatOpenedWhatCoveredItElseItsFirstControl) {
  Controls* page = nullptr;
  auto cover = [this] {
    spawn(nav_->push(ui::InstantRoute<>([](ui::Navigator&) { return std::make_unique<Form>(true); })));
  };
  spawn(nav_->push(ui::InstantRoute<>([&page, cover](ui::Navigator&) {
    auto p = std::make_unique<Controls>(cover);
    page = p.get();
    return p;
  })));
  settle();
  ASSERT_TRUE(runUntil([&] { return focus() && focus() == page->back(); })) << "no field: the first control";

  const struct {
    const char* what;
    std::function<void()> open;
    std::function<Gtk::Widget*()> expected;
  } cases[] = {
      {"a link, the window without focus",
       [&] {
         host_->window().unset_focus();
         cover();
       },
       [&] { return page->back(); }},
      {"a dialog, the window without focus",
       [&] {
         host_->window().unset_focus();
         spawn(ui::showChoiceDialog<int>(*nav_, "Undangan", "", {{{"Nanti"}, 1}}));
       },
       [&] { return page->back(); }},
      {"a button pressed", [&] { ASSERT_TRUE(test::tap(*page->two)); }, [&] { return page->two; }},
      {"a panel tapped", [&] { ASSERT_TRUE(test::tap(page->panel)); }, [&] { return &page->panel; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gtk_widget_grab_focus(GTK_WIDGET(page->one->gobj()));
    c.open();
    settle();
    ASSERT_EQ(nav_->depth(), 3u);
    ASSERT_TRUE(runUntil([&] { return focus() && focus()->is_ancestor(*top()); })) << "the cover took no keyboard";
    pressKey(win(), GDK_KEY_Escape);
    if (nav_->depth() == 3) nav_->pop();
    settle();
    EXPECT_TRUE(runUntil([&] { return focus() == c.expected(); }))
        << "focus on " << (focus() ? ui::accessibleName(*focus()) : std::string("nothing"));
  }
}

TEST_F(Keys, ASnackBarShowsAboveThePagesPrimaryButtonNotOverIt) {
  Gtk::Button* primary = nullptr;
  spawn(nav_->push(ui::InstantRoute<>([&primary](ui::Navigator&) {
    auto page = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    page->pack_start(*Gtk::make_managed<Gtk::Label>("isi"), Gtk::PACK_EXPAND_WIDGET);
    primary = ui::filledButton("Bagikan");
    primary->set_size_request(-1, 120);
    ui::keepClearOfSnackBars(*primary);
    page->pack_start(*primary, Gtk::PACK_SHRINK);
    page->show_all();
    return page;
  })));
  settle();
  ui::showSnackBar(*nav_, "Gambar disalin");
  settle();
  Gtk::Widget* bar = nav_->widgetAt(nav_->depth() - 1);
  ASSERT_TRUE(runUntil([&] { return allocated(bar); }));
  int barBottom = 0, buttonTop = 0, x = 0;
  ASSERT_TRUE(bar->translate_coordinates(nav_->widget(), 0, bar->get_allocated_height(), x, barBottom));
  ASSERT_TRUE(primary->translate_coordinates(nav_->widget(), 0, 0, x, buttonTop));
  EXPECT_LE(barBottom, buttonTop);
  // The press reaches the button while the snack bar shows.
  int clicks = 0;
  primary->signal_clicked().connect([&] { ++clicks; });
  ASSERT_TRUE(test::tap(*primary));
  EXPECT_EQ(clicks, 1);
}

// In a real window that holds the keyboard: Tab in the kit's confirm dialog over the navigator goes
// from its cancel to its primary button and round again, and Return presses the one it is on.
class KeysFocused : public Keys {
protected:
  KeysFocused() { focused_ = true; }
};

TEST_F(KeysFocused, TabReachesAConfirmDialogsPrimaryButtonAndReturnPressesIt) {
  for (const int tabs : {1, 2}) {
    SCOPED_TRACE(tabs);
    auto asked = ui::showChoiceDialog<bool>(*nav_, "Keluar dari akun?", "Kamu bisa masuk lagi kapan saja.",
                                            {{{"Batal"}, false}, {{"Keluar"}, true}});
    settle();
    GtkWidget* cancel = test::findButton(topW(), "Batal");
    GtkWidget* primary = test::findButton(topW(), "Keluar");
    ASSERT_TRUE(runUntil([&] { return focus() && focus()->gobj() == cancel; }));
    for (int i = 0; i < tabs; ++i) pressKey(win(), GDK_KEY_Tab);
    EXPECT_EQ(focus()->gobj(), tabs == 1 ? primary : cancel);
    EXPECT_TRUE(gtk_widget_has_focus(focus()->gobj())) << "the window holds the keyboard";
    pressKey(win(), GDK_KEY_Return);
    ASSERT_TRUE(runUntil([&] { return asked.done(); }));
    EXPECT_EQ(asked.result(), std::optional(tabs == 1));
    EXPECT_EQ(nav_->depth(), 1u);
  }
}

// A scrolled window takes the keyboard itself only to scroll what nothing inside it can take the
// focus for, and then shows it: a text that fits is no stop (it was one, invisible, in every dialog
// and sheet), a text longer than the view is one stop, with a ring.
TEST_F(KeysFocused, AScrolledTextIsAStopOnlyWhenItScrollsAndShowsItsRing) {
  for (const int lines : {2, 80}) {
    SCOPED_TRACE(std::to_string(lines) + " lines");
    Gtk::ScrolledWindow* pane = nullptr;
    spawn(nav_->push(ui::InstantRoute<>([&pane, lines](ui::Navigator&) {
      auto page = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
      page->pack_start(*ui::textButton("Atas"), Gtk::PACK_SHRINK);
      std::string text;
      for (int i = 0; i < lines; ++i) text += "Baris " + std::to_string(i) + "\n";
      pane = Gtk::make_managed<Gtk::ScrolledWindow>();
      pane->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
      auto* label = Gtk::make_managed<Gtk::Label>(text);
      label->set_margin_start(16);  // as a page's text stands inside its edge
      pane->add(*label);
      page->pack_start(*pane, Gtk::PACK_EXPAND_WIDGET);
      page->pack_start(*ui::textButton("Bawah"), Gtk::PACK_SHRINK);
      page->show_all();
      return page;
    })));
    settle();
    GtkWidget* upper = test::findButton(topW(), "Atas");
    GtkWidget* lower = test::findButton(topW(), "Bawah");
    ASSERT_TRUE(runUntil([&] { return gtk_widget_is_drawable(lower) && allocated(pane); }));
    gtk_widget_grab_focus(upper);
    pressKey(win(), GDK_KEY_Tab);
    if (lines == 2) {
      EXPECT_EQ(focus()->gobj(), lower) << "a text that fits took the keyboard";
    } else {
      ASSERT_EQ(focus(), pane);
      // The keys scroll it.
      pressKey(win(), GDK_KEY_Page_Down);
      EXPECT_GT(pane->get_vadjustment()->get_value(), 0);
      pressKey(win(), GDK_KEY_Tab);
      EXPECT_EQ(focus()->gobj(), lower);
      const test::FocusRing ring = test::focusRingOf(*pane);
      EXPECT_GT(ring.pixels, 100) << ring.describe();
      EXPECT_GE(ring.contrast, 3) << ring.describe();
    }
    nav_->pop();
    settle();
  }
}

}  // namespace
}  // namespace td
