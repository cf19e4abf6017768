// The conversation list and the chat as the user works them: presses and keys through GTK's event
// path against the fake service.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/switch.h>

#include "social/chat_screen.h"
#include "social/messages_screen.h"
#include "social_env.h"
#include "support/focus_ring.h"
#include "ui/net_image.h"
#include "ui/short_text.h"
#include "ui/shown_text.h"

namespace td {
namespace {

using test::Json;
namespace routes = test::routes;

class DmScreensTest : public test::ScreensTest {
protected:
  // `w`'s allocation in the window's coordinates.
  Gdk::Rectangle inWindow(Gtk::Widget& w) {
    int x = 0, y = 0;
    EXPECT_TRUE(w.translate_coordinates(window(), 0, 0, x, y));
    return {x, y, w.get_allocated_width(), w.get_allocated_height()};
  }
  void SetUp() override {
    ScreensTest::SetUp();
    if (HasFatalFailure()) return;
    dms.emplace(fake, 7);
    dms->setPeerName(15, "Ustadz Hamid");
    dms->setPeerName(16, "Siti Aminah");
    dms->addMessage(15, 7, "Assalamu'alaikum");
    dms->addMessage(7, 16, "Sampai jumpa");
    for (int i = 0; i < 149; ++i) dms->addMessage(15, 7, "Pesan " + std::to_string(i));
    fake.onWebSocket("/dm/stream", {});
  }
  std::optional<routes::DmStore> dms;
};

TEST_F(DmScreensTest, TheListShowsEachConversationAndARowOpensItsChat) {
  auto* screen = push<MessagesScreen>(*context);
  ASSERT_TRUE(test::runUntil([&] { return screen->rows().size() == 2; }));
  settle();
  ConversationRow* hamid = screen->row(15);
  ConversationRow* siti = screen->row(16);
  ASSERT_TRUE(hamid && siti);
  EXPECT_EQ(screen->rows()[0], siti) << "the service's order";
  ASSERT_NE(hamid->pill(), nullptr);
  EXPECT_EQ(hamid->pill()->get_text(), "150");
  EXPECT_EQ(hamid->previewLabel().get_text(), "Pesan 148");
  EXPECT_EQ(siti->pill(), nullptr);
  EXPECT_EQ(siti->previewLabel().get_text(), "Kamu: Sampai jumpa");

  const std::size_t loads = fake.count("GET", "/dm/conversations");
  tapOn(*hamid);
  ASSERT_TRUE(test::runUntil([&] { return dynamic_cast<ChatScreen*>(topRoute()) != nullptr; }));
  auto* chat = dynamic_cast<ChatScreen*>(topRoute());
  EXPECT_EQ(chat->peerId(), 15);
  EXPECT_EQ(chat->titleLabel().get_text(), "Ustadz Hamid");
  ASSERT_TRUE(test::runUntil([&] { return !chat->rows().empty(); }));
  nav().pop();
  ASSERT_TRUE(test::runUntil([&] { return fake.count("GET", "/dm/conversations") > loads; }));
}

// The list drawn after each answer is the one that answer gives, whatever stood before it.
TEST_F(DmScreensTest, EachAnswerIsDrawnOverWhatTheOneBeforeShowed) {
  const std::string emptyText =
      "Belum ada percakapan. Buka profil seseorang (dari Peringkat atau anggota grup) lalu tekan \"Kirim pesan\".";
  const struct {
    const char* what;
    bool failFirst;
    bool conversationsFirst;  // the store holds the two conversations of SetUp at the first load
    bool conversationLater;   // a first conversation arrives before the second load
    std::size_t rows;         // then shown
    std::string message;      // or this text
  } cases[] = {
      {"a failed load, then the list", true, true, false, 2, ""},
      {"an empty list, then a first conversation", false, false, true, 1, ""},
      {"a failed load, then an empty list", true, false, false, 0, emptyText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.conversationsFirst) dms.emplace(fake, 7);
    if (c.failFirst) fake.script("GET /dm/conversations", {fake::Fault::status(500)});
    auto* screen = push<MessagesScreen>(*context);
    ASSERT_TRUE(test::runUntil([&] { return screen->messageLabel() != nullptr; }));
    const std::string first = screen->messageLabel()->get_text();
    EXPECT_EQ(first.rfind(c.failFirst ? "Gagal memuat.\nException: " : emptyText, 0), 0u) << first;
    ASSERT_TRUE(test::runUntil([&] {
      auto ws = fake.lastWs("/dm/stream");
      return ws && ws->isOpen();
    }));
    if (c.conversationLater) dms->addMessage(15, 7, "Assalamu'alaikum");
    // Any event of the socket loads the list again.
    fake.lastWs("/dm/stream")->sendJson({{"type", "message"}});
    // The rows built by the rebuild that took the answer, before any later layout could redo them.
    ASSERT_TRUE(test::runUntil([&] {
      const auto& now = screen->state().conversations();
      return now && now->size() == c.rows && !screen->state().error();
    }));
    for (auto i : screen->list().builtRows()) {
      Gtk::Widget* built = screen->list().rowWidget(i);
      if (c.rows > 0) {
        EXPECT_NE(test::findFirst<ConversationRow>(built), nullptr) << "row " << i;
      } else {
        auto* label = test::findFirst<Gtk::Label>(built);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->get_text(), c.message);
      }
    }
    if (c.rows > 0) {
      EXPECT_TRUE(test::runUntil([&] { return screen->rows().size() == c.rows; }));
      EXPECT_EQ(screen->messageLabel(), nullptr);
      for (const auto& text : test::shownTexts(screen)) EXPECT_EQ(text.rfind("Gagal memuat.", 0), std::string::npos);
      ASSERT_FALSE(screen->rows().empty());
      // A row is a conversation the pointer opens.
      tapOn(*screen->rows().front());
      EXPECT_TRUE(test::runUntil([&] { return dynamic_cast<ChatScreen*>(topRoute()) != nullptr; }));
      if (dynamic_cast<ChatScreen*>(topRoute())) nav().pop();
      settle();
    } else {
      EXPECT_TRUE(
          test::runUntil([&] { return screen->messageLabel() && screen->messageLabel()->get_text() == c.message; }));
      EXPECT_TRUE(screen->rows().empty());
    }
    nav().pop();
    settle();
  }
}

TEST_F(DmScreensTest, ThePrivacyDialogSavesItsSwitch) {
  auto* screen = push<MessagesScreen>(*context);
  ASSERT_TRUE(test::runUntil([&] { return !screen->rows().empty(); }));
  tapOn(screen->privacyButton());
  ASSERT_TRUE(test::runUntil([&] { return screen->privacySwitch() != nullptr; }));
  settle();
  EXPECT_TRUE(screen->privacySwitch()->get_active());
  tapOn(*screen->privacySwitch());
  ASSERT_TRUE(test::runUntil([&] { return fake.count("POST", "/me/allow-dm") == 1; }));
  ASSERT_TRUE(test::runUntil([&] { return !dms->allowDm(); }));
  EXPECT_FALSE(screen->privacySwitch()->get_active());
  Gtk::Widget* close = Glib::wrap(test::findButton(topRoute()->gobj(), "Tutup"));
  ASSERT_NE(close, nullptr);
  tapOn(*close);
  EXPECT_EQ(screen->privacySwitch(), nullptr);
}

TEST_F(DmScreensTest, TheComposerSendsOnEnterAndBreaksTheLineOnShiftEnter) {
  auto* chat = push<ChatScreen>(*context, std::int64_t(16), std::string("Siti Aminah"), std::optional<std::string>());
  ASSERT_TRUE(test::runUntil([&] { return chat->rows().size() == 1; }));
  // The composer has the focus once the chat is shown: typing goes there, not to the back arrow.
  ASSERT_TRUE(test::runUntil([&] { return chat->composer()->is_focus(); }));
  test::typeText(*chat->composer(), "Halo");
  key(GDK_KEY_Return, GDK_SHIFT_MASK);
  test::typeText(*chat->composer(), "Siti");
  EXPECT_EQ(fake.count("POST", "/dm/:peer/messages"), 0u);
  key(GDK_KEY_Return);
  ASSERT_TRUE(test::runUntil([&] { return chat->rows().size() == 2; }));
  EXPECT_EQ(fake.last("POST", "/dm/:peer/messages")->json(), Json({{"body", "Halo\nSiti"}}));
  EXPECT_EQ(chat->composer()->get_buffer()->get_text(), "");
  EXPECT_TRUE(chat->rows().back()->mine());
  // Spaces only: the send button sends nothing.
  test::typeText(*chat->composer(), "   ");
  tapOn(chat->sendButton());
  test::runFor(std::chrono::milliseconds(50));
  EXPECT_EQ(fake.count("POST", "/dm/:peer/messages"), 1u);
}

// A message the service took is read whole: wrapped in its bubble, never cut, however long; the
// list stays virtual with rows that tall.
TEST_F(DmScreensTest, ALongMessageIsShownWholeAndTheListStaysVirtual) {
  // 2,000 characters on 60 lines, as the service takes them.
  std::string body;
  for (int line = 0; body.size() < 2000; ++line) {
    std::string words = "baris " + std::to_string(line) + " dibaca pelan-pelan sampai tuntas";
    body += (body.empty() ? "" : "\n") + words;
  }
  body.resize(2000);
  dms.emplace(fake, 7);
  for (int i = 0; i < 100; ++i) dms->addMessage(i % 2 ? 7 : 15, i % 2 ? 15 : 7, std::to_string(i) + " " + body);
  auto* chat = push<ChatScreen>(*context, std::int64_t(15), std::string("Ustadz Hamid"), std::optional<std::string>());
  ASSERT_TRUE(test::runUntil([&] { return chat->row(100) != nullptr; }));
  settle();
  EXPECT_LT(chat->rows().size(), 10u) << "only the rows near the view are built";
  for (std::int64_t id : {100, 1}) {
    SCOPED_TRACE(id);
    if (id == 1) {
      // Back at the start, as the user scrolls up.
      auto adj = chat->list().get_vadjustment();
      adj->set_value(adj->get_lower());
      ASSERT_TRUE(test::runUntil([&] { return chat->row(1) != nullptr; }));
      settle();
      EXPECT_EQ(chat->row(100), nullptr);
    }
    MessageRow* row = chat->row(id);
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->bodyLabel(), nullptr);
    Gtk::Label& label = *row->bodyLabel();
    EXPECT_EQ(label.get_text(), std::to_string(id - 1) + " " + body);
    EXPECT_TRUE(label.get_line_wrap());
    EXPECT_FALSE(pango_layout_is_ellipsized(label.get_layout()->gobj()));
    // Laid out at the height its lines take, inside a bubble of at most three quarters of the list.
    int minimum = 0, natural = 0;
    label.get_preferred_height_for_width(label.get_allocated_width(), minimum, natural);
    EXPECT_GE(label.get_allocated_height(), minimum);
    EXPECT_GT(label.get_allocated_height(), 60 * 15);
    EXPECT_LE(row->bubble().get_allocated_width(), 0.75 * row->get_allocated_width() + 1);
  }
}

// Messages of a million characters: the one without a space wraps by characters (by words it held
// the window for seconds), the one in Arabic words by words as ever; each is cut to a message's
// length, measured at no fewer than a few characters a line and laid out inside its bubble.
TEST_F(DmScreensTest, AMillionCharactersWithoutASpaceWrapByCharacters) {
  std::string arabic;
  for (int i = 0; i < 1000000 / 6; ++i) arabic += "\u0628\u0633\u0645\u0627\u0644 ";
  dms.emplace(fake, 7);
  const std::int64_t plain = dms->addMessage(15, 7, std::string(1000000, 'a'));
  const std::int64_t words = dms->addMessage(7, 15, arabic);
  auto* chat = push<ChatScreen>(*context, std::int64_t(15), std::string("Ustadz Hamid"), std::optional<std::string>());
  const struct {
    std::int64_t id;
    Pango::WrapMode mode;
  } cases[] = {{words, Pango::WRAP_WORD_CHAR}, {plain, Pango::WRAP_CHAR}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    if (c.id == plain) {
      // Up at the start, as the user scrolls.
      auto adj = chat->list().get_vadjustment();
      adj->set_value(adj->get_lower());
    }
    ASSERT_TRUE(test::runUntil([&] { return chat->row(c.id) != nullptr; }));
    settle();
    MessageRow* row = chat->row(c.id);
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->bodyLabel(), nullptr);
    Gtk::Label& label = *row->bodyLabel();
    EXPECT_EQ(label.get_line_wrap_mode(), c.mode);
    EXPECT_EQ(label.get_width_chars(), int(ui::kNarrowestChars));
    EXPECT_EQ(g_utf8_strlen(label.get_text().c_str(), -1), glong(ui::kMessageChars));
    EXPECT_FALSE(pango_layout_is_ellipsized(label.get_layout()->gobj()));
    int minimum = 0, natural = 0;
    label.get_preferred_height_for_width(label.get_allocated_width(), minimum, natural);
    EXPECT_GE(label.get_allocated_height(), minimum);
    EXPECT_GT(label.get_allocated_height(), 40 * 15) << "many lines";
    EXPECT_LE(row->bubble().get_allocated_width(), 0.75 * row->get_allocated_width() + 1);
  }
}

// A text the service refuses stays inside the composer's rounded field, and the refusal's line
// stands right above the field it is about, where the field's text starts, in the messages' column
// (it was at the window's far edge, the composer stretched across the window).
TEST_F(DmScreensTest, ARefusedLongTextStaysInsideTheComposer) {
  routes::on(fake, routes::kDmSend, fake::detail(422, "Pesan maksimal 2.000 karakter"));
  auto* chat = push<ChatScreen>(*context, std::int64_t(16), std::string("Siti Aminah"), std::optional<std::string>());
  ASSERT_TRUE(test::runUntil([&] { return chat->composer() && chat->composer()->is_focus(); }));
  // More lines than the field shows: it scrolls.
  for (int line = 0; line < 9; ++line) {
    if (line) key(GDK_KEY_Return, GDK_SHIFT_MASK);
    test::typeText(*chat->composer(), "Baris " + std::to_string(line) + " yang panjang");
  }
  key(GDK_KEY_Return);
  ASSERT_TRUE(test::runUntil([&] { return chat->errorLabel() != nullptr; }));
  settle();
  EXPECT_EQ(chat->errorLabel()->get_text(), "Pesan maksimal 2.000 karakter");
  Gtk::TextView& view = *chat->composer();
  EXPECT_EQ(view.get_buffer()->get_text().substr(0, 7), "Baris 0") << "the text is kept";
  auto* scroll = dynamic_cast<Gtk::ScrolledWindow*>(view.get_parent());
  ASSERT_NE(scroll, nullptr);
  Gtk::Widget& field = *scroll->get_parent();
  auto adj = scroll->get_vadjustment();
  ASSERT_GT(adj->get_upper(), adj->get_page_size() + 20) << "the text is taller than the field";

  const Gdk::Rectangle error = inWindow(*chat->errorLabel()), box = inWindow(field);
  ASSERT_FALSE(chat->rows().empty());
  const Gdk::Rectangle column = inWindow(*chat->rows().front());
  EXPECT_LE(error.get_y() + error.get_height(), box.get_y()) << "over the field";
  EXPECT_LE(box.get_y() - (error.get_y() + error.get_height()), 16) << "away from the field";
  EXPECT_GE(error.get_x(), box.get_x());
  EXPECT_LE(error.get_x(), box.get_x() + 24) << "not where the field's text starts";
  EXPECT_LE(error.get_x() + error.get_width(), box.get_x() + box.get_width());
  EXPECT_GE(box.get_x(), column.get_x()) << "outside the messages' column";
  EXPECT_LE(box.get_x() + box.get_width(), column.get_x() + column.get_width()) << "outside the messages' column";

  // Scrolled anywhere, no letter reaches the field's top or bottom edge, where its outline runs.
  for (double at : {0.0, 0.5, 1.0}) {
    SCOPED_TRACE(at);
    adj->set_value(adj->get_lower() + at * (adj->get_upper() - adj->get_page_size() - adj->get_lower()));
    settle();
    const int w = field.get_allocated_width(), h = field.get_allocated_height();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    gtk_widget_draw(GTK_WIDGET(field.gobj()), cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    int inked = 0;
    for (int y : {0, 1, 2, 3, 4, 5, h - 6, h - 5, h - 4, h - 3, h - 2, h - 1})
      for (int px = 30; px < w - 30; ++px)
        if (test::colorDistance(test::pixelAt(surface, px, y), palette::ink.argb) < 40) ++inked;
    cairo_surface_destroy(surface);
    EXPECT_EQ(inked, 0);
  }

  // Emptied, the composer keeps the refusal's line until the next send begins. The test programs
  // running beside this one share its X display: one taking the primary selection would unselect
  // the text Ctrl+A selects here (as any application's may), and Backspace would delete nothing.
  gtk_text_buffer_remove_selection_clipboard(view.get_buffer()->gobj(),
                                             gtk_widget_get_clipboard(GTK_WIDGET(view.gobj()), GDK_SELECTION_PRIMARY));
  key(GDK_KEY_a, GDK_CONTROL_MASK);
  key(GDK_KEY_BackSpace);
  EXPECT_EQ(view.get_buffer()->get_text(), "");
  EXPECT_NE(chat->errorLabel(), nullptr);
}

// The composer's round buttons show round rings, 2 px, standing out 3:1 from the bar (the send
// button's was a square clipped by its circle).
TEST_F(DmScreensTest, TheComposersRoundButtonsShowRoundRings) {
  auto* chat = push<ChatScreen>(*context, std::int64_t(16), std::string("Siti Aminah"), std::optional<std::string>());
  ASSERT_TRUE(test::runUntil([&] { return chat->rows().size() == 1; }));
  holdFocus();
  settle();
  for (Gtk::Button* button : {&chat->sendButton(), &chat->imageButton()}) {
    SCOPED_TRACE(button->get_accessible()->get_name());
    EXPECT_TRUE(test::ringFollows(
        test::focusRingAlong(*button, test::outlineOf(*button, button->get_allocated_height() / 2.0))));
  }
}

TEST_F(DmScreensTest, BlockingSwapsTheComposerForTheCard) {
  auto* chat = push<ChatScreen>(*context, std::int64_t(15), std::string("Ustadz Hamid"), std::optional<std::string>());
  ASSERT_TRUE(test::runUntil([&] { return !chat->rows().empty(); }));
  tapOn(chat->menuButton());
  ASSERT_TRUE(test::runUntil([&] { return chat->blockEntry().get_mapped(); }));
  EXPECT_EQ(chat->blockEntry().get_label(), "Blokir");
  tapOn(chat->blockEntry());
  ASSERT_TRUE(test::runUntil([&] { return chat->blockedCard() != nullptr; }));
  settle();
  EXPECT_TRUE(chat->blockedCard()->get_mapped());
  EXPECT_EQ(chat->composer(), nullptr);
  EXPECT_FALSE(chat->sendButton().get_mapped());
  EXPECT_TRUE(dms->blocked(15));
  tapOn(chat->menuButton());
  ASSERT_TRUE(test::runUntil([&] { return chat->blockEntry().get_mapped(); }));
  EXPECT_EQ(chat->blockEntry().get_label(), "Buka blokir");
  tapOn(chat->blockEntry());
  ASSERT_TRUE(test::runUntil(
      [&] { return chat->blockedCard() == nullptr && chat->composer() && chat->composer()->get_mapped(); }));
}

TEST_F(DmScreensTest, TheReportsSnackBarShowsAboveTheComposer) {
  routes::on(fake, routes::kReport, fake::json(200, Json::object()));
  auto* chat = push<ChatScreen>(*context, std::int64_t(15), std::string("Ustadz Hamid"), std::optional<std::string>());
  ASSERT_TRUE(test::runUntil([&] { return !chat->rows().empty(); }));
  tapOn(chat->menuButton());
  ASSERT_TRUE(test::runUntil([&] { return chat->reportEntry().get_mapped(); }));
  tapOn(chat->reportEntry());
  ASSERT_TRUE(test::runUntil([&] { return snackText() == "Laporan terkirim ke admin."; }));
  settle();
  Gtk::Widget* snack = nullptr;
  for (std::size_t i = nav().depth(); i-- > 0 && !snack;)
    if (nav().kindAt(i) == ui::RouteKind::snackBar) snack = nav().widgetAt(i);
  ASSERT_NE(snack, nullptr);
  Gtk::Widget* text = test::findFirst<Gtk::Label>(snack);
  ASSERT_NE(text, nullptr);
  int x = 0, snackBottom = 0, composerTop = 0;
  ASSERT_TRUE(text->translate_coordinates(window(), 0, text->get_allocated_height(), x, snackBottom));
  ASSERT_TRUE(chat->composer()->translate_coordinates(window(), 0, 0, x, composerTop));
  EXPECT_LE(snackBottom, composerTop);
}

TEST_F(DmScreensTest, APictureFromAFileAddressIsNeverFetchedAndItsTextStays) {
  dms.emplace(fake, 7);
  routes::on(fake, routes::kDmMessages,
             fake::json(200, {{"messages", Json::array({routes::dmMessage(1, 15, 7, "Lihat ini",
                                                                          {{"image_url", "file:///etc/passwd"}}),
                                                        routes::dmMessage(2, 15, 7, "",
                                                                          {{"thumb_url", "file:///etc/hostname"},
                                                                           {"image_url", "https://x/y.jpg"}})})}}));
  auto* chat = push<ChatScreen>(*context, std::int64_t(15), std::string("Ustadz Hamid"), std::optional<std::string>());
  ASSERT_TRUE(test::runUntil([&] { return chat->rows().size() == 2; }));
  ASSERT_TRUE(
      test::runUntil([&] { return chat->rows()[0]->picture() == nullptr && chat->rows()[1]->picture() == nullptr; }));
  settle();
  MessageRow* first = chat->rows()[0];
  ASSERT_NE(first->bodyLabel(), nullptr);
  EXPECT_TRUE(first->bodyLabel()->get_mapped());
  EXPECT_TRUE(first->timeLabel().get_mapped());
}

}  // namespace
}  // namespace td
