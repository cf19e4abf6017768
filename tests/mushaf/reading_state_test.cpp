/*
 * Exercises the reading session's state with no widgets, over a fake service, a fake engine and a
 * fake recorder. A test sets its routes and engine hooks first, since the start already uses them,
 * then begins a session and drives it from outside: words through the engine's emit, sound through
 * the recorder's onChunk, time through the clock. Much of what follows is asynchronous, so the
 * tests wait with runUntil or drain before they look. They then check the two places where a word
 * ends up, the marking in memory and the chunks uploaded, along with what the host was asked to
 * show. Several count engine and recorder stops too, because a session that ends must leave
 * nothing running.
 */
#include <algorithm>
#include <set>

#include "mushaf/client_uuid.h"
#include "mushaf/pending_coverage.h"
#include "mushaf/reader_colour.h"
#include "reading_fixture.h"

namespace td::test {
namespace {

// Word ids are built from the page: page 2 has 2001 to 2010. Ten words a page is what the
// fractions in these tests rest on, so a range of two pages holds 20 words.
std::vector<std::int64_t> pageIds(int page) {
  std::vector<std::int64_t> ids;
  for (int n = 1; n <= 10; ++n) ids.push_back(page * 1000 + n);
  return ids;
}

TEST(ReadingHelpers, HexColourAndClientUuid) {
  // Six digits become an opaque colour, eight carry their own alpha, and spaces and a leading #
  // are dropped. Absent, empty or unreadable text gives the grey 9E9E9E, but a short number such
  // as FFF is taken as it stands, 0x00000FFF, with no alpha added.
  struct Case {
    std::optional<std::string> text;
    std::uint32_t argb;
  } cases[] = {
      {"#1F6B4A", 0xFF1F6B4A},    {"1f6b4a", 0xFF1F6B4A},  {" #1F6B4A ", 0xFF1F6B4A}, {"801F6B4A", 0x801F6B4A},
      {std::nullopt, 0xFF9E9E9E}, {"#zzzzzz", 0xFF9E9E9E}, {"", 0xFF9E9E9E},          {"FFF", 0x00000FFF},
  };
  for (const auto& c : cases) EXPECT_EQ(hexColor(c.text).argb, c.argb) << c.text.value_or("<none>");

  // Bytes of all ones and of all zeros show which bits are forced: the version digit becomes 4 in
  // both, and the top two bits of the ninth byte become 10, so ff turns into bf and 00 into 80.
  std::array<std::uint8_t, 16> ones;
  ones.fill(0xFF);
  EXPECT_EQ(clientUuidFrom(ones), "ffffffff-ffff-4fff-bfff-ffffffffffff");
  EXPECT_EQ(clientUuidFrom({}), "00000000-0000-4000-8000-000000000000");
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    auto u = newClientUuid();
    ASSERT_EQ(u.size(), 36u);
    EXPECT_EQ(u[14], '4');
    // With groups of 8, 4 and 4 digits and their dashes, index 14 is the first digit of the third
    // group and index 19 the first of the fourth. The forced bits 10xx leave only 8, 9, a or b
    // there.
    EXPECT_NE(std::string("89ab").find(u[19]), std::string::npos) << u;
    seen.insert(u);
  }
  // The set drops duplicates, so 50 entries mean that no two of the 50 ids were equal.
  EXPECT_EQ(seen.size(), 50u);
}

TEST_F(ReadingTest, StartOrderPreloadsAndOnDeviceEngine) {
  // Word 2004 is given to both readers and Citra has no colour, so that the checks on the first
  // reader's claim and on the grey fallback have something to decide.
  routes::on(fake, routes::kTaskCovered,
             fake::json(200, {{"mine", {2001, 2002}},
                              {"others",
                               {{{"uid", 8}, {"name", "Budi"}, {"color", "#3366CC"}, {"word_ids", {2003, 2004}}},
                                {{"uid", 9}, {"name", "Citra"}, {"color", nullptr}, {"word_ids", {2004, 2005}}}}}}));
  routes::on(fake, routes::kProgress, fake::json(200, {{"pages", {{{"page", 3}, {"sudah_dibaca", true}}}}}));
  auto s = begin(taskArgs());
  ASSERT_TRUE(s->recording()) << s->startError().value_or("");

  // The exact order matters: the words of the opening page are asked for alone and first, then who
  // covered what, and only then the words of the whole range.
  std::vector<std::string> order;
  for (const auto& r : fake.requests()) order.push_back(r.method + " " + r.target());
  const std::vector<std::string> expected = {"GET /words?page_start=2&page_end=2",
                                             "GET /tasks/11/covered?page_start=2&page_end=3",
                                             "GET /words?page_start=2&page_end=3",
                                             "GET /me/progress?page_start=2&page_end=3"};
  EXPECT_EQ(order, expected);

  auto e = world.last();
  ASSERT_EQ(world.made.size(), 1u);
  EXPECT_EQ(e->kind, "onDevice");
  EXPECT_FALSE(e->hadTajwid);  // not tartil: no reference
  // One start, with the ids of page 2 only, although the range runs to page 3; the engine follows
  // one page at a time.
  EXPECT_EQ(e->starts, std::vector<std::vector<std::int64_t>>{pageIds(2)});
  EXPECT_TRUE(s->onDevice());
  EXPECT_EQ(recorder.starts, 1);
  EXPECT_TRUE(s->subscribed());
  EXPECT_TRUE(s->ticking());
  EXPECT_EQ(s->rangeWords().size(), 20u);
  // Only the page the service reported has an entry; page 2 is absent, not false.
  EXPECT_EQ(s->pageDone(), (std::map<int, bool>{{3, true}}));

  const auto& sets = *s->marking().viewSets();
  EXPECT_TRUE(sets.covered.count(2001) && sets.covered.count(2002));
  ASSERT_EQ(s->readers().size(), 2u);
  EXPECT_EQ(s->readers()[0], std::make_pair(Color{0xFF3366CC}, std::string("Budi")));
  EXPECT_EQ(s->readers()[1].first, kReaderGrey);
  EXPECT_EQ(sets.readerColours.at(2004), Color{0xFF3366CC});  // the first reader keeps a word
  EXPECT_EQ(sets.readerColours.at(2005), kReaderGrey);
  // Own and other readers' words both count: 5 of page 2's 10, 5 of the range's 20.
  EXPECT_DOUBLE_EQ(s->pageFraction(), 0.5);
  // Words count once however many readers claim them: 2001 and 2002 of one's own plus 2003, 2004
  // and 2005 make 5. Counting 2004 twice would give 0.6 and 0.3.
  EXPECT_DOUBLE_EQ(s->rangeFraction(), 0.25);
  EXPECT_TRUE(s->hasLegend());

  // Chunks from the microphone reach the engine.
  recorder.onChunk(std::vector<std::uint8_t>(3200, 0));
  // The count is of chunks, not bytes, and a chunk of pure silence is passed on like any other.
  EXPECT_EQ(e->fed, 1u);
}

TEST_F(ReadingTest, EngineChoiceAndFallback) {
  // One row for each way the start can go. The setting picks the engine; the on-device one needs
  // both the tokens and the model and must then start. If any of this fails, the remote engine
  // takes over only where fallback is allowed, otherwise the start ends with the row's error text.
  struct Case {
    const char* name;
    EngineMode mode;
    bool tokens, model, fallback;
    std::optional<std::string> engineFails;
    const char* engine;  // the engine recording, or nullptr
    std::string error;
    // Attempts to load the tokens: none with the server setting, and one for an on-device start
    // even when the tokens turn out to be missing.
    int tokenLoads;
  } cases[] = {
      {"server setting", EngineMode::server, true, false, false, {}, "remote", "", 0},
      {"on-device", EngineMode::onDevice, true, true, false, {}, "onDevice", "", 1},
      {"model missing, fallback", EngineMode::onDevice, true, false, true, {}, "remote", "", 1},
      {"model missing",
       EngineMode::onDevice,
       true,
       false,
       false,
       {},
       nullptr,
       "Exception: Model belum diunduh, buka Pengaturan mesin",
       1},
      {"tokens missing",
       EngineMode::onDevice,
       false,
       true,
       false,
       {},
       nullptr,
       "Exception: Mushaf belum diunduh, buka Pengaturan mesin",
       1},
      {"engine fails, fallback", EngineMode::onDevice, true, true, true, "ort mati", "remote", "", 1},
      {"engine fails", EngineMode::onDevice, true, true, false, "ort mati", nullptr, "Exception: ort mati", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    context->settings->engine = c.mode;
    context->config->allowServerFallback = c.fallback;
    // A fresh world clears the engines, counters and hook of the previous row, so it has to come
    // before the fields and the hook are set.
    world = {};
    world.tokens = c.tokens;
    world.model = c.model;
    // The hook stays in the world after this statement, so it holds its own copy of the text
    // instead of a reference into the loop.
    auto fails = c.engineFails;
    // Only the on-device engine is made to fail. The remote one that replaces it starts normally,
    // which is what the fallback row needs.
    world.prepare = [fails](FakeEngine& e) {
      if (e.kind == "onDevice") e.failStart = fails;
    };
    recorder = {};
    auto s = begin(taskArgs());
    EXPECT_EQ(world.tokenLoads, c.tokenLoads);
    if (c.engine) {
      ASSERT_TRUE(s->recording()) << s->startError().value_or("");
      EXPECT_EQ(world.last()->kind, c.engine);
      EXPECT_EQ(s->onDevice(), std::string(c.engine) == "onDevice");
    } else {
      EXPECT_EQ(s->startError().value_or(""), c.error);
      // The microphone is started after the engine, so a start that got no engine must not have
      // touched it.
      EXPECT_EQ(recorder.starts, 0);
    }
    // Every engine that failed to start, or that a failed start made, is stopped.
    for (auto& e : world.made) {
      if (e->failStart || !c.engine) {
        EXPECT_GE(e->stops, 1) << e->kind;
      }
    }
    // The session is closed and its remaining work run before the next row replaces the world and
    // the recorder it was using.
    s->dispose();
    drain();
  }
  auto remote = world.made.empty() ? nullptr : world.made.front();
  context->settings->engine = EngineMode::server;
  world = {};
  // A personal session has no task range: the remote engine is told the whole Mushaf, 1 to 604,
  // yet still starts on the ids of the opening page alone.
  auto p = begin(personalArgs(12));
  ASSERT_TRUE(p->recording());
  const auto& o = world.last()->options;
  EXPECT_EQ(o.userId, 7);
  EXPECT_EQ(o.token, std::optional<std::string>("tok-7"));
  EXPECT_EQ(o.pageStart, 1);
  EXPECT_EQ(o.pageEnd, 604);
  EXPECT_TRUE(o.personal);
  EXPECT_EQ(world.last()->starts.front(), pageIds(12));
}

// One state goes through three starts: refused permission, failing service, success. The client
// uuid must survive them all, because the upload at the end carries it as the session's identity.
TEST_F(ReadingTest, FailedStartsShowTheirTextAndARetryKeepsTheClientUuid) {
  recorder.permission = false;
  auto s = begin(taskArgs());
  EXPECT_EQ(s->startError().value_or(""), "Exception: Izin mikrofon ditolak");
  const std::string uuid = s->clientUuid();

  recorder.permission = true;
  routes::on(fake, routes::kWords, fake::detail(500, "sibuk"));
  s->retry();
  // The old error is cleared at once by the retry, before any answer. The wait below relies on
  // this, since a leftover text would satisfy it immediately.
  EXPECT_FALSE(s->startError());
  runUntil([&] { return s->startError().has_value(); });
  EXPECT_EQ(s->startError().value_or(""), "Exception: GET /words → 500");
  // Permission and the page's words both come before the engine in the start, so neither failure
  // so far has made one.
  EXPECT_EQ(world.made.size(), 0u);

  // Puts the normal answers back in place of the 500 set above.
  routes::installDefaults(fake);
  s->retry();
  runUntil([&] { return s->recording(); });
  ASSERT_TRUE(s->recording());
  EXPECT_EQ(s->clientUuid(), uuid);
  world.last()->emit(2001);
  runUntil([&] { return s->marking().heard().count(2001) == 1; });
  auto flushed = s->flushCoverage();
  await(flushed);
  auto sent = uploads();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["client_uuid"], uuid);
  EXPECT_EQ(sent[0]["assignment_id"], 11);
  EXPECT_EQ(sent[0]["page_start"], 2);
  EXPECT_EQ(sent[0]["page_end"], 3);
}

// Capture that fails after the start ends the recording as a failed start does: its text with the
// retry, the engine stopped after handing over its last words, nothing running; the retry records
// again, and the session's voiced time goes on from where it was.
TEST_F(ReadingTest, ACaptureFailureAfterTheStartIsShownAsAFailedStart) {
  auto s = begin(taskArgs());
  ASSERT_TRUE(s->recording());
  auto first = world.last();
  WordHit last;
  last.wordId = 2002;
  last.confidence = 0.9;
  // Word 2002 is never emitted; the engine gives it up only when it is stopped. It can therefore
  // be heard only if the failure path stops the engine while its hits are still listened to.
  first->flushOnStop = {last};
  // 3200 bytes are 1600 samples of 16 bits, a tenth of a second at the recorder's rate; the voiced
  // time checked at the end is counted from this.
  std::vector<std::uint8_t> loud(3200);
  for (std::size_t i = 0; i < loud.size(); i += 2) loud[i + 1] = 0x10;  // 4096 of 32768: voiced
  recorder.onChunk(loud);
  first->emit(2001);
  runUntil([&] { return s->marking().heard().count(2001) == 1; });

  recorder.onError("Rekaman mikrofon terhenti (Disconnected: Connection terminated)");
  // Waits for the recorder to be let go, not merely for the error text, because the stops and last
  // words checked below belong to the teardown.
  runUntil([&] { return !s->recorder(); });
  EXPECT_EQ(s->startError().value_or(""), "Exception: Rekaman mikrofon terhenti (Disconnected: Connection terminated)");
  EXPECT_FALSE(s->recording());
  EXPECT_FALSE(s->engine());
  EXPECT_FALSE(s->ticking());
  EXPECT_FALSE(s->subscribed());
  EXPECT_EQ(first->stops, 1);
  EXPECT_EQ(recorder.stops, 1);
  EXPECT_EQ(s->marking().heard().count(2002), 1u) << "the engine's last words";

  s->retry();
  runUntil([&] { return s->recording(); });
  ASSERT_TRUE(s->recording());
  EXPECT_EQ(recorder.starts, 2);
  EXPECT_EQ(world.made.size(), 2u);
  recorder.onChunk(loud);
  auto flushed = s->flushCoverage();
  await(flushed);
  auto sent = uploads();
  ASSERT_EQ(sent.size(), 1u);
  // Both words come from the engine that was stopped, and go out after the retry: unsent hits
  // outlive the engine that heard them.
  EXPECT_EQ(hitIds(sent[0]), (std::vector<std::int64_t>{2001, 2002}));
  // One loud chunk of 100 ms before the failure and one after the retry. A voiced time that began
  // again with the retry would give 100.
  EXPECT_EQ(sent[0]["voiced_ms"], 200);
}

TEST_F(ReadingTest, InvalidRangeIsAStartError) {
  // Each pair breaks one rule: a first page below 1, a first page after the last, and a last page
  // beyond 604. The range is refused before the microphone is started and leaves no pages to show.
  for (auto [from, to] : {std::pair{0, 3}, {5, 4}, {600, 605}}) {
    auto s = begin(taskArgs(from, to));
    EXPECT_EQ(s->startError().value_or("").rfind("Exception: Rentang halaman tidak sah", 0), 0u) << from << " " << to;
    EXPECT_EQ(s->pageCount(), 0);
    EXPECT_EQ(recorder.starts, 0);
  }
}

TEST_F(ReadingTest, InitialPageIsClamped) {
  // The wanted page is first brought into the range and then counted from its first page: in 1 to
  // 604, 700 becomes 604 and so offset 603; in 2 to 3, 9 becomes 3 and so offset 1. No wanted page
  // means the first one.
  struct Case {
    int from, to;
    std::optional<int> initial;
    int offset;
  } cases[] = {{1, 604, 0, 0}, {1, 604, 700, 603}, {1, 604, 50, 49}, {2, 3, 9, 1}, {2, 3, std::nullopt, 0}};
  for (const auto& c : cases) {
    ReadingArgs a = personalArgs(c.initial);
    a.pageStart = c.from;
    a.pageEnd = c.to;
    auto s = std::make_shared<ReadingScreenState>(*context, a, host, deps());
    states.push_back(s);
    // The offset is read straight after initState, with no waiting: it has to be settled before
    // any answer arrives.
    s->initState();
    EXPECT_EQ(s->pageOffset(), c.offset);
  }
}

TEST_F(ReadingTest, AStaleReanchorAnswerIsDropped) {
  auto s = begin(taskArgs(2, 4));
  ASSERT_TRUE(s->recording());
  auto e = world.last();

  // Turned to page 3, then on to page 4 before page 3's ids arrive: only page 4 anchors.
  fake.script(routes::kWords.key(), {fake::Fault::delayHead(std::chrono::milliseconds(300))});
  // The argument is an offset into the range, not a page number: in 2 to 4, 1 is page 3 and 2 is
  // page 4. The scripted delay falls on the request that the first of these turns makes.
  s->onPageChanged(1);
  s->onPageChanged(2);
  runUntil([&] { return e->anchors.size() == 1 && s->pageWords().count(4001); });
  // Outlasts the 300 ms delay, so that page 3's late answer has had time to arrive. Without this
  // wait the checks below could pass before the stale answer had any chance to do harm.
  runFor(std::chrono::milliseconds(400));
  ASSERT_EQ(e->anchors.size(), 1u);
  EXPECT_EQ(e->anchors[0], pageIds(4));
  EXPECT_TRUE(s->pageWords().count(4001));
  EXPECT_EQ(s->marking().pageOrder(), pageIds(4));
  EXPECT_EQ(s->page(), 4);
}

TEST_F(ReadingTest, PersonalWindowsAndPositionSave) {
  routes::NgajiStore ngaji(fake);
  auto s = begin(personalArgs(50));
  ASSERT_TRUE(s->recording());
  auto windows = [&] {
    std::vector<std::string> out;
    for (const auto& r : fake.find("GET", "/me/ngaji/covered")) out.push_back(r.rawQuery);
    return out;
  };
  // The opening window begins two pages before the page, 48 for page 50; the one asked for after a
  // turn, further down, begins at the page itself. Both span eleven pages.
  EXPECT_EQ(windows(), std::vector<std::string>{"page_start=48&page_end=58"});
  EXPECT_TRUE(s->ngaji().has_value());
  EXPECT_EQ(fake.count("GET", "/words"), 1u);  // no range ids in a personal session

  // Within the window: nothing asked; a failing window is asked again later.
  auto covered = routes::on(fake, routes::kNgajiCovered, fake::json(200, {{"word_ids", {5101}}}));
  fake.script(covered, {fake::Fault::status(500)});
  s->onPageChanged(59);  // page 60
  runUntil([&] { return windows().size() == 2 && s->pageWords().count(60001); });
  EXPECT_EQ(windows().back(), "page_start=60&page_end=70");
  // A window counts as loaded while its request is under way, and a failure takes its pages out
  // again. If page 60 stayed in the set, coming back to it would never ask anew.
  runUntil([&] { return !s->personalPagesLoaded().count(60); });
  EXPECT_FALSE(s->personalPagesLoaded().count(60));
  // Personal sessions start at page 1, so offset 54 is page 55. If this turn asked for a window,
  // the total would go beyond the three expected below.
  s->onPageChanged(54);  // page 55: inside 48..58
  s->onPageChanged(59);  // page 60 again: asked once more
  runUntil([&] { return windows().size() == 3 && s->marking().covered().count(5101); });
  EXPECT_EQ(windows().back(), "page_start=60&page_end=70");
  EXPECT_TRUE(s->marking().covered().count(5101));

  // The position is saved 2 s after the last turn, with the page then current.
  EXPECT_EQ(fake.count("PUT", "/me/ngaji/position"), 0u);
  // The clock has not moved since the last turn, so 1999 ms is one short of the delay. Draining
  // lets a save that came due too early show itself before the count is checked.
  clock.advance(std::chrono::milliseconds(1999));
  drain();
  EXPECT_EQ(fake.count("PUT", "/me/ngaji/position"), 0u);
  clock.advance(std::chrono::milliseconds(1));
  runUntil([&] { return fake.count("PUT", "/me/ngaji/position") == 1; });
  EXPECT_EQ(fake.last("PUT", "/me/ngaji/position")->json()["page"], 60);

  // The bookmark: the last covered word of the page.
  world.last()->emit(60003);
  runUntil([&] { return s->marking().heard().count(60003); });
  auto marked = s->markHere();
  await(marked);
  EXPECT_EQ(fake.last("PUT", "/me/ngaji/position")->json()["word_id"], 60003);
  EXPECT_EQ(host.snacks.back(), "Penanda disimpan di halaman 60.");
}

TEST_F(ReadingTest, TickReloadsProgressOrFlushesIdleHits) {
  auto s = begin(taskArgs());
  ASSERT_TRUE(s->recording());
  const auto progress = [&] { return fake.count("GET", "/me/progress"); };
  // This first request was made by the start itself; the ticks add to it.
  ASSERT_EQ(progress(), 1u);
  // No hits: the tick reloads the progress.
  clock.advance(std::chrono::seconds(40));
  runUntil([&] { return progress() == 2; });
  // A hit 5 s before the tick: still the progress.
  clock.advance(std::chrono::seconds(35));
  // The session is 75 s old here and the ticks fall at 40, 80 and 120 s. The hit is thus 5 s old
  // at the second tick and 45 s old at the third, on either side of the 20 s limit.
  world.last()->emit(2001);
  runUntil([&] { return s->marking().heard().count(2001); });
  clock.advance(std::chrono::seconds(5));
  runUntil([&] { return progress() == 3; });
  EXPECT_TRUE(uploads().empty());
  // 40 s later the hit waits more than 20 s: a flush, then the progress after it.
  clock.advance(std::chrono::seconds(40));
  runUntil([&] { return uploads().size() == 1 && progress() == 4; });
  EXPECT_EQ(hitIds(uploads()[0]), std::vector<std::int64_t>{2001});
  EXPECT_EQ(uploads()[0]["final"], false);
  // Lifecycle: paused flushes (nothing pending now: no upload), resumed does nothing.
  world.last()->emit(2002);
  runUntil([&] { return s->marking().heard().count(2002); });
  // Word 2002 is waiting to be sent at this point, so the unchanged count shows that resuming
  // sends nothing. The pause that follows sends it, and without 2001, which has already been
  // delivered.
  s->didChangeAppLifecycleState(AppLifecycle::resumed);
  drain();
  EXPECT_EQ(uploads().size(), 1u);
  s->didChangeAppLifecycleState(AppLifecycle::paused);
  runUntil([&] { return uploads().size() == 2; });
  EXPECT_EQ(hitIds(uploads()[1]), std::vector<std::int64_t>{2002});
}

TEST_F(ReadingTest, FinishWithWordsHandsOverToTheShareCard) {
  ReadingArgs a = taskArgs();
  a.tartil = true;
  routes::on(fake, routes::kCoverage, [](const fake::Request& r) {
    Json body = r.json();
    if (body.value("want_stats", false))
      return fake::json(200, {{"ok", true}, {"stats", routes::stats({{"kebaikan", 77}})}});
    return fake::json(200, {{"ok", true}});
  });
  auto s = begin(a);
  ASSERT_TRUE(s->recording());
  EXPECT_TRUE(world.last()->hadTajwid);
  // Builds one observation of a rule: 2 is expected, and 2 or 1 was got depending on ok. The score
  // is passed separately and does not follow from ok.
  auto obs = [](std::string rule, bool ok, double score) {
    TajwidObs o;
    o.rule = std::move(rule);
    o.strict = true;
    o.expect = 2;
    o.got = ok ? 2 : 1;
    o.score = score;
    o.ok = ok;
    return o;
  };
  world.last()->emit(2001, std::vector{obs("ghunnah", true, 0.9), obs("madd_tabii", false, 0.1)});
  world.last()->emit(2002, std::vector{obs("madd_tabii", false, 0.1), obs("qalqalah", true, 0.8)});
  world.last()->emit(2003, std::vector{obs("ikhfa", false, 0.1)});
  runUntil([&] { return s->marking().heard().size() == 3; });
  // Gives the session its length, shown on the card as 35 dtk.
  clock.advance(std::chrono::seconds(35));

  auto done = s->finishAndShare();
  runUntil([&] { return host.share.has_value(); });
  ASSERT_TRUE(host.share);
  ASSERT_EQ(host.recaps, 1);
  // Most misses first, ties in order of appearance.
  std::vector<std::string> order;
  for (const auto& r : host.recap->rules)
    order.push_back(r.name + " " + std::to_string(r.ok) + "/" + std::to_string(r.total));
  // Misses are 2, 1, 0 and 0; of the two rules without a miss, ghunnah was observed first, in word
  // 2001.
  EXPECT_EQ(order, (std::vector<std::string>{"Mad Thabi'i 0/2", "Ikhfa 0/1", "Ghunnah 1/1", "Qalqalah 1/1"}));
  // Five observations with two right are 40 %. The mean of the scores, 0.9, 0.1, 0.1, 0.8 and 0.1,
  // also comes to 40 with these inputs.
  EXPECT_EQ(host.recap->scorePercent, 40);
  EXPECT_EQ(host.share->value, "1");
  EXPECT_EQ(host.share->stats.at(0), std::make_pair(std::string("Kata"), std::string("3")));
  EXPECT_EQ(host.share->stats.at(1), std::make_pair(std::string("Sesi"), std::string("35 dtk")));
  // The service's total reaches the card separately, through fresher. The route above gives totals
  // only to an upload that asks for them, so the 77 also shows that the final chunk asked.
  runUntil([&] { return host.fresher->done(); });
  auto fresher = *host.fresher;
  auto fresh = [&]() -> Task<ShareCardData> { co_return co_await fresher; }();
  EXPECT_EQ(await(fresh).stats.at(2).second, "77");
  // The answer's totals are the last ones received now.
  ASSERT_TRUE(*context->lastStats);
  EXPECT_EQ((*context->lastStats)->kebaikan, 77);
  EXPECT_FALSE(s->recording());
  EXPECT_EQ(recorder.stops, 1);
  EXPECT_EQ(world.last()->stops, 1);

  // The final upload asking for statistics; the close has nothing more to send (no empty chunk).
  s->dispose();
  // Lets the close finish its work first; otherwise a second upload could still be on its way when
  // the uploads are counted.
  ASSERT_TRUE(advanceUntil([] { return finalWorkPending() == 0; }));
  auto sent = uploads();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(hitIds(sent[0]), (std::vector<std::int64_t>{2001, 2002, 2003}));
  EXPECT_EQ(sent[0]["final"], true);
  EXPECT_EQ(sent[0]["want_stats"], true);
  EXPECT_EQ(sent[0]["tajwid_rules"][0]["rule"], "ghunnah");
  // Three observations failed, one in each word, and four different rules were seen. The upload
  // lists rules in order of appearance, ghunnah first, where the card sorts them by misses.
  EXPECT_EQ(sent[0]["tajwid_miss"].size(), 3u);
  EXPECT_EQ(sent[0]["tajwid_rules"].size(), 4u);
  // Finishing with words hands over to the share card and does not ask the host to close the
  // screen as well.
  EXPECT_EQ(host.closes, 0);
  // An answer without totals leaves the last ones alone.
  ASSERT_TRUE(advanceUntil([] { return finalWorkPending() == 0; }));
  EXPECT_EQ((*context->lastStats)->kebaikan, 77);
}

TEST_F(ReadingTest, FinishWithoutWordsClosesAndSendsOnlyTheSessionsEnd) {
  auto s = begin(taskArgs());
  ASSERT_TRUE(s->recording());
  auto done = s->finishAndShare();
  ASSERT_TRUE(runUntil([&] { return host.closes == 1; }));
  EXPECT_FALSE(host.share);
  // Closing comes after finishing, as when the screen goes away, and would send a second final
  // chunk if the state forgot that the end had already gone.
  s->dispose();
  ASSERT_TRUE(advanceUntil([] { return finalWorkPending() == 0; }));
  // The end goes once, without hits; the close's empty chunk is neither sent nor kept.
  const auto sent = uploads();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["hits"], Json::array());
  EXPECT_EQ(sent[0]["final"], true);
  EXPECT_TRUE(PendingCoverage::files(7).empty());
}

TEST_F(ReadingTest, TheEnginesLastWordsReachTheUploadOnFinishAndOnClose) {
  // Finish: the aligner's flush is coloured and uploaded with the final chunk.
  world.prepare = [](FakeEngine& e) {
    // The hook applies to each engine made from here on, so both sessions below receive 2004 when
    // their engine stops.
    WordHit h;
    h.wordId = 2004;
    e.flushOnStop = {h};
  };
  auto s = begin(taskArgs());
  world.last()->emit(2001);
  runUntil([&] { return s->marking().heard().size() == 1; });
  auto done = s->finishAndShare();
  // Waits for the card and the upload together, as the test does not depend on which comes first.
  runUntil([&] { return host.share.has_value() && uploads().size() == 1; });
  EXPECT_TRUE(s->marking().heard().count(2004));
  EXPECT_EQ(hitIds(uploads()[0]), (std::vector<std::int64_t>{2001, 2004}));
  // The card counts every word read, the flush's too.
  ASSERT_TRUE(host.share);
  EXPECT_EQ(host.share->stats.at(0), std::make_pair(std::string("Kata"), std::string("2")));
  EXPECT_FALSE(s->subscribed());

  // Back action while recording: stopped, then the final upload carries the last words.
  auto t = begin(taskArgs());
  ASSERT_TRUE(t->recording());
  t->dispose();
  runUntil([&] { return uploads().size() == 2; });
  // Nothing was emitted in this second session, so its one hit can only come from the engine's
  // stop during the close.
  EXPECT_EQ(hitIds(uploads()[1]), std::vector<std::int64_t>{2004});
  EXPECT_EQ(uploads()[1]["final"], true);
  EXPECT_EQ(world.last()->stops, 1);
  EXPECT_FALSE(t->subscribed());
  EXPECT_FALSE(t->ticking());
}

// A turn: the old page's last words, which its aligner decides after the turn, are heard and
// covered and fill nothing; turning back builds a new aligner that hears the page's words again,
// and the upload takes each word once.
TEST_F(ReadingTest, APreviousPagesLastWordsAreKeptAndNoWordIsUploadedTwice) {
  auto s = begin(taskArgs(2, 3));
  ASSERT_TRUE(s->recording());
  auto e = world.last();
  e->emit(2001);
  e->emit(2002);
  ASSERT_TRUE(runUntil([&] { return s->marking().heard().size() == 2; }));
  s->onPageChanged(1);
  // The marking must have moved to page 3 before the next words are emitted; otherwise 2005 would
  // still be a word of the current page and the case would not be tested.
  ASSERT_TRUE(runUntil([&] { return s->marking().pageOrder() == pageIds(3); }));
  e->emit(2005);
  e->emit(3001);
  ASSERT_TRUE(runUntil([&] { return s->marking().heard().size() == 4; }));
  EXPECT_TRUE(s->marking().covered().count(2005));
  // Words 2003 and 2004 lie between 2002 and 2005, all of them on the page just left. A late word
  // there counts for itself alone and must not close the gap.
  EXPECT_FALSE(s->marking().covered().count(2003));
  EXPECT_TRUE(s->marking().inferred().empty());

  s->onPageChanged(0);
  // Two anchors on the same engine, one for each turn: turning moves the engine to the page's
  // words without making another.
  ASSERT_TRUE(runUntil([&] { return e->anchors.size() == 2 && s->marking().pageOrder() == pageIds(2); }));
  e->emit(2001);
  e->emit(2002);
  e->emit(2003);
  // Four words were known already; of the three emitted now only 2003 is new, which makes five.
  ASSERT_TRUE(runUntil([&] { return s->marking().heard().size() == 5; }));
  EXPECT_EQ(s->hitCount(), 5u);
  auto done = s->finishAndShare();
  ASSERT_TRUE(runUntil([&] { return host.share.has_value() && uploads().size() == 1; }));
  // The upload keeps the order in which words were first heard, so 2003 comes last although its
  // page comes before that of 3001.
  EXPECT_EQ(hitIds(uploads()[0]), (std::vector<std::int64_t>{2001, 2002, 2005, 3001, 2003}));
  ASSERT_TRUE(host.share);
  EXPECT_EQ(host.share->stats.at(0), std::make_pair(std::string("Kata"), std::string("5")));
}

TEST_F(ReadingTest, RemoteSessionsUploadNothingAndTakeStatsFromTheService) {
  // With the remote engine the hits are not uploaded from here, so no coverage answer can bring
  // totals and they are fetched from the statistics route instead.
  context->settings->engine = EngineMode::server;
  routes::on(fake, routes::kMeStats, fake::json(200, routes::stats({{"kebaikan", 5}})));
  auto s = begin(taskArgs());
  world.last()->emit(2001);
  runUntil([&] { return s->marking().heard().size() == 1; });
  auto done = s->finishAndShare();
  runUntil([&] { return host.fresher && host.fresher->done(); });
  auto fresher = *host.fresher;
  auto fresh = [&]() -> Task<ShareCardData> { co_return co_await fresher; }();
  EXPECT_EQ(await(fresh).stats.at(2).second, "5");
  EXPECT_EQ(context->lastStats->value().kebaikan, 5);
  s->dispose();
  drain();
  // Checked after both the finish and the close, since either could have sent a chunk.
  EXPECT_TRUE(uploads().empty());
}

TEST_F(ReadingTest, LeavingDuringPreparationLeavesNothingRunning) {
  // The gate holds the engine's start open until the test completes it, which leaves a moment in
  // the middle of the preparation where the session can be closed.
  world.prepare = [](FakeEngine& e) { e.startGate.emplace(); };
  auto s = std::make_shared<ReadingScreenState>(*context, taskArgs(), host, deps());
  states.push_back(s);
  s->initState();
  // A recorded start means that the engine has been asked to begin and is now held at the gate.
  runUntil([&] { return world.last() && !world.last()->starts.empty(); });
  auto e = world.last();
  ASSERT_TRUE(e);
  // The order is the point: the session is closed first and the engine's start succeeds
  // afterwards. The preparation then has to notice the close, stop the engine it has just got, and
  // go no further to the microphone or to an error text.
  s->dispose();
  e->startGate->complete();
  runUntil([&] { return e->stops > 0; });
  drain();
  EXPECT_EQ(e->stops, 1);
  EXPECT_EQ(recorder.starts, 0);
  EXPECT_FALSE(s->engine());
  EXPECT_FALSE(s->recorder());
  EXPECT_FALSE(s->startError());
  EXPECT_FALSE(s->ticking());
}

TEST_F(ReadingTest, SummaryTextsAndBanner) {
  routes::on(fake, routes::kTaskCovered, fake::json(200, {{"mine", Json::array()}, {"others", Json::array()}}));
  routes::on(fake, routes::kProgress, fake::json(200, {{"pages", {{{"page", 3}, {"sudah_dibaca", true}}}}}));
  auto s = begin(taskArgs());
  auto text = [&] {
    std::string out;
    for (const auto& span : s->progressSummary()) out += span.text;
    return out;
  };
  EXPECT_EQ(text(), "Hal 0%   ·   Tugas 0%");
  EXPECT_FALSE(s->hasLegend());
  // Seven words out of the page's ten and the range's twenty, hence the 70 % and 35 % below.
  for (int n = 1; n <= 7; ++n) world.last()->emit(2000 + n);
  runUntil([&] { return s->marking().heard().size() == 7; });
  // 70 % of the current page and the server's mark on the other: done without waiting for page 2.
  EXPECT_EQ(text(), "Hal 70%   ·   Tugas 35%  Selesai ✓");
  EXPECT_EQ(s->progressSummary()[0].color, Color{0xFF1F6B4A});
  EXPECT_EQ(s->progressSummary()[2].color, AppTheme::scheme().error);

  EXPECT_FALSE(s->saveBanner());
  auto cov = routes::on(fake, routes::kCoverage, fake::json(200, {{"ok", true}}));
  // A 500 is taken as passing: the words stay pending and the banner promises another try.
  fake.script(cov, {fake::Fault::status(500)});
  auto f = s->flushCoverage();
  await(f);
  EXPECT_EQ(s->saveBanner().value_or(""), "Belum tersimpan ke server, akan dikirim ulang otomatis.");
  // No word has been emitted since, so this flush sends the ones the 500 left pending. A 422
  // refuses the content itself, and the banner changes from a promise to resend to a report of
  // loss.
  fake.script(cov, {fake::Fault::status(422)});
  auto g = s->flushCoverage();
  await(g);
  EXPECT_EQ(s->saveBanner().value_or(""), "Sebagian bacaan GAGAL tersimpan. Laporkan ke pengelola.");
}

}  // namespace
}  // namespace td::test
