// The inbox and the notification settings as the user works them, against the fake service.
#include <gtest/gtest.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/switch.h>

#include "../frame/fake_url_launcher.h"
#include "notifications/notification_settings_screen.h"
#include "notifications/notifications_screen.h"
#include "social_env.h"
#include "support/gtk_events.h"
#include "ui/keys.h"
#include "ui/short_text.h"

namespace td {
namespace {

using test::Json;
namespace routes = test::routes;

class InboxScreensTest : public test::ScreensTest {
protected:
  // What the keyboard is on, as the user would read it: "Kembali", a linked row's title, a
  // switch's name, or what else it is.
  std::string focused(Gtk::Widget& page) {
    Gtk::Widget* f = focus();
    if (!f) return "(nothing)";
    if (f == test::backArrow(page)) return "Kembali";
    if (auto* inbox = dynamic_cast<NotificationsScreen*>(&page))
      for (auto [index, row] : inbox->rows())
        if (row->button() == f) return row->titleLabel().get_text();
    if (dynamic_cast<Gtk::Switch*>(f) && f->is_ancestor(page)) return ui::accessibleName(*f);
    return G_OBJECT_TYPE_NAME(f->gobj());
  }
  Gtk::Widget* focus() const { return window().get_focus(); }
  // Each stop of `presses` presses of `key` from the back arrow, and whether each showed whole in
  // the list's view.
  std::vector<std::string> stops(Gtk::Widget& page, ListPane& list, guint key, GdkModifierType state, int presses) {
    test::backArrow(page)->grab_focus();
    std::vector<std::string> out;
    for (int i = 0; i < presses; ++i) {
      this->key(key, state);
      out.push_back(focused(page));
      Gtk::Widget* f = focus();
      int x = 0, y = 0;
      if (f && f->is_ancestor(list) && f->translate_coordinates(list, 0, 0, x, y))
        EXPECT_TRUE(y >= 0 && y + f->get_allocated_height() <= list.get_allocated_height())
            << out.back() << " out of view";
    }
    return out;
  }
};

// A notification of now, with or without a link.
Json today(std::int64_t id, const std::string& title, bool linked) {
  g_autoptr(GDateTime) now = g_date_time_new_now_utc();
  g_autofree char* at = g_date_time_format(now, "%Y-%m-%dT%H:%M:%SZ");
  return routes::notification(id, title, {{"created_at", at}, {"url", linked ? Json("/g/1") : Json()}});
}
Json earlier(std::int64_t id, const std::string& title, bool linked) {
  return routes::notification(id, title,
                              {{"created_at", "2020-01-02T09:00:00Z"}, {"url", linked ? Json("/g/1") : Json()}});
}

TEST_F(InboxScreensTest, AWindowTallerThanTheFirstPageStillPages) {
  // Pages of 4, in a window that shows many more rows.
  routes::InboxStore inbox(fake);
  for (int i = 1; i <= 10; ++i) inbox.add("Kabar " + std::to_string(i));
  fake.on("GET", "/me/notifications", [&](const fake::Request& r) {
    const std::int64_t before = r.queryParam("before_id") ? std::stoll(*r.queryParam("before_id")) : 11;
    Json items = Json::array();
    for (std::int64_t id = before - 1; id >= 1 && items.size() < 4; --id)
      items.push_back(routes::notification(id, "Kabar " + std::to_string(id), {{"created_at", nullptr}}));
    const std::int64_t last = items.empty() ? 0 : items.back().at("id").get<std::int64_t>();
    return fake::json(200, {{"items", items}, {"next_before_id", last > 1 ? Json(last) : Json()}});
  });
  auto* screen = push<NotificationsScreen>(*context);
  ASSERT_TRUE(test::runUntil([&] { return screen->state().items().size() == 10; }));
  settle();
  EXPECT_TRUE(screen->state().exhausted());
  EXPECT_FALSE(screen->endIndicatorBuilt());
  EXPECT_EQ(fake.count("GET", "/me/notifications"), 3u);
  // No time: all under "Sebelumnya" with an empty age.
  ASSERT_EQ(screen->sectionLabels().size(), 1u);
  EXPECT_EQ(screen->sectionLabels()[0]->get_text(), "Sebelumnya");
  EXPECT_EQ(screen->rows()[0].second->ageLabel().get_text(), "");
}

// A body is shown whole, wrapped onto as many lines as it takes, up to a message's bound; the rows
// of long bodies are still built only near the view.
TEST_F(InboxScreensTest, BodiesShowWholeAndWrapped) {
  std::string paragraph;
  for (int i = 0; i < 40; ++i) paragraph += "Jadwal tadarus pekan ini berubah, mohon dicek kembali. ";
  std::string huge;
  while (huge.size() < 7000) huge += "Panjang sekali. ";
  Json items = Json::array();
  items.push_back(routes::notification(40, "Kabar", {{"body", paragraph + "\n\nAkhir pesan."}}));
  items.push_back(routes::notification(39, "Besar", {{"body", huge}}));
  for (int id = 38; id >= 1; --id) items.push_back(routes::notification(id, "Lagi", {{"body", paragraph}}));
  routes::on(fake, routes::kNotifications, fake::json(200, {{"items", items}, {"next_before_id", nullptr}}));
  auto* screen = push<NotificationsScreen>(*context);
  ASSERT_TRUE(test::runUntil([&] { return screen->rows().size() >= 2; }));
  settle();

  Gtk::Label* whole = screen->rows()[0].second->bodyLabel();
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->get_text(), paragraph + "\n\nAkhir pesan.");
  EXPECT_FALSE(whole->get_layout()->is_ellipsized());
  EXPECT_GT(whole->get_layout()->get_line_count(), 8);
  Gtk::Label* cut = screen->rows()[1].second->bodyLabel();
  ASSERT_NE(cut, nullptr);
  const Glib::ustring shown = cut->get_text();
  EXPECT_EQ(shown.size(), ui::kMessageChars + 1);
  EXPECT_EQ(shown.substr(0, ui::kMessageChars), Glib::ustring(huge).substr(0, ui::kMessageChars));
  EXPECT_EQ(shown.substr(ui::kMessageChars), "\u2026");
  EXPECT_FALSE(cut->get_layout()->is_ellipsized());

  EXPECT_EQ(screen->state().items().size(), 40u);
  EXPECT_LT(screen->rows().size(), 12u);
}

TEST_F(InboxScreensTest, ALinkedRowOpensItsPageAndAnUnlinkedOneTakesNoPress) {
  test::FakeUrlLauncher browser;
  context->urlOpener = browser.opener();
  routes::on(fake, routes::kNotifications,
             fake::json(200, {{"items",
                               Json::array({routes::notification(2, "Kabar", {{"url", "https://tadarima.id/kabar"}}),
                                            routes::notification(1, "", {{"url", nullptr}, {"label", ""}})})},
                              {"next_before_id", nullptr}}));
  auto* screen = push<NotificationsScreen>(*context);
  ASSERT_TRUE(test::runUntil([&] { return screen->rows().size() == 2; }));
  settle();
  NotificationRow* linked = screen->rows()[0].second;
  NotificationRow* plain = screen->rows()[1].second;
  ASSERT_EQ(linked->footer().size(), 3u);
  EXPECT_EQ(linked->footer()[0]->get_text(), "Tugas");
  EXPECT_EQ(linked->footer()[2]->get_text(), "Lihat detail \u2192");
  // The row is wide: no piece of the footer is cut to an ellipsis.
  for (auto* piece : linked->footer())
    EXPECT_FALSE(piece->get_layout()->is_ellipsized()) << "\"" << piece->get_text() << "\" cut";
  EXPECT_EQ(plain->titleLabel().get_text(), "Pemberitahuan");
  EXPECT_TRUE(plain->footer().empty());
  EXPECT_EQ(plain->button(), nullptr);
  ASSERT_NE(linked->button(), nullptr);
  tapOn(*linked->button());
  ASSERT_TRUE(test::runUntil([&] { return browser.opened.size() == 1; }));
  EXPECT_EQ(browser.opened[0], "https://tadarima.id/kabar");
}

// By keys alone: from the back arrow, Tab goes to every linked notification under both headings
// and round to the back arrow, Shift+Tab the other way; Down and Up go row by row. The headings and
// the rows without a link are no stops, and nothing is a stop that the user cannot see.
TEST_F(InboxScreensTest, TheKeyboardReachesEveryLinkedNotification) {
  routes::on(fake, routes::kNotifications,
             fake::json(200,
                        {{"items", Json::array({today(6, "Satu", true), today(5, "Tanpa tautan", false),
                                                today(4, "Dua", true), earlier(3, "Tiga", true),
                                                earlier(2, "Tanpa tautan lagi", false), earlier(1, "Empat", true)})},
                         {"next_before_id", nullptr}}));
  auto* screen = push<NotificationsScreen>(*context);
  ASSERT_TRUE(test::runUntil([&] { return screen->rows().size() == 6; }));
  settle();
  holdFocus();
  ASSERT_EQ(screen->sectionLabels().size(), 2u);
  using Stops = std::vector<std::string>;
  EXPECT_EQ(stops(*screen, screen->list(), GDK_KEY_Tab, GdkModifierType(0), 5),
            (Stops{"Satu", "Dua", "Tiga", "Empat", "Kembali"}));
  EXPECT_EQ(stops(*screen, screen->list(), GDK_KEY_Tab, GDK_SHIFT_MASK, 5),
            (Stops{"Empat", "Tiga", "Dua", "Satu", "Kembali"}));
  EXPECT_EQ(stops(*screen, screen->list(), GDK_KEY_Down, GdkModifierType(0), 4),
            (Stops{"Satu", "Dua", "Tiga", "Empat"}));
  key(GDK_KEY_Up);
  EXPECT_EQ(focused(*screen), "Tiga");
}

// The same in the settings: every switch of every card, in order, past the introduction.
TEST_F(InboxScreensTest, TheKeyboardReachesEverySwitch) {
  routes::NotifPrefsStore prefs(fake, Json::array({routes::notifPref("broadcast", true, false, false),
                                                   routes::notifPref("rank_up", false, false, false)}));
  auto* screen = push<NotificationSettingsScreen>(*auth);
  ASSERT_TRUE(test::runUntil([&] { return screen->cards().size() == 2; }));
  settle();
  holdFocus();
  using Stops = std::vector<std::string>;
  const Stops all{"broadcast: Push", "broadcast: WhatsApp", "broadcast: Email",
                  "rank_up: Push",   "rank_up: WhatsApp",   "rank_up: Email"};
  Stops round = all;
  round.push_back("Kembali");
  EXPECT_EQ(stops(*screen, screen->list(), GDK_KEY_Tab, GdkModifierType(0), 7), round);
  EXPECT_EQ(stops(*screen, screen->list(), GDK_KEY_Down, GdkModifierType(0), 6), all);
  // Space flips the switch the keyboard is on, and saves it.
  key(GDK_KEY_space);
  ASSERT_TRUE(test::runUntil([&] { return fake.count("PUT", "/me/notification-prefs") == 1; }));
  EXPECT_EQ(fake.last("PUT", "/me/notification-prefs")->json(),
            Json({{"notif_type", "rank_up"}, {"channel", "email"}, {"enabled", true}}));
}

TEST_F(InboxScreensTest, ASwitchSavesItsChannel) {
  routes::NotifPrefsStore prefs(fake, Json::array({routes::notifPref("broadcast", true, false, false),
                                                   routes::notifPref("rank_up", false, false, false)}));
  auto* screen = push<NotificationSettingsScreen>(*auth);
  ASSERT_TRUE(test::runUntil([&] { return screen->cards().size() == 2; }));
  settle();
  ASSERT_NE(screen->introLabel(), nullptr);
  Gtk::Switch* wa = screen->cards()[1]->channelSwitch("whatsapp");
  ASSERT_NE(wa, nullptr);
  tapOn(*wa);
  ASSERT_TRUE(test::runUntil([&] { return fake.count("PUT", "/me/notification-prefs") == 1; }));
  EXPECT_EQ(fake.last("PUT", "/me/notification-prefs")->json(),
            Json({{"notif_type", "rank_up"}, {"channel", "whatsapp"}, {"enabled", true}}));
  EXPECT_TRUE(screen->cards()[1]->channelSwitch("whatsapp")->get_active());
  EXPECT_FALSE(screen->cards()[1]->channelSwitch("push")->get_active());
  EXPECT_FALSE(screen->cards()[1]->channelSwitch("email")->get_active());

  routes::on(fake, routes::kNotifPrefsPut, fake::json(500, Json::object()));
  tapOn(*screen->cards()[0]->channelSwitch("push"));
  ASSERT_TRUE(test::runUntil([&] { return !snackText().empty(); }));
  EXPECT_EQ(snackText(), "Gagal menyimpan: PUT /me/notification-prefs \u2192 500");
  EXPECT_TRUE(screen->cards()[0]->channelSwitch("push")->get_active());
}

// A flip far down the list, saved or refused, leaves the list where the user scrolled it.
TEST_F(InboxScreensTest, AFlipKeepsTheListWhereItWas) {
  Json all = Json::array();
  for (int i = 0; i < 12; ++i) all.push_back(routes::notifPref("type_" + std::to_string(i), true, false, false));
  routes::NotifPrefsStore prefs(fake, all);
  auto* screen = push<NotificationSettingsScreen>(*auth);
  ASSERT_TRUE(test::runUntil([&] { return !screen->cards().empty(); }));
  settle();
  auto adjustment = screen->list().get_vadjustment();
  for (int i = 0; i < 60; ++i) {
    test::scrollAt(GTK_WIDGET(screen->list().gobj()), GDK_SCROLL_DOWN);
    test::runFor(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(test::runUntil([&] { return screen->card("type_11") != nullptr; }));
  settle();
  const double scrolled = adjustment->get_value();
  ASSERT_GT(scrolled, 200);
  for (int status : {200, 500}) {
    SCOPED_TRACE(status);
    if (status != 200) routes::on(fake, routes::kNotifPrefsPut, fake::json(status, Json::object()));
    const auto puts = fake.count("PUT", "/me/notification-prefs");
    tapOn(*screen->card("type_11")->channelSwitch("email"));
    ASSERT_TRUE(test::runUntil([&] { return fake.count("PUT", "/me/notification-prefs") == puts + 1; }));
    test::runFor(std::chrono::milliseconds(200));
    settle();
    EXPECT_NEAR(adjustment->get_value(), scrolled, 1);
    ASSERT_NE(screen->card("type_11"), nullptr);
  }
  // The refused flip went back; the saved one stayed.
  EXPECT_TRUE(screen->card("type_11")->channelSwitch("email")->get_active());
}

}  // namespace
}  // namespace td
