// The group screens' rules without a display: what a task offers, the filter and its texts, the
// shared progress, the small elements' measures and colours, the sheet's and the task detail's
// contents, the dialogs' checks and hints, the members' order and the consent card's buttons.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "api/models/assignments.h"
#include "api/models/groups.h"
#include "core/scheduler.h"
#include "fake_service/routes/routes.h"
#include "groups/add_task_dialog.h"
#include "groups/auto_divide_dialog.h"
#include "groups/explorer_state.h"
#include "groups/group_actions.h"
#include "groups/group_manage_screen.h"
#include "groups/group_members_screen.h"
#include "groups/group_tasks.h"
#include "groups/group_widgets.h"
#include "groups/khatam_history_state.h"
#include "groups/org_consent_card.h"
#include "groups/task_detail_screen.h"
#include "groups/task_sheet.h"
#include "net/net.h"

namespace td {
namespace {

namespace routes = fake::routes;
using fake::Json;

// Tasks are built as service JSON and read through fromJson, so the tests below also depend on the
// models' parsing. Fields in extra, such as claimers or full, take the place of the route's
// defaults; the page bounds are both inclusive.
api::GroupTask task(int id, int first, int last, Json extra = Json::object()) {
  return api::GroupTask::fromJson(routes::groupTask(id, first, last, extra));
}
// The reader's name is made from the id, which is why uid 9 is expected as "R9" in the messages
// and in the sheet further down. extra adds the fields a test needs, such as persen or level.
Json claim(int uid, int first, int last, Json extra = Json::object()) {
  return routes::claimer(uid, "R" + std::to_string(uid), first, last, extra);
}
// The two roles are separate flags: a koordinator in these tests is also passed as a member. The
// parsed group owns its tasks, and the group id is 5 for each group made here.
api::GroupDetail group(bool member, bool koordinator, Json tasks = Json::array()) {
  return api::GroupDetail::fromJson(
      routes::groupDetail(5, "Halaqah", std::move(tasks), {{"is_member", member}, {"is_koordinator", koordinator}}));
}

// Six digits get the alpha FF, while eight bring their own, so "80A33A2A" stays half transparent.
// A leading # and surrounding blanks are dropped first. The signed inputs "-1" and "+a33a2a" must
// give green, although a plain strtoul-style conversion would accept them; more than eight digits
// fall back as well instead of being cut.
TEST(GroupColours, HexToColorReadsSixOrEightDigitsAndFallsBackToGreen) {
  const struct {
    std::optional<std::string> text;
    std::uint32_t argb;
  } cases[] = {
      {std::nullopt, 0xFF1F6B4A},  {"", 0xFF1F6B4A},
      {"zzzzzz", 0xFF1F6B4A},      {"#a33a2a", 0xFFA33A2A},
      {"a33a2a", 0xFFA33A2A},      {" # a33a2a ", 0xFFA33A2A},
      {"80A33A2A", 0x80A33A2A},    {"#80a33a2a", 0x80A33A2A},
      {"#FFA33A2A00", 0xFF1F6B4A}, {"1234567890abcdef1234", 0xFF1F6B4A},
      {"-1", 0xFF1F6B4A},          {"+a33a2a", 0xFF1F6B4A},
      {"#a33a2g", 0xFF1F6B4A},
  };
  for (const auto& c : cases) EXPECT_EQ(hexToColor(c.text).argb, c.argb) << c.text.value_or("(none)");
}

// The limit of 70 is tested on the unrounded value, so 69.9 is still gold even though it would
// read as 70%. NaN is not at or above any limit and therefore gets gold. The fill is the
// percentage divided by 100 and held to 0..1: 35 gives 0.35, 150 gives 1.
TEST(GroupColours, KhatamBarIsGreenFromSeventyAndFillsWithinBounds) {
  EXPECT_EQ(khatamBarColor(70), palette::green);
  EXPECT_EQ(khatamBarColor(69.9), palette::gold);
  EXPECT_EQ(khatamBarColor(std::nan("")), palette::gold);
  EXPECT_DOUBLE_EQ(khatamBarFill(150), 1.0);
  EXPECT_DOUBLE_EQ(khatamBarFill(-5), 0.0);
  EXPECT_DOUBLE_EQ(khatamBarFill(35), 0.35);
}

// At most three circles are drawn, and they overlap. With a diameter of 28 the expected width is
// 28 + 2 × 17.36 = 62.72, so each further circle adds 62% of a diameter. One circle has no
// overlap, and its width is the plain diameter, 32 for size 14.
TEST(ClaimerStackMeasures, ThreeOfFiveOneIsItsDiameterNoneTakesNoSpace) {
  const auto five = claimerStackGeometry(5, 12);
  EXPECT_EQ(five.shown, 3u);
  EXPECT_DOUBLE_EQ(five.diameter, 28);
  EXPECT_NEAR(five.width, 62.72, 1e-9);
  EXPECT_DOUBLE_EQ(claimerStackGeometry(1, 14).width, 32);
  EXPECT_DOUBLE_EQ(claimerStackGeometry(0, 12).width, 0);
  EXPECT_DOUBLE_EQ(claimerStackGeometry(0, 12).height, 0);
}

// The rows fix the order of the questions: not a member gives no action, an own claim gives baca,
// a full task gives nothing, someone else's claim gives bantu, and an unclaimed task gives ambil.
// Asking about "full" before the own claim would stop readers from opening a task they already
// hold.
TEST(TaskActions, ActionForMemberClaimFullAndReaders) {
  const Json mine = Json::array({claim(7, 1, 3)}), others = Json::array({claim(9, 1, 3)});
  const struct {
    bool member;
    Json claimers;
    bool full;
    std::int64_t me;
    std::optional<TaskAction> expected;
  } cases[] = {
      {false, Json::array(), false, 7, std::nullopt},
      {false, mine, false, 7, std::nullopt},
      {true, mine, true, 7, TaskAction::baca},  // the own claim wins over "full"
      {true, mine, false, 7, TaskAction::baca},
      {true, others, true, 7, std::nullopt},
      {true, others, false, 7, TaskAction::bantu},
      {true, Json::array(), false, 7, TaskAction::ambil},
      {true, Json::array(), true, 7, std::nullopt},
      {true, mine, false, -1, TaskAction::bantu},  // no stored id: the claim is not the user's
  };
  for (const auto& c : cases) {
    const auto t = task(1, 1, 3, {{"claimers", c.claimers}, {"full", c.full}});
    // The failure text carries the row's inputs, since the table has no names for its rows. The
    // group is made without the koordinator flag, so the expected actions rest on membership
    // alone.
    EXPECT_EQ(actionFor(group(c.member, false), t, c.me), c.expected)
        << c.member << " " << c.claimers.dump() << " full " << c.full << " me " << c.me;
  }
  EXPECT_EQ(actionLabel(TaskAction::bantu), "Bantu");
  EXPECT_EQ(sheetActionLabel(TaskAction::ambil), "Ambil tugas");
  EXPECT_EQ(sheetActionLabel(TaskAction::bantu), "Bantu baca");
}

// The four tasks cover the cases for user 7: task 1 is full but the user's own, task 2 is full
// with another reader, task 3 has another reader and room left, task 4 is free. Only task 2 offers
// the user nothing, so the filter leaves 1, 3 and 4.
TEST(TaskActions, FilterShowsWhatTheUserCanDoAndTheEmptyTexts) {
  const Json tasks = Json::array(
      {routes::groupTask(1, 1, 1, {{"claimers", Json::array({claim(7, 1, 1)})}, {"full", true}}),
       routes::groupTask(2, 2, 2, {{"claimers", Json::array({claim(9, 2, 2)})}, {"full", true}}),
       routes::groupTask(3, 3, 3, {{"claimers", Json::array({claim(9, 3, 3)})}}), routes::groupTask(4, 4, 4)});
  // shownTasks hands back pointers, and the groups passed to it below are temporaries. The ids are
  // copied out within the same full expression, while the group still lives; keeping the pointer
  // list for a later statement would leave it dangling.
  auto ids = [](const std::vector<const api::GroupTask*>& shown) {
    std::vector<std::int64_t> out;
    for (auto* t : shown) out.push_back(t->id);
    return out;
  };
  EXPECT_EQ(ids(shownTasks(group(true, false, tasks), true, 7)), (std::vector<std::int64_t>{1, 3, 4}));
  EXPECT_EQ(ids(shownTasks(group(true, false, tasks), false, 7)), (std::vector<std::int64_t>{1, 2, 3, 4}));
  // For an outsider no task has an action, so applying the filter would empty the list. It is
  // ignored instead, and the whole list stays readable.
  EXPECT_EQ(ids(shownTasks(group(false, false, tasks), true, 7)), (std::vector<std::int64_t>{1, 2, 3, 4}));
  const Json othersFull = Json::array({tasks[1]});
  EXPECT_TRUE(shownTasks(group(true, false, othersFull), true, 7).empty());

  // The first flag picks the koordinator's wording, the second says that a khatam period came
  // before. Without an earlier period both roles read the same text; the role matters only once
  // there is one.
  EXPECT_EQ(emptyTasksText(true, false), "Belum ada tugas baca.");
  EXPECT_EQ(emptyTasksText(false, false), "Belum ada tugas baca.");
  EXPECT_EQ(emptyTasksText(true, true), "Mulai periode khatam baru dengan membuat tugas.");
  EXPECT_EQ(emptyTasksText(false, true), "Tunggu koordinator membuat tugas baru.");
}

// A claim adds its percentage of its own pages, and the sum is divided by the task's pages.
// Claiming 1 to 5 of ten pages at 100% gives 5 / 10 = 0.5, while two readers at 80% of ten pages
// give 16 / 10, held to 1. A null percentage counts as 0, and a task whose last page lies before
// its first gives 0 instead of a division by zero.
TEST(TaskProgress, EachClaimCountsWithItsPagesAndTheBarNeverPassesFull) {
  const struct {
    Json claimers;
    int first, last;
    double expected;
  } cases[] = {
      {Json::array({claim(1, 1, 10, {{"persen", 50.0}})}), 1, 10, 0.5},
      {Json::array({claim(1, 1, 10, {{"persen", 80.0}}), claim(2, 1, 10, {{"persen", 80.0}})}), 1, 10, 1.0},
      {Json::array({claim(1, 1, 10, {{"persen", nullptr}})}), 1, 10, 0.0},
      {Json::array({claim(1, 1, 5, {{"persen", 100.0}})}), 1, 10, 0.5},
      {Json::array(), 1, 10, 0.0},
      {Json::array({claim(1, 5, 5, {{"persen", 100.0}})}), 5, 4, 0.0},  // no pages at all
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(taskFrac(task(1, c.first, c.last, {{"claimers", c.claimers}})), c.expected) << c.claimers.dump();
}

// Reals past every integer, as a service may send them: the models keep a percentage, a count past
// the integer range fails its answer, and every text made of a percentage is a bounded whole number
// (casting a double past the range is undefined: the sanitizer stops the test).
TEST(ServiceNumbers, PercentagesPastEveryIntegerShowBounded) {
  // The expected whole numbers are held to one thousand million either way, and halves round away
  // from zero: 69.5 gives 70 and -0.5 gives -1. 9.3e18 is chosen because it lies just past the
  // largest 64-bit integer, about 9.22e18, while 1e308 is close to the largest double.
  const struct {
    const char* value;
    std::string whole;
  } rows[] = {
      {"1e308", "1000000000"},  {"-1e308", "-1000000000"},
      {"9.3e18", "1000000000"}, {"-9.3e18", "-1000000000"},
      {"69.5", "70"},           {"-0.5", "-1"},
      {"49.4", "49"},
  };
  // The literals go through the JSON parser as text, the way an answer arrives, so the reading of
  // the number is tested together with its display.
  auto parsed = [](const std::string& text) { return json::parse(text); };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.value);
    const std::string v = r.value;
    const auto summary = api::GroupSummary::fromJson(
        parsed(R"({"id":1,"anggota":12,"tugas":3,"khatam_persen":)" + v + "}"));
    EXPECT_EQ(groupMetaLine(summary), "12 anggota \u00B7 " + r.whole + "% khatam");
    // The same value stands in the cycle and in one of its readers, because the two percentages
    // are read separately and both end up in texts.
    const auto cycle = api::KhatamCycle::fromJson(
        parsed(R"({"id":1,"cycle_number":4,"percent":)" + v + R"(,"summary":[{"user_id":7,"percent":)" + v + "}]}"));
    EXPECT_EQ(KhatamHistoryScreenState::sheetTitle(cycle), "Periode #4 \u00B7 " + r.whole + "%");
    EXPECT_EQ(wholePercent(cycle.summary.at(0).percent), r.whole);
    const auto detail = api::GroupDetail::fromJson(
        parsed(R"({"id":5,"anggota":2,"tugas":[],"khatam_persen":)" + v + "}"));
    EXPECT_EQ(wholePercent(detail.khatamPersen), r.whole);
    const auto claimed = task(4, 4, 4, {{"claimers", Json::array({claim(9, 4, 4, {{"persen", parsed(v)}})})}});
    EXPECT_EQ(percentText(*claimed.claimers.at(0).persen), r.whole + "%");
    const auto reader = api::TaskReader::fromJson(parsed(R"({"uid":9,"persen":)" + v + "}"));
    EXPECT_EQ(percentText(reader.persen), r.whole + "%");
  }
  // A count is an integer or fails the answer.
  for (const char* v : {"1e308", "-1e308", "9.3e18"}) {
    SCOPED_TRACE(v);
    EXPECT_THROW(api::KhatamCycle::fromJson(
                     parsed(std::string(R"({"id":1,"cycle_number":4,"participant_count":)") + v + "}")),
                 json::ParseError);
    // The other fields here are valid integers, so the oversized anggota is what makes the parse
    // throw. The throw matters: a count that was silently bounded would look like a real number of
    // members.
    EXPECT_THROW(api::GroupSummary::fromJson(parsed(std::string(R"({"id":1,"tugas":3,"anggota":)") + v + "}")),
                 json::ParseError);
  }
}

TEST(TaskTexts, TitlesPagesSubtitleMessagesAndShareTexts) {
  // The base address is global to the process and the share texts start with it. The checks up to
  // the reset are EXPECTs, which carry on after a failure, so the reset is still reached and later
  // tests do not inherit this address. An ASSERT in between could skip it.
  setBaseUrl("https://tadarima.id");
  const auto onePage = task(31, 5, 5);
  const auto surah = task(32, 2, 3, {{"surah_start", 2}, {"ayah_start", 1}, {"surah_end", 2}, {"ayah_end", 16}});
  // Without a surah range the title falls back to the pages, and a single page is written as one
  // number. This is also why the delete message below names "Halaman 5" twice, once as the title
  // and once as the pages.
  EXPECT_EQ(taskTitle(onePage), "Halaman 5");
  EXPECT_EQ(taskPages(task(1, 5, 7)), "Halaman 5\u20137");
  EXPECT_EQ(taskTitle(surah), "Al-Baqarah 1\u201316");
  // The range counts only when its four fields are present; here ayah_end is missing, so such a
  // task would be titled by its pages.
  EXPECT_FALSE(hasSurahRange(task(1, 1, 1, {{"surah_start", 2}, {"ayah_start", 1}, {"surah_end", 2}})));
  EXPECT_EQ(deleteTaskMessage(onePage), "Tugas Halaman 5 (Halaman 5) akan dihapus. Klaim di dalamnya ikut hilang.");
  // Unlike a task's page text, this message writes both ends of the share even when they are
  // equal, hence 3–3.
  EXPECT_EQ(kickMessage(api::Claimer::fromJson(claim(9, 3, 3))),
            "R9 akan dikeluarkan dari tugas ini. Jatah bacaannya (Halaman 3\u20133) kembali terbuka untuk orang lain.");
  EXPECT_EQ(taskShareText(surah), "Tugas baca di Tadarima: Al-Baqarah 1\u201316 \U0001F4D6\nhttps://tadarima.id/t/32");
  EXPECT_EQ(groupShareText(21), "Ikut khatam bareng di grup ngaji Tadarima \U0001F4D6\nhttps://tadarima.id/g/21");
  setBaseUrl(std::nullopt);

  // A group that has not finished a khatam yet shows only its member count; the second part
  // appears from a count of 1.
  auto g = group(true, false);
  g.anggota = 8;
  EXPECT_EQ(groupSubtitle(g), "8 anggota");
  g.khatamCount = 1;
  EXPECT_EQ(groupSubtitle(g), "8 anggota \u00B7 khatam 1 kali");
}

TEST(TaskSheetContent, WhatEachRoleSees) {
  const auto noReader = task(1, 1, 1, {{"note", "Baca pelan"}});
  const auto readers = task(2, 2, 2,
                            {{"claimers", Json::array({claim(9, 2, 2, {{"persen", 49.5}, {"level", 0}}),
                                                       claim(7, 2, 2, {{"persen", nullptr}, {"level", 20}})})}});
  const auto othersOnly = task(3, 3, 3, {{"claimers", Json::array({claim(9, 3, 3)})}, {"full", true}});

  // An outsider may see who reads, but gets none of the controls, even though user 7 is among
  // these readers. The "no readers" line is also kept from outsiders, as the next check but one
  // shows.
  auto outsider = taskSheetModel(group(false, false), readers, std::nullopt, false, 7);
  EXPECT_EQ(outsider.readers.size(), 2u);
  EXPECT_FALSE(outsider.kick || outsider.unclaim || outsider.remove || outsider.action);
  EXPECT_FALSE(taskSheetModel(group(false, false), noReader, std::nullopt, false, 7).noReaders);

  auto fresh = taskSheetModel(group(true, false), noReader, TaskAction::ambil, false, 7);
  EXPECT_EQ(fresh.note, "Baca pelan");
  EXPECT_EQ(fresh.noReaders, "Belum ada pembaca");
  EXPECT_EQ(fresh.action, "Ambil tugas");
  EXPECT_FALSE(fresh.unclaim || fresh.remove);
  // The sheet does not work out the action itself: it is passed in, and an empty one leaves the
  // sheet without a main button.
  EXPECT_EQ(taskSheetModel(group(true, false), othersOnly, std::nullopt, false, 7).action, std::nullopt);

  // The readers keep the order of the claims, so index 1 is user 7. A null percentage stays absent
  // instead of reading "0%", and 49.5 rounds up to "50%". Leaving is offered because the task is
  // the user's own; removing other readers also needs the koordinator role.
  auto mine = taskSheetModel(group(true, false), readers, TaskAction::baca, true, 7);
  EXPECT_EQ(mine.readers[1].name, "Kamu");
  EXPECT_EQ(mine.readers[0].name, "R9");
  EXPECT_EQ(mine.readers[0].percent, "50%");
  EXPECT_EQ(mine.readers[1].percent, std::nullopt);
  EXPECT_TRUE(mine.unclaim);
  EXPECT_EQ(mine.action, "Baca");
  EXPECT_FALSE(mine.kick);

  auto koordinator = taskSheetModel(group(true, true), readers, TaskAction::baca, true, 7);
  EXPECT_TRUE(koordinator.kick);
  EXPECT_TRUE(koordinator.remove);
  // Without a stored id nobody is "Kamu" and there is nothing to leave.
  auto anonymous = taskSheetModel(group(true, false), readers, TaskAction::bantu, false, -1);
  EXPECT_EQ(anonymous.readers[1].name, "R7");
  EXPECT_FALSE(anonymous.unclaim);

  // A service value far past any percentage reads as a bounded number, never a failed conversion.
  EXPECT_EQ(taskSheetModel(group(true, false),
                           task(4, 4, 4, {{"claimers", Json::array({claim(9, 4, 4, {{"persen", 1e300}})})}}),
                           TaskAction::bantu, false, 7)
                .readers[0]
                .percent,
            "1000000000%");

  EXPECT_EQ(levelName(0), "Percik");
  EXPECT_EQ(levelName(20), "Puncak Cahaya");
  EXPECT_EQ(levelName(9), "Galaksi");
}

// Pages 12 to 14 make three pages, which is where the "dari 3 halaman" in the expected lines comes
// from. Each test changes only the fields it names in extra.
api::TugasItem tugas(Json extra) { return api::TugasItem::fromJson(routes::tugasItem(40, 12, 14, extra)); }

TEST(TaskDetailContent, ProgressStateButtonTartilAndReaders) {
  // Three parts are decided separately. Progress: selesai forces 100% over a persen of 60,
  // otherwise persen is held to 0..1. State line: gagal wins even over selesai and is the only
  // status here shown as an error. Button: selesai gives "Baca ulang", any progress "Lanjut baca",
  // none "Mulai baca"; a persen of 150 fills the bar but does not count as finished. A time in the
  // due date is dropped, and text that is no date is shown as received.
  const struct {
    Json extra;
    double fraction;
    std::string percentLine, stateLine;
    bool error;
    std::string button;
  } cases[] = {
      {{{"selesai", true}, {"persen", 60.0}, {"hal_selesai", 3}, {"due_date", "2026-03-07"}},
       1,
       "100% \u00B7 3 dari 3 halaman",
       "Selesai",
       false,
       "Baca ulang"},
      {{{"status", "gagal"}, {"persen", 25.0}, {"hal_selesai", 1}, {"due_date", "2026-03-07"}},
       0.25,
       "25% \u00B7 1 dari 3 halaman",
       "Lewat tenggat \u00B7 Sabtu, 7 Mar 2026",
       true,
       "Lanjut baca"},
      {{{"status", "gagal"}, {"selesai", true}, {"due_date", "2026-03-07"}},
       1,
       "100% \u00B7 0 dari 3 halaman",
       "Lewat tenggat \u00B7 Sabtu, 7 Mar 2026",
       true,
       "Baca ulang"},
      {{{"persen", 150.0}, {"due_date", "2026-03-07T23:30:00"}},
       1,
       "100% \u00B7 0 dari 3 halaman",
       "Tenggat Sabtu, 7 Mar 2026",
       false,
       "Lanjut baca"},
      {{{"persen", 0.0}, {"due_date", "besok"}}, 0, "0% \u00B7 0 dari 3 halaman", "Tenggat besok", false, "Mulai baca"},
      {{{"persen", 49.5}, {"due_date", "2026-03-07"}},
       0.495,
       "50% \u00B7 0 dari 3 halaman",
       "Tenggat Sabtu, 7 Mar 2026",
       false,
       "Lanjut baca"},
  };
  for (const auto& c : cases) {
    const auto v = taskDetailView(tugas(c.extra), "Halaqah", 7);
    // The bar keeps the exact fraction while the text is rounded: 49.5 gives 0.495 here and "50%"
    // in the line below.
    EXPECT_DOUBLE_EQ(v.fraction, c.fraction) << c.extra.dump();
    EXPECT_EQ(v.percentLine, c.percentLine) << c.extra.dump();
    EXPECT_EQ(v.stateLine, c.stateLine) << c.extra.dump();
    EXPECT_EQ(v.stateIsError, c.error) << c.extra.dump();
    EXPECT_EQ(v.stateColor, c.error ? palette::errorRed : palette::green) << c.extra.dump();
    EXPECT_EQ(v.buttonLabel, c.button) << c.extra.dump();
  }
  const auto v = taskDetailView(tugas({}), "Halaqah", 7);
  EXPECT_EQ(v.heading, "Al-Baqarah 1\u201316");
  EXPECT_EQ(v.subtitle, "Halaman 12\u201314 \u00B7 Halaqah");

  // The koordinator's requirement takes precedence over an earlier score, so the 70 does not
  // appear in the text.
  EXPECT_EQ(taskDetailView(tugas({{"tartil_required", true}, {"tartil_persen", 70}}), "", 7).tartilSubtitle,
            "Diwajibkan koordinator");
  EXPECT_EQ(taskDetailView(tugas({}), "", 7).tartilSubtitle, "Cek tajwid saat membaca");
  EXPECT_EQ(taskDetailView(tugas({{"tartil_persen", 82}}), "", 7).tartilSubtitle,
            "Cek tajwid \u00B7 terakhir 82% tepat");

  const Json two = Json::array({{{"uid", 7}, {"name", "Ani"}, {"color", "#B4820A"}, {"persen", 40.4}},
                                {{"uid", 9}, {"name", "Siti"}, {"color", "#B56F86"}, {"persen", 30.5}}});
  // Halves round up in the readers' list too: 40.4 gives "40%" and 30.5 gives "31%". The name sent
  // for the user's own entry is replaced by "Kamu", matched by uid.
  const auto readers = taskDetailView(tugas({{"pembaca", two}}), "", 7).readers;
  ASSERT_EQ(readers.size(), 2u);
  EXPECT_EQ(readers[0].name, "Kamu");
  EXPECT_TRUE(readers[0].me);
  EXPECT_EQ(readers[0].dot, palette::green);  // the user's own mark, whatever colour is sent
  EXPECT_EQ(readers[0].percent, "40%");
  EXPECT_EQ(readers[1].name, "Siti");
  EXPECT_EQ(readers[1].dot, Color{0xFFB56F86});
  EXPECT_EQ(readers[1].percent, "31%");
  // With the user as the sole reader the list would only repeat the progress above it, so it comes
  // back empty.
  EXPECT_TRUE(taskDetailView(tugas({{"pembaca", Json::array({two[0]})}}), "", 7).readers.empty());
  // An id of -1 matches nobody, so the first reader keeps the name that was sent.
  EXPECT_EQ(taskDetailView(tugas({{"pembaca", two}}), "", -1).readers[0].name, "Ani");
}

// Pages must be plain digits within 1 to 604, with the first not after the last; equal ends make a
// one-page task. Surah mode asks only for a readable number in both fields, so even 0 passes. A
// number too long for an integer is invalid in both modes and must not wrap round into the allowed
// range.
TEST(AddTaskInput, ValidityTable) {
  const struct {
    bool surah;
    std::string a, b;
    bool valid;
  } cases[] = {
      {false, "1", "604", true},
      {false, "7", "7", true},
      {false, "0", "5", false},
      {false, "1", "605", false},
      {false, "9", "8", false},
      {false, "", "5", false},
      {false, "1", "", false},
      {false, "1", "99999999999999999999", false},
      {false, "99999999999999999999", "604", false},
      {false, "1", "1e3", false},
      {true, "0", "0", true},
      {true, "3", "", false},
      {true, "", "7", false},
      {true, "1", "99999999999999999999", false},
      {true, "9", "1", true},  // the service judges a range that ends before it starts
  };
  for (const auto& c : cases) {
    AddTaskDialogState s;
    s.surahMode = c.surah;
    (c.surah ? s.firstAyah : s.firstPage) = c.a;
    (c.surah ? s.lastAyah : s.lastPage) = c.b;
    EXPECT_EQ(s.valid(), c.valid) << c.surah << " " << c.a << " " << c.b;
    // result() is empty exactly where valid() is false in these rows, so a caller that checks the
    // result cannot send a refused input.
    EXPECT_EQ(s.result().has_value(), c.valid);
  }
}

TEST(AddTaskInput, ResultsKeepOnlyTheirModesFieldsAndTrimTheNote) {
  AddTaskDialogState s;
  s.firstPage = "3";
  s.lastPage = "4";
  s.note = "   ";
  s.due = {2027, 1, 5};
  auto pages = s.result();
  ASSERT_TRUE(pages);
  // The fields run first page, last page, surah start, ayah start, surah end, ayah end, note, due
  // date, tartil. A note of blanks becomes empty, and month and day are padded to two digits.
  EXPECT_EQ(*pages, (NewTask{3, 4, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "", "2027-01-05", false}));
  // The same state is switched over on purpose: the page fields still hold 3 and 4, and the result
  // must leave them out. Ayah 1 belongs to surah 2 and ayah 5 to surah 3, giving 2, 1, 3, 5.
  s.surahMode = true;
  s.surahStart = 2;
  s.surahEnd = 3;
  s.firstAyah = "1";
  s.lastAyah = "5";
  s.note = "  ulang  ";
  s.tartilRequired = true;
  EXPECT_EQ(*s.result(), (NewTask{std::nullopt, std::nullopt, 2, 1, 3, 5, "ulang", "2027-01-05", true}));
  // A fresh dialog: surah 1 in both rows, "Tambah" disabled until both ayah fields hold digits.
  AddTaskDialogState fresh;
  fresh.surahMode = true;
  EXPECT_EQ(fresh.surahStart, 1);
  EXPECT_EQ(fresh.surahEnd, 1);
  EXPECT_FALSE(fresh.valid());
}

// The local zone and the clock of one test, restored afterwards.
class ZoneAndClock {
public:
  // The old value is copied into a string before setenv, since the pointer from getenv may not
  // survive the change. tzset makes the C library take up the new zone. The clock then stands
  // still at epochMs, so today cannot change between two checks.
  ZoneAndClock(const char* zone, std::int64_t epochMs) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
    setEpochMillisSource([epochMs] { return epochMs; });
  }
  // A TZ that was not set before is removed again, which is not the same as setting it to some
  // value. tzset has to follow here too, or the test's zone would stay in use.
  ~ZoneAndClock() {
    if (old_)
      setenv("TZ", old_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
    setEpochMillisSource(nullptr);
  }

private:
  std::optional<std::string> old_;
};

TEST(DueDates, ThirtyAndFourHundredCalendarDaysAcrossAClockChange) {
  // Half past midnight in Berlin the day before the clocks go back (25 October): 30 × 24 h would
  // land on 22 November at 23:30, a day early; 30 calendar days are 23 November.
  {
    ZoneAndClock at("Europe/Berlin", 1792794600000);  // 2026-10-24T00:30:00+02:00
    EXPECT_EQ(ui::CalendarDate::today(), (ui::CalendarDate{2026, 10, 24}));
    EXPECT_EQ(defaultDueDate(), (ui::CalendarDate{2026, 11, 23}));
    // The picker opens at today and ends 400 calendar days later: 365 days lead to 24 October
    // 2027, and 35 more to 28 November.
    const auto args = dueDatePickerArgs(defaultDueDate());
    EXPECT_EQ(args.first, (ui::CalendarDate{2026, 10, 24}));
    EXPECT_EQ(args.last, (ui::CalendarDate{2027, 11, 28}));
    EXPECT_EQ(args.initial, (ui::CalendarDate{2026, 11, 23}));
    EXPECT_EQ(AddTaskDialogState().due, (ui::CalendarDate{2026, 11, 23}));
    EXPECT_EQ(AutoDivideDialogState(0).due, (ui::CalendarDate{2026, 11, 23}));
  }
  {
    // In UTC this moment is still 17:00 on 31 December 2026. A date taken from UTC would give 4
    // January after four days; the local date gives the 5th and also crosses the year.
    ZoneAndClock at("Asia/Jakarta", 1798736400000);  // 2027-01-01T00:00:00+07:00
    EXPECT_EQ(AddTaskDialogState::fmt(ui::CalendarDate::today().plusDays(4)), "2027-01-05");
  }
}

// The pages per task are rounded up: 604 / 40 = 15.1 is shown as 16, and 604 / 31 = 19.5 as 20. Up
// to 30 tasks the division follows whole juz, with separate texts for 1 and 30; above that it
// follows pages, which is why 604 is the largest count. A missing count or one outside 1 to 604
// has no hint.
TEST(AutoDivideInput, HintTable) {
  const struct {
    std::optional<std::int64_t> n;
    std::string hint;
  } cases[] = {
      {std::nullopt, ""},
      {0, ""},
      {605, ""},
      {30, "Tepat 1 juz per tugas, 30 tugas."},
      {40, "40 tugas, 604 halaman dibagi rata (~16 halaman/tugas)."},
      {604, "604 tugas, 604 halaman dibagi rata (~1 halaman/tugas)."},
      {302, "302 tugas, 604 halaman dibagi rata (~2 halaman/tugas)."},
      {31, "31 tugas, 604 halaman dibagi rata (~20 halaman/tugas)."},
      {1, "1 tugas, tiap tugas seluruh 30 juz."},
      {2, "2 tugas, tiap tugas beberapa juz utuh."},
      {29, "29 tugas, tiap tugas beberapa juz utuh."},
  };
  for (const auto& c : cases) EXPECT_EQ(autoDivideHint(c.n), c.hint) << c.n.value_or(-1);
}

TEST(AutoDivideInput, StartReplaceAndResult) {
  // The constructor takes the number of active tasks, and replacing starts switched on only when
  // there are some. The count of parts starts at 30, one juz each, and is held as text because it
  // is an input field.
  AutoDivideDialogState none(0);
  EXPECT_EQ(none.parts, "30");
  EXPECT_TRUE(none.valid());
  EXPECT_FALSE(none.replace);
  EXPECT_EQ(none.replaceLine(), "Belum ada tugas aktif.");
  none.replace = true;  // whatever the box showed: nothing to replace
  EXPECT_FALSE(none.result()->replace);

  AutoDivideDialogState twelve(12);
  EXPECT_TRUE(twelve.replace);
  EXPECT_EQ(twelve.replaceLine(), "12 tugas aktif akan diganti.");
  // With active tasks the user's choice is kept, so the new tasks can also be added beside the old
  // ones.
  twelve.replace = false;
  EXPECT_FALSE(twelve.result()->replace);
  for (const char* bad : {"0", "605", "", "99999999999999999999"}) {
    twelve.parts = bad;
    EXPECT_FALSE(twelve.valid()) << bad;
    EXPECT_EQ(twelve.hint(), "") << bad;
  }
}

TEST(ManageTexts, ReplaceQuestionAndResult) {
  // Mind the order of the arguments: the question takes the old tasks first and the new parts
  // second, while the result text takes the created tasks first and the replaced ones second.
  EXPECT_EQ(replaceAllMessage(12, 30),
            "Semua 12 tugas aktif akan dihapus dan diganti 30 bagian baru.\n\nTugas periode khatam yang sudah "
            "diarsipkan tetap aman.");
  EXPECT_EQ(autoDivideResultText(30, 12), "30 tugas dibuat, 12 tugas lama diganti.");
  EXPECT_EQ(autoDivideResultText(30, 0), "30 tugas dibuat.");
}

// The role alone decides the list; is_creator only moves someone forward among the koordinators.
// So 3 and 6 come before 1 and 4, each pair in the received order, while 5 is a creator but stays
// between 2 and 7 with the ordinary members. Member 7 has only an id: a missing role counts as
// ordinary, and the name falls back to "Anggota".
TEST(MemberOrder, KoordinatorsCreatorsFirstStableAndTheRestAsReceived) {
  std::vector<api::GroupMemberLite> list;
  for (const Json& m : {routes::member(1, "A", "koordinator"), routes::member(2, "B", "anggota"),
                        routes::merged(routes::member(3, "C", "koordinator"), {{"is_creator", true}}),
                        routes::member(4, "D", "koordinator"),
                        routes::merged(routes::member(5, "E", "anggota"), {{"is_creator", true}}),
                        routes::merged(routes::member(6, "F", "koordinator"), {{"is_creator", true}}), Json{{"id", 7}}})
    list.push_back(api::GroupMemberLite::fromJson(m));
  std::vector<std::int64_t> k, o;
  for (const auto& m : koordinatorsOf(list)) k.push_back(m.id);
  for (const auto& m : ordinaryMembersOf(list)) o.push_back(m.id);
  EXPECT_EQ(k, (std::vector<std::int64_t>{3, 6, 1, 4}));
  EXPECT_EQ(o, (std::vector<std::int64_t>{2, 5, 7}));
  EXPECT_EQ(list.back().displayName, "Anggota");
}

TEST(ConsentCardContent, StatesButtonsAndCalls) {
  // A null consent means that the user has not decided yet, which differs from a consent whose
  // report is false. A null org leaves the group without a name for its organisation, and the
  // title then uses a general wording.
  auto detail = [](Json consent, Json org = nullptr) {
    return api::GroupDetail::fromJson(
        routes::groupDetail(5, "Kantor", Json::array(),
                            {{"org_reporting", true}, {"org_name", org}, {"consent", consent}}));
  };
  using Look = ConsentButton::Look;
  EXPECT_EQ(consentTitle(detail(nullptr)), "Pelaporan ke organisasi grup ini");
  EXPECT_EQ(consentTitle(detail(nullptr, "PT Maju")), "Pelaporan ke PT Maju");

  const auto undecided = consentPart(detail(nullptr));
  EXPECT_FALSE(undecided.text || undecided.note);
  // The size is asserted because the buttons are indexed right after; going on with a shorter list
  // would read past its end.
  ASSERT_EQ(undecided.buttons.size(), 3u);
  EXPECT_EQ(undecided.buttons[0].label, "Setuju");
  EXPECT_EQ(undecided.buttons[0].look, Look::emphasised);
  // Judged by the buttons, the three flags are withdraw, report and tartil. Refusing and
  // withdrawing both send report and tartil as false and differ only in the first flag.
  EXPECT_EQ(undecided.buttons[0].call, (ConsentCall{false, true, false}));
  EXPECT_EQ(undecided.buttons[1].label, "Setuju + skor Tartil");
  EXPECT_EQ(undecided.buttons[1].call, (ConsentCall{false, true, true}));
  EXPECT_EQ(undecided.buttons[2].label, "Tidak");
  EXPECT_EQ(undecided.buttons[2].call, (ConsentCall{false, false, false}));

  const std::string note =
      "Pencabutan berlaku seketika: permintaan berikutnya dari sistem organisasi sudah tidak menyertakan Anda.";
  const auto agreed = consentPart(detail({{"report", true}}));  // tartil absent counts as off
  EXPECT_EQ(agreed.text, "Anda menyetujui pelaporan (tanpa skor Mode Tartil).");
  ASSERT_EQ(agreed.buttons.size(), 2u);
  EXPECT_EQ(agreed.buttons[0].label, "Izinkan skor Tartil juga");
  // A call carries the whole decision, not just the change: switching the Tartil score on or off
  // repeats report as true, since leaving it false would refuse the reporting.
  EXPECT_EQ(agreed.buttons[0].call, (ConsentCall{false, true, true}));
  EXPECT_EQ(agreed.buttons[1].label, "Cabut persetujuan");
  EXPECT_EQ(agreed.buttons[1].call, (ConsentCall{true, false, false}));
  EXPECT_EQ(agreed.note, note);

  const auto withTartil = consentPart(detail({{"report", true}, {"tartil", true}}));
  EXPECT_EQ(withTartil.text, "Anda menyetujui pelaporan termasuk skor Mode Tartil.");
  EXPECT_EQ(withTartil.buttons[0].label, "Hentikan skor Tartil");
  EXPECT_EQ(withTartil.buttons[0].call, (ConsentCall{false, true, false}));

  // After a refusal the only way on is to agree, and that button leaves the Tartil score off, so
  // it has to be allowed in a further step. The note stays, unlike in the undecided state.
  const auto declined = consentPart(detail({{"report", false}, {"tartil", nullptr}}));
  EXPECT_EQ(declined.text, "Anda menolak pelaporan. Data Anda tidak dibaca organisasi.");
  ASSERT_EQ(declined.buttons.size(), 1u);
  EXPECT_EQ(declined.buttons[0].label, "Berubah pikiran: setuju");
  EXPECT_EQ(declined.buttons[0].call, (ConsentCall{false, true, false}));
  EXPECT_EQ(declined.note, note);
}

}  // namespace
}  // namespace td
