// The share screen's logic against a host without widgets: the first items, the pending card, the
// photo, and the share with its file, its failures and the screen leaving on the way.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "core/errors.h"
#include "core/scheduler.h"
#include "share/share_screen_state.h"
#include "share_env.h"
#include "ui/crop_dialog.h"
#include "ui/image_pick.h"

namespace td {
namespace {

namespace fs = std::filesystem;
using test::sessionCard;

class FakeHost : public ShareHost {
public:
  bool isShown = true;
  ui::Navigator* nav = nullptr;
  bool holdFrames = false;
  int rebuilds = 0;
  std::vector<std::string> messages;
  std::vector<Completer<void>> frames;

  bool shown() const override { return isShown; }
  // The kit's crop dialog, as the view shows it.
  Task<std::optional<ui::PickedImage>> cropPhoto(ui::PickedImage picked) override {
    if (!nav) co_return std::nullopt;
    const ui::ImagePickOptions options{kSharePhotoMaxWidth, kSharePhotoQuality};
    auto cropping = ui::showCropDialog(*nav, std::move(picked), kSharePhotoRatio, kSharePhotoTitle, options);
    co_return co_await cropping;
  }
  std::optional<ui::ShareRect> shareAnchor() const override { return std::nullopt; }
  void rebuild() override { ++rebuilds; }
  Task<void> afterFrame() override {
    if (!holdFrames) co_return;
    Completer<void> c;
    frames.push_back(c);
    co_await c.future();
  }
  void showMessage(std::string text) override { messages.push_back(std::move(text)); }
};

// A state whose card is carried, as the preview carries it.
struct Screen {
  Screen(ShareCardData data, FakeHost& host, std::shared_ptr<ui::ShareFacility> facility,
         std::optional<Future<ShareCardData>> pending = std::nullopt)
      : state(std::move(data), std::move(pending), host, std::move(facility)) {
    state.cardKey.attach([this](cairo_t* cr) { paintComposedCard(cr, state.composed()); });
  }
  ShareScreenState state;
};

TEST(ShareStateTest, TheFirstItems) {
  using Set = std::set<std::string>;
  const std::pair<ShareCardData, Set> cases[] = {
      {sessionCard(), {"Halaman", "Lambang", "Kata", "Sesi"}},
      {sessionCard("", 0), {"Halaman", "Lambang", "Sesi", "Kebaikan"}},
      {ShareCardData::profile(test::sampleStats("Pelita", 2)), {"Halaman", "Lambang", "Ayat", "Khatam"}},
      {ShareCardData::profile(test::sampleStats("Pelita", 0)), {"Halaman", "Lambang", "Ayat", "Tugas"}},
  };
  FakeHost host;
  for (const auto& [card, want] : cases) {
    ShareScreenState state(card, std::nullopt, host, ui::loggingShareFacility());
    EXPECT_EQ(state.enabled(), want) << card.stats.front().first;
    EXPECT_EQ(state.styleIndex(), 0);
    EXPECT_EQ(state.bgIndex(), 0);
    EXPECT_FALSE(state.photo());
  }
}

// The fresher card replaces the values only: style, items and background stay as chosen, and an
// item only the new card has ("Cahaya") gets no chip and is not drawn.
TEST(ShareStateTest, ThePendingCardKeepsTheChoices) {
  FakeHost host;
  Completer<ShareCardData> pending;
  Screen s(sessionCard(""), host, ui::loggingShareFacility(), pending.future());
  s.state.selectStyle(3);
  s.state.toggleItem("Sesi");
  s.state.toggleItem("Kebaikan");
  s.state.selectBackground(1);
  const auto chips = s.state.chipKeys();
  const auto enabled = s.state.enabled();

  ShareCardData fresher = ShareCardData::session(std::chrono::minutes(5), 12, 1234, test::sampleStats("Pelita"));
  fresher.stats[2].second = "75";  // kebaikan after the upload
  pending.complete(fresher);
  test::drain();
  EXPECT_EQ(s.state.data(), fresher);
  EXPECT_EQ(s.state.styleIndex(), 3);
  EXPECT_EQ(s.state.bgIndex(), 1);
  EXPECT_EQ(s.state.enabled(), enabled);
  EXPECT_EQ(s.state.chipKeys(), chips);
  EXPECT_EQ(std::count(chips.begin(), chips.end(), "Cahaya"), 0);
  const auto c = s.state.composed();
  EXPECT_EQ(ShareCard(c.data, c.style, c.enabled).metaItems(),
            (std::vector<std::string>{"12 halaman", "1.234 kata", "75 kebaikan"}));

  // A failed one leaves the first card; one that came before the screen was built shows at once.
  Completer<ShareCardData> failing;
  Screen f(sessionCard(""), host, ui::loggingShareFacility(), failing.future());
  failing.completeError(Exception("tidak ada statistik"));
  test::drain();
  EXPECT_EQ(f.state.data(), sessionCard(""));
  Completer<ShareCardData> early;
  early.complete(fresher);
  Screen e(sessionCard(""), host, ui::loggingShareFacility(), early.future());
  EXPECT_EQ(e.state.data(), fresher);
  EXPECT_EQ(e.state.chipKeys(), chips);
}

class ShareStateFilesTest : public test::ShareFilesTest {
protected:
  void SetUp() override {
    ShareFilesTest::SetUp();
    setEpochMillisSource([this] { return now; });
  }
  void TearDown() override {
    setEpochMillisSource(nullptr);
    ShareFilesTest::TearDown();
  }
  std::int64_t now = 1700000000000;
};

TEST_F(ShareStateFilesTest, TwoTapsShareOnceAndTheFileIsTheCard) {
  FakeHost host;
  Screen s(sessionCard(), host, facility);
  facility->holdCalls = true;
  auto first = s.state.share();
  auto second = s.state.share();
  EXPECT_TRUE(second.done());  // busy: returns at once
  EXPECT_TRUE(s.state.busy());
  ASSERT_TRUE(test::runUntil([&] { return facility->calls.size() == 1; }));
  test::runFor(std::chrono::milliseconds(50));
  ASSERT_EQ(facility->calls.size(), 1u);
  const auto& call = facility->calls[0];
  EXPECT_EQ(call.kind, test::FakeShareFacility::Kind::files);
  EXPECT_EQ(call.text, "Alhamdulillah, 12 halaman \u00B7 Tadarima");
  ASSERT_EQ(call.files.size(), 1u);
  EXPECT_EQ(call.files[0].mimeType, "image/png");
  EXPECT_EQ(call.files[0].path, (dir / "tadarima_share_1700000000000.png").string());
  const auto png = test::readBytes(call.files[0].path);
  EXPECT_EQ(test::pngSize(png).width, 1080);
  EXPECT_EQ(test::pngSize(png).height, 1920);
  struct stat st {};
  ASSERT_EQ(::stat(call.files[0].path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Busy until the sheet closes.
  EXPECT_TRUE(s.state.busy());
  EXPECT_FALSE(first.done());
  facility->release();
  test::await(first);
  EXPECT_FALSE(s.state.busy());

  // The next share removes the previous file.
  now += 5000;
  facility->holdCalls = false;
  test::await(s.state.share());
  EXPECT_EQ(shareFiles(), std::vector<fs::path>{dir / "tadarima_share_1700000005000.png"});
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(ShareStateFilesTest, LeavingOnTheWaySharesNothing) {
  FakeHost host;
  {
    // During the frame wait: stops there, without a message.
    Screen s(sessionCard(), host, facility);
    host.holdFrames = true;
    auto sharing = s.state.share();
    ASSERT_EQ(host.frames.size(), 1u);
    host.isShown = false;
    host.frames[0].complete();
    test::await(sharing);
  }
  {
    // While the file is written: the sheet does not open over another screen, the file goes.
    host.holdFrames = false;
    host.isShown = true;
    Screen s(sessionCard(), host, facility);
    auto sharing = s.state.share();
    host.isShown = false;
    test::await(sharing);
  }
  EXPECT_TRUE(facility->calls.empty());
  EXPECT_TRUE(host.messages.empty());
  EXPECT_TRUE(shareFiles().empty());
}

TEST_F(ShareStateFilesTest, FailuresShowTheirFullTextAndKeepTheChoices) {
  struct Case {
    const char* what;
    std::function<void(Screen&)> arrange;
    std::string message;
  } cases[] = {
      {"the sheet fails", [&](Screen&) { facility->failNext = std::make_exception_ptr(Exception("lembar rusak")); },
       "Gagal membagikan: Exception: lembar rusak"},
      {"nothing carries the key", [](Screen& s) { s.state.cardKey.detach(); },
       "Gagal membagikan: Bad state: Kartu belum siap dirender"},
      {"a folder planted at the name",
       [&](Screen&) {
         now = 1700000009000;
         fs::create_directories(dir / "tadarima_share_1700000009000.png" / "isi");
       },
       "Gagal membagikan: Exception: Tidak bisa menulis " + (dir / "tadarima_share_1700000009000.png").string() +
           ": Is a directory"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHost host;
    Screen s(sessionCard(), host, facility);
    s.state.selectStyle(5);
    s.state.toggleItem("Kata");
    s.state.selectBackground(2);
    c.arrange(s);
    test::await(s.state.share());
    EXPECT_EQ(host.messages, std::vector<std::string>{c.message});
    EXPECT_FALSE(s.state.busy());
    EXPECT_EQ(s.state.styleIndex(), 5);
    EXPECT_EQ(s.state.bgIndex(), 2);
    EXPECT_EQ(s.state.enabled(), (std::set<std::string>{"Halaman", "Lambang", "Sesi"}));
  }
}

TEST_F(ShareStateFilesTest, ThePhoto) {
  ui::Navigator nav;
  FakeHost host;
  host.nav = &nav;
  Screen s(sessionCard(), host, facility);
  s.state.selectBackground(1);
  test::writeTwoColourJpeg(dir / "foto.jpg", 2000, 1500);
  std::ofstream(dir / "bukan.jpg") << "bukan gambar";
  std::optional<std::string> next;
  ui::setFakeImageChooserForTests([&] { return next; });

  // Cancelling the picker or the crop changes nothing.
  next.reset();
  test::await(s.state.pickPhoto());
  ui::setFakeCropForTests(false);
  next = (dir / "foto.jpg").string();
  test::await(s.state.pickPhoto());
  EXPECT_FALSE(s.state.photo());
  EXPECT_EQ(s.state.bgIndex(), 1);

  // A picture that cannot be read: the full text form, the background as it was.
  next = (dir / "bukan.jpg").string();
  test::await(s.state.pickPhoto());
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_TRUE(host.messages[0].starts_with("Gagal memuat foto: Exception: ")) << host.messages[0];
  EXPECT_FALSE(s.state.photo());

  // Picked and cropped: 9:16, at most 1600 wide; it is the background until a prepared one is chosen.
  ui::setFakeCropForTests(true);
  next = (dir / "foto.jpg").string();
  test::await(s.state.pickPhoto());
  ASSERT_TRUE(s.state.photo());
  EXPECT_LE(s.state.photo()->width(), 1600);
  EXPECT_NEAR(double(s.state.photo()->width()) / s.state.photo()->height(), 9.0 / 16, 0.01);
  EXPECT_EQ(s.state.composed().photo, s.state.photo());
  s.state.selectBackground(2);
  EXPECT_FALSE(s.state.photo());
  EXPECT_EQ(s.state.bgIndex(), 2);

  ui::setFakeCropForTests(std::nullopt);
  ui::setFakeImageChooserForTests(nullptr);
}

}  // namespace
}  // namespace td
