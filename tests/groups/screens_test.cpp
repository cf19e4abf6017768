// The other group screens as real widgets: the consent card on the group page, the task detail
// from the real home tab, group management with its two dialogs, the members, the action runner
// after its screen has gone, the photo change, and the two ways in that push the group page.
#include <gdkmm/pixbufloader.h>
#include <gtkmm/checkbutton.h>

#include <filesystem>
#include <fstream>

#include "core/completer.h"
#include "core/errors.h"
#include "frame/deep_link_service.h"
#include "frame/fake_url_launcher.h"
#include "frame/home_tab.h"
#include "frame/main.h"
#include "groups/add_task_dialog.h"
#include "groups/auto_divide_dialog.h"
#include "groups/group_detail_screen.h"
#include "groups/group_manage_screen.h"
#include "groups/group_members_screen.h"
#include "groups/org_invites.h"
#include "groups/task_detail_screen.h"
#include "groups_env.h"
#include "mushaf/reading_screen.h"
#include "support/gtk_events.h"
#include "support/invites_over.h"
#include "support/loop.h"
#include "ui/image_pick.h"
#include "ui/net_image.h"
#include "ui/pickers.h"
#include "ui/placeholder_screen.h"

namespace td {
namespace {

using test::Json;
using test::runUntil;
namespace routes = test::routes;

// Drives whole screens by presses and typed keys against a fake HTTP service, then checks the
// texts shown, the exact request sent and the shared `dataRevision` counter that a successful
// change raises. The usual path is to install a route, push the screen, wait with `runUntil` for
// its load, press, wait for the request, and wait again until the screen is no longer busy before
// the next press. Replies that change during a test come from handlers that read a local variable
// at each request. The action runner is tested without widgets, on a recording host. Dialogs are
// routes of their own, so they are looked up under `topRoute()`.
class Screens : public test::ScreenFixture {
protected:
  // The cast gives null when the widget found is not a button, so a wrong label shows up at the
  // press that follows and not here.
  Gtk::Button* button(Gtk::Widget* root, const std::string& label) {
    return dynamic_cast<Gtk::Button*>(Glib::wrap(test::findButton(root->gobj(), label)));
  }
  // The order of the texts matters to callers: for a question dialog they read index 0 as the
  // title and index 1 as the message.
  std::vector<std::string> texts(Gtk::Widget* root) { return test::labelTexts(root->gobj()); }
  static bool has(const std::vector<std::string>& all, const std::string& text) {
    return std::find(all.begin(), all.end(), text) != all.end();
  }
  // Computed at the time of the check, with the dialog's own default and format, so the expected
  // request bodies hold no fixed date.
  static std::string dueText() { return AddTaskDialogState::fmt(defaultDueDate()); }
  // Joins the texts of all labels inside the button without a separator. A null button gives an
  // empty string, so a missing menu entry fails the comparison instead of crashing.
  static std::string labelTextOf(Gtk::Button* b) {
    std::string out;
    if (b)
      for (const auto& t : test::labelTexts(GTK_WIDGET(b->gobj()))) out += t;
    return out;
  }
};

// ---- Consent card ----

TEST_F(Screens, ConsentCardSendsEachAnswerAndKeepsItsErrorAcrossTheReload) {
  // The route handler captures this by reference and reads it at each request, so assigning to it
  // decides what the next reload brings. Null stands for a group whose consent has not been
  // answered yet.
  Json consent = nullptr;
  routes::on(fake, routes::kGroupDetail, [&](const fake::Request&) {
    return fake::json(200, routes::groupDetail(5, "Kantor", Json::array(),
                                               {{"org_reporting", true}, {"org_name", nullptr}, {"consent", consent}}));
  });
  test::FakeUrlLauncher launcher;
  // Replaced before the page is pushed, so the press on the card's link at the end is recorded in
  // `launcher.opened`.
  context->urlOpener = launcher.opener();
  auto* page = push<GroupDetailScreen>(*context, std::int64_t{5});
  ASSERT_TRUE(runUntil([&] { return page->consentCard() != nullptr; }));
  OrgConsentCard* card = page->consentCard();
  EXPECT_EQ(card->titleLabel().get_text(), "Pelaporan ke organisasi grup ini");

  // Each row is the consent state served, the button that state must offer, and the request its
  // press must send. Bodies are compared as text, so key order counts too. For example, with
  // report already true, "Izinkan skor Tartil juga" sends both flags as true, while withdrawing is
  // a DELETE with an empty body.
  const struct {
    Json state;
    std::string label;
    std::string method, body;
  } cases[] = {
      {nullptr, "Setuju", "POST", R"({"report":true,"tartil":false,"text_version":"org-2026-08-30"})"},
      {nullptr, "Setuju + skor Tartil", "POST", R"({"report":true,"tartil":true,"text_version":"org-2026-08-30"})"},
      {nullptr, "Tidak", "POST", R"({"report":false,"tartil":false,"text_version":"org-2026-08-30"})"},
      {{{"report", true}},
       "Izinkan skor Tartil juga",
       "POST",
       R"({"report":true,"tartil":true,"text_version":"org-2026-08-30"})"},
      {{{"report", true}, {"tartil", true}},
       "Hentikan skor Tartil",
       "POST",
       R"({"report":true,"tartil":false,"text_version":"org-2026-08-30"})"},
      {{{"report", true}, {"tartil", true}}, "Cabut persetujuan", "DELETE", ""},
      {{{"report", false}},
       "Berubah pikiran: setuju",
       "POST",
       R"({"report":true,"tartil":false,"text_version":"org-2026-08-30"})"},
  };
  // A reload is over once the group and its history have both come (each rebuilds the card).
  auto reloaded = [&](std::uint64_t before) {
    // With version 4 read beforehand, 6 is the lowest that passes. The version must therefore be
    // read before the reload or the press that causes it; read later, it may already include one
    // of the two steps and the wait would run out.
    return runUntil([&] { return !page->state().loading() && page->state().contentVersion() >= before + 2; });
  };
  for (const auto& c : cases) {
    consent = c.state;
    const auto before = page->state().contentVersion();
    page->state().reload();
    ASSERT_TRUE(reloaded(before) && card->button(c.label) != nullptr) << c.label;
    // Emptied after the reload has settled, so that `requests().front()` below is the consent call
    // and not one of the page's own loads.
    fake.clearLog();
    const auto beforeAction = page->state().contentVersion();
    tap(card->button(c.label));
    // Both halves are needed: the card is also not busy before its request starts, and a logged
    // request alone does not mean that the answer has been handled.
    ASSERT_TRUE(runUntil([&] { return !card->busy() && !fake.requests().empty(); })) << c.label;
    const auto& sent = fake.requests().front();
    EXPECT_EQ(sent.method, c.method) << c.label;
    EXPECT_EQ(sent.path, "/groups/5/consent") << c.label;
    EXPECT_EQ(sent.body, c.body) << c.label;
    // The change reloads the page, which keeps the same card.
    EXPECT_TRUE(reloaded(beforeAction)) << c.label;
    EXPECT_GE(routes::count(fake, routes::kGroupDetail), 1u) << c.label;
    EXPECT_EQ(page->consentCard(), card);
  }

  // A failure keeps its full text under the card, through the page's reload, until the next action.
  consent = nullptr;
  // Back to the unanswered state, the one in the table that offers "Tidak". The failing route goes
  // in only after this reload is over.
  const auto before = page->state().contentVersion();
  page->state().reload();
  ASSERT_TRUE(reloaded(before) && card->button("Tidak"));
  routes::on(fake, routes::kConsentSet, fake::detail(503, "Sedang gangguan"));
  fake.clearLog();
  tap(card->button("Tidak"));
  ASSERT_TRUE(runUntil([&] { return card->error().has_value(); }));
  EXPECT_EQ(*card->error(), "Exception: Sedang gangguan");
  EXPECT_EQ(routes::count(fake, routes::kGroupDetail), 0u);  // no change, no reload
  // Reloads by hand, since the refused answer caused no reload. The error survives because the
  // page keeps the same card object, which the pointer comparison below confirms.
  page->state().reload();
  ASSERT_TRUE(runUntil([&] { return !page->state().loading(); }));
  EXPECT_EQ(page->consentCard(), card);
  EXPECT_EQ(card->errorLabel()->get_text(), "Exception: Sedang gangguan");
  EXPECT_TRUE(card->errorLabel()->get_visible());
  EXPECT_NE(card->button("Setuju"), nullptr);

  tap(&card->moreButton());
  ASSERT_EQ(launcher.opened.size(), 1u);
  EXPECT_EQ(launcher.opened[0], fake.baseUrl() + "/CONSENT-organisasi");
}

// ---- Task detail through the real home tab ----

TEST_F(Screens, HomeTaskRowOpensTheDetailWhoseButtonsReadOrAskToGiveBack) {
  // The first reader, uid 7, is served as "Ani" but expected on the detail as "Kamu": the
  // signed-in reader is addressed, not named.
  const Json readers = Json::array({{{"uid", 7}, {"name", "Ani"}, {"color", "#1F6B4A"}, {"persen", 40.0}},
                                    {{"uid", 9}, {"name", "Siti"}, {"color", "#B56F86"}, {"persen", 30.0}}});
  routes::on(fake, routes::kAssignments,
             fake::json(200,
                        {{"grup",
                          Json::array({routes::tugasGroup(
                              "Halaqah Subuh",
                              Json::array(
                                  {routes::tugasItem(11, 1, 1, {{"persen", 40.0}}),
                                   routes::tugasItem(12, 2, 3, {{"pembaca", readers}, {"note", "Pelan saja"}})}))})}}));
  auto* home = push<HomeScreen>(*context, std::function<void()>([] {}));
  // Two tasks are served but `rows()` holds one. Pressing it opens task 12, as the page range and
  // assignment id checked below show; task 11, already at 40 percent, is not among these rows.
  ASSERT_TRUE(runUntil([&] { return home->rows().size() == 1; }));
  tap(home->rows()[0]);
  auto* detail = top<TaskDetailScreen>();
  ASSERT_NE(detail, nullptr);
  // The heading is worked out from the page range: pages 2 to 3 of the mushaf hold Al-Baqarah 1 to
  // 16.
  EXPECT_EQ(detail->headingLabel().get_text(), "Al-Baqarah 1\u201316");
  EXPECT_EQ(detail->readLabel().get_text(), "Mulai baca");
  ASSERT_EQ(detail->readerNames().size(), 2u);
  EXPECT_EQ(detail->readerNames()[0]->get_text(), "Kamu");
  EXPECT_TRUE(detail->tartilSwitch().get_sensitive());
  tap(&detail->readButton());
  // The reading screen must take over the task's range and its id, since the id is what ties the
  // reading to assignment 12.
  ASSERT_TRUE(runUntil([&] { return top<ReadingScreen>() != nullptr; }));
  EXPECT_EQ(top<ReadingScreen>()->pageStart(), 2);
  EXPECT_EQ(top<ReadingScreen>()->pageEnd(), 3);
  EXPECT_EQ(top<ReadingScreen>()->state().args().assignmentId, 12);
  nav().pop();
  ASSERT_TRUE(runUntil([&] { return home->rows().size() == 1; }));

  tap(home->rows()[0]);
  detail = top<TaskDetailScreen>();
  ASSERT_NE(detail, nullptr);
  tap(&detail->menuButton());
  tap(&detail->deleteEntry());
  // The question is a route of its own, so the detail stops being the top one. The test ends with
  // the question open and gives no answer.
  ASSERT_TRUE(runUntil([&] { return top<TaskDetailScreen>() == nullptr; }));
  const auto asked = texts(topRoute());
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked[0], "Hapus tugas ini?");
}

TEST_F(Screens, TaskDetailTartilSwitchReportsAtOnceUnlessTheKoordinatorRequiresIt) {
  // Collects each value the screen passes to its callback, so comparing the whole vector also
  // shows how often it was called.
  std::vector<bool> reported;
  auto optional = api::TugasItem::fromJson(routes::tugasItem(12, 2, 3, {{"tartil_persen", 82}}));
  auto* detail = push<TaskDetailScreen>(*auth, optional, std::string("Halaqah"), false,
                                        std::function<void(bool)>([&](bool on) { reported.push_back(on); }));
  EXPECT_EQ(detail->tartilSubtitle().get_text(), "Cek tajwid \u00B7 terakhir 82% tepat");
  EXPECT_EQ(detail->tartilIcon().color(), palette::faint);
  tap(&detail->tartilSwitch());
  // Exactly one report, made by the press itself and without closing the screen. The state and the
  // icon colour have to follow in the same step.
  EXPECT_EQ(reported, std::vector<bool>{true});
  EXPECT_TRUE(detail->state().tartil());
  EXPECT_EQ(detail->tartilIcon().color(), palette::tartilGold);
  nav().pop();
  settle();

  auto required = api::TugasItem::fromJson(routes::tugasItem(13, 2, 3, {{"tartil_required", true}}));
  // The callback is empty this time, and calling an empty `std::function` throws, so a locked
  // switch must not report at all.
  detail = push<TaskDetailScreen>(*auth, required, std::string("Halaqah"), true, std::function<void(bool)>());
  EXPECT_EQ(detail->tartilSubtitle().get_text(), "Diwajibkan koordinator");
  EXPECT_TRUE(detail->tartilSwitch().get_active());
  EXPECT_FALSE(detail->tartilSwitch().get_sensitive());
  test::tap(GTK_WIDGET(detail->tartilSwitch().gobj()));
  settle();
  EXPECT_TRUE(detail->tartilSwitch().get_active());
  // The one entry left is from the first screen; the press on the locked switch added nothing.
  EXPECT_EQ(reported.size(), 1u);
}

// ---- Management and its dialogs ----

api::GroupDetail managed(int tasks) {
  // Builds group 5 with one-page tasks and the koordinator role. With `tasks` at 12 the ids run
  // from 100 to 111 and the pages from 1 to 12; with 0 the group has no tasks, which the division
  // dialog treats differently.
  Json list = Json::array();
  for (int i = 0; i < tasks; ++i) list.push_back(routes::groupTask(100 + i, i + 1, i + 1));
  return api::GroupDetail::fromJson(routes::groupDetail(5, "Halaqah", list, {{"is_koordinator", true}}));
}

TEST_F(Screens, AutoDivideAsksBeforeReplacingAndSaysWhatTheServiceDid) {
  routes::on(fake, routes::kTaskAuto, fake::json(200, {{"created", 30}, {"removed", 12}}));
  // The group is handed over ready-made, so the dialog's first count of 12 comes from this
  // argument and not from a request.
  auto* manage = push<GroupManageScreen>(*context, managed(12));
  tap(&manage->divideRow());
  auto* dialog = test::findFirst<AutoDivideDialog>(topRoute());
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->replaceBox().get_active());
  EXPECT_TRUE(dialog->replaceBox().get_sensitive());
  EXPECT_EQ(dialog->replaceLineLabel().get_text(), "12 tugas aktif akan diganti.");
  // Thirty parts is the dialog's starting value and has a wording of its own, because the mushaf
  // has 30 juz.
  EXPECT_EQ(dialog->hintLabel().get_text(), "Tepat 1 juz per tugas, 30 tugas.");
  tap(&dialog->divideButton());
  auto asked = texts(topRoute());
  EXPECT_EQ(asked[0], "Ganti semua tugas?");
  // Uses the same function as the screen, so this pins the two numbers passed, 12 replaced and 30
  // created, and not the wording itself.
  EXPECT_EQ(asked[1], replaceAllMessage(12, 30));
  tap(button(topRoute(), "Batal"));
  settle();
  // Cancelling the question must leave nothing behind: no request, and no busy state that would
  // block the second attempt below.
  EXPECT_EQ(routes::count(fake, routes::kTaskAuto), 0u);
  EXPECT_FALSE(manage->state().busy());

  // Read after the cancelled attempt, so the later `revision + 1` counts the confirmed division
  // alone.
  const auto revision = context->signals->dataRevision.get();
  tap(&manage->divideRow());
  dialog = test::findFirst<AutoDivideDialog>(topRoute());
  tap(&dialog->divideButton());
  tap(button(topRoute(), "Ganti"));
  ASSERT_TRUE(runUntil([&] { return !snackText().empty(); }));
  EXPECT_EQ(snackText(), "30 tugas dibuat, 12 tugas lama diganti.");
  EXPECT_EQ(routes::last(fake, routes::kTaskAuto)->path, "/groups/5/tasks/auto");
  // Compared as text, which fixes the key order: parts, replace, due_date.
  EXPECT_EQ(routes::last(fake, routes::kTaskAuto)->body,
            R"({"parts":30,"replace":true,"due_date":")" + dueText() + R"("})");
  ASSERT_TRUE(runUntil([&] { return !manage->state().busy(); }));
  EXPECT_EQ(context->signals->dataRevision.get(), revision + 1);
  // The revision refreshed the group: the next division counts the tasks it has now (one).
  ASSERT_TRUE(runUntil([&] { return manage->state().g().tugas.size() == 1; }));

  // Unticked: sent as kept, without a question.
  routes::on(fake, routes::kTaskAuto, fake::json(200, {{"created", 40}}));
  // The reply now has no "removed" count, and the message below accordingly loses its second half.
  tap(&manage->divideRow());
  dialog = test::findFirst<AutoDivideDialog>(topRoute());
  EXPECT_EQ(dialog->replaceLineLabel().get_text(), "1 tugas aktif akan diganti.");
  tap(&dialog->replaceBox());
  dialog->partsEntry().set_text("40");
  // The pages per task are rounded up: 604 / 40 is 15.1, shown as about 16.
  EXPECT_EQ(dialog->hintLabel().get_text(), "40 tugas, 604 halaman dibagi rata (~16 halaman/tugas).");
  tap(&dialog->divideButton());
  // Waits for this very text, because the message of the first division may still be on show and
  // would satisfy a wait for any text.
  ASSERT_TRUE(runUntil([&] { return snackText() == "40 tugas dibuat."; }));
  EXPECT_EQ(routes::last(fake, routes::kTaskAuto)->body,
            R"({"parts":40,"replace":false,"due_date":")" + dueText() + R"("})");
}

TEST_F(Screens, AutoDivideWithoutTasksCannotReplaceAndAsksNothing) {
  // Without active tasks there is nothing to replace, so the box starts off and cannot be ticked.
  auto* manage = push<GroupManageScreen>(*context, managed(0));
  tap(&manage->divideRow());
  auto* dialog = test::findFirst<AutoDivideDialog>(topRoute());
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(dialog->replaceBox().get_active());
  EXPECT_FALSE(dialog->replaceBox().get_sensitive());
  EXPECT_EQ(dialog->replaceLineLabel().get_text(), "Belum ada tugas aktif.");
  // One more than the 604 pages, so at least one task would be left without a page. The hint
  // disappears and the button is locked until the number is valid again.
  dialog->partsEntry().set_text("605");
  EXPECT_FALSE(dialog->hintLabel().get_visible());
  EXPECT_FALSE(dialog->divideButton().get_sensitive());
  dialog->partsEntry().set_text("30");
  tap(&dialog->divideButton());
  // The request arrives straight after the press. Had a question been asked, nobody would answer
  // it here and the count would stay at 0.
  ASSERT_TRUE(runUntil([&] { return routes::count(fake, routes::kTaskAuto) == 1; }));
  EXPECT_EQ(routes::last(fake, routes::kTaskAuto)->body,
            R"({"parts":30,"replace":false,"due_date":")" + dueText() + R"("})");
}

TEST_F(Screens, AddTaskSendsTheRangeOfItsModeInKeyOrder) {
  auto* manage = push<GroupManageScreen>(*context, managed(1));
  tap(&manage->addRow());
  auto* dialog = test::findFirst<AddTaskDialog>(topRoute());
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(dialog->addButton().get_sensitive());
  // Typed keys: digits only.
  dialog->firstPageEntry().grab_focus();
  // The middle key is a letter and must leave no trace, so the field ends up with "12".
  for (guint key : {GDK_KEY_1, GDK_KEY_a, GDK_KEY_2}) test::pressKey(GTK_WIDGET(dialog->gobj()), key);
  settle();
  EXPECT_EQ(dialog->firstPageEntry().get_text(), "12");
  // Text set as a whole goes through the same filter as typed keys, so the letter is dropped and
  // "20" remains.
  dialog->lastPageEntry().set_text("2x0");  // pasted
  EXPECT_EQ(dialog->lastPageEntry().get_text(), "20");
  EXPECT_TRUE(dialog->addButton().get_sensitive());
  // Twenty nines are all digits, so the filter lets them through, but the value is beyond what 64
  // bits can hold. It has to count as an invalid page and neither throw nor wrap round to a valid
  // one.
  dialog->lastPageEntry().set_text("99999999999999999999");
  EXPECT_FALSE(dialog->addButton().get_sensitive());
  dialog->lastPageEntry().set_text("20");
  tap(&dialog->addButton());
  ASSERT_TRUE(runUntil([&] { return snackText() == "Tugas ditambahkan."; }));
  EXPECT_EQ(routes::last(fake, routes::kTaskAdd)->path, "/groups/5/tasks");
  // An empty note is still sent, while `tartil_required` is left out as long as its switch is off;
  // the second body below shows it present.
  EXPECT_EQ(routes::last(fake, routes::kTaskAdd)->body,
            R"({"note":"","page_start":12,"page_end":20,"due_date":")" + dueText() + R"("})");
  // The message may appear before the action has ended, so the next dialog is opened only once the
  // screen is idle.
  ASSERT_TRUE(runUntil([&] { return !manage->state().busy(); }));

  // By surah and ayah, the page fields typed before are not sent.
  tap(&manage->addRow());
  dialog = test::findFirst<AddTaskDialog>(topRoute());
  dialog->firstPageEntry().set_text("3");
  dialog->lastPageEntry().set_text("4");
  tap(&dialog->modeSwitch().segment(1));
  // Pages 3 and 4 would be a valid range, but in this mode only the surah and ayah fields count,
  // and they are still empty.
  EXPECT_FALSE(dialog->addButton().get_sensitive());
  // The boxes take an index from 0 while surahs count from 1: indexes 1 and 2 become surahs 2 and
  // 3 in the body.
  dialog->firstSurahBox().set_active(1);
  dialog->lastSurahBox().set_active(2);
  dialog->firstAyahEntry().set_text("1");
  dialog->lastAyahEntry().set_text("5");
  // The spaces around the note are trimmed before sending; the body has "Pelan".
  dialog->noteEntry().set_text("  Pelan  ");
  tap(&dialog->tartilSwitch());
  tap(&dialog->addButton());
  // Waits on the number of requests, since the success message would read the same as the one from
  // the first task.
  ASSERT_TRUE(runUntil([&] { return routes::count(fake, routes::kTaskAdd) == 2; }));
  EXPECT_EQ(routes::last(fake, routes::kTaskAdd)->body,
            R"({"note":"Pelan","tartil_required":true,"surah_start":2,"ayah_start":1,"surah_end":3,"ayah_end":5,)"
            R"("due_date":")" +
                dueText() + R"("})");

  // A refusal: the service's text, no success message, no revision.
  ASSERT_TRUE(runUntil([&] { return !manage->state().busy(); }));
  routes::on(fake, routes::kTaskAdd, fake::detail(422, "Rentang tidak valid"));
  const auto revision = context->signals->dataRevision.get();
  tap(&manage->addRow());
  dialog = test::findFirst<AddTaskDialog>(topRoute());
  // A single page, first and last alike, is a valid range for the dialog. The refusal therefore
  // comes from the service and not from the form.
  dialog->firstPageEntry().set_text("1");
  dialog->lastPageEntry().set_text("1");
  tap(&dialog->addButton());
  ASSERT_TRUE(runUntil([&] { return snackText() == "Rentang tidak valid"; }));
  EXPECT_EQ(context->signals->dataRevision.get(), revision);
}

TEST_F(Screens, DueDateFieldOpensThePickerWithinItsBoundsAndCancelKeepsTheDate) {
  auto* manage = push<GroupManageScreen>(*context, managed(0));
  tap(&manage->addRow());
  auto* dialog = test::findFirst<AddTaskDialog>(topRoute());
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->dueField().textLabel().get_text(), dueText());
  tap(&dialog->dueField());
  ASSERT_EQ(test::findFirst<AddTaskDialog>(topRoute()), nullptr);  // the picker is on top
  test::pressKey(GTK_WIDGET(topRoute()->gobj()), GDK_KEY_Escape);
  settle();
  // The same pointer as before: the dialog stayed alive under the picker, so what was entered in
  // it is kept.
  EXPECT_EQ(test::findFirst<AddTaskDialog>(topRoute()), dialog);
  EXPECT_EQ(dialog->dueField().textLabel().get_text(), dueText());
  EXPECT_EQ(dialog->state().due, defaultDueDate());
}

// ---- Members ----

TEST_F(Screens, MembersInTheirSectionsAndTheKoordinatorRole) {
  // Covers each kind of row: a plain koordinator, a plain member, the creator as koordinator, a
  // creator without that role, and an entry with nothing but an id. The handler reads this array
  // at each request, so the edits further down reach the screen with its next reload.
  Json members = Json::array({routes::member(1, "Aminah", "koordinator"), routes::member(8, "Budi"),
                              routes::merged(routes::member(3, "Hamid", "koordinator"), {{"is_creator", true}}),
                              routes::merged(routes::member(4, "Dewi"), {{"is_creator", true}}), Json{{"id", 6}}});
  routes::on(fake, routes::kGroupMembers, [&](const fake::Request&) {
    return fake::json(200, {{"members", members}});
  });
  auto* screen = push<GroupMembersScreen>(*context, std::int64_t{5});
  ASSERT_TRUE(runUntil([&] { return !screen->koordinatorRows().empty() && !screen->memberRows().empty(); }));
  // Describes the rows of the first load only. A reload replaces the row widgets, so later steps
  // fetch the rows again instead of using `k` and `m`.
  const auto& k = screen->koordinatorRows();
  ASSERT_EQ(k.size(), 2u);
  // The creator comes first although Aminah is ahead of him in the reply. He has the extra line
  // and no menu, so his role cannot be changed here.
  EXPECT_EQ(k[0].name->get_text(), "Hamid");
  ASSERT_NE(k[0].creatorLine, nullptr);
  EXPECT_EQ(k[0].creatorLine->get_text(), "Pembuat grup");
  EXPECT_EQ(k[0].menu, nullptr);
  EXPECT_EQ(k[1].name->get_text(), "Aminah");
  const auto& m = screen->memberRows();
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(screen->membersCount()->get_text(), "3");
  EXPECT_EQ(m[0].name->get_text(), "Budi");
  EXPECT_EQ(m[1].name->get_text(), "Dewi");
  EXPECT_EQ(m[1].menu, nullptr);  // a creator who is no koordinator: no menu either
  // The entry without a name falls back to the general word for a member and still gets a row.
  EXPECT_EQ(m[2].name->get_text(), "Anggota");
  EXPECT_EQ(labelTextOf(m[0].entry), "Jadikan koordinator");
  EXPECT_EQ(labelTextOf(k[1].entry), "Copot koordinator");

  // Promoting: the message once the service accepted; the reload moves the member.
  const auto revision = context->signals->dataRevision.get();
  tap(m[0].menu);
  tap(m[0].entry);
  ASSERT_TRUE(runUntil([&] { return !snackText().empty(); }));
  EXPECT_EQ(snackText(), "Budi kini koordinator grup ini.");
  EXPECT_EQ(routes::last(fake, routes::kManagerPromote)->path, "/groups/5/managers/8");
  EXPECT_EQ(context->signals->dataRevision.get(), revision + 1);
  // The reload the promotion started rebuilds the rows: it is over before the next row is pressed.
  ASSERT_TRUE(runUntil([&] { return !screen->state().loading() && !screen->state().busy(); }));

  // Removing the role asks first; "Batal" sends nothing. (The reload built the rows anew.)
  ASSERT_TRUE(runUntil([&] { return screen->koordinatorRows().size() == 2 && !screen->state().loading(); }));
  const auto reloaded = screen->koordinatorRows();
  tap(reloaded[1].menu);
  tap(reloaded[1].entry);
  auto asked = texts(topRoute());
  EXPECT_EQ(asked[0], "Copot koordinator?");
  EXPECT_EQ(asked[1], "Aminah tak lagi jadi koordinator (tetap jadi anggota grup).");
  tap(button(topRoute(), "Batal"));
  settle();
  EXPECT_EQ(routes::count(fake, routes::kManagerRemove), 0u);
  // Index 1 is Budi. The koordinators are now Hamid, Aminah and Budi, so `shown[1]` below is
  // Aminah, and confirming must send her id, 1.
  members[1]["role"] = "koordinator";
  screen->state().reload();
  ASSERT_TRUE(runUntil([&] { return screen->koordinatorRows().size() == 3; }));
  const auto shown = screen->koordinatorRows();
  tap(shown[1].menu);
  tap(shown[1].entry);
  tap(button(topRoute(), "Copot"));
  ASSERT_TRUE(runUntil([&] { return routes::count(fake, routes::kManagerRemove) == 1; }));
  EXPECT_EQ(routes::last(fake, routes::kManagerRemove)->path, "/groups/5/managers/1");

  // The picker lists those who are not koordinators; with none, it says so.
  ASSERT_TRUE(runUntil([&] { return !screen->state().busy(); }));
  tap(screen->addButton());
  EXPECT_TRUE(has(texts(topRoute()), "Jadikan koordinator"));
  // The picker's rows exist once its list is laid out.
  ASSERT_TRUE(runUntil([&] { return test::findNamed(topRoute()->gobj(), "td-candidate") != nullptr; }));
  auto* candidate = Glib::wrap(test::findNamed(topRoute()->gobj(), "td-candidate"));
  ASSERT_NE(candidate, nullptr);
  // Budi is a koordinator by now, which leaves Dewi as the first candidate. She has no menu in the
  // list, being a creator, yet the picker does offer her.
  EXPECT_TRUE(has(texts(candidate), "Dewi"));
  tap(candidate);
  // The second promotion in this test; the first was Budi's.
  ASSERT_TRUE(runUntil([&] { return routes::count(fake, routes::kManagerPromote) == 2; }));
  EXPECT_EQ(routes::last(fake, routes::kManagerPromote)->path, "/groups/5/managers/4");

  members = Json::array();
  ASSERT_TRUE(runUntil([&] { return !screen->state().busy(); }));
  screen->state().reload();
  // With an empty list the members section, heading included, is not built at all, but the add
  // button stays and its picker explains why it has nobody to offer.
  ASSERT_TRUE(runUntil([&] { return !screen->state().loading() && screen->koordinatorRows().empty(); }));
  EXPECT_EQ(screen->membersHeading(), nullptr);
  tap(screen->addButton());
  EXPECT_TRUE(has(texts(topRoute()), "Semua anggota sudah jadi koordinator."));
}

TEST_F(Screens, MembersLoadFailureShowsItsText) {
  routes::on(fake, routes::kGroupMembers, fake::detail(403, "Bukan koordinator"));
  auto* screen = push<GroupMembersScreen>(*context, std::int64_t{5});
  ASSERT_TRUE(runUntil([&] { return screen->errorLabel() != nullptr; }));
  // The service's text alone, without the "Exception: " prefix that the consent card puts before
  // its errors.
  EXPECT_EQ(screen->errorLabel()->get_text(), "Bukan koordinator");
}

// ---- The action runner, the photo, the ways in ----

class RecordingHost : public ui::ScreenHost {
public:
  // Follows a plain flag, so a test can let the screen go while an action is still waiting for its
  // answer.
  bool shown() const override { return isShown; }
  void rebuild() override { ++rebuilds; }
  void showMessage(std::string text) override { snacks.push_back(text); }
  bool isShown = true;
  int rebuilds = 0;
  std::vector<std::string> snacks;
};

TEST(GroupActions, RunActionFailsQuietlyAndCountsASuccessEvenAfterTheScreenWent) {
  RecordingHost host;
  auto signals = std::make_shared<AppSignals>();
  GroupActionsMixin actions(host, signals);
  const auto revision = signals->dataRevision.get();
  // This lambda contains no `co_await` or `co_return`, so it is an ordinary function that throws
  // when called, before a task exists. The runner has to catch that as well as failures inside a
  // running task.
  auto failing = actions.runAction([]() -> Task<void> { throw ApiStatusException(409, "Sudah diambil"); });
  test::await(failing);
  EXPECT_EQ(host.snacks, std::vector<std::string>{"Sudah diambil"});
  EXPECT_EQ(signals->dataRevision.get(), revision);
  EXPECT_FALSE(actions.busy());

  // Holds the action open until `complete()` is called, which makes the busy state visible and
  // lets the screen go in between. The lambda's copy and this one share the same result.
  Completer<void> answer;
  auto late = actions.runAction([answer]() -> Task<void> { co_await answer.future(); }, std::string("Menyimpan"));
  EXPECT_TRUE(actions.busy());
  EXPECT_EQ(actions.busyLabel(), "Menyimpan");
  host.isShown = false;
  // Taken after the start of the action, so only a rebuild at its end would raise the count.
  const int rebuilds = host.rebuilds;
  answer.complete();
  test::await(late);
  // The change did reach the service, so the other screens must hear of it even though this one is
  // gone. The message and the rebuild, which belong to the screen, are left out; the single
  // message counted is the earlier failure's.
  EXPECT_EQ(signals->dataRevision.get(), revision + 1);
  EXPECT_EQ(host.snacks.size(), 1u);
  EXPECT_EQ(host.rebuilds, rebuilds);
}

TEST_F(Screens, PhotoPickedIsUploadedAsJpegAndACancelledPickDoesNothing) {
  // An empty optional is what the chooser returns when the dialog is cancelled.
  ui::setFakeImageChooserForTests([] { return std::optional<std::string>(); });
  auto* manage = push<GroupManageScreen>(*context, managed(0));
  tap(&manage->photoRow());
  settle();
  EXPECT_EQ(routes::count(fake, routes::kGroupPhoto), 0u);
  EXPECT_FALSE(manage->state().busy());
  EXPECT_EQ(snackText(), "");

  // A file that is no picture: nothing either (the pick fails quietly here).
  const std::string junk = std::filesystem::path(dir) / "catatan.png";
  { std::ofstream(junk) << "bukan gambar"; }
  // The name ends in .png but the content is text, so the pick has to be judged by decoding the
  // file and not by its extension.
  ui::setFakeImageChooserForTests([junk] { return std::optional<std::string>(junk); });
  tap(&manage->photoRow());
  settle();
  EXPECT_EQ(routes::count(fake, routes::kGroupPhoto), 0u);
  EXPECT_FALSE(manage->state().busy());
  EXPECT_EQ(snackText(), "");

  const std::string png = std::filesystem::path(dir) / "foto.png";
  // Wider than the 800 pixels expected of the upload, and with an alpha channel filled half
  // transparent (0x80). Both must be gone afterwards, as JPEG has no transparency.
  auto pixbuf = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, true, 8, 1200, 600);
  pixbuf->fill(0x1F6B4A80);
  pixbuf->save(png, "png");
  ui::setFakeImageChooserForTests([png] { return std::optional<std::string>(png); });
  // The service keeps the new photo at the old one's address: what is kept of that address goes.
  const std::string address = fake.baseUrl() + "/media/group-101.png";
  {
    // The call allocates the buffer, which `g_free` releases once the string has copied it. The
    // last null ends the option list that the function expects.
    gchar* bytes = nullptr;
    gsize size = 0;
    ASSERT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf->gobj(), &bytes, &size, "png", nullptr, nullptr));
    fake.serveBlob("/media/group-101.png", std::string(bytes, size), {.contentType = "image/png"});
    g_free(bytes);
  }
  // Loading the old picture first fills both the memory cache and the file on disk, so the checks
  // at the end have something to see disappear. The file may arrive after the load has finished,
  // hence the wait.
  ASSERT_TRUE(test::await(ui::NetImageLoader::i().load(address)));
  const std::string kept = ui::NetImageLoader::cacheFileFor(address);
  ASSERT_TRUE(runUntil([&] { return g_file_test(kept.c_str(), G_FILE_TEST_EXISTS); }));
  routes::on(fake, routes::kGroupPhoto, fake::json(200, {{"photo_url", address}}));
  const auto revision = context->signals->dataRevision.get();
  tap(&manage->photoRow());
  ASSERT_TRUE(runUntil([&] { return routes::count(fake, routes::kGroupPhoto) == 1; }));
  // The chooser override is global, so it is taken back for the tests that follow. By now the
  // request has been sent and the pick is over.
  ui::setFakeImageChooserForTests(nullptr);
  const auto parts = routes::last(fake, routes::kGroupPhoto)->multipart();
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].name, "file");
  EXPECT_EQ(parts[0].contentType, "image/jpeg");
  EXPECT_TRUE(parts[0].filename.ends_with(".jpg")) << parts[0].filename;
  auto loader = Gdk::PixbufLoader::create();
  loader->write(reinterpret_cast<const guint8*>(parts[0].body.data()), parts[0].body.size());
  // Closing ends the decoding and throws if the data is incomplete, so the picture is read only
  // after it.
  loader->close();
  EXPECT_EQ(loader->get_pixbuf()->get_width(), 800);
  EXPECT_FALSE(loader->get_pixbuf()->get_has_alpha());
  ASSERT_TRUE(runUntil([&] { return !manage->state().busy(); }));
  EXPECT_EQ(context->signals->dataRevision.get(), revision + 1);
  EXPECT_EQ(snackText(), "");  // no message after a successful upload
  // Since the address did not change, a copy left in either cache would go on showing the old
  // photo. Memory is checked at once, the file with a wait.
  EXPECT_FALSE(ui::NetImageLoader::i().cached(address));
  EXPECT_TRUE(runUntil([&] { return !g_file_test(kept.c_str(), G_FILE_TEST_EXISTS); }));
}

using test::InvitesOver;

TEST_F(Screens, LinksAndAnAcceptedInvitationOpenTheRealGroupPage) {
  routes::on(fake, routes::kGroupDetail, [](const fake::Request& r) {
    // The name is made from the id in the request, so the heading proves which group the page
    // really asked for.
    return fake::json(200, routes::groupDetail(std::stoll(r.param("id")), "Halaqah " + r.param("id")));
  });
  // The link service with the navigator main binds, on the root navigator.
  open({.key = &ui::navigatorKey});
  // Must come before the link is opened: that call gets only the account and the link, so the
  // navigator has to be bound already.
  bindLinkNavigator(*context);
  auto opened = DeepLinkService::open(*auth, ParsedLink{21, 'g'});
  test::await(opened);
  // The name label is null until the group has loaded, so this waits for the content and not just
  // for the page.
  ASSERT_TRUE(runUntil([&] { return top<GroupDetailScreen>() && top<GroupDetailScreen>()->nameLabel(); }));
  EXPECT_EQ(top<GroupDetailScreen>()->groupId(), 21);
  EXPECT_EQ(top<GroupDetailScreen>()->nameLabel()->get_text(), "Halaqah 21");
  nav().pop();
  settle();

  routes::on(fake, routes::kOrgInvites,
             fake::json(200, {{"invites", Json::array({routes::orgInvite(1, 31, "Kantor")})}}));
  auto* shell = push<PlaceholderScreen>(std::string("Shell"), false);
  // Only a weak handle is passed on, so this token has to live as long as the invitations run.
  // Awaiting `invites` at the end of the test ensures that.
  LiveToken live;
  InvitesOver host(*shell, *context);
  auto invites = showOrgInvites(host, live.weak(), *auth);
  ASSERT_TRUE(runUntil([&] { return test::findFirst<OrgInviteDialog>(topRoute()) != nullptr; }));
  auto& accept = test::findFirst<OrgInviteDialog>(topRoute())->acceptButton();
  tap(&accept);
  ASSERT_TRUE(runUntil([&] { return top<GroupDetailScreen>() && top<GroupDetailScreen>()->nameLabel(); }));
  EXPECT_EQ(top<GroupDetailScreen>()->groupId(), 31);
  EXPECT_EQ(top<GroupDetailScreen>()->nameLabel()->get_text(), "Halaqah 31");
  nav().pop();
  test::await(invites);
}

// Invitations of other names and texts come in dialogs of one size: "Nanti" stays under the pointer
// from one to the next (it moved, the dialogs as wide as their titles and as tall as their texts).
TEST_F(Screens, EveryInvitationsAnswersStandWhereTheLastOnesDid) {
  // The three differ in what could change a dialog's size: a long group name without an
  // organisation, a reader who is already a member, and a plain invitation with other names.
  Json anonymous = routes::orgInvite(1, 31, "Tadarus Pegawai Dinas Pendidikan Kabupaten");
  anonymous.erase("org_name");
  Json member = routes::orgInvite(2, 32, "Tadarus");
  member["org_name"] = "PT Sejahtera Abadi";
  member["is_member"] = true;
  Json third = routes::orgInvite(3, 33, "Halaqah Karyawan Amal Insani");
  third["org_name"] = "Yayasan Amal Insani";
  routes::on(fake, routes::kOrgInvites, fake::json(200, {{"invites", Json::array({anonymous, member, third})}}));
  auto* shell = push<PlaceholderScreen>(std::string("Shell"), false);
  LiveToken live;
  InvitesOver host(*shell, *context);
  auto invites = showOrgInvites(host, live.weak(), *auth);
  std::vector<Gdk::Rectangle> later;
  OrgInviteDialog* last = nullptr;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(runUntil([&] {
      auto* d = test::findFirst<OrgInviteDialog>(topRoute());
      // The dialog just answered can still be found for a moment, so a new one must also differ
      // from it.
      return d && d != last;
    }));
    last = test::findFirst<OrgInviteDialog>(topRoute());
    settle();
    Gtk::Button& button = last->laterButton();
    int x = 0, y = 0;
    // Positions are taken relative to the window, since coordinates inside each dialog would not
    // show that the dialog itself had moved.
    ASSERT_TRUE(button.translate_coordinates(window(), 0, 0, x, y));
    later.emplace_back(x, y, button.get_allocated_width(), button.get_allocated_height());
    tap(&button);
  }
  test::await(invites);
  EXPECT_EQ(routes::count(fake, routes::kOrgInviteReply), 3u);
  for (int i = 1; i < 3; ++i) {
    SCOPED_TRACE(i);
    // Each is compared with the first and not with its neighbour, so small shifts cannot add up
    // unnoticed.
    EXPECT_EQ(later[i].get_x(), later[0].get_x());
    EXPECT_EQ(later[i].get_y(), later[0].get_y());
  }
}

// A consent is never the default: the invitation opens on "Nanti", so a stray Return answers
// "later" and joins nothing; "Setujui", still the emphasised answer, is a Tab or a press away.
TEST_F(Screens, AnInvitationOpensOnLaterAndAReturnJoinsNothing) {
  routes::on(fake, routes::kOrgInvites,
             fake::json(200, {{"invites", Json::array({routes::orgInvite(1, 31, "Kantor"),
                                                       routes::orgInvite(2, 32, "Masjid")})}}));
  holdFocus();
  auto* shell = push<PlaceholderScreen>(std::string("Shell"), false);
  LiveToken live;
  InvitesOver host(*shell, *context);
  auto invites = showOrgInvites(host, live.weak(), *auth);
  ASSERT_TRUE(runUntil([&] { return test::findFirst<OrgInviteDialog>(topRoute()) != nullptr; }));
  auto* dialog = test::findFirst<OrgInviteDialog>(topRoute());
  // Focus arrives some time after the dialog is shown. A Return sent earlier might reach another
  // widget.
  EXPECT_TRUE(runUntil([&] { return dialog->laterButton().is_focus(); }));
  EXPECT_TRUE(dialog->acceptButton().get_style_context()->has_class("td-filled"));
  EXPECT_FALSE(dialog->laterButton().get_style_context()->has_class("td-filled"));

  // Sent to the window and not to a button, so it ends up wherever the focus really is.
  test::pressKey(window(), GDK_KEY_Return);
  ASSERT_TRUE(runUntil([&] { return routes::count(fake, routes::kOrgInviteReply) == 1; }));
  // The path carries the organisation and the group of the first invitation, 1 and 31.
  EXPECT_EQ(routes::last(fake, routes::kOrgInviteReply)->path, "/partner-admin/invites/1/31");
  EXPECT_EQ(routes::last(fake, routes::kOrgInviteReply)->json(), Json({{"action", "later"}}));

  // The next invitation: Tab past "Bukan saya" to "Setujui", which accepts.
  ASSERT_TRUE(runUntil([&] {
    auto* next = test::findFirst<OrgInviteDialog>(topRoute());
    // Waits for the focus as well, because the Tab presses below count from "Nanti".
    return next && next != dialog && next->laterButton().is_focus();
  }));
  dialog = test::findFirst<OrgInviteDialog>(topRoute());
  // Answering "later" must not open the group page; only the accepted second invitation does, with
  // group 32.
  EXPECT_EQ(top<GroupDetailScreen>(), nullptr);
  test::pressKey(window(), GDK_KEY_Tab);
  EXPECT_TRUE(dialog->declineButton().is_focus());
  test::pressKey(window(), GDK_KEY_Tab);
  EXPECT_TRUE(dialog->acceptButton().is_focus());
  test::pressKey(window(), GDK_KEY_Return);
  ASSERT_TRUE(runUntil([&] { return top<GroupDetailScreen>() != nullptr; }));
  EXPECT_EQ(top<GroupDetailScreen>()->groupId(), 32);
  EXPECT_EQ(routes::last(fake, routes::kOrgInviteReply)->json(), Json({{"action", "accept"}}));
  nav().pop();
  test::await(invites);
}

}  // namespace
}  // namespace td
