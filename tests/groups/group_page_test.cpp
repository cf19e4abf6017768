// The group page as real widgets on a navigator against the fake service: what each role sees,
// the filter and its panels, claiming and reading, the keyboard back on its task after a reading, a
// refused claim, closing the page during a claim, joining, the task sheet's choices, the entries and
// sharing.
#include <gtkmm/label.h>

#include "groups/group_detail_screen.h"
#include "groups/group_khatam_screen.h"
#include "groups/group_manage_screen.h"
#include "groups/group_members_screen.h"
#include "groups/khatam_history_screen.h"
#include "groups/task_sheet.h"
#include "groups_env.h"
#include "mushaf/reading_screen.h"
#include "social/group_ranking_screen.h"
#include "support/fake_share.h"
#include "support/focus_ring.h"
#include "support/gtk_events.h"
#include "support/loop.h"

namespace td {
namespace {

using test::Json;
using test::runUntil;
namespace routes = test::routes;

// One reader's claim on pages `first` to `last` of a task. `persen` is that reader's progress in
// percent: the default 20 is what a row's bar shows as 0.2. Uid 7 stands for the signed-in user
// throughout these tests; the other uids are other readers.
Json claimOf(int uid, const std::string& name, int first, int last, double persen = 20) {
  return routes::claimer(uid, name, first, last, {{"persen", persen}, {"color", "#B56F86"}, {"level", 3}});
}

// Each test serves a group, opens its page and then changes what the service answers. The widgets
// are looked up again through the page after a reload, because the reload builds the rows anew and
// a kept row pointer would not survive it.
class GroupPage : public test::ScreenFixture {
protected:
  // Sets the answer for the loads to come. A page already open goes on showing its old content
  // until something makes it load again.
  void serve(Json detail) { routes::on(fake, routes::kGroupDetail, fake::json(200, std::move(detail))); }
  // Group 5 with the given role and tasks. The 8 members come back in the subtitle as "8 anggota";
  // `extra` carries the fields only some tests need, such as `khatam_count`.
  static Json group(bool member, bool koordinator, Json tasks, Json extra = Json::object()) {
    return routes::groupDetail(5, "Halaqah Subuh", std::move(tasks),
                               routes::merged({{"is_member", member}, {"is_koordinator", koordinator}, {"anggota", 8}},
                                              extra));
  }
  // Pushes the page and waits until it has a name label and no load is running, so tests that use
  // it start from content and not from an error. The check is an EXPECT because an ASSERT cannot
  // stand in a function that returns a value.
  GroupDetailScreen* open() {
    auto* page = push<GroupDetailScreen>(*context, std::int64_t{5});
    EXPECT_TRUE(runUntil([&] { return page->nameLabel() != nullptr && !page->state().loading(); }));
    settle();
    return page;
  }
  // Detail requests so far. Tests take the count before an action and compare afterwards, since
  // opening the page has already counted.
  std::size_t loads() const { return routes::count(fake, routes::kGroupDetail); }
  // Joins the text of every label inside the button, so the result does not depend on how the
  // button nests its content.
  static std::string labelOf(Gtk::Button* b) {
    std::string out;
    for (const auto& t : test::labelTexts(GTK_WIDGET(b->gobj()))) out += t;
    return out;
  }
  // Null when the top route holds no task sheet, which is also how a test sees that the sheet was
  // dismissed.
  TaskSheet* sheet() { return test::findFirst<TaskSheet>(topRoute()); }
  Gtk::Button* button(Gtk::Widget* root, const std::string& label) {
    return dynamic_cast<Gtk::Button*>(Glib::wrap(test::findButton(root->gobj(), label)));
  }
};

// The page's controls show rings that stand out at least 3:1 from their fill and the card or page
// they stand on: among them "Bantu", whose sand fill a light ring vanished into. Read from the window.
TEST_F(GroupPage, FocusRingsOfItsControlsStandOut) {
  // One task for each action button: the user's own claim gives "Baca", another reader's claim on
  // a task that is not full gives "Bantu", and a task without claims gives "Ambil".
  serve(group(true, false,
              Json::array({routes::groupTask(1, 1, 1, {{"claimers", Json::array({claimOf(7, "Ani", 1, 1)})}}),
                           routes::groupTask(3, 3, 4, {{"claimers", Json::array({claimOf(9, "Siti", 3, 4)})}}),
                           routes::groupTask(4, 5, 5)})));
  auto* page = open();
  holdFocus();
  // Makes sure row 3 is the "Bantu" case before its ring is measured under that name.
  ASSERT_EQ(labelOf(page->row(3)->actionButton()), "Bantu");
  const struct {
    const char* name;
    Gtk::Widget* control;
  } cases[] = {{"Bantu", page->row(3)->actionButton()},
               {"Ambil", page->row(4)->actionButton()},
               {"Baca", page->row(1)->actionButton()},
               {"chip", page->chip("Periode khatam")},
               {"row's more", &page->row(4)->moreButton()},
               {"filter", page->filter() ? &page->filter()->segment(1) : nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A missing chip, button or filter ends the test here, before the pointer is dereferenced
    // below.
    ASSERT_NE(c.control, nullptr);
    const auto ring = test::focusRingOf(*c.control);
    // Some ring pixels must be found first, or the contrast would say nothing about a ring.
    EXPECT_GT(ring.pixels, 0);
    EXPECT_GE(ring.contrast, 3.0) << ring.describe();
  }
}

// The koordinator's view of four tasks that differ in who claimed them and whether they are full,
// first under "Tersedia" and then under "Semua".
TEST_F(GroupPage, KoordinatorSeesHeaderChipsFilterAndRowsByAction) {
  // Five readers on one page, more than a row shows at once: the last check of this test expects 3
  // of them.
  const Json five = Json::array({claimOf(9, "Siti", 2, 2), claimOf(10, "Fajar", 2, 2), claimOf(11, "Nur", 2, 2),
                                 claimOf(12, "Dewi", 2, 2), claimOf(13, "Yusuf", 2, 2)});
  // Task 1 is the user's own and full, task 2 is full with others, task 3 has room beside another
  // reader and task 4 is free. Only task 2 has surah and ayah bounds, so only its title is made
  // from them.
  serve(group(true, true,
              Json::array(
                  {routes::groupTask(1, 1, 1, {{"claimers", Json::array({claimOf(7, "Ani", 1, 1)})}, {"full", true}}),
                   routes::groupTask(2, 2, 2,
                                     {{"claimers", five},
                                      {"full", true},
                                      {"surah_start", 2},
                                      {"ayah_start", 1},
                                      {"surah_end", 2},
                                      {"ayah_end", 5}}),
                   routes::groupTask(3, 3, 4, {{"claimers", Json::array({claimOf(9, "Siti", 3, 4)})}}),
                   routes::groupTask(4, 5, 5)}),
              {{"khatam_count", 2}, {"description", "Tadarus ba'da Subuh."}}));
  auto* page = open();
  EXPECT_EQ(page->nameLabel()->get_text(), "Halaqah Subuh");
  EXPECT_EQ(page->subtitleLabel()->get_text(), "8 anggota \u00B7 khatam 2 kali");
  EXPECT_EQ(page->descriptionLabel()->get_text(), "Tadarus ba'da Subuh.");
  // A member has nothing to join, so the button is absent, not merely disabled.
  EXPECT_EQ(page->joinButton(), nullptr);
  EXPECT_TRUE(page->cameraBadgeShown());
  // Four for the koordinator; the non-member's test below finds only two.
  EXPECT_EQ(page->chips().size(), 4u);
  for (const char* chip : {"Periode khatam", "Peringkat", "Anggota", "Kelola"})
    EXPECT_NE(page->chip(chip), nullptr) << chip;
  ASSERT_NE(page->filter(), nullptr);
  EXPECT_EQ(page->sectionHeading(), nullptr);
  // "Tersedia": the own claim (full or not) and the tasks that take another reader; not others' full task.
  ASSERT_EQ(page->rows().size(), 3u);
  // The own claim offers reading although its task is full.
  EXPECT_EQ(labelOf(page->row(1)->actionButton()), "Baca");
  EXPECT_EQ(labelOf(page->row(3)->actionButton()), "Bantu");
  EXPECT_EQ(labelOf(page->row(4)->actionButton()), "Ambil");
  EXPECT_EQ(page->row(4)->titleLabel().get_text(), "Halaman 5");
  // Without surah bounds the title itself names the page, so a pages label would say the same
  // twice. Task 2 below has both: its surah range as title and "Halaman 2" beside it.
  EXPECT_EQ(page->row(4)->pagesLabel(), nullptr);
  // Nobody has claimed task 4, so there is no progress to draw.
  EXPECT_EQ(page->row(4)->progress(), nullptr);
  // Siti's 20 percent as a fraction: 20 / 100 = 0.2.
  EXPECT_NEAR(page->row(3)->progress()->fraction(), 0.2, 1e-9);
  // The closed periods arrived: the history menu.
  EXPECT_TRUE(runUntil([&] { return page->historyMenu() != nullptr; }));

  tap(&page->filter()->segment(1));  // "Semua": a new list, whose rows come with its layout
  ASSERT_TRUE(runUntil([&] { return page->rows().size() == 4u; }));
  auto* full = page->row(2);
  // Full and without a claim of the user's, the task can be neither taken nor read, so it has no
  // button even in the full list.
  EXPECT_EQ(full->actionButton(), nullptr);
  EXPECT_EQ(full->titleLabel().get_text(), "Al-Baqarah 1\u20135");
  EXPECT_EQ(full->pagesLabel()->get_text(), "Halaman 2");
  ASSERT_NE(full->readers(), nullptr);
  EXPECT_EQ(full->readers()->geometry().shown, 3u);
}

// Covers three changes: from an error to content, from content to a fresh load by F5, and from
// content back to an error.
TEST_F(GroupPage, FailedLoadShowsItsTextAndPullOrF5LoadsAgain) {
  routes::on(fake, routes::kGroupDetail, fake::detail(404, "Grup tidak ditemukan"));
  // Pushed directly, because `open()` waits for a name label and a failed load never shows one.
  auto* page = push<GroupDetailScreen>(*context, std::int64_t{5});
  ASSERT_TRUE(runUntil([&] { return page->errorLabel() != nullptr; }));
  EXPECT_EQ(page->errorLabel()->get_text(), "Grup tidak ditemukan");
  serve(group(true, false, Json::array({routes::groupTask(1, 1, 1)})));
  page->state().reload();
  ASSERT_TRUE(runUntil([&] { return page->nameLabel() != nullptr && !page->state().loading(); }));
  settle();
  // Taken after the page has settled, so that the one further request can only come from F5.
  const auto before = loads();
  test::pressKey(GTK_WIDGET(page->gobj()), GDK_KEY_F5);
  EXPECT_TRUE(runUntil([&] { return loads() == before + 1; }));
  // A failed reload after a good one replaces the content by its text.
  routes::on(fake, routes::kGroupDetail, fake::detail(500, "Server sibuk"));
  page->state().reload();
  ASSERT_TRUE(runUntil([&] { return page->errorLabel() != nullptr; }));
  EXPECT_EQ(page->errorLabel()->get_text(), "Server sibuk");
}

// Tasks are listed for a non-member but offer no action; the user then tries to join twice,
// refused the first time and accepted the second.
TEST_F(GroupPage, NonMemberSeesEveryTaskWithoutButtonsAndJoins) {
  serve(group(false, false, Json::array({routes::groupTask(1, 1, 1), routes::groupTask(2, 2, 2, {{"full", true}})})));
  auto* page = open();
  ASSERT_NE(page->joinButton(), nullptr);
  EXPECT_EQ(page->filter(), nullptr);
  ASSERT_NE(page->sectionHeading(), nullptr);
  EXPECT_EQ(page->sectionHeading()->get_text(), "Tugas baca");
  ASSERT_EQ(page->rows().size(), 2u);
  // Holds for the free task as well as the full one: the missing membership decides, not the room
  // in the task.
  for (auto* r : page->rows()) EXPECT_EQ(r->actionButton(), nullptr);
  EXPECT_EQ(page->consentCard(), nullptr);
  EXPECT_EQ(page->chips().size(), 2u);
  EXPECT_FALSE(page->cameraBadgeShown());

  // A refused join: its message without the prefix, no revision, the button usable again.
  routes::on(fake, routes::kGroupJoin, fake::detail(403, "Grup ini tertutup"));
  // The revision tells the rest of the app that data changed. A refused join must leave it alone,
  // and with it the number of loads.
  const auto revision = context->signals->dataRevision.get();
  const auto before = loads();
  tap(page->joinButton());
  EXPECT_TRUE(runUntil([&] { return !page->state().busy(); }));
  EXPECT_EQ(snackText(), "Grup ini tertutup");
  EXPECT_EQ(context->signals->dataRevision.get(), revision);
  EXPECT_EQ(loads(), before);
  EXPECT_TRUE(page->joinButton()->get_sensitive());

  // Joining counts the revision, which reloads the page: the user is a member now.
  routes::on(fake, routes::kGroupJoin, fake::json(200, {{"ok", true}}));
  routes::on(fake, routes::kGroupDetail, [&](const fake::Request&) {
    return fake::json(200, group(true, false, Json::array({routes::groupTask(1, 1, 1)})));
  });
  // Nothing reloads the page by hand here: the filter, which only members get, appears because the
  // join raised the revision.
  tap(page->joinButton());
  EXPECT_TRUE(runUntil([&] { return page->filter() != nullptr; }));
  EXPECT_EQ(routes::last(fake, routes::kGroupJoin)->path, "/groups/5/join");
  EXPECT_EQ(context->signals->dataRevision.get(), revision + 1);
  EXPECT_EQ(page->joinButton(), nullptr);
  // A separate wait, since the filter can be there before the list has been laid out and its rows
  // built.
  ASSERT_TRUE(runUntil([&] { return page->row(1) != nullptr; }));
  EXPECT_EQ(labelOf(page->row(1)->actionButton()), "Ambil");
}

// Two different empty lists: a group without tasks, whose text depends on whether a period was
// ever closed, and a filter that hides every task there is.
TEST_F(GroupPage, EmptyTextFollowsTheHistoryAndAllTakenOffersEverything) {
  std::optional<fake::Responder> history;
  // The history's answer is held back, so the page can be examined after the group has loaded and
  // before its closed periods are known.
  fake.onAsync("GET", "/public/groups/:id/khatam-history",
               [&](const fake::Request&, fake::Responder r) { history.emplace(std::move(r)); });
  serve(group(true, true, Json::array()));
  auto* page = push<GroupDetailScreen>(*context, std::int64_t{5});
  ASSERT_TRUE(runUntil([&] { return page->emptyLabel() != nullptr; }));
  // With the history still unanswered the page uses the plain text and offers no history menu.
  EXPECT_EQ(page->emptyLabel()->get_text(), "Belum ada tugas baca.");
  ASSERT_NE(page->createTaskButton(), nullptr);
  EXPECT_EQ(page->historyMenu(), nullptr);
  ASSERT_TRUE(runUntil([&] { return history.has_value(); }));
  (*history)(fake::json(200, {{"cycles", Json::array({routes::khatamCycle(1)})}}));
  ASSERT_TRUE(runUntil([&] { return page->historyMenu() != nullptr; }));
  // One closed period is enough to change the text from "no tasks yet" to an invitation to begin
  // the next period.
  EXPECT_EQ(page->emptyLabel()->get_text(), "Mulai periode khatam baru dengan membuat tugas.");
  tap(page->createTaskButton());
  EXPECT_NE(top<GroupManageScreen>(), nullptr);
  nav().pop();
  settle();

  // Every task is someone else's and full: the panel, and "Lihat semua" switches the filter.
  fake.remove("GET /public/groups/:id/khatam-history");
  serve(
      group(true, false,
            Json::array({routes::groupTask(2, 2, 2,
                                           {{"claimers", Json::array({claimOf(9, "Siti", 2, 2)})}, {"full", true}})})));
  page->state().reload();
  ASSERT_TRUE(runUntil([&] { return page->showAllButton() != nullptr; }));
  EXPECT_EQ(page->emptyLabel()->get_text(), "Semua tugas sudah diambil.");
  // The task exists but the filter leaves it out; after "Lihat semua" the same data gives one row,
  // without another load.
  EXPECT_TRUE(page->rows().empty());
  tap(page->showAllButton());
  EXPECT_EQ(page->rows().size(), 1u);
  EXPECT_FALSE(page->state().onlyAvailable());
}

// Follows one task from another reader's hands to the user's: the claim asks for all its pages,
// while reading it later keeps to the pages of the user's own claim.
TEST_F(GroupPage, HelpingClaimsTheWholeTaskOpensTheReadingScreenAndBackShowsBaca) {
  // Both pages of the task have a reader already, yet it is not marked full, so the user may still
  // help.
  const Json two = Json::array({claimOf(9, "Siti", 2, 3), claimOf(10, "Fajar", 2, 2)});
  serve(group(true, false, Json::array({routes::groupTask(21, 2, 3, {{"claimers", two}})})));
  auto* page = open();
  auto* bantu = page->row(21)->actionButton();
  ASSERT_NE(bantu, nullptr);
  EXPECT_EQ(labelOf(bantu), "Bantu");
  // Read before the tap, so the claim can be seen to count exactly one change.
  const auto revision = context->signals->dataRevision.get();
  tap(bantu);
  ASSERT_TRUE(runUntil([&] { return top<ReadingScreen>() != nullptr; }));
  EXPECT_EQ(routes::last(fake, routes::kClaim)->path, "/tasks/21/claim");
  // The task's own bounds, 2 to 3, are sent whole; the pages others have claimed are not taken
  // out.
  EXPECT_EQ(routes::last(fake, routes::kClaim)->body, R"({"page_start":2,"page_end":3})");
  EXPECT_EQ(context->signals->dataRevision.get(), revision + 1);
  // A reference into the reading screen's state, so it must not be used once that screen is
  // popped.
  const auto& args = top<ReadingScreen>()->state().args();
  EXPECT_EQ(args.pageStart, 2);
  EXPECT_EQ(args.pageEnd, 3);
  EXPECT_EQ(args.assignmentId, 21);
  EXPECT_FALSE(args.tartil);
  EXPECT_DOUBLE_EQ(args.goldScore, 0.3);
  EXPECT_DOUBLE_EQ(args.redScore, 0.2);
  EXPECT_FALSE(args.personal);
  EXPECT_EQ(args.initialPage, std::nullopt);
  // The page under the reading screen must be free again by now, or its buttons would be dead on
  // return.
  EXPECT_FALSE(page->state().busy());

  // The user's claim covers page 3 only; back from reading the page loads again and offers "Baca".
  Json mine = two;
  // Narrower than the task on purpose: with page 3 only, the reading screen's range shows whether
  // it came from the claim or from the task's 2 to 3.
  mine.push_back(claimOf(7, "Ani", 3, 3, 0));
  serve(group(true, false, Json::array({routes::groupTask(21, 2, 3, {{"claimers", mine}, {"full", true}})})));
  // Taken before the pop, because returning to the page is what starts the reload.
  const auto before = loads();
  nav().pop();
  // The row and its button are tested for null first, as they may be missing while the reload
  // builds the list.
  ASSERT_TRUE(runUntil([&] {
    return loads() > before && page->row(21) && page->row(21)->actionButton() &&
           labelOf(page->row(21)->actionButton()) == "Baca";
  }));
  tap(page->row(21)->actionButton());
  ASSERT_TRUE(runUntil([&] { return top<ReadingScreen>() != nullptr; }));
  // Starts at 3, the claim's first page, not at 2, the task's.
  EXPECT_EQ(top<ReadingScreen>()->pageStart(), 3);
  EXPECT_EQ(top<ReadingScreen>()->pageEnd(), 3);
  EXPECT_EQ(routes::count(fake, routes::kClaim), 1u);  // reading one's own claim claims nothing
}

// By the keyboard: Return on a task's "Baca" reads it; back (Alt+Left) the keyboard is on that
// "Baca" again, and stays on the task's own once the reload that follows, answered late, has built the
// rows anew; with the task gone, on the page's first control. The reload pulled the focused button
// away and left the keyboard nowhere.
TEST_F(GroupPage, BackFromAReadingTheKeyboardStaysOnItsTaskOnceTheRowsComeAgain) {
  const Json mine = Json::array({claimOf(7, "Ani", 1, 1, 0)});
  const Json both = Json::array({routes::groupTask(11, 1, 1, {{"claimers", mine}}), routes::groupTask(12, 2, 2)});
  holdFocus();
  // The same steps twice, differing only in what the late reload brings: with the task in it, or
  // without it.
  for (bool kept : {true, false}) {
    SCOPED_TRACE(kept ? "the task stays" : "the task is gone");
    // Answered at once, so that `open()` can finish. The answers are held back only after the page
    // is up, and this also replaces the handler of the round before, which refers to that round's
    // vector.
    serve(group(true, false, both));
    auto* page = open();
    ASSERT_NE(page, nullptr);
    std::vector<fake::Responder> reloads;
    fake.onAsync("GET", "/groups/:id", [&](const fake::Request&, fake::Responder r) { reloads.push_back(r); });
    // Looks the button up afresh on each call, since the rebuilt row has a new one.
    auto baca = [&]() -> Gtk::Widget* {
      auto* row = page->row(11);
      return row ? row->actionButton() : nullptr;
    };
    ASSERT_NE(baca(), nullptr);
    baca()->grab_focus();
    test::pressKey(window(), GDK_KEY_Return);
    ASSERT_TRUE(runUntil([&] { return top<ReadingScreen>() != nullptr; }));
    settle();
    test::pressKey(window(), GDK_KEY_Left, GDK_MOD1_MASK);
    ASSERT_TRUE(runUntil([&] { return top<GroupDetailScreen>() == page && !reloads.empty(); }));
    // The periods, answered at once, may have built the rows anew already.
    ASSERT_TRUE(runUntil([&] { return focused() && focused() == baca(); }));
    GtkWidget* before = GTK_WIDGET(g_object_ref(focused()->gobj()));  // its address is not taken again meanwhile

    const Json tasks = kept ? both : Json::array({routes::groupTask(12, 2, 2)});
    // Every held request gets the same answer, so it does not matter how many reloads the return
    // has started.
    for (const auto& r : reloads) r(fake::json(200, group(true, false, tasks)));
    // Waits for the new rows, not just for the end of loading: when the task stays, its button
    // must be another widget than the old one; when it goes, there must be none. Row 12 is in both
    // answers and shows that the list is built.
    ASSERT_TRUE(runUntil([&] {
      return !page->state().loading() && page->row(12) &&
             (kept ? baca() && GTK_WIDGET(baca()->gobj()) != before : !baca());
    }));
    Gtk::Widget* expected = kept ? baca() : test::backArrow(*page);
    EXPECT_TRUE(runUntil([&] { return focused() == expected; }));
    g_object_unref(before);
    nav().pop();
    settle();
  }
}

// A 409 changes nothing for the user, but it means the page was out of date, so the page loads
// again without raising the revision.
TEST_F(GroupPage, RefusedClaimShowsTheMessageReloadsAndOpensNothing) {
  serve(group(true, false, Json::array({routes::groupTask(31, 1, 1)})));
  auto* page = open();
  routes::on(fake, routes::kClaim, fake::detail(409, "Tugas sudah penuh"));
  const auto revision = context->signals->dataRevision.get();
  const auto before = loads();
  tap(page->row(31)->actionButton());
  ASSERT_TRUE(runUntil([&] { return loads() > before && !page->state().loading(); }));
  EXPECT_EQ(snackText(), "Tugas sudah penuh");
  // The reading screen belongs to a claim that succeeded; a refusal must leave the user on the
  // page.
  EXPECT_EQ(top<ReadingScreen>(), nullptr);
  EXPECT_FALSE(page->state().busy());
  EXPECT_FALSE(page->busyOverlay().busy());
  EXPECT_EQ(context->signals->dataRevision.get(), revision);
}

// The claim outlives its page: the service has accepted it, so the rest of the app must still hear
// of the change, but no reading screen may open over whatever the user went to.
TEST_F(GroupPage, ClosingThePageDuringAClaimCountsTheRevisionOnceAndOpensNothing) {
  serve(group(true, false, Json::array({routes::groupTask(41, 1, 1)})));
  auto* page = open();
  std::optional<fake::Responder> claim;
  fake.onAsync("POST", "/tasks/:id/claim",
               [&](const fake::Request&, fake::Responder r) { claim.emplace(std::move(r)); });
  tap(page->row(41)->actionButton());
  // The request has arrived and its answer is held, which keeps the page busy for the checks that
  // follow.
  ASSERT_TRUE(runUntil([&] { return claim.has_value(); }));
  EXPECT_TRUE(page->busyOverlay().busy());
  EXPECT_EQ(page->busyOverlay().labelShown(), nullptr);  // the claim shows only the spinner
  EXPECT_FALSE(page->row(41)->actionButton()->get_sensitive());
  const auto revision = context->signals->dataRevision.get();
  // From here on `page` is not touched any more, as the pop takes it off the navigator.
  nav().pop();
  settle();
  (*claim)(fake::json(200, {{"ok", true}}));
  ASSERT_TRUE(runUntil([&] { return context->signals->dataRevision.get() == revision + 1; }));
  // Some further time for a second count or a late push to show itself; the wait above ends at the
  // first count.
  test::runFor(std::chrono::milliseconds(100));
  EXPECT_EQ(context->signals->dataRevision.get(), revision + 1);
  // Only the navigator's first route is left, so nothing was pushed after the page closed.
  EXPECT_EQ(nav().depth(), 1u);
}

// Both destructive actions go through a dialog. The deletion is tried cancelled and confirmed, the
// removal of a reader only confirmed.
TEST_F(GroupPage, KoordinatorsSheetAsksBeforeDeletingOrRemovingAReader) {
  const Json readers = Json::array({claimOf(7, "Ani", 1, 1, 49.5), claimOf(9, "Siti", 1, 1)});
  serve(group(true, true, Json::array({routes::groupTask(51, 1, 1, {{"claimers", readers}, {"note", "Pelan saja"}})})));
  auto* page = open();
  tap(&page->row(51)->titleLabel());  // a tap on the row, beside its buttons
  ASSERT_NE(sheet(), nullptr);
  ASSERT_EQ(sheet()->readerNames().size(), 2u);
  EXPECT_EQ(sheet()->readerNames()[0]->get_text(), "Kamu");
  EXPECT_EQ(sheet()->readerNames()[1]->get_text(), "Siti");
  EXPECT_EQ(sheet()->kickButtons().size(), 2u);  // the koordinator's own row included
  ASSERT_NE(sheet()->unclaimButton(), nullptr);
  ASSERT_NE(sheet()->deleteButton(), nullptr);
  EXPECT_EQ(labelOf(sheet()->actionButton()), "Baca");

  // Deleting: cancelled sends nothing; confirmed runs with its label.
  tap(sheet()->deleteButton());
  auto* dialog = topRoute();
  auto texts = test::labelTexts(dialog->gobj());
  // Guards the two indexed reads below.
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[0], "Hapus tugas?");
  EXPECT_EQ(texts[1], "Tugas Halaman 1 (Halaman 1) akan dihapus. Klaim di dalamnya ikut hilang.");
  tap(button(dialog, "Batal"));
  settle();
  // Cancelling must also leave the page free, not waiting for a request that was never sent.
  EXPECT_EQ(routes::count(fake, routes::kTaskDelete), 0u);
  EXPECT_FALSE(page->state().busy());

  std::optional<fake::Responder> deletion;
  fake.onAsync("DELETE", "/groups/:id/tasks/:tid",
               [&](const fake::Request&, fake::Responder r) { deletion.emplace(std::move(r)); });
  // The row's "more" button opens the same sheet as the tap on its title above.
  tap(&page->row(51)->moreButton());
  tap(sheet()->deleteButton());
  tap(button(topRoute(), "Hapus"));
  ASSERT_TRUE(runUntil([&] { return deletion.has_value(); }));
  EXPECT_EQ(routes::last(fake, routes::kTaskDelete)->path, "/groups/5/tasks/51");
  // Unlike the claim, which shows only a spinner, the deletion names what it is doing.
  ASSERT_NE(page->busyOverlay().labelShown(), nullptr);
  EXPECT_EQ(page->busyOverlay().labelShown()->get_text(), "Menghapus tugas\u2026");
  const auto revision = context->signals->dataRevision.get();
  (*deletion)(fake::json(200, {{"ok", true}}));
  // The reloaded rows are built once their list is laid out.
  ASSERT_TRUE(runUntil([&] { return !page->state().busy() && !page->state().loading() && page->row(51); }));
  EXPECT_EQ(context->signals->dataRevision.get(), revision + 1);

  // Removing a reader names the claim's pages with the dash, even for one page.
  tap(&page->row(51)->titleLabel());
  // Index 1 is Siti, after the user's own row; her uid 9 ends the request's path below.
  tap(sheet()->kickButtons()[1]);
  texts = test::labelTexts(topRoute()->gobj());
  EXPECT_EQ(texts[0], "Keluarkan pembaca?");
  EXPECT_EQ(
      texts[1],
      "Siti akan dikeluarkan dari tugas ini. Jatah bacaannya (Halaman 1\u20131) kembali terbuka untuk orang lain.");
  tap(button(topRoute(), "Keluarkan"));
  ASSERT_TRUE(runUntil([&] { return routes::count(fake, routes::kKickClaim) == 1; }));
  EXPECT_EQ(routes::last(fake, routes::kKickClaim)->path, "/tasks/51/claim/9");
}

// What a plain member gets from the sheet: no deleting and no removing of readers, and leaving
// only for a task the user has claimed.
TEST_F(GroupPage, MembersSheetLeavesWithoutAQuestionSharesAndDismissesQuietly) {
  auto facility = std::make_shared<test::FakeShareFacility>();
  // `facility` keeps the fake alive for the whole test, so this reference stays valid beside the
  // pointer given to the context.
  auto& shares = *facility;
  context->share = facility;
  const Json readers = Json::array({claimOf(7, "Ani", 1, 1)});
  serve(
      group(true, false,
            Json::array(
                {routes::groupTask(
                     61, 1, 1,
                     {{"claimers", readers}, {"surah_start", 1}, {"ayah_start", 1}, {"surah_end", 1}, {"ayah_end", 7}}),
                 routes::groupTask(62, 2, 2)})));
  auto* page = open();
  tap(&page->row(62)->titleLabel());
  ASSERT_NE(sheet(), nullptr);
  // Nobody has claimed task 62, so there is no claim to give up.
  EXPECT_EQ(sheet()->unclaimButton(), nullptr);
  EXPECT_EQ(sheet()->deleteButton(), nullptr);
  EXPECT_TRUE(sheet()->kickButtons().empty());
  EXPECT_EQ(labelOf(sheet()->actionButton()), "Ambil tugas");
  test::pressKey(GTK_WIDGET(sheet()->gobj()), GDK_KEY_Escape);
  settle();
  EXPECT_EQ(sheet(), nullptr);
  // The page itself is still there above the first route: Escape closed the sheet only.
  EXPECT_EQ(nav().depth(), 2u);

  tap(&page->row(61)->titleLabel());
  tap(&sheet()->shareButton());
  ASSERT_TRUE(runUntil([&] { return shares.calls.size() == 1; }));
  // The title's surah range is the text and the task's id ends the link.
  EXPECT_EQ(shares.calls[0].text,
            "Tugas baca di Tadarima: Al-Fatihah 1\u20137 \U0001F4D6\n" + fake.baseUrl() + "/t/61");
  EXPECT_TRUE(shares.calls[0].anchor.has_value());

  tap(&page->row(61)->titleLabel());
  tap(sheet()->unclaimButton());
  // The request follows the tap directly; no dialog is confirmed in between.
  ASSERT_TRUE(runUntil([&] { return routes::count(fake, routes::kUnclaim) == 1; }));
  EXPECT_EQ(routes::last(fake, routes::kUnclaim)->path, "/tasks/61/claim");

  // The group's own link, also before anything has loaded.
  tap(&page->shareButton());
  ASSERT_TRUE(runUntil([&] { return shares.calls.size() == 2; }));
  EXPECT_EQ(shares.calls[1].text, "Ikut khatam bareng di grup ngaji Tadarima \U0001F4D6\n" + fake.baseUrl() + "/g/5");
}

// Opens each entry in turn and returns, checking that the screen was given this group's id and
// data.
TEST_F(GroupPage, EntriesOpenTheirScreensWithTheirArguments) {
  serve(group(true, true, Json::array({routes::groupTask(1, 1, 1)}), {{"khatam_count", 3}}));
  auto* page = open();
  // The khatam screen is handed the periods the page has loaded, so the chip is tapped only after
  // they have arrived.
  ASSERT_TRUE(runUntil([&] { return page->historyMenu() != nullptr; }));
  tap(page->chip("Periode khatam"));
  ASSERT_NE(top<GroupKhatamScreen>(), nullptr);
  EXPECT_EQ(top<GroupKhatamScreen>()->group().id, 5);
  EXPECT_EQ(top<GroupKhatamScreen>()->cycles().size(), 1u);
  nav().pop();
  settle();
  tap(page->chip("Peringkat"));
  ASSERT_NE(top<GroupRankingScreen>(), nullptr);
  EXPECT_EQ(top<GroupRankingScreen>()->groupId(), 5);
  EXPECT_EQ(top<GroupRankingScreen>()->name(), "Halaqah Subuh");
  nav().pop();
  settle();
  tap(page->chip("Anggota"));
  EXPECT_NE(top<GroupMembersScreen>(), nullptr);
  nav().pop();
  settle();
  tap(page->chip("Kelola"));
  ASSERT_NE(top<GroupManageScreen>(), nullptr);
  EXPECT_EQ(top<GroupManageScreen>()->state().g().id, 5);
  nav().pop();
  settle();
  tap(page->historyMenu());
  tap(&page->historyEntry());
  ASSERT_NE(top<KhatamHistoryScreen>(), nullptr);
  EXPECT_EQ(top<KhatamHistoryScreen>()->groupId(), 5);
  // The count comes from the group's `khatam_count`, not from the length of the period list, which
  // holds 1 here.
  EXPECT_EQ(top<KhatamHistoryScreen>()->khatamCount(), 3);
}

}  // namespace
}  // namespace td
