// Links to groups and tasks, their waiting slot, and the app-wide notifiers.
#include <gtest/gtest.h>

#include <filesystem>

#include "auth/auth.h"
#include "fake_service/fake_service.h"
#include "frame/deep_link_service.h"
#include "support/loop.h"
#include "ui/app_context.h"

namespace td {
namespace {

namespace fs = std::filesystem;

// Follows DeepLinkService from address to opened group: a table checks parse alone, then a fixture
// feeds links through FakeLinks and records the group ids passed to the navigator. A link from the
// source waits in a single pending slot until a token is stored and the shell is ready; a group
// link then opens by its id, while a task link first asks the fake service for its group_id.
// openInternal skips that wait but needs init to have run. The service's state is static, so the
// fixture resets it before and after a test. The last test covers the AppSignals notifiers on
// their own.
TEST(DeepLinkParse, Table) {
  struct Case {
    const char* address;
    std::optional<ParsedLink> expected;
  };
  // Percent escapes are decoded before the number is read (%37 is 7, so 1%37 gives 17), empty
  // segments are skipped, and the id must be digits to its end. Twenty nines exceed a 64-bit
  // integer and give no link rather than a clipped id.
  const Case cases[] = {
      {"https://tadarima.id/g/17", ParsedLink{17, 'g'}},
      {"https://tadarima.id/t/5?ref=share#top", ParsedLink{5, 't'}},
      {"tadarima://open//g//17//extra/segments", ParsedLink{17, 'g'}},
      {"/g/17/", ParsedLink{17, 'g'}},
      {"g/9", ParsedLink{9, 'g'}},
      {"https://x.id/g/1%37", ParsedLink{17, 'g'}},
      {"https://x.id/g/abc", std::nullopt},
      {"https://x.id/g/17abc", std::nullopt},
      {"https://x.id/g/", std::nullopt},
      {"https://x.id/x/17", std::nullopt},
      {"https://x.id/17", std::nullopt},
      {"https://x.id/G/17", std::nullopt},
      {"https://x.id/g/99999999999999999999", std::nullopt},
      {"https://x.id?g=17", std::nullopt},
      {"", std::nullopt},
      {"tadarima://g/17", std::nullopt},  // "g" is the host here: only the path counts
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DeepLinkService::parse(c.address), c.expected) << c.address;
  }
}

class FakeLinks : public embed::GtkIntegration {
public:
  std::optional<std::string> initial;
  std::function<void(const std::string&)> listener;
  int subscriptions = 0;
  std::optional<std::string> initialLink() override { return initial; }
  void onLink(std::function<void(const std::string&)> l) override {
    listener = std::move(l);
    ++subscriptions;
  }
  // The listener is empty until init subscribes; emitting earlier would throw
  // std::bad_function_call.
  void emit(const std::string& address) { listener(address); }
};

class DeepLinkTest : public ::testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/td-links-XXXXXX";
    dir_ = g_mkdtemp(tmpl);
    setBaseUrl(fake_.baseUrl());
    auth_.emplace(test::await(Prefs::open(Prefs::Options{dir_, Prefs::Secrets::kOff})));
    DeepLinkService::resetForTests();
    DeepLinkService::setLinkSource(&links_);
    // Both lambdas read the fixture when they are called, so a test can flip navigatorPresent_
    // midway.
    DeepLinkService::setNavigator(LinkNavigator{
        [this] { return navigatorPresent_; },
        [this](const Auth&, std::int64_t groupId) { opened_.push_back(groupId); },
    });
  }
  void TearDown() override {
    // The service was given a pointer to links_ and lambdas over this fixture, so it must let go
    // before they are destroyed.
    DeepLinkService::resetForTests();
    setBaseUrl(std::nullopt);
    fs::remove_all(dir_);
  }
  void signIn() { test::await(auth_->prefs().setString(kTokenKey, "tok")); }
  void init() { test::await(DeepLinkService::init(*auth_)); }
  // Lets spawned openings (and their lookups) finish.
  void settle(std::size_t expectedOpened) {
    // Gives up quietly after five seconds; the caller's check of opened_ then fails. The drain
    // afterwards lets a surplus opening show up too.
    test::runUntil([&] { return opened_.size() >= expectedOpened; }, std::chrono::seconds(5));
    test::drain();
  }

  fake::FakeService fake_;
  std::string dir_;
  std::optional<Auth> auth_;
  FakeLinks links_;
  bool navigatorPresent_ = true;
  std::vector<std::int64_t> opened_;
};

TEST_F(DeepLinkTest, StartingLinkWaitsForSignInAndTheShellsFirstFrame) {
  links_.initial = "https://tadarima.id/g/17";
  init();
  EXPECT_EQ(DeepLinkService::pending(), "https://tadarima.id/g/17");

  signIn();  // signing in alone opens nothing
  test::drain();
  EXPECT_TRUE(opened_.empty());

  DeepLinkService::onShellReady();
  settle(1);
  EXPECT_EQ(opened_, std::vector<std::int64_t>{17});
  EXPECT_FALSE(DeepLinkService::pending());

  // Signed in with the shell standing: a later link opens at once, above whatever is shown.
  links_.emit("https://tadarima.id/g/18");
  settle(2);
  EXPECT_EQ(opened_, (std::vector<std::int64_t>{17, 18}));
}

TEST_F(DeepLinkTest, OnlyTheLatestWaitingLinkOpensAndLinksWaitAgainWithoutShell) {
  signIn();
  init();
  init();  // one subscription per process
  EXPECT_EQ(links_.subscriptions, 1);

  links_.emit("https://tadarima.id/g/1");
  links_.emit("https://tadarima.id/not-a-link");  // dropped: the waiting link stays
  // Takes the slot from group 1, so the shell's first frame opens 2 alone.
  links_.emit("https://tadarima.id/g/2");
  DeepLinkService::onShellReady();
  settle(1);
  EXPECT_EQ(opened_, std::vector<std::int64_t>{2});

  DeepLinkService::onShellDisposed();
  links_.emit("https://tadarima.id/g/3");
  test::drain();
  // Still the one opening from before: with the shell gone, link 3 goes to the slot even though a
  // token is stored.
  EXPECT_EQ(opened_.size(), 1u);
  EXPECT_EQ(DeepLinkService::pending(), "https://tadarima.id/g/3");

  // No root navigator: the shell's frame takes the link, but nothing opens.
  navigatorPresent_ = false;
  DeepLinkService::onShellReady();
  test::drain();
  EXPECT_EQ(opened_.size(), 1u);
  EXPECT_FALSE(DeepLinkService::pending());
}

TEST_F(DeepLinkTest, TaskLinksOpenTheirGroupOrNothing) {
  // The two ids differ so that opening the task's own id, 5, instead of its group, 42, would be
  // caught.
  fake_.on("GET", "/public/tasks/5", fake::json(200, {{"id", 5}, {"group_id", 42}}));
  fake_.on("GET", "/public/tasks/6", fake::detail(404, "Tugas tidak ditemukan"));
  signIn();
  init();
  DeepLinkService::onShellReady();

  links_.emit("https://tadarima.id/t/5");
  settle(1);
  EXPECT_EQ(opened_, std::vector<std::int64_t>{42});
  auto lookup = fake_.last("GET", "/public/tasks/5");
  ASSERT_TRUE(lookup);
  EXPECT_EQ(lookup->header("Authorization"), "Bearer tok");

  links_.emit("https://tadarima.id/t/6");
  // A failed lookup leaves nothing to wait for in opened_, so the test waits for the request
  // itself and then gives the 404 time to be handled.
  ASSERT_TRUE(test::runUntil([&] { return fake_.count("GET", "/public/tasks/6") == 1; }));
  test::runFor(std::chrono::milliseconds(50));
  EXPECT_EQ(opened_.size(), 1u);
  EXPECT_FALSE(DeepLinkService::pending());

  // Without a root navigator the task is not even looked up.
  navigatorPresent_ = false;
  links_.emit("https://tadarima.id/t/5");
  test::runFor(std::chrono::milliseconds(50));
  EXPECT_EQ(fake_.count("GET", "/public/tasks/5"), 1u);
}

TEST_F(DeepLinkTest, OpenInternal) {
  EXPECT_FALSE(test::await(DeepLinkService::openInternal("https://tadarima.id/g/17")));  // before init
  EXPECT_TRUE(opened_.empty());

  init();  // no token stored, no shell: openInternal still opens
  EXPECT_TRUE(test::await(DeepLinkService::openInternal("https://tadarima.id/g/17")));
  EXPECT_EQ(opened_, std::vector<std::int64_t>{17});
  EXPECT_FALSE(test::await(DeepLinkService::openInternal("https://tadarima.id/profile/3")));

  // A lookup that fails in transport opens nothing, but the link was recognised and no error escapes.
  auto route = fake_.on("GET", "/public/tasks/8", fake::json(200, {{"group_id", 1}}));
  // Each of the three closed connections uses up one attempt. A fourth would get the 200 and open
  // group 1, so the count of 3 below shows that the lookup stopped there.
  fake_.script(route, fake::Fault::closeConnection, 3);
  EXPECT_TRUE(test::await(DeepLinkService::openInternal("https://tadarima.id/t/8"), std::chrono::seconds(10)));
  EXPECT_EQ(opened_.size(), 1u);
  EXPECT_EQ(fake_.count("GET", "/public/tasks/8"), 3u);
}

TEST(Notifiers, TabRequestNotifiesOnChangeOnlyAndRevisionNotifiesEveryListener) {
  AppSignals signals;
  std::vector<int> tabs;
  auto sub = signals.mainShellTabRequest.listen([&](const int& t) { tabs.push_back(t); });
  int start = signals.mainShellTabRequest.get();
  signals.requestMainShellTab(start);  // the value it holds: no listener
  // Picks a valid tab that differs from the current one: 2 if it holds 1, otherwise 1.
  signals.requestMainShellTab(start == 1 ? 2 : 1);
  signals.requestMainShellTab(7);  // not a tab
  EXPECT_EQ(tabs, std::vector<int>{start == 1 ? 2 : 1});
  signals.requestMainShellTab(0);

  int a = 0, b = 0;
  auto s1 = signals.dataRevision.listen([&](const std::int64_t&) { ++a; });
  auto s2 = signals.dataRevision.listen([&](const std::int64_t&) { ++b; });
  // Read first and compared as a difference, so the test doesn't depend on the starting revision.
  auto before = signals.dataRevision.get();
  signals.bumpDataRevision();
  EXPECT_EQ(signals.dataRevision.get(), before + 1);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 1);
}

}  // namespace
}  // namespace td
