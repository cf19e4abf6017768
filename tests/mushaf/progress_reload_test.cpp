// The page that opened a reading reloads at the back arrow, before the session's last upload has
// gone; it must reload once more when the service takes that upload, and only then.
#include <gtkmm/window.h>

#include <filesystem>

#include "groups/group_detail_screen.h"
#include "mushaf/pending_coverage.h"
#include "mushaf/reading_screen.h"
#include "reading_fixture.h"
#include "share/share_screen.h"
#include "support/gtk_events.h"
#include "ui/instant_route.h"
#include "ui/navigator.h"

namespace td::test {
namespace {

constexpr std::int64_t kGroup = 5, kTask = 21;

// The group page, its reading sessions on the fixture's engine and recorder.
class GroupPageWithTestReading : public GroupDetailScreen {
public:
  GroupPageWithTestReading(const AppContext& context, ReadingDeps deps)
      : GroupDetailScreen(context, kGroup), context_(context), deps_(std::move(deps)) {}

private:
  Task<void> openReading(ReadingArgs args) override {
    auto* nav = ui::Navigator::of(*this);
    if (!nav) co_return;
    ui::InstantRoute<> route([context = context_, args, deps = deps_](ui::Navigator&) {
      return std::make_unique<ReadingScreen>(context, args, deps);
    });
    auto shown = nav->push(std::move(route));
    co_await shown;
  }

  AppContext context_;
  ReadingDeps deps_;
};

class ProgressReloadTest : public ReadingTest {
protected:
  void SetUp() override {
    ReadingTest::SetUp();
    window.add(nav.widget());
    nav.widget().set_size_request(800, 700);
    window.show_all();
    spawn(nav.push(ui::InstantRoute<>([](ui::Navigator&) { return std::make_unique<Gtk::Box>(); })));
    fake.onAsync("POST", "/me/coverage", [this](const fake::Request&, fake::Responder r) { held.push_back(r); });
  }
  void TearDown() override {
    nav.popUntilFirst();
    drain();
    answerAll(fake::json(200, {{"ok", true}}));
    ReadingTest::TearDown();
  }

  // The service's page of the group: the user's claim of the whole task at `persen`.
  void serveGroup(double persen) {
    const Json mine = routes::claimer(kUser, "Ani", 2, 3, {{"persen", persen}});
    routes::on(fake, routes::kGroupDetail,
               fake::json(200,
                          routes::groupDetail(kGroup, "Halaqah Subuh",
                                              Json::array({routes::groupTask(kTask, 2, 3,
                                                                             {{"claimers", Json::array({mine})}})}))));
  }
  std::size_t loads() const { return routes::count(fake, routes::kGroupDetail); }
  double shownProgress(GroupDetailScreen& page) const {
    auto* row = page.row(kTask);
    return row && row->progress() ? row->progress()->fraction() : -1;
  }
  // Answers every held upload with `answer`, and those that come meanwhile, until no final work runs.
  void answerAll(const fake::Response& answer) {
    advanceUntil([&] {
      for (auto& r : held) r(answer);
      held.clear();
      return finalWorkPending() == 0;
    });
  }

  // The group page, then its "Baca" through GTK, with three words heard.
  std::pair<GroupDetailScreen*, ReadingScreen*> readFromThePage() {
    GroupDetailScreen* page = nullptr;
    spawn(nav.push(ui::InstantRoute<>([&](ui::Navigator&) {
      auto p = std::make_unique<GroupPageWithTestReading>(*context, deps());
      page = p.get();
      return p;
    })));
    EXPECT_TRUE(advanceUntil([&] { return page && page->row(kTask) && page->row(kTask)->actionButton(); }));
    if (!page || !page->row(kTask)) return {page, nullptr};
    drain();  // laid out, as the user sees it
    EXPECT_TRUE(tap(*page->row(kTask)->actionButton()));
    ReadingScreen* reading = nullptr;
    EXPECT_TRUE(advanceUntil([&] {
      reading = dynamic_cast<ReadingScreen*>(nav.visiblePage());
      return reading && reading->state().recording();
    }));
    if (!reading) return {page, nullptr};
    EXPECT_EQ(reading->state().args().assignmentId, kTask);
    for (std::int64_t id : {2001, 2002, 2003}) world.last()->emit(id);
    runUntil([&] { return reading->state().marking().heard().size() == 3; });
    return {page, reading};
  }

  Gtk::Window window;
  ui::Navigator nav;
  std::vector<fake::Responder> held;  // coverage uploads not answered yet
};

TEST_F(ProgressReloadTest, AfterTheBackArrowThePageReloadsOnceMoreWhenTheLastUploadIsTaken) {
  struct Case {
    const char* name;
    int status;
    bool taken;
  } cases[] = {
      {"accepted", 200, true},
      {"refused for good", 422, false},
      {"busy: kept on disk", 503, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    serveGroup(0);
    auto [page, reading] = readFromThePage();
    ASSERT_NE(reading, nullptr);
    const auto revision = context->signals->dataRevision.get();
    const auto before = loads();

    // Back: the page reloads at once, while the final upload waits for the service.
    ASSERT_TRUE(tap(reading->backButton()));
    ASSERT_TRUE(advanceUntil([&] { return held.size() == 1 && loads() == before + 1 && !page->state().loading(); }));
    runFor(std::chrono::milliseconds(50));
    EXPECT_EQ(nav.visiblePage(), page);
    EXPECT_EQ(shownProgress(*page), 0);
    EXPECT_EQ(loads(), before + 1);
    EXPECT_EQ(context->signals->dataRevision.get(), revision);

    // The service answers (every attempt, the kept chunk's resend too): the read pages show when taken.
    if (c.taken) serveGroup(100);
    answerAll(c.status == 200 ? fake::json(200, {{"ok", true}}) : fake::detail(c.status, "tidak"));
    ASSERT_TRUE(advanceUntil([&] { return !page->state().loading(); }));
    runFor(std::chrono::milliseconds(50));
    EXPECT_EQ(context->signals->dataRevision.get(), revision + (c.taken ? 1 : 0));
    EXPECT_EQ(loads(), before + (c.taken ? 2 : 1));
    // A reload builds the task rows anew once their list is laid out.
    EXPECT_TRUE(advanceUntil([&] { return page->row(kTask) != nullptr; }));
    EXPECT_EQ(shownProgress(*page), c.taken ? 1 : 0);

    const auto kept = PendingCoverage::files(kUser);
    EXPECT_EQ(kept.size(), c.status == 503 ? 1u : 0u);
    if (!kept.empty()) {
      // The kept chunk taken later: the page reloads then, once.
      serveGroup(100);
      auto sent = PendingCoverage::sendAll(*context);
      ASSERT_TRUE(advanceUntil([&] {
        for (auto& r : held) r(fake::json(200, {{"ok", true}}));
        held.clear();
        return sent.done() && !page->state().loading();
      }));
      runFor(std::chrono::milliseconds(50));
      EXPECT_EQ(sent.result(), 1);
      EXPECT_EQ(context->signals->dataRevision.get(), revision + 1);
      EXPECT_EQ(loads(), before + 2);
      EXPECT_TRUE(advanceUntil([&] { return page->row(kTask) != nullptr; }));
      EXPECT_EQ(shownProgress(*page), 1);
    }
    nav.pop();
    drain();
  }
}

// "Selesai" still replaces the reading with the share card, which takes the statistics of the
// final upload; the page beneath reloads at the replacement and once more when the close's last
// upload is taken.
TEST_F(ProgressReloadTest, SelesaiStillOpensTheShareCardAndThePageBeneathFollows) {
  serveGroup(0);
  auto [page, reading] = readFromThePage();
  ASSERT_NE(reading, nullptr);
  const auto revision = context->signals->dataRevision.get();
  const auto before = loads();
  ASSERT_TRUE(tap(*reading->finishButton()));
  ASSERT_TRUE(
      advanceUntil([&] { return dynamic_cast<ShareScreen*>(nav.visiblePage()) != nullptr && held.size() == 1; }));
  ASSERT_TRUE(advanceUntil([&] { return loads() == before + 1 && !page->state().loading(); }));
  EXPECT_EQ(context->signals->dataRevision.get(), revision);
  EXPECT_EQ(uploads()[0]["want_stats"], true);

  serveGroup(100);
  answerAll(fake::json(
      200, {{"ok", true},
            {"stats", {{"ayat", 9}, {"halaman", 2}, {"tugas", 1}, {"kebaikan", 30}, {"khatam", 0}, {"level", 2}}}}));
  ASSERT_TRUE(advanceUntil([&] { return !page->state().loading(); }));
  runFor(std::chrono::milliseconds(50));
  auto* share = dynamic_cast<ShareScreen*>(nav.visiblePage());
  ASSERT_NE(share, nullptr);
  EXPECT_EQ(share->data().level, 2);  // the fresher card, from the final upload's statistics
  EXPECT_EQ(share->data().note, std::nullopt);
  EXPECT_EQ(context->signals->dataRevision.get(), revision + 1);
  EXPECT_EQ(loads(), before + 2);
  // The page beneath builds its rows when it is shown again.
  nav.pop();
  EXPECT_TRUE(advanceUntil([&] { return nav.visiblePage() == page && page->row(kTask) != nullptr; }));
  EXPECT_EQ(shownProgress(*page), 1);
}

}  // namespace
}  // namespace td::test
