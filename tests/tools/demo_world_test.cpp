// The demo world serves the whole Mushaf, and tells the truth about reading: what the demo
// account's coverage uploads report stays read in every answer that shows progress (the task on
// the home tab and its page, the page progress, the covered words a new session starts from, the
// group's khatam). Its social side answers the app's own clients: direct messages live on both
// ends' sockets, the inbox paged and read, the notification preferences, the leaderboards with
// their public profiles. A group made, a period closed and an invitation answered change what the
// world serves afterwards, and its closed periods hold every kind the history screen draws.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "alignment/align_graph.h"
#include "alignment/model_store.h"
#include "alignment/mushaf_tokens.h"
#include "alignment/tajwid_map.h"
#include "api/base.h"
#include "api/dm.h"
#include "api/dm_socket.h"
#include "api/groups.h"
#include "api/khatam.h"
#include "api/notifications.h"
#include "api/org.h"
#include "api/personal.h"
#include "api/profile.h"
#include "auth/auth.h"
#include "core/errors.h"
#include "core/paths.h"
#include "demo_speech.h"
#include "mushaf/page_layout.h"
#include "net/net.h"
#include "support/loop.h"
#include "support/temp_dir.h"
#include "synth_model.h"
#include "world.h"
#include "world_mushaf.h"
#include "world_photos.h"

namespace td {
namespace {

// The demo world on a fake service, the application's base URL on it, and the demo user signed in
// with a folder of its own; the base URL goes when it does.
struct SignedInDemo {
  fake::FakeService fake;
  demo::World world{fake};
  test::TempDir dir;
  Auth auth = [this] {
    demo::installAll(world);
    setBaseUrl(fake.baseUrl());
    Auth a = test::await(Auth::load(Prefs::Options{dir.path(), Prefs::Secrets::kOff}));
    test::await(a.save("demo-token-7", 7, "Demo Tadarima"));
    return a;
  }();
  ~SignedInDemo() { setBaseUrl(std::nullopt); }
};

const api::TugasItem* taskIn(const std::vector<api::TugasGroup>& groups, std::int64_t id) {
  for (const auto& g : groups)
    for (const auto& t : g.tugas)
      if (t.id == id) return &t;
  return nullptr;
}

// A session's one upload that heard every word of pages first..last.
api::CoverageUpload readingOf(int first, int last, const std::string& uuid) {
  api::CoverageUpload upload;
  upload.pageStart = first;
  upload.pageEnd = last;
  upload.clientUuid = uuid;
  upload.final = true;
  const auto words = test::await(api::fetchWordIds(first, last));
  for (std::size_t i = 0; i < words.size(); ++i) upload.hits.push_back({words.at(i), 100, 0.9});
  return upload;
}

// The first page of every surah in the printed 604-page Mushaf.
constexpr int kSurahPage[115] = {0,   1,   2,   50,  77,  106, 128, 151, 177, 187, 208, 221, 235, 249, 255, 262, 267,
                                 282, 293, 305, 312, 322, 332, 342, 350, 359, 367, 377, 385, 396, 404, 411, 415, 418,
                                 428, 434, 440, 446, 453, 458, 467, 477, 483, 489, 496, 499, 502, 507, 511, 515, 518,
                                 520, 523, 526, 528, 531, 534, 537, 542, 545, 549, 551, 553, 554, 556, 558, 560, 562,
                                 564, 566, 568, 570, 572, 574, 575, 577, 578, 580, 582, 583, 585, 586, 587, 587, 589,
                                 590, 591, 591, 592, 593, 594, 595, 595, 596, 596, 597, 597, 598, 598, 599, 599, 600,
                                 600, 601, 601, 601, 602, 602, 602, 603, 603, 603, 604, 604, 604};

Task<PageLayoutPtr> layoutOf(int page) {
  auto pending = fetchPageLayout(page);
  co_return co_await pending;
}

TEST(DemoWorld, ServesTheWholeMushafAndItsReferences) {
  fake::FakeService fake;
  demo::World world{fake};
  world.data["tone_model"] = true;  // the tone references give every word a rule
  demo::installAll(world);
  setBaseUrl(fake.baseUrl());
  clearLayoutCacheForTesting();

  // Every page through the application's own request and parse.
  std::int64_t nextId = 1;
  int surah = 1, ayah = 0;  // the last verse met
  std::map<int, int> surahStartPage;
  for (int page = 1; page <= 604; ++page) {
    SCOPED_TRACE(page);
    const PageLayoutPtr layout = test::await(layoutOf(page), test::kLongTask);
    ASSERT_EQ(layout->page, page);
    ASSERT_FALSE(layout->words.empty());
    for (const auto& item : layout->words) {
      EXPECT_GE(item.line, 1);
      EXPECT_LE(item.line, 15);
      // Verses in order, each on one page only: a verse goes on, or the next one starts.
      const bool same = item.surah == surah && item.ayah == ayah;
      const bool next = (item.surah == surah && item.ayah == ayah + 1) || (item.surah == surah + 1 && item.ayah == 1);
      ASSERT_TRUE(same || (next && item.wordId)) << item.surah << ":" << item.ayah << " after " << surah << ":" << ayah;
      if (!same && item.ayah == 1) surahStartPage[item.surah] = page;
      surah = item.surah;
      ayah = item.ayah;
      if (item.wordId) ASSERT_EQ(*item.wordId, nextId++);
    }
    // A surah that begins here has its heading above its first line.
    for (const auto& [s, line] : layout->surahStartLines()) EXPECT_EQ(surahStartPage[s], page) << "surah " << s;
  }
  EXPECT_EQ(nextId - 1, 77429);
  EXPECT_EQ(surah, 114);
  EXPECT_EQ(ayah, 6);
  for (int s = 1; s <= 114; ++s) EXPECT_EQ(surahStartPage[s], kSurahPage[s]) << "surah " << s;

  // The pages the demo has always served keep their words and lines.
  struct Kept {
    int page;
    std::int64_t first, last;
    std::set<std::int64_t> lines;
  } kept[] = {{1, 1, 29, {2, 3, 4, 5, 6, 7, 8}},
              {2, 30, 65, {3, 4, 5, 6, 7, 8, 9}},
              {604, 77372, 77429, {2, 3, 6, 7, 8, 11, 12, 13, 14}}};
  for (const auto& k : kept) {
    const auto layout = test::await(layoutOf(k.page));
    std::set<std::int64_t> lines;
    for (const auto& [line, items] : layout->byLine()) lines.insert(line);
    EXPECT_EQ(lines, k.lines) << k.page;
    EXPECT_EQ(layout->words.front().wordId, k.first);
    EXPECT_EQ(std::prev(layout->words.end(), 2)->wordId, k.last) << "before the last verse's sign";
  }

  // The references name every word id.
  const auto tokens = test::await(MushafTokens::download(fake.baseUrl()), test::kLongTask);
  const auto tajwid = test::await(TajwidMap::download(fake.baseUrl()), test::kLongTask);
  ASSERT_EQ(tokens.wordCount(), 77429u);
  ASSERT_EQ(tajwid.wordCount(), 77429u);
  for (std::int64_t id = 1; id <= 77429; ++id) {
    ASSERT_TRUE(tokens.words.count(id) && !tokens.words.at(id).empty()) << id;
    ASSERT_TRUE(tajwid.words.count(id)) << id;
  }

  clearLayoutCacheForTesting();
  setBaseUrl(std::nullopt);
}

// By default the demo serves the speech model trained on espeak-ng's voice with the references made
// from the same phonemes at setup; --tone-model serves the synthetic model. Both downloads pass the
// model store's check of the model they are.
TEST(DemoWorld, ServesTheTrainedModelByDefaultAndTheToneModelOnRequest) {
  const auto dir = std::filesystem::temp_directory_path() / ("td-demo-model-" + std::to_string(::getpid()));
  struct Case {
    bool tones;
    const char* model;
  } cases[] = {{false, TD_SPEECH_MODEL_PATH}, {true, TD_SYNTH_MODEL_PATH}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    setAppSupportDirectory(dir.string());
    fake::FakeService fake;
    demo::World world{fake};
    world.data["tone_model"] = c.tones;
    demo::installAll(world);
    ModelStore::setBaseUrlSource([&] { return fake.baseUrl(); });
    ModelStore::setExpectedDigest(test::await(ModelStore::sha256OfFile(c.model)));
    ModelStore::setExpectedSize(static_cast<std::int64_t>(std::filesystem::file_size(c.model)));
    const std::string path = test::await(ModelStore::ensure(), test::kLongTask);
    EXPECT_EQ(std::filesystem::file_size(path), std::filesystem::file_size(c.model));

    const auto tokens = test::await(MushafTokens::download(fake.baseUrl()), test::kLongTask);
    ASSERT_EQ(tokens.wordCount(), 77429u);
    const auto tajwid = test::await(TajwidMap::download(fake.baseUrl()), test::kLongTask);
    if (!c.tones) {
      // The phonemes are classes of the model below the blank, and long vowels carry madd rules.
      for (const auto& [id, list] : tokens.words) {
        ASSERT_FALSE(list.empty()) << id;
        for (int t : list) ASSERT_TRUE(t > 0 && t < kBlankClass) << id;
      }
      EXPECT_GT(tajwid.wordCount(), 40000u);
      EXPECT_FALSE(tajwid.tokenLen.empty());
    }
    ModelStore::setBaseUrlSource(nullptr);
    ModelStore::setExpectedDigest(std::nullopt);
    ModelStore::setExpectedSize(std::nullopt);
    setAppSupportDirectory(std::nullopt);
  }
  std::filesystem::remove_all(dir);
}

TEST(DemoWorld, TasksAndTheAutoDivideFollowTheRealPages) {
  SignedInDemo signedIn;
  Auth& auth = signedIn.auth;

  // The groups' own tasks: no group has two over the same verses (two rows that read alike), and
  // their ranges are of every kind: juz 15 by its pages, a task over two pages, one verse range.
  const auto& m = demo::Mushaf::get();
  bool juz15 = false, twoPages = false, verses = false;
  for (const auto& g : test::await(api::searchGroups(auth, ""))) {
    std::set<std::string> ranges;
    for (const auto& t : test::await(api::groupDetail(auth, g.id)).tugas) {
      const std::string range = std::to_string(t.pageStart) + "-" + std::to_string(t.pageEnd) + " " +
                                (t.surahStart ? std::to_string(*t.surahStart) + ":" + std::to_string(*t.ayahStart) +
                                                    "-" + std::to_string(*t.surahEnd) + ":" + std::to_string(*t.ayahEnd)
                                              : "");
      EXPECT_TRUE(ranges.insert(range).second) << g.name << " has two tasks over " << range;
      juz15 |= t.pageStart == m.juzFirstPage(15) && t.pageEnd == m.juzFirstPage(16) - 1;
      twoPages |= !t.surahStart && t.pageEnd == t.pageStart + 1;
      verses |= t.surahStart.has_value();
    }
  }
  EXPECT_TRUE(juz15 && twoPages && verses);
  // The home tab's rows read apart too.
  std::set<std::string> rows;
  for (const auto& g : test::await(api::fetchAssignments(auth)))
    for (const auto& t : g.tugas)
      EXPECT_TRUE(rows.insert(g.grup + " " + std::to_string(t.pageStart) + "-" + std::to_string(t.pageEnd) + " " +
                              std::to_string(t.surahStart) + ":" + std::to_string(t.ayahStart) + "-" +
                              std::to_string(t.surahEnd) + ":" + std::to_string(t.ayahEnd))
                      .second)
          << g.grup << " " << t.id;

  // Group 24 has no tasks; its koordinator divides the Mushaf by juz.
  constexpr std::int64_t kGroup = 24;
  test::await(api::autoDivideTasks(auth, kGroup, 30, false, ""));
  const auto detail = test::await(api::groupDetail(auth, kGroup));
  ASSERT_EQ(detail.tugas.size(), 30u);
  int expectFirst = 1;
  for (std::size_t j = 0; j < 30; ++j) {
    const auto& t = detail.tugas[j];
    EXPECT_EQ(t.pageStart, expectFirst) << "juz " << j + 1;
    EXPECT_EQ(m.juzOfPage(t.pageStart), static_cast<int>(j + 1));
    expectFirst = t.pageEnd + 1;
  }
  EXPECT_EQ(expectFirst, 605);
  EXPECT_EQ(detail.tugas[14].pageStart, 282);  // juz 15: Al-Isra' begins it
  EXPECT_EQ(detail.tugas[6].pageStart, 121);   // juz 7 starts on page 121

  // A task by verses covers the pages those verses stand on: Al-Kahf, then Al-Baqarah 6-16.
  struct Verses {
    std::int64_t s1, a1, s2, a2, first, last;
  } cases[] = {{18, 1, 18, 110, 293, 304}, {2, 6, 2, 16, 3, 3}};
  for (const auto& c : cases) {
    api::NewGroupTask task;
    task.surahStart = c.s1;
    task.ayahStart = c.a1;
    task.surahEnd = c.s2;
    task.ayahEnd = c.a2;
    test::await(api::addGroupTask(auth, kGroup, task));
    const auto added = test::await(api::groupDetail(auth, kGroup)).tugas.back();
    EXPECT_EQ(added.pageStart, c.first) << c.s1 << ":" << c.a1;
    EXPECT_EQ(added.pageEnd, c.last) << c.s2 << ":" << c.a2;
  }
}

// A restarted demo gives its ids out again (the first group made is 101 each time), but never an
// address of an uploaded picture: the application keeps pictures by address.
TEST(DemoWorld, UploadedPicturesNeverGetAnAddressOfAnEarlierRun) {
  const std::string png = demo::groupPicture(2);
  std::vector<std::int64_t> groups;
  std::vector<std::vector<std::string>> paths;
  for (int run = 0; run < 2; ++run) {
    SignedInDemo signedIn;
    Auth& auth = signedIn.auth;
    groups.push_back(test::await(api::createGroup(auth, "Khataman Kantor Pusat", "")));
    const std::vector<std::string> urls = {test::await(
                                               api::setGroupPhoto(auth, groups.back(), png, "image/png", "foto.png")),
                                           test::await(api::uploadPhoto(auth, png, "image/png", "saya.png")),
                                           test::await(api::uploadDmImage(auth, png, "foto.png", "image/png")).url};
    paths.emplace_back();
    for (const auto& url : urls) {
      EXPECT_EQ(test::await(net().get(url)).body, png) << url;
      paths.back().push_back(url.substr(signedIn.fake.baseUrl().size()));
    }
    test::await(api::deletePhoto(auth));
  }
  EXPECT_EQ(groups[0], groups[1]);
  for (std::size_t i = 0; i < paths[0].size(); ++i) EXPECT_NE(paths[0][i], paths[1][i]);
}

// Nor a message id: a chat left open across the restart takes a message by its id, and one it
// already shows would be dropped. Every id of the second run, seeded or sent, lies past the first's.
TEST(DemoWorld, MessagesNeverGetAnIdOfAnEarlierRun) {
  std::vector<std::vector<std::int64_t>> ids;
  for (int run = 0; run < 2; ++run) {
    SignedInDemo signedIn;
    Auth& auth = signedIn.auth;
    ids.emplace_back();
    for (const auto& m : test::await(api::fetchDmMessages(auth, 33))) ids.back().push_back(m.id);
    for (int i = 0; i < 3; ++i) ids.back().push_back(test::await(api::sendDmRest(auth, 33, "Halo lagi")).id);
  }
  ASSERT_GT(ids[0].size(), 3u);
  EXPECT_GT(*std::min_element(ids[1].begin(), ids[1].end()), *std::max_element(ids[0].begin(), ids[0].end()));
}

TEST(DemoWorld, WhatTheUserReadStaysRead) {
  SignedInDemo signedIn;
  Auth& auth = signedIn.auth;

  // The hero task: page 1 (29 words), partly read already.
  constexpr std::int64_t kTask = 2101, kGroup = 21;
  const auto words = test::await(api::fetchWordIds(1, 1));
  std::vector<std::int64_t> page1;
  for (std::size_t i = 0; i < words.size(); ++i) page1.push_back(words.at(i));
  ASSERT_EQ(page1.size(), 29u);
  const auto before = test::await(api::fetchAssignments(auth));
  ASSERT_NE(taskIn(before, kTask), nullptr);
  EXPECT_LT(taskIn(before, kTask)->persen, 100);
  const auto coveredBefore = test::await(api::fetchTaskCovered(auth, kTask, 1, 1)).mine;
  ASSERT_LT(coveredBefore.size(), page1.size());
  const auto khatamBefore = test::await(api::groupDetail(auth, kGroup)).pagesDone;
  const auto statsBefore = test::await(api::fetchStats(auth));

  // A session reads the rest of the page.
  const std::set<std::int64_t> had(coveredBefore.begin(), coveredBefore.end());
  api::CoverageUpload upload;
  upload.pageStart = upload.pageEnd = 1;
  upload.assignmentId = kTask;
  upload.clientUuid = "demo-world-test";
  upload.final = true;
  for (auto id : page1)
    if (!had.count(id)) upload.hits.push_back({id, 100, 0.9});
  test::await(api::uploadCoverage(auth, upload));

  const auto after = test::await(api::fetchAssignments(auth));
  const api::TugasItem* task = taskIn(after, kTask);
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(task->persen, 100);
  EXPECT_TRUE(task->selesai);
  EXPECT_EQ(task->halSelesai, 1);
  // A new session starts from every word read, not from a fixed share.
  const auto coveredAfter = test::await(api::fetchTaskCovered(auth, kTask, 1, 1)).mine;
  EXPECT_EQ(std::set<std::int64_t>(coveredAfter.begin(), coveredAfter.end()),
            std::set<std::int64_t>(page1.begin(), page1.end()));
  const auto pages = test::await(api::fetchPageProgress(auth, 1, 1));
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_TRUE(pages[0].sudahDibaca);
  // The page read counts towards the group's khatam, once.
  EXPECT_EQ(test::await(api::groupDetail(auth, kGroup)).pagesDone, khatamBefore + 1);
  // The same chunk again (its answer was lost): no total moves. Another session's words count anew.
  const auto statsOnce = test::await(api::fetchStats(auth));
  test::await(api::uploadCoverage(auth, upload));
  EXPECT_EQ(test::await(api::groupDetail(auth, kGroup)).pagesDone, khatamBefore + 1);
  const auto statsTwice = test::await(api::fetchStats(auth));
  EXPECT_EQ(statsTwice.kebaikan, statsOnce.kebaikan);
  EXPECT_EQ(statsTwice.halaman, statsOnce.halaman);
  upload.clientUuid = "demo-world-test-2";
  test::await(api::uploadCoverage(auth, upload));
  const auto statsOther = test::await(api::fetchStats(auth));
  EXPECT_GT(statsOnce.kebaikan, statsBefore.kebaikan);
  EXPECT_EQ(statsOther.kebaikan - statsOnce.kebaikan, statsOnce.kebaikan - statsBefore.kebaikan);
  EXPECT_EQ(statsOther.ayat - statsOnce.ayat, statsOnce.ayat - statsBefore.ayat);
}

// A task's tartil figure is that of its latest tartil reading, as the session's recap counts it; an
// ordinary reading leaves it.
TEST(DemoWorld, ATasksTartilFigureIsItsLatestTartilReadings) {
  SignedInDemo signedIn;
  Auth& auth = signedIn.auth;
  constexpr std::int64_t kTask = 2102;  // Halaqah Subuh's, tartil required, page 2
  auto figure = [&] {
    const auto groups = test::await(api::fetchAssignments(auth));
    const auto* t = taskIn(groups, kTask);
    return t ? t->tartilPersen : std::optional<std::int64_t>(-1);
  };
  EXPECT_EQ(figure(), std::nullopt);
  const auto first = test::await(api::fetchWordIds(2, 2)).at(0);
  auto upload = [&](const std::string& session, bool tartil, std::vector<api::TajwidRuleTally> rules) {
    api::CoverageUpload u;
    u.pageStart = u.pageEnd = 2;
    u.assignmentId = kTask;
    u.clientUuid = session;
    u.final = true;
    u.hits.push_back({first, 100, 0.9});
    u.tartil = tartil;
    u.tajwidRules = std::move(rules);
    test::await(api::uploadCoverage(auth, u));
  };
  upload("tartil-1", true, {{"madd", 4, 1}});
  EXPECT_EQ(figure(), 25);
  // 23 of 26: 88.46 %.
  upload("tartil-2", true, {{"madd_tabii", 20, 19}, {"madd", 6, 4}});
  EXPECT_EQ(figure(), 88);
  upload("plain", false, {});
  EXPECT_EQ(figure(), 88);
}

// The demo world with the demo account and Aisyah Putri, the third complete account, signed in.
class DemoSocial : public ::testing::Test {
protected:
  void SetUp() override {
    world.data["dm_step_ms"] = 20;  // Ustadz Hamid answers at once
    demo::installAll(world);
    setBaseUrl(fake.baseUrl());
    demo.emplace(test::await(Auth::load(Prefs::Options{demoDir.path(), Prefs::Secrets::kOff})));
    test::await(demo->save("demo-token-7", 7, "Demo Tadarima"));
    aisyah.emplace(test::await(Auth::load(Prefs::Options{aisyahDir.path(), Prefs::Secrets::kOff})));
    test::await(api::loginWithEmail(*aisyah, "aisyah@tadarima.id", "tadarima123"));
  }
  void TearDown() override { setBaseUrl(std::nullopt); }

  // A socket of `auth` and every event it received.
  struct Listener {
    explicit Listener(const Auth& auth) : socket(auth) {
      sub = socket.events().listen([this](const json::Json& e) { events.push_back(e); });
    }
    bool has(const std::string& type, const std::function<bool(const json::Json&)>& also = {}) const {
      return std::any_of(events.begin(), events.end(),
                         [&](const json::Json& e) { return e.value("type", "") == type && (!also || also(e)); });
    }
    DmSocket socket;
    std::vector<json::Json> events;
    Subscription sub;
  };
  // Both sockets are signed in once the service counts them.
  void untilConnected(std::size_t sockets) {
    ASSERT_TRUE(test::runUntil([&] {
      std::size_t named = 0;
      for (const auto& c : fake.wsConnections("/dm/stream")) named += c->isOpen() && !c->frames().empty();
      return named == sockets;
    }));
    test::runFor(std::chrono::milliseconds(50));
  }
  static std::int64_t unreadFrom(const std::vector<api::DmConversation>& list, std::int64_t peer) {
    for (const auto& c : list)
      if (c.peerId == peer) return c.unread;
    return -1;
  }

  fake::FakeService fake;
  demo::World world{fake};
  test::TempDir demoDir, aisyahDir;
  std::optional<Auth> demo, aisyah;
};

// The invitations are the demo account's: Aisyah is asked nothing and cannot answer them.
TEST_F(DemoSocial, InvitationsAreTheDemoAccountsOnly) {
  const auto mine = test::await(api::fetchOrgInvites(*demo));
  ASSERT_FALSE(mine.empty());
  EXPECT_TRUE(test::await(api::fetchOrgInvites(*aisyah)).empty());
  int status = 0;
  try {
    test::await(api::replyOrgInvite(*aisyah, mine.front(), "accept"));
  } catch (const ApiStatusException& e) {
    status = e.statusCode();
  }
  EXPECT_EQ(status, 404);
  EXPECT_EQ(test::await(api::fetchOrgInvites(*demo)).size(), mine.size());
}

TEST_F(DemoSocial, AMessageArrivesLiveAtBothEndsAndOpeningItClearsTheUnreadCount) {
  Listener mine(*demo), hers(*aisyah);
  untilConnected(2);
  const auto before = test::await(api::fetchConversations(*aisyah));
  const std::int64_t unreadBefore = unreadFrom(before, 7);

  const auto sent = test::await(api::sendDmRest(*demo, 33, "Assalamu'alaikum, sudah siap setoran?"));
  auto carries = [&](const json::Json& e) { return e["message"].value("id", std::int64_t{-1}) == sent.id; };
  ASSERT_TRUE(test::runUntil([&] { return hers.has("message", carries) && mine.has("message", carries); }));
  EXPECT_EQ(unreadFrom(test::await(api::fetchConversations(*aisyah)), 7), unreadBefore + 1);

  // Aisyah opens the conversation: her count clears and the sender is told it was read.
  const auto messages = test::await(api::fetchDmMessages(*aisyah, 7));
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back().id, sent.id);
  EXPECT_EQ(unreadFrom(test::await(api::fetchConversations(*aisyah)), 7), 0);
  EXPECT_TRUE(test::runUntil([&] { return mine.has("read"); }));
  const auto mark = test::await(api::fetchDmMessages(*demo, 33));
  EXPECT_TRUE(mark.back().readAt.has_value());
  // The demo account's own conversations list it with her first.
  EXPECT_EQ(test::await(api::fetchConversations(*demo)).front().peerId, 33);
}

TEST_F(DemoSocial, APictureIsUploadedServedAndSent) {
  Listener hers(*aisyah);
  untilConnected(1);
  // One of the demo's own drawn pictures, as a user would pick it.
  const std::string png = test::await(net().get(fake.baseUrl() + "/media/demo/photo-1.png")).body;
  const auto image = test::await(api::uploadDmImage(*demo, png, "masjid.png", "image/png"));
  EXPECT_EQ(image.url.rfind(fake.baseUrl() + "/", 0), 0u);
  EXPECT_EQ(image.w, 640);
  EXPECT_EQ(image.h, 480);
  EXPECT_EQ(test::await(net().get(image.url)).body, png);
  const auto sent = test::await(api::sendDmRest(*demo, 33, "", {image.url, image.thumbUrl, image.w, image.h}));
  ASSERT_TRUE(test::runUntil([&] {
    return hers.has("message", [&](const json::Json& e) { return e["message"].value("image_url", "") == image.url; });
  }));
  EXPECT_EQ(test::await(api::fetchConversations(*demo)).front().lastImage, image.url);
  EXPECT_EQ(sent.body, "");

  try {
    test::await(api::uploadDmImage(*demo, "bukan gambar", "catatan.txt", "text/plain"));
    ADD_FAILURE() << "a text was taken as a picture";
  } catch (const Exception& e) {
    EXPECT_EQ(e.message(), "Hanya gambar PNG, JPEG atau GIF yang dapat dikirim");
  }
}

TEST_F(DemoSocial, UstadzHamidReadsAnswersAndDeletesHisMistake) {
  Listener mine(*demo);
  untilConnected(1);
  test::await(api::sendDmRest(*demo, 13, "Assalamu'alaikum, Ustadz."));
  ASSERT_TRUE(test::runUntil([&] { return mine.has("deleted"); }));
  EXPECT_TRUE(mine.has("read"));
  std::vector<std::int64_t> fromHamid;
  for (const auto& e : mine.events)
    if (e.value("type", "") == "message" && e["message"].value("sender_id", 0) == 13)
      fromHamid.push_back(e["message"].value("id", std::int64_t{0}));
  ASSERT_EQ(fromHamid.size(), 2u);
  EXPECT_TRUE(mine.has("deleted", [&](const json::Json& e) { return e.value("id", std::int64_t{0}) == fromHamid[1]; }));
  const auto shown = test::await(api::fetchDmMessages(*demo, 13));
  EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [&](const auto& m) { return m.id == fromHamid[0]; }), 1);
  EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [&](const auto& m) { return m.id == fromHamid[1]; }), 0);
}

TEST_F(DemoSocial, RefusedMessagesSayWhy) {
  auto refusal = [&](Auth& from, std::int64_t to) -> std::string {
    try {
      test::await(api::sendDmRest(from, to, "Halo"));
      return "sent";
    } catch (const Exception& e) {
      return e.message();
    }
  };
  EXPECT_EQ(refusal(*demo, 15), "Pengguna ini tidak menerima pesan langsung.");
  EXPECT_EQ(refusal(*demo, 17), "Kamu memblokir pengguna ini. Buka blokir untuk mengirim pesan.");
  EXPECT_EQ(refusal(*demo, 18), "Pesan tidak dapat dikirim: pengguna ini memblokirmu.");
  EXPECT_TRUE(test::await(api::dmBlockStatus(*demo, 17)));
  test::await(api::dmBlock(*demo, 17, false));
  EXPECT_EQ(refusal(*demo, 17), "sent");

  // Aisyah turns direct messages off, then blocks the demo account.
  test::await(api::setAllowDm(*aisyah, false));
  EXPECT_FALSE(test::await(api::fetchAllowDm(*aisyah)));
  EXPECT_EQ(refusal(*demo, 33), "Pengguna ini tidak menerima pesan langsung.");
  test::await(api::setAllowDm(*aisyah, true));
  test::await(api::dmBlock(*aisyah, 7, true));
  EXPECT_EQ(refusal(*demo, 33), "Pesan tidak dapat dikirim: pengguna ini memblokirmu.");
  EXPECT_EQ(refusal(*aisyah, 7), "Kamu memblokir pengguna ini. Buka blokir untuk mengirim pesan.");
}

TEST_F(DemoSocial, InboxPagesToItsEndAndTheUnreadCountFollowsTheReadMark) {
  std::vector<api::AppNotification> all;
  std::optional<std::int64_t> before;
  std::size_t pages = 0;
  do {
    const auto page = test::await(api::fetchNotifications(*demo, before));
    ASSERT_LE(page.items.size(), 30u);
    all.insert(all.end(), page.items.begin(), page.items.end());
    before = page.nextBeforeId;
    ASSERT_LT(++pages, 10u);
  } while (before);
  EXPECT_GT(all.size(), 60u);
  EXPECT_EQ(pages, (all.size() + 29) / 30);
  // Newest first, over several days, of every type the app knows and one it does not.
  std::set<std::string> types, links;
  std::vector<std::int64_t> times;
  std::size_t untitled = 0, unlinked = 0, untimed = 0;
  for (const auto& n : all) {
    types.insert(n.type);
    untitled += !n.title;
    unlinked += !n.url;
    untimed += !n.createdAt;
    if (n.url) links.insert(n.url->substr(0, n.url->find_first_of(":/", 1) + 1));
    if (n.createdAt) times.push_back(n.createdAt->epochMicros());
  }
  for (const char* t :
       {"broadcast", "daily_reminder", "due_soon", "task_added", "task_claimed", "task_kicked", "koordinator_invited",
        "khatam_milestone", "khatam_closed", "rank_up", "wall_post", "wall_comment", "wall_like", "dm", "", "survey"})
    EXPECT_TRUE(types.count(t)) << t;
  EXPECT_EQ(links, (std::set<std::string>{"/t/", "/g/", "https:", "mailto:"}));
  EXPECT_GT(untitled, 0u);
  EXPECT_GT(unlinked, 0u);
  EXPECT_GT(untimed, 0u);
  EXPECT_TRUE(std::is_sorted(times.rbegin(), times.rend()));
  EXPECT_GE(std::chrono::microseconds(times.front() - times.back()), std::chrono::hours(24 * 7));

  EXPECT_EQ(test::await(api::fetchNotifUnreadCount(*demo)), 7);
  test::await(api::markNotificationsRead(*demo));
  EXPECT_EQ(test::await(api::fetchNotifUnreadCount(*demo)), 0);
  // A new message is a new unread entry, on top of the first page.
  test::await(api::sendDmRest(*aisyah, 7, "Sudah sampai mana, Kak?"));
  EXPECT_EQ(test::await(api::fetchNotifUnreadCount(*demo)), 1);
  EXPECT_EQ(test::await(api::fetchNotifications(*demo)).items.front().type, "dm");
}

TEST_F(DemoSocial, NotificationPreferencesAreKeptButAnnouncementsCannotBeChanged) {
  auto find = [](const std::vector<api::NotifPref>& list, const std::string& type) {
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.type == type; });
    return it == list.end() ? std::optional<api::NotifPref>() : std::optional(*it);
  };
  const auto before = test::await(api::fetchNotificationPrefs(*demo));
  EXPECT_GE(before.size(), 5u);
  ASSERT_TRUE(find(before, "task_added"));
  EXPECT_FALSE(find(before, "task_added")->whatsapp);
  EXPECT_EQ(find(before, "rank_up")->label, "rank_up");  // no label of its own

  test::await(api::setNotificationPref(*demo, "task_added", "whatsapp", true));
  test::await(api::setNotificationPref(*demo, "koordinator_invited", "email", true));  // had no channels
  try {
    test::await(api::setNotificationPref(*demo, "broadcast", "push", false));
    ADD_FAILURE() << "the announcements' change was taken";
  } catch (const Exception& e) {
    EXPECT_EQ(e.message(), "PUT /me/notification-prefs → 403");
  }
  const auto after = test::await(api::fetchNotificationPrefs(*demo));
  EXPECT_TRUE(find(after, "task_added")->whatsapp);
  EXPECT_TRUE(find(after, "task_added")->push);
  EXPECT_TRUE(find(after, "koordinator_invited")->email);
  EXPECT_FALSE(find(after, "koordinator_invited")->push);
  EXPECT_TRUE(find(after, "broadcast")->push);
  // Another account's preferences are its own.
  EXPECT_FALSE(find(test::await(api::fetchNotificationPrefs(*aisyah)), "task_added")->whatsapp);
}

TEST_F(DemoSocial, LeaderboardsRankOneHundredThousandReadersWhoseProfilesOpen) {
  const auto kebaikan = test::await(api::fetchLeaderboard(*demo, false), std::chrono::seconds(120));
  const auto tartil = test::await(api::fetchLeaderboard(*demo, true), std::chrono::seconds(120));
  for (const auto* board : {&kebaikan, &tartil}) {
    ASSERT_EQ(board->size(), 100000u);
    std::set<std::int64_t> ids;
    for (const auto& r : *board) ids.insert(r.id);
    EXPECT_EQ(ids.size(), board->size());
  }
  auto placeOf = [](const std::vector<api::LeaderRow>& board, std::int64_t id) {
    for (std::size_t i = 0; i < board.size(); ++i)
      if (board[i].id == id) return static_cast<std::int64_t>(i) + 1;
    return std::int64_t{0};
  };
  EXPECT_EQ(placeOf(kebaikan, 7), 9);
  EXPECT_EQ(placeOf(tartil, 7), 50000);
  EXPECT_TRUE(
      std::is_sorted(kebaikan.begin(), kebaikan.end(), [](auto& a, auto& b) { return a.kebaikan > b.kebaikan; }));
  EXPECT_TRUE(std::is_sorted(tartil.begin(), tartil.end(), [](auto& a, auto& b) { return a.tartil > b.tartil; }));

  // Photos from the demo's own address, and some readers without one.
  const auto photo = std::find_if(kebaikan.begin() + 13, kebaikan.end(),
                                  [](auto& r) { return r.photoUrl && !r.photoUrl->empty(); });
  ASSERT_NE(photo, kebaikan.end());
  EXPECT_EQ(photo->photoUrl->rfind(fake.baseUrl() + "/", 0), 0u);
  const auto png = test::await(net().get(*photo->photoUrl));
  EXPECT_EQ(png.status, 200);
  EXPECT_EQ(png.body.substr(1, 3), "PNG");
  EXPECT_TRUE(std::any_of(kebaikan.begin(), kebaikan.end(), [](auto& r) { return !r.photoUrl; }));

  // Every ranked reader's profile opens and agrees with its row: a known member, a generated
  // reader far down one board, and one that the other board reaches.
  for (const auto& [board, place] : std::vector<std::pair<const std::vector<api::LeaderRow>*, std::size_t>>{
           {&kebaikan, 1}, {&kebaikan, 77777}, {&tartil, 3}, {&tartil, 100000}}) {
    const api::LeaderRow& row = (*board)[place - 1];
    const auto profile = test::await(api::fetchPublicProfile(*demo, row.id));
    EXPECT_EQ(profile.id, row.id);
    EXPECT_EQ(profile.name, row.name);
    EXPECT_EQ(profile.photoUrl, row.photoUrl);
    EXPECT_EQ(profile.kebaikan, row.kebaikan);
    EXPECT_EQ(profile.rank, placeOf(kebaikan, row.id) ? placeOf(kebaikan, row.id) : profile.rank);
  }
  EXPECT_EQ(test::await(api::fetchPublicProfile(*demo, kebaikan[77776].id)).rank, 77777);
  EXPECT_EQ(test::await(api::fetchPublicProfile(*demo, 7)).rank, 9);
  EXPECT_EQ(test::await(api::fetchStats(*demo)).rank, 9);  // the rank the shell's tab shows

  // The demo user's new photo shows in the kept answer.
  const auto url = test::await(
      api::uploadPhoto(*demo, std::string("\x89PNG\r\n\x1a\n", 8) + std::string(16, '\0'), "image/png", "me.png"));
  const auto again = test::await(
      net().get(fake.baseUrl() + "/leaderboard?limit=100000", demo->authHeader(), kLargeBodyLimit));
  EXPECT_NE(again.body.find("{\"id\":7,\"name\":\"Demo Tadarima\",\"photo_url\":\"" + url + "\""), std::string::npos);
}

TEST_F(DemoSocial, GroupRankingsOfOneToTwelveMembers) {
  struct Case {
    std::int64_t group;
    std::size_t rows;
    std::int64_t demoPlace;  // 0: not among them
  };
  for (const auto& c : {Case{24, 1, 1}, Case{25, 2, 2}, Case{23, 3, 0}, Case{22, 4, 4}, Case{21, 12, 11}}) {
    const auto rows = test::await(api::fetchGroupLeaderboard(*demo, c.group));
    ASSERT_EQ(rows.size(), c.rows) << c.group;
    std::int64_t place = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].id == 7) place = static_cast<std::int64_t>(i) + 1;
      EXPECT_FALSE(rows[i].name.empty());
      if (i > 0) EXPECT_GE(rows[i - 1].kebaikan, rows[i].kebaikan);
      // Every member's profile opens from the ranking.
      EXPECT_EQ(test::await(api::fetchPublicProfile(*demo, rows[i].id)).name, rows[i].name);
    }
    EXPECT_EQ(place, c.demoPlace) << c.group;
  }
}

// One rule for every reader: ten kebaikan a letter, a verse once a session has read it.
TEST_F(DemoSocial, EveryReadersTotalsFollowWhatTheyReadByOneRule) {
  // The basmala: four words, one verse, nineteen letters.
  api::CoverageUpload basmala;
  basmala.pageStart = basmala.pageEnd = 1;
  basmala.final = true;
  for (std::int64_t id = 1; id <= 4; ++id) basmala.hits.push_back({id, 100, 0.9});
  for (Auth* reader : {&*demo, &*aisyah}) {
    SCOPED_TRACE(reader->userId().value_or(0));
    const auto before = test::await(api::fetchStats(*reader));
    basmala.clientUuid = "basmala-" + std::to_string(reader->userId().value_or(0));
    test::await(api::uploadCoverage(*reader, basmala));
    const auto after = test::await(api::fetchStats(*reader));
    EXPECT_EQ(after.kebaikan - before.kebaikan, 190);
    EXPECT_EQ(after.ayat - before.ayat, 1);
    EXPECT_EQ(after.halaman, before.halaman);
    EXPECT_EQ(after.tugas, before.tugas);
  }
}

// What the demo account reads moves its totals, its rows and places on both leaderboards, its
// profile, and the group of the task it read in: "Ayat dibaca", its pages and its ranking.
TEST_F(DemoSocial, ReadingMovesTheTotalsTheRowsTheRanksAndTheGroup) {
  constexpr std::int64_t kFamily = 22, kTask = 2201;  // Tadarus Keluarga: pages 1-2, a quarter read
  auto row = [](const std::vector<api::LeaderRow>& board, std::int64_t id) {
    const auto it = std::find_if(board.begin(), board.end(), [id](const auto& r) { return r.id == id; });
    return std::pair(it == board.end() ? std::int64_t{0} : static_cast<std::int64_t>(it - board.begin()) + 1,
                     it == board.end() ? api::LeaderRow{} : *it);
  };
  auto boards = [&] {
    return std::pair(test::await(api::fetchLeaderboard(*demo, false), std::chrono::seconds(120)),
                     test::await(api::fetchLeaderboard(*demo, true), std::chrono::seconds(120)));
  };
  const auto start = test::await(api::fetchStats(*demo));
  EXPECT_EQ(start.ayat, 120);
  EXPECT_EQ(start.halaman, 12);
  EXPECT_EQ(start.tugas, 3);
  EXPECT_EQ(start.kebaikan, 54000);
  EXPECT_EQ(start.rank, 9);
  const auto [kebaikan0, tartil0] = boards();
  EXPECT_EQ(row(tartil0, 7).first, 50000);
  const auto family0 = test::await(api::groupDetail(*demo, kFamily));
  const auto ranking0 = test::await(api::fetchGroupLeaderboard(*demo, kFamily));

  // The task's two pages in tartil mode: twelve verses, the task finished.
  auto task = readingOf(1, 2, "keluarga-1-2");
  task.assignmentId = kTask;
  task.tartil = true;
  test::await(api::uploadCoverage(*demo, task));
  const auto read = test::await(api::fetchStats(*demo));
  EXPECT_EQ(read.ayat, start.ayat + 12);
  EXPECT_EQ(read.halaman, start.halaman + 2);
  EXPECT_EQ(read.tugas, start.tugas + 1);
  const auto family = test::await(api::groupDetail(*demo, kFamily));
  EXPECT_EQ(family.totalAyat, family0.totalAyat + 12);
  EXPECT_EQ(family.pagesDone, family0.pagesDone + 2);
  const auto ranking = test::await(api::fetchGroupLeaderboard(*demo, kFamily));
  EXPECT_EQ(row(ranking, 7).second.kebaikan, row(ranking0, 7).second.kebaikan + read.kebaikan - start.kebaikan);
  EXPECT_EQ(row(ranking, 7).second.ayat, row(ranking0, 7).second.ayat + 12);
  EXPECT_EQ(row(ranking, 7).second.tugas, row(ranking0, 7).second.tugas + 1);
  EXPECT_TRUE(std::is_sorted(ranking.begin(), ranking.end(), [](auto& a, auto& b) { return a.kebaikan > b.kebaikan; }));

  // More pages outside any group: the account climbs the board; a group's figures stay.
  test::await(api::uploadCoverage(*demo, readingOf(3, 12, "pages-3-12")));
  const auto now = test::await(api::fetchStats(*demo));
  EXPECT_EQ(test::await(api::groupDetail(*demo, kFamily)).totalAyat, family.totalAyat);
  const auto [kebaikan, tartil] = boards();
  for (const auto* board : {&kebaikan, &tartil}) {
    ASSERT_EQ(board->size(), 100000u);
    std::set<std::int64_t> ids;
    for (const auto& r : *board) ids.insert(r.id);
    EXPECT_EQ(ids.size(), board->size());
  }
  EXPECT_TRUE(
      std::is_sorted(kebaikan.begin(), kebaikan.end(), [](auto& a, auto& b) { return a.kebaikan > b.kebaikan; }));
  EXPECT_TRUE(std::is_sorted(tartil.begin(), tartil.end(), [](auto& a, auto& b) { return a.tartil > b.tartil; }));
  const auto [place, mine] = row(kebaikan, 7);
  EXPECT_LT(place, 9);
  EXPECT_EQ(now.rank, place);
  EXPECT_EQ(mine.kebaikan, now.kebaikan);
  EXPECT_EQ(mine.ayat, now.ayat);
  EXPECT_EQ(mine.tugas, now.tugas);
  // Tartil counts the words heard in tartil mode alone.
  EXPECT_LT(row(tartil, 7).first, 50000);
  EXPECT_EQ(row(tartil, 7).second.tartil, row(tartil0, 7).second.tartil + static_cast<std::int64_t>(task.hits.size()));
  // The readers passed moved down one place each; the profile says what the row says.
  EXPECT_EQ(row(kebaikan, kebaikan0[place - 1].id).first, place + 1);
  const auto profile = test::await(api::fetchPublicProfile(*demo, 7));
  EXPECT_EQ(profile.rank, place);
  EXPECT_EQ(profile.kebaikan, now.kebaikan);
  EXPECT_EQ(profile.tasksDone, now.tugas);
  EXPECT_EQ(profile.totalPages, now.halaman);
}

// The demo world, and the demo account signed in on it.
class DemoWorldSession : public ::testing::Test {
protected:
  void SetUp() override {
    demo::installAll(world_);
    setBaseUrl(fake_.baseUrl());
    dir_ = std::filesystem::temp_directory_path() / ("td-demo-session-" + std::to_string(::getpid()));
    auth_ = test::await(Auth::load(Prefs::Options{dir_.string(), Prefs::Secrets::kOff}));
    test::await(auth_->save("demo-token-7", 7, "Demo Tadarima"));
  }
  void TearDown() override {
    setBaseUrl(std::nullopt);
    std::filesystem::remove_all(dir_);
  }

  const Auth& auth() const { return *auth_; }
  // The status of a failed call, 0 when it succeeded.
  template <typename T>
  int statusOf(Task<T> call) {
    try {
      test::await(std::move(call));
    } catch (const ApiStatusException& e) {
      return e.statusCode();
    }
    return 0;
  }
  HttpResponse fetch(const std::string& url) { return test::await(net().get(url)); }

  fake::FakeService fake_;
  demo::World world_{fake_};
  std::filesystem::path dir_;
  std::optional<Auth> auth_;
};

// The demo's daily target is met (5 of 5 pages today) a page before the cycle's end: the page that
// finishes it, and those read in the next cycle, are today's pages too.
TEST_F(DemoWorldSession, TodaysPagesCountAcrossPersonalCycles) {
  const auto before = test::await(api::fetchNgaji(auth()));
  ASSERT_EQ(before.pagesDone, 603);
  EXPECT_EQ(before.today.doneToday, 5);
  EXPECT_EQ(before.today.targetToday, 5);
  auto last = readingOf(604, 604, "ngaji-604");
  last.pageStart = 1;
  last.personal = true;
  test::await(api::uploadCoverage(auth(), last));
  const auto next = test::await(api::fetchNgaji(auth()));
  EXPECT_EQ(next.cycleNumber, before.cycleNumber + 1);
  EXPECT_EQ(next.baruKhatam, before.cycleNumber);
  EXPECT_EQ(next.pagesDone, 0);
  EXPECT_EQ(next.today.doneToday, 6);
  EXPECT_EQ(next.today.status, "tercapai");
  auto first = readingOf(1, 1, "ngaji-1");
  first.pageEnd = 604;
  first.personal = true;
  test::await(api::uploadCoverage(auth(), first));
  const auto after = test::await(api::fetchNgaji(auth()));
  EXPECT_EQ(after.pagesDone, 1);
  EXPECT_EQ(after.today.doneToday, 7);
}

// A session begins when its reading screen starts (it asks for the words covered in its range), not
// at its first upload, which may come only at its end: the archive lasts as long as the session.
TEST_F(DemoWorldSession, TheArchiveTimesASessionFromItsStart) {
  constexpr std::int64_t kTask = 2102;
  (void)test::await(api::fetchTaskCovered(auth(), kTask, 2, 2));
  test::runFor(std::chrono::milliseconds(2200));
  auto reading = readingOf(2, 2, "archive-2102");
  reading.assignmentId = kTask;
  reading.voicedMs = 300;  // the voice the session heard, far less than its length
  test::await(api::uploadCoverage(auth(), reading));
  const auto sessions = test::await(api::fetchSessions(auth()));
  ASSERT_FALSE(sessions.empty());
  EXPECT_EQ(sessions.front().halaman, 1);
  EXPECT_GE(sessions.front().duration, std::chrono::seconds(2));
  EXPECT_LT(sessions.front().duration, std::chrono::seconds(10));
}

TEST_F(DemoWorldSession, AGroupMadeInTheExplorerIsARealGroup) {
  const std::string png = demo::groupPicture(5);
  const auto id = test::await(api::createGroup(auth(), "  Khataman Kantor Pusat ", ""));

  const auto detail = test::await(api::groupDetail(auth(), id));
  EXPECT_EQ(detail.name, "Khataman Kantor Pusat");
  EXPECT_TRUE(detail.isMember);
  EXPECT_TRUE(detail.isKoordinator);
  EXPECT_EQ(detail.anggota, 1);
  EXPECT_TRUE(detail.tugas.empty());
  const auto members = test::await(api::fetchGroupMembers(auth(), id));
  ASSERT_EQ(members.size(), 1u);
  EXPECT_TRUE(members[0].isCreator && members[0].isKoordinator());

  // Found by any part of its name in any case, before the groups that were there.
  const auto search = test::await(api::searchGroups(auth(), "kantor pusat"));
  ASSERT_EQ(search.size(), 1u);
  EXPECT_EQ(search[0].id, id);
  EXPECT_EQ(test::await(api::searchGroups(auth(), "")).front().id, id);

  // Its photo is served back as uploaded, and the group and the search name it.
  const auto url = test::await(api::setGroupPhoto(auth(), id, png, "image/png", "foto.png"));
  EXPECT_EQ(test::await(api::groupDetail(auth(), id)).photoUrl, url);
  EXPECT_EQ(test::await(api::searchGroups(auth(), "Kantor Pusat")).front().photoUrl, url);
  const auto served = fetch(url);
  EXPECT_EQ(served.status, 200);
  EXPECT_EQ(served.contentType(), "image/png");
  EXPECT_EQ(served.body, png);

  // What the service refuses: a name taken (any case), too short once trimmed, too long.
  EXPECT_EQ(statusOf(api::createGroup(auth(), "khataman kantor pusat", "")), 409);
  EXPECT_EQ(statusOf(api::createGroup(auth(), " ab ", "")), 422);
  EXPECT_EQ(statusOf(api::createGroup(auth(), std::string(81, 'a'), "")), 422);
  EXPECT_EQ(statusOf(api::createGroup(auth(), "Grup Lain", std::string(501, 'a'))), 422);
}

TEST_F(DemoWorldSession, TheExplorerFindsADozenGroupsWithAndWithoutPhotos) {
  const auto all = test::await(api::searchGroups(auth(), ""));
  ASSERT_GE(all.size(), 12u);
  int photos = 0, without = 0, khatams = 0, noTasks = 0;
  for (const auto& g : all) {
    SCOPED_TRACE(g.name);
    if (g.photoUrl) {
      ++photos;
      const auto picture = fetch(*g.photoUrl);
      EXPECT_EQ(picture.status, 200);
      EXPECT_EQ(picture.contentType(), "image/png");
    } else {
      ++without;
    }
    khatams += g.khatamCount.value_or(0) >= 1;
    noTasks += g.tugas == 0;
  }
  EXPECT_GE(photos, 3);
  EXPECT_GE(without, 3);
  EXPECT_GE(khatams, 3);
  EXPECT_GE(noTasks, 2);
  const auto ramadhan = test::await(api::searchGroups(auth(), "ngaji ramadhan"));
  ASSERT_EQ(ramadhan.size(), 1u);
  EXPECT_EQ(ramadhan[0].id, 27);
  EXPECT_TRUE(test::await(api::searchGroups(auth(), "tidak ada grup begini")).empty());
}

TEST_F(DemoWorldSession, ClosingAPeriodArchivesItsTasksCountsItAndStartsAfresh) {
  // Ngaji Ramadhan has read the whole Mushaf: a khatam. Halaqah Subuh has read part: a tadarus,
  // and the user's tasks there leave the home tab.
  struct Case {
    std::int64_t group;
    bool khatam;
  } cases[] = {{27, true}, {21, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.group);
    const auto before = test::await(api::groupDetail(auth(), c.group));
    const auto historyBefore = test::await(api::fetchKhatamHistory(auth(), c.group));
    ASSERT_FALSE(before.tugas.empty());
    ASSERT_GT(before.pagesDone, 0);
    const std::int64_t archivedTask = before.tugas.front().id;

    const auto number = test::await(api::closeKhatamCycle(auth(), c.group));
    EXPECT_EQ(number, static_cast<std::int64_t>(historyBefore.size()) + 1);

    const auto after = test::await(api::groupDetail(auth(), c.group));
    EXPECT_TRUE(after.tugas.empty());
    EXPECT_EQ(after.pagesDone, 0);
    EXPECT_EQ(after.khatamPersen, 0);
    EXPECT_EQ(after.khatamCount, before.khatamCount + (c.khatam ? 1 : 0));
    EXPECT_EQ(after.tadarusCount, before.tadarusCount + (c.khatam ? 0 : 1));
    EXPECT_EQ(test::await(api::searchGroups(auth(), before.name)).front().tugas, 0);
    // An archived task still leads to its group.
    EXPECT_EQ(test::await(api::fetchTaskGroupId(auth(), archivedTask)), c.group);

    // The history lists it first, with the period's readers and the user's share.
    const auto history = test::await(api::fetchKhatamHistory(auth(), c.group));
    ASSERT_EQ(history.size(), historyBefore.size() + 1);
    const auto& closed = history.front();
    EXPECT_EQ(closed.cycleNumber, number);
    EXPECT_EQ(closed.isKhatam, c.khatam);
    EXPECT_NEAR(closed.percent, before.khatamPersen, 0.05);
    EXPECT_TRUE(closed.closedAt.has_value());
    EXPECT_EQ(closed.participantCount, static_cast<std::int64_t>(closed.summary.size()));
    EXPECT_TRUE(std::any_of(closed.summary.begin(), closed.summary.end(),
                            [](const api::KhatamContributor& r) { return r.userId == 7; }));
  }
  const auto home = test::await(api::fetchAssignments(auth()));
  for (const auto& g : home) EXPECT_NE(g.grup, "Halaqah Subuh");

  // Only a koordinator closes a period.
  const auto family = test::await(api::groupDetail(auth(), 22));
  EXPECT_EQ(statusOf(api::closeKhatamCycle(auth(), 22)), 403);
  EXPECT_EQ(test::await(api::groupDetail(auth(), 22)).tugas.size(), family.tugas.size());
}

TEST_F(DemoWorldSession, TheHistoryHoldsEveryKindOfPeriodAndEveryReaderHasAProfile) {
  const auto subuh = test::await(api::fetchKhatamHistory(auth(), 21));
  std::set<std::string> colours, closedAt;
  bool khatam = false, tadarus = false, noReaders = false, noDate = false, mine = false, photo = false;
  for (const auto& c : subuh) {
    (c.isKhatam ? khatam : tadarus) = true;
    noReaders |= c.summary.empty();
    noDate |= !c.closedAt;
    if (c.closedAt) closedAt.insert(*c.closedAt);
    for (const auto& r : c.summary) {
      if (r.color) colours.insert(*r.color);
      mine |= r.userId == 7;
      photo |= r.photoUrl.has_value();
    }
  }
  EXPECT_TRUE(khatam && tadarus && noReaders && noDate && mine && photo);
  EXPECT_TRUE(closedAt.count("2025-12-31T23:30:00Z"));
  for (const char* bad : {"A33A2A", "#A33A2", "#a33a2a"}) EXPECT_TRUE(colours.count(bad)) << bad;
  // Closed periods, none of them counted as a khatam.
  EXPECT_EQ(test::await(api::groupDetail(auth(), 22)).khatamCount, 0);
  EXPECT_FALSE(test::await(api::fetchKhatamHistory(auth(), 22)).empty());

  // Every reader of every group's periods opens a profile; a photo shown in the history is served
  // and is the one the profile shows.
  for (const auto& g : test::await(api::searchGroups(auth(), "")))
    for (const auto& c : test::await(api::fetchKhatamHistory(auth(), g.id)))
      for (const auto& r : c.summary) {
        SCOPED_TRACE(g.name + " #" + std::to_string(c.cycleNumber) + " " + r.name);
        const auto profile = test::await(api::fetchPublicProfile(auth(), r.userId));
        EXPECT_EQ(profile.name, r.name);
        if (!r.photoUrl) continue;
        EXPECT_EQ(profile.photoUrl, r.photoUrl);
        EXPECT_EQ(fetch(*r.photoUrl).status, 200);
      }
}

TEST_F(DemoWorldSession, AnInvitationAnsweredLeavesTheListAndLaterKeepsIt) {
  auto pending = [&] { return test::await(api::fetchOrgInvites(auth())); };
  const auto invites = pending();
  ASSERT_GE(invites.size(), 2u);
  const auto unnamed = std::find_if(invites.begin(), invites.end(), [](const auto& i) { return !i.orgName; });
  const auto joined = std::find_if(invites.begin(), invites.end(), [](const auto& i) { return i.isMember; });
  ASSERT_NE(unnamed, invites.end());
  ASSERT_NE(joined, invites.end());
  const api::OrgInvite first = invites[0], second = invites[1];
  ASSERT_FALSE(first.isMember);

  // "later" sends the answer and changes nothing: the next start asks again.
  test::await(api::replyOrgInvite(auth(), first, "later"));
  EXPECT_EQ(pending().size(), invites.size());

  // Accepting joins the group and gives the consent to its reporting.
  test::await(api::replyOrgInvite(auth(), first, "accept"));
  auto left = pending();
  ASSERT_EQ(left.size(), invites.size() - 1);
  EXPECT_EQ(left.front().groupId, second.groupId);
  const auto group = test::await(api::groupDetail(auth(), first.groupId));
  EXPECT_TRUE(group.isMember);
  EXPECT_TRUE(group.orgReporting);
  EXPECT_EQ(group.consentReport, true);

  // Declining drops it; an invitation answered is gone, and an answer it does not know is refused.
  test::await(api::replyOrgInvite(auth(), second, "decline"));
  EXPECT_EQ(pending().size(), invites.size() - 2);
  EXPECT_EQ(statusOf(api::replyOrgInvite(auth(), first, "accept")), 404);
  EXPECT_EQ(statusOf(api::replyOrgInvite(auth(), left.back(), "maybe")), 422);
}

}  // namespace
}  // namespace td
