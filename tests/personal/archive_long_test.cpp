// The session archive with 10,000 sessions: it opens with a screenful of tiles and answers while it
// loads (the longest main-loop stall goes to the log; the figures are in bench/), scrolls to the last
// session, whose tile opens its share card, and goes back.
#include <gtest/gtest.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/scrolledwindow.h>

#include <iostream>

#include "personal/session_archive_screen.h"
#include "personal_env.h"
#include "share/share_screen.h"
#include "support/gtk_events.h"
#include "support/loop.h"
#include "support/stall_meter.h"

namespace td {
namespace {

using test::Json;
namespace routes = test::routes;

class LongArchive : public test::ScreenFixture {};

TEST_F(LongArchive, TenThousandSessions) {
  routes::on(fake, routes::kSessions, fake::json(200, {{"sesi", routes::manySessions(10000)}}));
  const auto base = nav().depth();
  test::StallMeter meter;
  auto* a = push<SessionArchiveScreen>(*context);
  settleUntil([&] { return !a->tiles().empty(); });
  test::runFor(std::chrono::milliseconds(200));
  std::cout << "[ stall    ] 10,000 sessions: longest main-loop stall while opening " << meter.longest().count() / 1000
            << " ms\n";
  EXPECT_GT(meter.answers(), 0);  // the UI answered
  ASSERT_NE(a->list(), nullptr);
  EXPECT_EQ(a->list()->count(), 10000u);
  EXPECT_LT(a->tiles().size(), 40u);
  EXPECT_LT(test::allWidgets(a).size(), 1500u);

  Gtk::ScrolledWindow* scroll = nullptr;
  for (Gtk::Widget* p = a->list()->get_parent(); p && !scroll; p = p->get_parent())
    scroll = dynamic_cast<Gtk::ScrolledWindow*>(p);
  ASSERT_NE(scroll, nullptr);
  auto adj = scroll->get_vadjustment();
  for (int step = 1; step <= 10; ++step) {
    adj->set_value((adj->get_upper() - adj->get_page_size()) * step / 10);
    settle();
  }
  settle();
  ASSERT_NE(a->list()->built(9999), nullptr);
  EXPECT_EQ(a->list()->built(0), nullptr);
  EXPECT_LT(a->tiles().size(), 40u);
  // The last session (its number 10,000: one halaman in twenty).
  auto* last = dynamic_cast<SessionTile*>(a->list()->built(9999));
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->pagesLabel().get_text(), "20 halaman");
  ASSERT_TRUE(test::tap(GTK_WIDGET(last->gobj())));
  settle();
  EXPECT_NE(top<ShareScreen>(), nullptr);
  nav().pop();
  settle();
  nav().pop();
  settleUntil([&] { return nav().depth() == base; });
  EXPECT_EQ(nav().depth(), base);
}

}  // namespace
}  // namespace td
