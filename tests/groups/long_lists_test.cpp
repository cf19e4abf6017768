// Lists the service sizes, at their lengths: the group page with a task for each of the 604 pages, its
// members at 1,000 and 10,000, the koordinator picker over all of them. Each page opens with a
// screenful of rows, answers while it loads (the longest main-loop stall goes to the log; its
// figures are in bench/), asks for the pictures of the rows in view only, scrolls to the end where
// the last row takes a press, and goes back.
#include <gtkmm/adjustment.h>

#include <iostream>

#include "groups/group_detail_screen.h"
#include "groups/group_members_screen.h"
#include "groups/task_sheet.h"
#include "groups_env.h"
#include "support/gtk_events.h"
#include "support/loop.h"
#include "support/stall_meter.h"
#include "ui/icons.h"
#include "ui/kit.h"

namespace td {
namespace {

using test::Json;
using test::runUntil;
namespace routes = test::routes;

class LongLists : public test::ScreenFixture {
protected:
  void SetUp() override {
    test::ScreenFixture::SetUp();
    if (IsSkipped()) return;
    routes::servePictures(fake);
  }
  // Opens `make`'s page and waits for its first rows; logs the longest stall until it settled.
  template <typename W, typename... Args>
  W* open(const char* what, std::function<std::size_t(W&)> rows, Args... args) {
    test::StallMeter meter;
    auto* page = push<W>(args...);
    EXPECT_TRUE(runUntil([&] { return page && rows(*page) > 0; }, std::chrono::seconds(60)));
    settle();
    test::runFor(std::chrono::milliseconds(200));
    std::cout << "[ stall    ] " << what << ": longest main-loop stall while opening " << meter.longest().count() / 1000
              << " ms\n";
    // The UI answered while the page loaded.
    EXPECT_GT(meter.answers(), 0);
    return page;
  }
  std::size_t pictures() const { return fake.count("GET", "/img/:name"); }
  // Scrolls `scroll` to its end in steps, as a dragged scroll bar, then a step past.
  void scrollToEnd(Gtk::ScrolledWindow& scroll) {
    auto adj = scroll.get_vadjustment();
    for (int step = 1; step <= 10; ++step) {
      adj->set_value((adj->get_upper() - adj->get_page_size()) * step / 10);
      settle();
    }
    test::runFor(std::chrono::milliseconds(100));
    settle();
  }
  Gtk::ScrolledWindow* scrollerOf(Gtk::Widget& w) {
    for (Gtk::Widget* p = w.get_parent(); p; p = p->get_parent())
      if (auto* s = dynamic_cast<Gtk::ScrolledWindow*>(p)) return s;
    return nullptr;
  }
  // Back through the title bar's arrow.
  void back() {
    const auto depth = nav().depth();
    Gtk::Widget* arrow = nullptr;
    for (auto* b : test::findAll<Gtk::Button>(topRoute()))
      for (auto* icon : test::findAll<ui::IconView>(b))
        if (!arrow && icon->icon() == ui::icons::arrowLeft) arrow = b;
    ASSERT_NE(arrow, nullptr);
    tap(arrow);
    EXPECT_TRUE(runUntil([&] { return nav().depth() == depth - 1; }, std::chrono::seconds(60)));
  }
};

TEST_F(LongLists, GroupPageWithATaskForEveryPage) {
  routes::on(fake, routes::kGroupDetail,
             fake::json(200, routes::groupDetail(5, "Halaqah Subuh", routes::manyGroupTasks(604, fake.baseUrl()),
                                                 {{"is_member", true}, {"is_koordinator", true}, {"anggota", 40}})));
  auto* page = open<GroupDetailScreen>(
      "604 tasks", [](GroupDetailScreen& p) { return p.rows().size(); }, *context, std::int64_t{5});
  ASSERT_NE(page, nullptr);
  tap(&page->filter()->segment(1));  // "Semua"
  settle();
  ASSERT_EQ(page->taskList()->count(), 604u);
  EXPECT_LT(page->rows().size(), 60u);
  EXPECT_LT(pictures(), 40u);

  scrollToEnd(page->scroller());
  auto* last = page->row(10603);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->titleLabel().get_text(), "Halaman 604");
  EXPECT_EQ(page->row(10000), nullptr);
  EXPECT_LT(page->rows().size(), 60u);
  tap(&last->moreButton());
  EXPECT_TRUE(runUntil([&] { return test::findFirst<TaskSheet>(topRoute()) != nullptr; }));
  nav().pop();
  settle();
  back();
}

TEST_F(LongLists, MembersAtAThousandAndTenThousand) {
  for (int n : {1000, 10000}) {
    SCOPED_TRACE(n);
    routes::on(fake, routes::kGroupMembers, fake::json(200, {{"members", routes::manyMembers(n, 3, fake.baseUrl())}}));
    fake.clearLog();
    auto* page = open<GroupMembersScreen>(
        n == 1000 ? "1,000 members" : "10,000 members", [](GroupMembersScreen& p) { return p.memberRows().size(); },
        *context, std::int64_t{5});
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->koordinatorRows().size(), 3u);
    ASSERT_NE(page->memberList(), nullptr);
    EXPECT_EQ(page->memberList()->count(), static_cast<std::size_t>(n - 3));
    EXPECT_EQ(page->membersCount()->get_text(), std::to_string(n - 3));
    EXPECT_LT(page->memberRows().size(), 60u);
    // Every fourth member has a photo: only those of the rows built are asked for.
    EXPECT_LT(pictures(), 20u);
    EXPECT_LT(test::allWidgets(page).size(), 2000u);

    auto* scroll = scrollerOf(*page->memberList());
    ASSERT_NE(scroll, nullptr);
    scrollToEnd(*scroll);
    auto rows = page->memberRows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back().member.id, 100 + n - 1);
    EXPECT_EQ(rows.back().name->get_text(), "Hamid " + std::to_string(100 + n - 1));
    EXPECT_LT(rows.size(), 60u);
    // Scrolled in ten steps: photos of the rows passed on the way, far from all of them.
    EXPECT_LT(pictures(), 150u);
    // The last member's menu opens on a press.
    tap(rows.back().menu);
    EXPECT_TRUE(runUntil([&] { return rows.back().entry->get_mapped(); }));
    rows.back().menu->set_active(false);
    settle();
    back();
  }
}

}  // namespace
}  // namespace td
