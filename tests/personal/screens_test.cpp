// The personal reading screens in a real window, pressed through GTK's event path: the personal
// screen with its reminder chips, target sheet and pickers, "Lanjutkan", pull to refresh and its
// error; the home tab's card (also while the reading session it opened outlives it); the khatam
// celebration and its share; the archive's tiles and chips; the reading report's states.
#include <gtest/gtest.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/offscreenwindow.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinbutton.h>

#include "api/personal.h"
#include "frame/home_tab.h"
#include "mushaf/reading_screen.h"
#include "personal/khataman.h"
#include "personal/khataman_screen.h"
#include "personal/ngaji_card.h"
#include "personal/ngaji_sendiri_screen.h"
#include "personal/ngaji_widgets.h"
#include "personal/rapor_screen.h"
#include "personal/session_archive_screen.h"
#include "personal/target_sheet.h"
#include "personal_env.h"
#include "share/share_screen.h"
#include "support/fake_share.h"
#include "ui/calendar_date.h"
#include "ui/pickers.h"
#include "ui/placeholder_screen.h"
#include "ui/share_sheet.h"

namespace td {
namespace {

using test::await;
using test::Json;
using test::runUntil;
namespace routes = test::routes;

// Adds the steps several tests below share: opening the personal screen loaded, saving a reminder
// first, and leaving a screen by its title bar.
class PersonalScreens : public test::ScreenFixture {
protected:
  NgajiSendiriScreen* openNgaji() {
    auto* s = push<NgajiSendiriScreen>(*context);
    // Waiting for the spinner alone would not be enough: tests go straight on to the reminder
    // part, so its switch must exist as well before the pointer is handed out.
    settleUntil([&] { return !s->spinnerShown() && s->reminderSwitch(); });
    return s;
  }
  void setReminder(bool enabled, std::vector<std::string> slots) {
    // Blocks until the save is answered, so a screen opened afterwards reads this reminder and not
    // the one before it.
    await(api::saveNgajiReminder(*auth, api::NgajiReminder{enabled, std::move(slots)}));
  }
  std::vector<std::string> texts(Gtk::Widget* w) { return test::labelTexts(w->gobj()); }
  // Leaves the top screen the way a user does, through its arrow, and lets the navigator settle.
  // The ASSERT inside returns from this helper alone; the calling test runs on after a failure
  // here.
  void back() {
    GtkWidget* arrow = nullptr;
    // Takes the first button in tree order that is mapped. Hidden buttons are passed over, since a
    // press has to land on something that is on the screen.
    for (GtkWidget* w : test::descendants(topWidget()->gobj()))
      if (GTK_IS_BUTTON(w) && gtk_widget_get_mapped(w)) {
        arrow = w;  // the title bar's arrow comes first
        break;
      }
    ASSERT_NE(arrow, nullptr);
    tap(Glib::wrap(arrow));
    settle();
  }
};

TEST_F(PersonalScreens, ScreenShowsTheStateAndEditsTheReminder) {
  // Two finished cycles, newest first. The newer one carries "hari", the older one leaves it out,
  // so that both ways of filling a history row are covered below.
  routes::NgajiStore store(fake, routes::ngaji({{"target", {{"kind", "harian"}, {"pages_per_day", 15}}},
                                                {"khatam_selesai", 2},
                                                {"riwayat", Json::array({{{"n", 2},
                                                                          {"started_at", "2026-08-01T00:00:00"},
                                                                          {"finished_at", "2026-09-10T08:00:00"},
                                                                          {"hari", 41}},
                                                                         {{"n", 1},
                                                                          {"started_at", "2026-05-01T00:00:00"},
                                                                          {"finished_at", "2026-06-20T08:00:00"}}})}}));
  setReminder(true, {"05:30"});
  auto* s = openNgaji();

  // Value and caption are joined per box, so a single comparison checks the numbers, the wording
  // and the order of the boxes, and a failure prints them together.
  std::vector<std::string> stats;
  for (auto* b : s->statBoxes()) stats.push_back(b->valueLabel().get_text() + " " + b->captionLabel().get_text());
  EXPECT_EQ(stats, (std::vector<std::string>{"20 halaman", "1/30 juz", "3% khatam"}));
  EXPECT_EQ(s->continueLabel()->get_text(), "Lanjutkan \u00B7 Al-Baqarah 141");
  EXPECT_EQ(s->targetTitle()->get_text(), "15 halaman sehari");
  EXPECT_TRUE(test::showsText(s, "Mulai 1 Nov 2026"));
  ASSERT_NE(s->historyHead()->trailingLabel(), nullptr);
  EXPECT_EQ(s->historyHead()->trailingLabel()->get_text(), "2\u00D7 khatam");
  ASSERT_EQ(s->historyRows().size(), 2u);
  EXPECT_EQ(s->historyRows()[0]->titleLabel().get_text(), "Khatam ke-2");
  EXPECT_EQ(s->historyRows()[0]->subtitleLabel()->get_text(), "10 Sep 2026 \u00B7 41 hari");
  // The day count is not worked out from the dates: 1 May to 20 June is 50 days, yet without
  // "hari" in the answer the row says 1 hari.
  EXPECT_EQ(s->historyRows()[1]->subtitleLabel()->get_text(), "20 Jun 2026 \u00B7 1 hari");
  EXPECT_FALSE(s->historyRows()[0]->tappable());
  EXPECT_EQ(s->historyEmpty(), nullptr);

  // Ba'da Maghrib to add, the 05:30 slot with its delete mark, "Jam lain".
  ASSERT_EQ(s->chipButtons().size(), 3u);
  EXPECT_TRUE(test::showsText(s, "Ba'da Subuh \u00B7 05:30"));
  EXPECT_TRUE(test::showsText(s, "Jam mengikuti WIB."));
  tap(s->chipButtons()[1]);  // the only slot's delete mark
  // Removing the last slot also switches the reminder off: what is saved is enabled false with an
  // empty list, not an enabled reminder without a time. The chips and the time zone note then go
  // too.
  EXPECT_EQ(store.reminder(), Json({{"enabled", false}, {"slots", Json::array()}}));
  settle();
  EXPECT_TRUE(s->chipButtons().empty());
  EXPECT_FALSE(test::showsText(s, "Jam mengikuti WIB."));

  // Switching on while no slot is left fills in two, 05:30 and 18:30, so an enabled reminder has
  // times to ring at. The wait is on the stored value, as the save is answered later than the tap.
  tap(s->reminderSwitch());
  settleUntil([&] { return store.reminder()["enabled"] == true; });
  EXPECT_EQ(store.reminder(), Json({{"enabled", true}, {"slots", Json::array({"05:30", "18:30"})}}));
  ASSERT_EQ(s->chipButtons().size(), 3u);  // two delete marks and "Jam lain"

  // "Jam lain": the 24-hour picker at 20:00.
  tap(s->chipButtons()[2]);
  settle();
  ASSERT_EQ(nav().kindAt(nav().depth() - 1), ui::RouteKind::dialog);
  auto* hour = GTK_ENTRY(test::findNamed(topWidget()->gobj(), ui::kTimeHourName));
  ASSERT_NE(hour, nullptr);
  EXPECT_STREQ(gtk_entry_get_text(hour), "20");
  press("Pilih");
  // The picker is confirmed untouched, so the hour it opened with is what gets added. The two
  // slots already there must survive the save, which sends the list as a whole.
  settleUntil([&] { return store.reminder()["slots"].size() == 3; });
  EXPECT_EQ(store.reminder()["slots"], Json::array({"05:30", "18:30", "20:00"}));
}

TEST_F(PersonalScreens, TargetSheetChoicesAndItsDatePicker) {
  routes::NgajiStore store(fake);
  auto* s = openNgaji();
  EXPECT_EQ(s->targetTitle()->get_text(), "Tanpa target");
  EXPECT_EQ(s->targetButton()->get_label(), "Atur");
  EXPECT_TRUE(test::showsText(s, "Pasang target supaya ada porsi harian."));

  tap(s->targetButton());
  ASSERT_EQ(nav().kindAt(nav().depth() - 1), ui::RouteKind::sheet);
  auto* sheet = inTop<TargetSheet>();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->noneButton(), nullptr) << "no 'Tanpa target' while none is in force";
  // Forty days count today as the first, hence plus 39: a target set on 1 November ends on 10
  // December.
  EXPECT_TRUE(test::showsText(sheet, "Sampai " + fmtDate(ui::CalendarDate::today().plusDays(39))));
  tap(button("Khatam 40 hari"));
  // The title is fetched again on every pass and checked for null first, because the screen can be
  // without it while it reloads after the save.
  settleUntil([&] { return s->targetTitle() && s->targetTitle()->get_text() == "Khatam 40 hari"; });
  EXPECT_EQ(store.state()["target"], Json({{"kind", "tanggal"},
                                           {"end_date", ui::CalendarDate::today().plusDays(39).isoText()},
                                           {"label", "Khatam 40 hari"}}));
  EXPECT_EQ(s->targetButton()->get_label(), "Ubah");

  // The date picker over the sheet: "Batal" leaves the sheet open; Escape then closes it unsaved.
  const auto saves = routes::count(fake, routes::kNgajiTarget);
  tap(s->targetButton());
  press("Pilih tanggal khatam");
  ASSERT_EQ(nav().kindAt(nav().depth() - 1), ui::RouteKind::dialog);
  EXPECT_TRUE(test::showsText(topWidget(), "Khatam sebelum tanggal"));
  press("Batal");
  settle();
  ASSERT_EQ(nav().kindAt(nav().depth() - 1), ui::RouteKind::sheet);
  // The key goes to whatever is on top, which the check before has made sure is the sheet;
  // otherwise Escape could close the wrong layer.
  test::pressKey(*topWidget(), GDK_KEY_Escape);
  settle();
  EXPECT_EQ(top<NgajiSendiriScreen>(), s);
  EXPECT_EQ(routes::count(fake, routes::kNgajiTarget), saves);

  // A day picked in the picker: kind "tanggal", that day, no label.
  tap(s->targetButton());
  press("Pilih tanggal khatam");
  press("Pilih");  // the date first shown: the target's end date
  // Waits for the request and not for a new date: the picker opens on the end date already stored,
  // so the date is the same before and after. What changes is that "label" is gone.
  settleUntil([&] { return routes::count(fake, routes::kNgajiTarget) == saves + 1; });
  EXPECT_EQ(store.state()["target"],
            Json({{"kind", "tanggal"}, {"end_date", ui::CalendarDate::today().plusDays(39).isoText()}}));

  settleUntil([&] { return s->targetButton() != nullptr; });
  tap(s->targetButton());
  // With a target in force the sheet does offer this choice, unlike on its first opening. Saving
  // it sends the kind alone, with no end date or label left over from the old target.
  press("Tanpa target");
  settleUntil([&] { return s->targetTitle() && s->targetTitle()->get_text() == "Tanpa target"; });
  EXPECT_EQ(store.state()["target"], Json({{"kind", "none"}}));
}

TEST_F(PersonalScreens, TargetSheetStepperKeepsAServiceValue) {
  api::NgajiTarget t;
  t.kind = "harian";
  t.pagesPerDay = 75;
  // The sheet is shown directly, without the personal screen or a store, so its answer can be
  // checked on its own. The result is read once done() holds, and is an optional value.
  auto chosen = showTargetSheet(nav(), t);
  settle();
  auto* sheet = inTop<TargetSheet>();
  ASSERT_NE(sheet, nullptr);
  // A value from the service is shown as it came, not cut down to the stepper's range: at 75 plus
  // is disabled and minus still works, and confirming without a step returns 75 again.
  EXPECT_EQ(sheet->perHariLabel().get_text(), "75 halaman sehari");
  EXPECT_TRUE(sheet->minusButton().is_sensitive());
  EXPECT_FALSE(sheet->plusButton().is_sensitive());
  ASSERT_NE(sheet->noneButton(), nullptr);
  tap(&sheet->pakaiButton());
  ASSERT_TRUE(chosen.done());
  const auto got = chosen.result();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->pagesPerDay, std::optional<std::int64_t>(75));
  EXPECT_EQ(got->kind, "harian");

  // Now the lower end: from 2, minus gives 1 and is then disabled, and two presses on plus lead to
  // 3, the value returned.
  t.pagesPerDay = 2;
  auto lowered = showTargetSheet(nav(), t);
  settle();
  // The first sheet closed when its choice was confirmed, so the pointer has to be looked up again
  // before it is used.
  sheet = inTop<TargetSheet>();
  tap(&sheet->minusButton());
  EXPECT_EQ(sheet->perHariLabel().get_text(), "1 halaman sehari");
  EXPECT_FALSE(sheet->minusButton().is_sensitive());
  tap(&sheet->plusButton());
  tap(&sheet->plusButton());
  tap(&sheet->pakaiButton());
  ASSERT_TRUE(lowered.done());
  EXPECT_EQ(lowered.result()->pagesPerDay, std::optional<std::int64_t>(3));
}

TEST_F(PersonalScreens, ContinueOpensTheMushafAtTheLastPageAndReloadsAfter) {
  routes::NgajiStore store(fake, routes::ngaji({{"last_page", 604}, {"position_label", "Al-Ikhlas 1"}}));
  auto* s = openNgaji();
  // Taken after the screen has loaded, so the opening read is not counted. The count must stay the
  // same while the mushaf is open and rise once it is closed.
  const auto reads = routes::count(fake, routes::kNgaji);
  tap(s->continueButton());
  settle();
  auto* reading = top<ReadingScreen>();
  ASSERT_NE(reading, nullptr);
  // A reference into the reading screen's own state: it has to be read before the back button
  // below closes that screen.
  const auto& args = reading->state().args();
  EXPECT_EQ(args.pageStart, 1);
  EXPECT_EQ(args.pageEnd, 604);
  // The session spans pages 1 to 604 and merely starts at the last page read, so the reader can
  // still leaf back from 604. No assignment is attached to it.
  EXPECT_EQ(args.initialPage, std::optional<int>(604));
  EXPECT_EQ(args.assignmentId, std::nullopt);
  EXPECT_FALSE(args.tartil);
  EXPECT_DOUBLE_EQ(args.goldScore, 0.3);
  EXPECT_DOUBLE_EQ(args.redScore, 0.2);
  EXPECT_TRUE(args.personal);
  EXPECT_EQ(routes::count(fake, routes::kNgaji), reads);
  tap(&reading->backButton());
  // Both conditions are needed: the return to the screen alone says nothing about the reload. The
  // count is compared with "at least", so a further read would not fail the test.
  settleUntil([&] { return top<NgajiSendiriScreen>() == s && routes::count(fake, routes::kNgaji) >= reads + 1; });
  // The button is looked up after the reload has ended, because the list is replaced by the
  // spinner in the meantime.
  settleUntil([&] { return !s->spinnerShown(); });
  EXPECT_NE(s->continueButton(), nullptr);
}

TEST_F(PersonalScreens, PullToRefreshAndTheErrorView) {
  routes::NgajiStore store(fake);
  auto* s = openNgaji();
  const auto reads = routes::count(fake, routes::kNgaji);
  // Scrolling on past the top: the whole list gives way to the progress indicator until the answer.
  ASSERT_TRUE(test::scrollAt(GTK_WIDGET(s->scroll()->gobj()), GDK_SCROLL_UP));
  // The spinner must be seen to appear first. Without this step the next wait could succeed at
  // once, before the refresh has begun, and the count would be checked too early.
  EXPECT_TRUE(test::runUntil([&] { return s->spinnerShown(); }));
  settleUntil([&] { return !s->spinnerShown(); });
  EXPECT_EQ(routes::count(fake, routes::kNgaji), reads + 1);
  test::pressKey(*s, GDK_KEY_F5);
  // F5 takes the same road as the pull. Count and spinner are tested together, since right after
  // the key the spinner may not be up yet.
  settleUntil([&] { return routes::count(fake, routes::kNgaji) == reads + 2 && !s->spinnerShown(); });

  // Takes the place of the store's answer for this route. The loaded list has to give way to the
  // error, with the service's detail on the second line.
  routes::on(fake, routes::kNgaji, fake::detail(500, "Rusak"));
  test::pressKey(*s, GDK_KEY_F5);
  settleUntil([&] { return s->errorLabel() != nullptr; });
  EXPECT_EQ(s->errorLabel()->get_text(), "Tidak bisa memuat Ngaji Sendiri.\nException: Rusak");
  // The good answer is put in place before the retry is pressed, so the retry's own request
  // already finds it.
  routes::on(fake, routes::kNgaji, fake::json(200, routes::ngaji()));
  tap(s->retryButton());
  settleUntil([&] { return s->continueButton() != nullptr; });
}

// The card opens the personal screen from its body or its tuning button, and the reading session from
// its read button; each calls onChanged once closed. The home tab rebuilds (freeing the card) while
// the session it opened is shown: closing the session still reloads the tab once.
TEST_F(PersonalScreens, HomeCardRoadsOutliveTheCard) {
  // Nothing read yet and the position on page 1: this is what makes the button say "Mulai baca"
  // here.
  routes::on(fake, routes::kNgaji, fake::json(200, routes::ngaji({{"pages_done", 0}, {"last_page", 1}})));
  auto* home = push<HomeScreen>(*context, std::function<void()>([] {}));
  settleUntil([&] { return home->ngajiCard() != nullptr && !home->spinnerShown(); });
  auto* card = dynamic_cast<NgajiCard*>(home->ngajiCard());
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->headlineLabel().get_text(), "Al-Fatihah 1");
  EXPECT_EQ(card->readLabel().get_text(), "Mulai baca");

  // Read before the tap, so that a reload caused by opening or closing the screen cannot slip in
  // ahead of the baseline.
  auto reloads = home->state().reloads();
  tap(&card->headlineLabel());  // the card's body, outside its buttons
  ASSERT_NE(top<NgajiSendiriScreen>(), nullptr);
  back();
  settleUntil([&] { return home->state().reloads() == reloads + 1; });

  // The reload just awaited builds a new card, so the pointer from before must not be used again.
  // From here on the card is asked for anew each time.
  settleUntil([&] { return home->ngajiCard() != nullptr; });
  reloads = home->state().reloads();
  tap(&dynamic_cast<NgajiCard*>(home->ngajiCard())->detailButton());
  ASSERT_NE(top<NgajiSendiriScreen>(), nullptr);
  back();
  settleUntil([&] { return home->state().reloads() == reloads + 1; });

  settleUntil([&] { return home->ngajiCard() != nullptr; });
  tap(&dynamic_cast<NgajiCard*>(home->ngajiCard())->readButton());
  auto* reading = top<ReadingScreen>();
  ASSERT_NE(reading, nullptr);
  EXPECT_EQ(reading->state().args().initialPage, std::optional<int>(1));
  // A data revision while reading: the tab reloads and builds a new card; the old one is freed.
  Gtk::Widget* before = home->ngajiCard();
  context->signals->bumpDataRevision();
  settleUntil([&] { return home->ngajiCard() != nullptr && home->ngajiCard() != before; });
  // Lets work still under way after the rebuild finish, so the baseline taken next holds still
  // until the session is closed.
  test::runFor(std::chrono::milliseconds(50));
  reloads = home->state().reloads();
  tap(&reading->backButton());
  settleUntil([&] { return home->state().reloads() == reloads + 1; });
  // Reaching the count is not enough, as a second reload could follow. The extra time gives it the
  // chance to show up, and the count must still be exactly one higher.
  test::runFor(std::chrono::milliseconds(100));
  EXPECT_EQ(home->state().reloads(), reloads + 1);
}

// Two loads naming the cycle before its mark returns show one celebration; a failed mark still shows
// it, and the next load that names the cycle shows it again.
TEST_F(PersonalScreens, CelebrationOncePerCycle) {
  routes::NgajiStore store(fake, routes::ngaji({{"baru_khatam", 3},
                                                {"riwayat", Json::array({{{"n", 3},
                                                                          {"started_at", "2026-10-01T00:00:00Z"},
                                                                          {"finished_at", "2026-11-10T00:00:00Z"},
                                                                          {"hari", 41}}})}}));
  // The responders are kept instead of answered, so the test decides when, and with what, the
  // request marking the cycle as celebrated comes back.
  std::vector<fake::Responder> marks;
  fake.onAsync("POST", "/me/ngaji/celebrated", [&](const fake::Request&, fake::Responder r) { marks.push_back(r); });
  auto* s = openNgaji();
  // A second load naming cycle 3 while its mark is still unanswered. Both reads complete, but one
  // mark is sent; the short run after them gives a second one time to appear.
  s->state().reload();
  settleUntil([&] { return !s->spinnerShown() && routes::count(fake, routes::kNgaji) == 2; });
  test::runFor(std::chrono::milliseconds(50));
  EXPECT_EQ(marks.size(), 1u);
  marks.front()(fake::detail(500, "gagal"));
  settleUntil([&] { return top<KhatamanScreen>() != nullptr; });
  auto* k = top<KhatamanScreen>();
  EXPECT_EQ(k->headlineLabel().get_text(), "Khatam ke-3 dalam 41 hari");
  EXPECT_EQ(k->nextButton().get_label(), "Mulai khatam ke-4");
  // The first page, the personal screen and one celebration. Had both loads shown theirs, the
  // depth would be 4.
  EXPECT_EQ(nav().depth(), 3u);

  tap(&k->nextButton());
  settle();
  EXPECT_EQ(top<NgajiSendiriScreen>(), s);
  s->state().reload();
  // The failed mark did not settle the matter: the same cycle is marked again on the next load.
  // This time it is accepted, which is what silences the loads after it.
  settleUntil([&] { return marks.size() == 2; });
  marks.back()(fake::json(200, {{"ok", true}}));
  settleUntil([&] { return top<KhatamanScreen>() != nullptr; });
  back();
  // Accepted: a later answer that still names the cycle shows nothing.
  s->state().reload();
  settleUntil([&] { return !s->spinnerShown(); });
  // Nothing is expected to happen, so there is no condition to wait for. A fixed time is run
  // instead, after which the screen on top and the number of marks must be as before.
  test::runFor(std::chrono::milliseconds(50));
  EXPECT_EQ(top<NgajiSendiriScreen>(), s);
  EXPECT_EQ(marks.size(), 2u);
}

// A page whose life its token follows, as a screen's does.
class TokenPage : public PlaceholderScreen {
public:
  TokenPage() : PlaceholderScreen("Halaman", true) {}
  // Hands out a weak hold on the token, so a context kept by a pending call does not prolong the
  // token's life. As a member, the token ends together with the page.
  ScreenContext context() { return ScreenContext{this, live_.weak()}; }

private:
  LiveToken live_;
};

TEST_F(PersonalScreens, CelebrationNotShownOnAScreenThatWent) {
  std::vector<fake::Responder> marks;
  fake.onAsync("POST", "/me/ngaji/celebrated", [&](const fake::Request&, fake::Responder r) { marks.push_back(r); });
  auto* page = push<TokenPage>();
  auto ngaji = api::NgajiSendiri::fromJson(routes::ngaji({{"baru_khatam", 7}}));
  auto shown = maybeShowKhataman(page->context(), *context, ngaji);
  // The page may go only after the request has been sent: this puts its end between the mark and
  // its answer, the moment the test is about.
  settleUntil([&] { return marks.size() == 1; });
  EXPECT_EQ(routes::last(fake, routes::kNgajiCelebrated)->json(), Json({{"cycle_number", 7}}));
  nav().pop();
  settle();
  marks.front()(fake::json(200, {{"ok", true}}));
  // The call has to finish even though its page is gone. The mark is accepted, yet the depth stays
  // at 1, the first page, because nothing is pushed for a page that went.
  settleUntil([&] { return shown.done(); });
  EXPECT_EQ(nav().depth(), 1u);
}

TEST_F(PersonalScreens, CelebrationSharesItsText) {
  auto facility = std::make_shared<test::FakeShareFacility>();
  // The reference stays valid after the screen is closed, because the test keeps its own shared
  // hold on the facility.
  auto& share = *facility;
  // No day count is given, so the headline leaves out the "dalam 41 hari" part seen with a known
  // length.
  auto* k = push<KhatamanScreen>(facility, std::int64_t{3}, std::optional<std::int64_t>());
  EXPECT_EQ(k->headlineLabel().get_text(), "Khatam ke-3");
  EXPECT_TRUE(test::showsText(k, "Alhamdulillah"));
  EXPECT_EQ(k->prayerLabel().get_direction(), Gtk::TEXT_DIR_RTL);
  {
    // Aligned to the right: the wrapped lines end at one right edge, the short last one starts later.
    settle();
    // Walks the laid-out lines to compare the first with the last. Extents come in Pango units,
    // hence the divisions by PANGO_SCALE, and the iterator has to be freed by the caller.
    PangoLayoutIter* it = pango_layout_get_iter(gtk_label_get_layout(k->prayerLabel().gobj()));
    PangoRectangle first, last;
    pango_layout_iter_get_line_extents(it, nullptr, &first);
    last = first;
    while (pango_layout_iter_next_line(it)) pango_layout_iter_get_line_extents(it, nullptr, &last);
    pango_layout_iter_free(it);
    // The comparison needs two lines: with one, first and last would be the same rectangle and the
    // right edges would agree whatever the alignment.
    ASSERT_GT(last.y, first.y) << "the prayer fits on one line";
    EXPECT_NEAR((last.x + last.width) / PANGO_SCALE, (first.x + first.width) / PANGO_SCALE, 2);
    // Equal right edges alone would also fit a justified or full last line. The start more than 20
    // pixels further in shows that the short line is pushed to the right.
    EXPECT_GT(last.x / PANGO_SCALE, first.x / PANGO_SCALE + 20);
  }
  tap(&k->shareButton());
  settleUntil([&] { return share.calls.size() == 1; });
  EXPECT_EQ(share.calls[0].text,
            "Alhamdulillah, aku khatam Al-Qur'an ke-3 lewat Ngaji Sendiri di Tadarima. " + fake.baseUrl());
  ASSERT_TRUE(share.calls[0].anchor.has_value());
  // The anchor is as wide as the share button, which ties the share to the widget that was
  // pressed.
  EXPECT_DOUBLE_EQ(share.calls[0].anchor->width, k->shareButton().get_allocated_width());
  // A failing share is not reported; the screen stays.
  share.failNext = std::make_exception_ptr(std::runtime_error("no sheet"));
  tap(&k->shareButton());
  settle();
  EXPECT_EQ(top<KhatamanScreen>(), k);
  tap(&k->nextButton());
  settle();
  EXPECT_EQ(nav().depth(), 1u);
}

// The share sheet's "Teks disalin" keeps clear of the buttons at the end of the celebration: it hid
// the label of "Mulai khatam ke-5" under it. The button takes a press while it shows.
TEST_F(PersonalScreens, TheCopiedTextsToastKeepsClearOfTheCelebrationsButtons) {
  open({.key = &ui::navigatorKey});
  auto* k = push<KhatamanScreen>(std::make_shared<ui::DesktopShareSheet>(), std::int64_t{4},
                                 std::optional<std::int64_t>());
  ASSERT_EQ(k->nextButton().get_label(), "Mulai khatam ke-5");
  // At the end of the celebration, where its buttons are.
  test::reveal(k->nextButton());
  tap(&k->shareButton());
  ASSERT_TRUE(runUntil([&] { return button(ui::kShareCopyText) != nullptr; }));
  press(ui::kShareCopyText);
  ASSERT_TRUE(runUntil([&] { return snackText() == "Teks disalin"; }));
  settle();
  Gtk::Widget* snack = nullptr;
  // Searches from the top layer down. The index is compared before it is lowered, so a depth of 3
  // visits 2, 1 and 0 and then stops, without the unsigned value wrapping below zero.
  for (std::size_t i = nav().depth(); i-- > 0 && !snack;)
    if (nav().kindAt(i) == ui::RouteKind::snackBar) snack = nav().widgetAt(i);
  ASSERT_NE(snack, nullptr);
  // GTK reports a size of 1 until a widget has been laid out. Measured that early, the toast would
  // hardly cover anything and the check below would mean nothing.
  ASSERT_TRUE(runUntil([&] { return snack->get_allocated_width() > 1; }));
  // Brings widgets from different layers into the window's coordinates, as their rectangles can be
  // compared only in a common system.
  auto inWindow = [&](Gtk::Widget& w) {
    int x = 0, y = 0;
    EXPECT_TRUE(w.translate_coordinates(window(), 0, 0, x, y));
    return Gdk::Rectangle(x, y, w.get_allocated_width(), w.get_allocated_height());
  };
  const Gdk::Rectangle toast = inWindow(*snack);
  for (Gtk::Button* b : {&k->nextButton(), &k->shareButton()}) {
    SCOPED_TRACE(b->get_accessible()->get_name());
    Gdk::Rectangle control = inWindow(*b);
    // A button scrolled out of sight would never meet the toast. These two checks require at least
    // part of it to lie within the window's height, so the last one has something to prove.
    EXPECT_GT(control.get_y() + control.get_height(), 0);
    EXPECT_LT(control.get_y(), window().get_allocated_height()) << "the button is out of view";
    EXPECT_FALSE(toast.intersects(control)) << "the toast covers it";
  }
  tap(&k->nextButton());
  settle();
  EXPECT_EQ(top<KhatamanScreen>(), nullptr);
}

TEST_F(PersonalScreens, ArchiveTilesAndChips) {
  // The zone decides the day: 20:00 UTC on 1 December is 03:00 on 2 December in Jakarta, seven
  // hours ahead, so the first tile must say Wednesday the 2nd. The old zone returns when the test
  // ends.
  test::ScopedZone zone("Asia/Jakarta");
  routes::on(
      fake, routes::kSessions,
      fake::json(
          200,
          {{"sesi",
            Json::array(
                {routes::sessionRecap(31, {{"tanggal", "2026-12-01T20:00:00Z"},
                                           {"halaman", 2},
                                           {"kata", 1234},
                                           {"tartil", true},
                                           {"tartil_persen", 87}}),
                 routes::sessionRecap(32, {{"selesai", nullptr}, {"voiced_ms", 45000}, {"kata", 0}, {"tartil", false}}),
                 routes::sessionRecap(33, {{"tanggal", nullptr}, {"halaman", 12}, {"tartil", true}})})}}));
  // The statistics fail throughout this test, and the archive as well as the share card opened
  // from it are still expected to appear.
  routes::on(fake, routes::kMeStats, fake::detail(500, "x"));
  auto* a = push<SessionArchiveScreen>(*context);
  // Tiles are built once the list is laid out.
  settleUntil([&] { return !a->spinnerShown() && !a->tiles().empty(); });
  ASSERT_EQ(a->tiles().size(), 3u);
  auto chipsOf = [](SessionTile* t) {
    std::vector<std::string> out;
    for (auto* l : t->chipLabels()) out.push_back(l->get_text());
    return out;
  };
  EXPECT_EQ(a->tiles()[0]->dateLabel().get_text(), "Rabu, 2 Des 2026");
  EXPECT_EQ(a->tiles()[0]->pagesLabel().get_text(), "2 halaman");
  EXPECT_EQ(chipsOf(a->tiles()[0]), (std::vector<std::string>{"1.234 kata", "15 mnt", "Mode Tartil \u00B7 87% tepat"}));
  // No end time but 45000 ms of voice: 45 seconds, shown in "dtk" because it is less than a
  // minute. Zero words still get their chip.
  EXPECT_EQ(chipsOf(a->tiles()[1]), (std::vector<std::string>{"0 kata", "45 dtk", "Mode biasa"}));
  {
    // The chips stand 8 apart at their own widths.
    std::vector<Gtk::Allocation> at;
    // A label can sit inside wrappers of its chip. The climb stops at the direct child of the row,
    // since that is the box the row places and spaces.
    for (Gtk::Widget* w : a->tiles()[0]->chipLabels()) {
      while (w->get_parent() && !dynamic_cast<WrapRow*>(w->get_parent())) w = w->get_parent();
      at.push_back(w->get_allocation());
    }
    ASSERT_EQ(at.size(), 3u);
    for (std::size_t i = 1; i < at.size(); ++i) {
      EXPECT_EQ(at[i].get_x() - (at[i - 1].get_x() + at[i - 1].get_width()), 8) << i;
      EXPECT_EQ(at[i].get_y(), at[0].get_y()) << i;
    }
  }
  // Without a date the tile falls back to "Sesi", and the same word ends the report's subtitle
  // below.
  EXPECT_EQ(a->tiles()[2]->dateLabel().get_text(), "Sesi");
  EXPECT_EQ(a->tiles()[2]->raporChip()->get_tooltip_text(), "Rapor Bacaan");

  // The tartil chip is its own: the report, not the share card.
  tap(a->tiles()[2]->raporChip());
  auto* rapor = top<RaporScreen>();
  ASSERT_NE(rapor, nullptr);
  EXPECT_EQ(rapor->subtitle(), "12 halaman \u00B7 Sesi");
  settleUntil([&] { return routes::count(fake, routes::kRapor) == 1; });
  // The id in the path shows that the chip opened the report of its own tile, the third, and not
  // of a neighbour.
  EXPECT_EQ(routes::last(fake, routes::kRapor)->path, "/me/sessions/33/rapor");
  back();
  // "Mode biasa" does nothing of its own: the tap reaches the tile, which opens the share card.
  tap(a->tiles()[1]->plainModeChip());
  EXPECT_NE(top<ShareScreen>(), nullptr);
  back();
  tap(&a->tiles()[0]->dateLabel());
  EXPECT_NE(top<ShareScreen>(), nullptr);
  back();
  EXPECT_EQ(top<SessionArchiveScreen>(), a);
  // Counted after three trips to other screens and back, none of which may read the list again.
  EXPECT_EQ(routes::count(fake, routes::kSessions), 1u) << "the archive loads once";
}

// A full line wraps; a child lower than its line stands in its middle.
TEST_F(PersonalScreens, ChipRowWraps) {
  Gtk::OffscreenWindow w;
  auto* row = Gtk::make_managed<WrapRow>(8, 6);
  // At 250 wide, two children fit: 100 + 8 + 100 is 208. A third would need 316, so it starts a
  // second line.
  row->set_size_request(250, -1);
  std::vector<Gtk::DrawingArea*> kids;
  for (int h : {20, 30, 20}) {
    kids.push_back(Gtk::make_managed<Gtk::DrawingArea>());
    kids.back()->set_size_request(100, h);
    row->add(*kids.back());
  }
  w.add(*row);
  w.show_all();
  settle();
  auto pos = [&](int i) {
    int x = 0, y = 0;
    kids[static_cast<std::size_t>(i)]->translate_coordinates(*row, 0, 0, x, y);
    return std::pair{x, y};
  };
  // The first line is as high as its tallest child, 30, so a child of 20 stands (30 - 20) / 2 = 5
  // down. The second line begins at 30 + 6 = 36, and 36 + 20 gives the row's height of 56.
  EXPECT_EQ(pos(0), (std::pair{0, 5}));
  EXPECT_EQ(pos(1), (std::pair{108, 0}));
  EXPECT_EQ(pos(2), (std::pair{0, 36}));
  EXPECT_EQ(row->get_allocated_height(), 56);
  // Taken out, the rest closes up.
  row->remove(*kids[1]);
  settle();
  // The third child moves up beside the first, at 100 + 8, and the line is now 20 high, so it
  // stands at the top.
  EXPECT_EQ(pos(2), (std::pair{108, 0}));
  // Outside a container there is no parent left to free the child, so the test does it, after the
  // last position has been read.
  delete kids[1];
}

TEST_F(PersonalScreens, ArchiveEmptyWhenTheReadFails) {
  routes::on(fake, routes::kSessions, fake::detail(500, "x"));
  auto* a = push<SessionArchiveScreen>(*context);
  settleUntil([&] { return !a->spinnerShown(); });
  // A failed read ends in the same quiet state as an archive without sessions: a title and no
  // tiles, instead of the error view the personal screen has.
  ASSERT_NE(a->emptyTitle(), nullptr);
  EXPECT_EQ(a->emptyTitle()->get_text(), "Belum ada sesi terarsip.");
  EXPECT_TRUE(a->tiles().empty());
}

TEST_F(PersonalScreens, ReportStates) {
  // Sets the answer before pushing the screen, whose loading starts with it, and returns once the
  // spinner is gone. Callers close each report with back() before opening the next, after which
  // the old pointer is dead.
  auto open = [&](const Json& answer, int status = 200) {
    routes::on(fake, routes::kRapor, fake::json(status, answer));
    auto* r = push<RaporScreen>(*auth, std::int64_t{9}, std::string("2 halaman \u00B7 Sesi"));
    settleUntil([&] { return !r->spinnerShown(); });
    return r;
  };
  auto rule = [](const char* name, int total, int tepat, const char* saran) {
    return Json{{"kode", name}, {"nama", name}, {"saran", saran}, {"total", total}, {"tepat", tepat}};
  };
  auto* r = open(
      routes::rapor({{"persen", 85},
                     {"kaidah", Json::array({rule("Mad", 10, 8, "Panjangkan dua harakat."),
                                             rule("Idgham", 0, 0, "Tidak terlihat"), rule("Ghunnah", 3, 2, "")})}}));
  ASSERT_NE(r->ring(), nullptr);
  // The ring follows the answer's "persen", not the rules: their sums, 10 of 13, would give about
  // 0.77.
  EXPECT_DOUBLE_EQ(r->ring()->fraction(), 0.85);
  EXPECT_TRUE(test::showsText(r, "85%"));
  // Summed over the rules: 8 + 0 + 2 right out of 10 + 0 + 3. The rule without occurrences adds
  // nothing to either side.
  EXPECT_EQ(r->summaryLabel()->get_text(), "10 dari 13 kaidah dibaca tepat \u00B7 2 halaman \u00B7 Sesi");
  ASSERT_EQ(r->ruleBars().size(), 3u);
  // With nothing to divide by, the bar stays empty instead of taking 0/0 as a length. Length and
  // colour are therefore decided separately for such a rule.
  EXPECT_EQ(r->ruleBars()[1]->ratio(), 0);
  EXPECT_EQ(r->ruleBars()[1]->color(), (Color{0xFF9A6B00}));  // 0/0 counts as fully right
  EXPECT_EQ(r->ruleBars()[2]->color(), (Color{0xFFA33A2A}));
  EXPECT_TRUE(test::showsText(r, "Panjangkan dua harakat."));
  // Advice is shown for Mad, with 8 of 10 right, but held back for a rule that never occurred,
  // even though the answer has a text for it.
  EXPECT_FALSE(test::showsText(r, "Tidak terlihat"));
  EXPECT_TRUE(test::showsText(r, "0/0"));
  // This section comes from the "perbaiki" entries routes::rapor supplies when a test does not
  // replace them. The next case empties the list and the heading must go.
  EXPECT_TRUE(test::showsText(r, "Yang perlu diperbaiki"));
  EXPECT_TRUE(test::showsText(r, "dibaca 1 harakat, seharusnya 2"));
  back();

  r = open(routes::rapor({{"persen", nullptr}, {"kaidah", Json::array()}, {"perbaiki", Json::array()}}));
  // A null percentage means no ring at all, which keeps "not measured" apart from a ring at zero.
  // The summary then shrinks to the subtitle given on opening.
  EXPECT_EQ(r->ring(), nullptr);
  EXPECT_EQ(r->summaryLabel()->get_text(), "2 halaman \u00B7 Sesi");
  EXPECT_FALSE(test::showsText(r, "Yang perlu diperbaiki"));
  back();

  // Written out in full instead of built on routes::rapor, so none of the usual report fields are
  // there. The service's message is shown, followed by the screen's own hint.
  r = open({{"tartil", false}, {"pesan", "Sesi tanpa Mode Tartil"}});
  EXPECT_EQ(r->summaryLabel(), nullptr);
  EXPECT_TRUE(test::showsText(r, "Sesi tanpa Mode Tartil"));
  EXPECT_TRUE(
      test::showsText(r,
                      "Nyalakan Mode Tartil di kartu tugas untuk mendapat rapor seperti ini pada bacaan berikutnya."));
  back();

  r = open({{"detail", "Rapor tidak ditemukan"}}, 404);
  // On a 404 the service's detail is what the reader sees, so the screen needs no text of its own
  // for this case.
  EXPECT_TRUE(test::showsText(r, "Rapor tidak ditemukan"));
}

}  // namespace
}  // namespace td
