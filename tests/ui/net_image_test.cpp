// Network pictures against the fake service over real libsoup: what is refused (addresses, sizes,
// canvases), the disk cache, the session and deadline of their own, cancellable requests, and the
// widget that loads once it is mapped.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib/gstdio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/offscreenwindow.h>

#include <utime.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "core/errors.h"
#include "core/scheduler.h"
#include "fake_service/fake_service.h"
#include "net/net.h"
#include "support/loop.h"
#include "support/widget_fixture.h"
#include "ui/net_image.h"
#include "ui/off_main.h"

namespace td {
namespace {

using namespace std::chrono_literals;
using fake::Fault;
using testing::HasSubstr;
using ui::NetImageLoader;

// A w × h picture of one colour, as PNG (compression 0 makes its size predictable).
std::string png(int w, int h, guint32 rgba, const char* compression = "6") {
  GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, w, h);
  gdk_pixbuf_fill(pb, rgba);
  gchar* buf = nullptr;
  gsize size = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pb, &buf, &size, "png", nullptr, "compression", compression, nullptr));
  std::string out(buf, size);
  g_free(buf);
  g_object_unref(pb);
  return out;
}

// The PNG and JPEG encodings of a small picture with the canvas their headers declare changed to
// w × h: a few hundred bytes that ask a decoder for gigabytes.
guint32 crc32(const std::string& bytes, std::size_t from, std::size_t n) {
  guint32 c = 0xFFFFFFFFu;
  for (std::size_t i = from; i < from + n; ++i) {
    c ^= guint8(bytes[i]);
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}
void put32(std::string& bytes, std::size_t at, guint32 v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = char(v >> (24 - 8 * i));
}
std::string encoded(const char* type) {
  GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 16, 16);
  gdk_pixbuf_fill(pb, 0x808080FF);
  gchar* buf = nullptr;
  gsize size = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pb, &buf, &size, type, nullptr, nullptr));
  std::string out(buf, size);
  g_free(buf);
  g_object_unref(pb);
  return out;
}
std::string pngClaiming(guint32 w, guint32 h) {
  std::string b = encoded("png");
  // Signature (8), IHDR length and type (8), then width and height; the chunk's CRC follows its 17 bytes.
  put32(b, 16, w);
  put32(b, 20, h);
  put32(b, 29, crc32(b, 12, 17));
  return b;
}
std::string jpegClaiming(guint16 w, guint16 h) {
  std::string b = encoded("jpeg");
  const std::size_t sof = b.find("\xFF\xC0");
  EXPECT_NE(sof, std::string::npos);
  // Marker (2), length (2), precision (1), then height and width.
  b[sof + 5] = char(h >> 8), b[sof + 6] = char(h), b[sof + 7] = char(w >> 8), b[sof + 8] = char(w);
  return b;
}

std::set<std::string> filesIn(const std::string& dir) {
  std::set<std::string> out;
  if (GDir* d = g_dir_open(dir.c_str(), 0, nullptr)) {
    while (const char* n = g_dir_read_name(d)) out.insert(n);
    g_dir_close(d);
  }
  return out;
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The picture's bytes in a cache file: what follows its line of validators (a file of an earlier
// version holds the bytes alone).
std::string pictureIn(const std::string& path) {
  const std::string data = readAll(path);
  if (data.rfind("TDIMG1\n", 0) != 0) return data;
  const std::size_t end = data.find('\n', 7);
  return end == std::string::npos ? std::string() : data.substr(end + 1);
}

// A name resolver for one test name that answers the addresses the test gives it: `checked` to a
// plain lookup (what a check of the name asks), `connected` to the lookups of one address family
// that a connection makes. A name with a short time to live can answer a second lookup otherwise
// than the first.
struct TestResolver {
  GResolver parent;
};
struct TestResolverClass {
  GResolverClass parent_class;
};
GType test_resolver_get_type();
G_DEFINE_TYPE(TestResolver, test_resolver, G_TYPE_RESOLVER)

std::vector<std::string> checkedAnswer, connectedAnswer;
const char kTestName[] = "foto.contoh.test";

GList* answer(const char* host, const std::vector<std::string>& addresses, GResolverNameLookupFlags flags,
              GError** error) {
  GList* out = nullptr;
  for (const auto& a : g_ascii_strcasecmp(host, kTestName) == 0 ? addresses : std::vector<std::string>{}) {
    GInetAddress* address = g_inet_address_new_from_string(a.c_str());
    const GSocketFamily family = g_inet_address_get_family(address);
    if ((flags == G_RESOLVER_NAME_LOOKUP_FLAGS_IPV4_ONLY && family != G_SOCKET_FAMILY_IPV4) ||
        (flags == G_RESOLVER_NAME_LOOKUP_FLAGS_IPV6_ONLY && family != G_SOCKET_FAMILY_IPV6)) {
      g_object_unref(address);
      continue;
    }
    out = g_list_append(out, address);
  }
  if (!out) g_set_error(error, G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, "no address for %s", host);
  return out;
}

void answerAsync(GResolver* r, const char* host, const std::vector<std::string>& addresses,
                 GResolverNameLookupFlags flags, GAsyncReadyCallback cb, gpointer data) {
  GTask* task = g_task_new(r, nullptr, cb, data);
  GError* error = nullptr;
  if (GList* list = answer(host, addresses, flags, &error)) {
    g_task_return_pointer(task, list, reinterpret_cast<GDestroyNotify>(g_resolver_free_addresses));
  } else {
    g_task_return_error(task, error);
  }
  g_object_unref(task);
}

GList* finishLookup(GResolver*, GAsyncResult* result, GError** error) {
  return static_cast<GList*>(g_task_propagate_pointer(G_TASK(result), error));
}

void test_resolver_class_init(TestResolverClass* klass) {
  GResolverClass* r = G_RESOLVER_CLASS(klass);
  r->lookup_by_name = [](GResolver*, const gchar* host, GCancellable*, GError** error) {
    return answer(host, checkedAnswer, G_RESOLVER_NAME_LOOKUP_FLAGS_DEFAULT, error);
  };
  r->lookup_by_name_async = [](GResolver* self, const gchar* host, GCancellable*, GAsyncReadyCallback cb,
                               gpointer data) {
    answerAsync(self, host, checkedAnswer, G_RESOLVER_NAME_LOOKUP_FLAGS_DEFAULT, cb, data);
  };
  r->lookup_by_name_finish = finishLookup;
  r->lookup_by_name_with_flags = [](GResolver*, const gchar* host, GResolverNameLookupFlags flags, GCancellable*,
                                    GError** error) { return answer(host, connectedAnswer, flags, error); };
  r->lookup_by_name_with_flags_async = [](GResolver* self, const gchar* host, GResolverNameLookupFlags flags,
                                          GCancellable*, GAsyncReadyCallback cb,
                                          gpointer data) { answerAsync(self, host, connectedAnswer, flags, cb, data); };
  r->lookup_by_name_with_flags_finish = finishLookup;
}
void test_resolver_init(TestResolver*) {}

// Installs the test resolver as the process's default while it lives.
class ScopedResolver {
public:
  ScopedResolver(std::vector<std::string> checked, std::vector<std::string> connected)
      : old_(g_resolver_get_default()) {
    checkedAnswer = std::move(checked);
    connectedAnswer = std::move(connected);
    GResolver* r = G_RESOLVER(g_object_new(test_resolver_get_type(), nullptr));
    g_resolver_set_default(r);
    g_object_unref(r);
  }
  ~ScopedResolver() {
    g_resolver_set_default(old_);
    g_object_unref(old_);
  }

private:
  GResolver* old_;
};

// What the loader's decode hook saw: each step and the thread it ran on. With `hold`, a decode
// waits in its `sized` step until released.
struct DecodeWatch {
  std::mutex mutex;
  std::condition_variable changed;
  bool hold = false;
  std::thread::id testThread;
  std::vector<std::pair<NetImageLoader::DecodeStep, std::thread::id>> steps;

  static void hook(NetImageLoader::DecodeStep step) {
    DecodeWatch& w = instance();
    std::unique_lock lock(w.mutex);
    w.steps.emplace_back(step, std::this_thread::get_id());
    w.changed.notify_all();
    // Never held on the test's own thread: that would only hang (and is counted as a failure).
    if (step == NetImageLoader::DecodeStep::sized && std::this_thread::get_id() != w.testThread)
      w.changed.wait(lock, [&] { return !w.hold; });
  }
  static DecodeWatch& instance() {
    static DecodeWatch w;
    return w;
  }
  std::size_t count(NetImageLoader::DecodeStep step) {
    std::lock_guard lock(mutex);
    return std::size_t(std::count_if(steps.begin(), steps.end(), [&](const auto& s) { return s.first == step; }));
  }
  std::size_t onTheTestThread() {
    std::lock_guard lock(mutex);
    return std::size_t(
        std::count_if(steps.begin(), steps.end(), [&](const auto& s) { return s.second == testThread; }));
  }
  void release() {
    std::lock_guard lock(mutex);
    hold = false;
    changed.notify_all();
  }
  // Called on the test's thread, which runs the main loop.
  void reset(bool holding) {
    std::lock_guard lock(mutex);
    hold = holding;
    testThread = std::this_thread::get_id();
    steps.clear();
  }
};

// The failure text of awaiting `load(url)`, "" when it loaded.
std::string loadError(const std::string& url) {
  try {
    test::await(NetImageLoader::i().load(url));
    return "";
  } catch (const std::exception& e) {
    return e.what();
  }
}

class NetImageTest : public ::testing::Test {
protected:
  void SetUp() override {
    setBaseUrl(fake.baseUrl());
    NetImageLoader::i().startNewRunForTests();
    dir = NetImageLoader::cacheDirectory();
    for (const auto& f : filesIn(dir)) g_unlink((dir + "/" + f).c_str());
  }
  void TearDown() override {
    DecodeWatch::instance().release();
    NetImageLoader::setDecodeHookForTests(nullptr);
    // The cache writes still queued land before the next test clears the folder.
    flushCacheWrites();
    test::drain();
    setBaseUrl(std::nullopt);
    NetImageLoader::i().startNewRunForTests();
  }
  std::string url(const std::string& path) const { return fake.baseUrl() + path; }
  static void flushCacheWrites() {
    auto written = std::make_shared<std::atomic<bool>>(false);
    ui::runOnCacheWriter([written] { *written = true; });
    test::runUntil([&] { return written->load(); });
  }

  fake::FakeService fake;
  std::string dir;
};

TEST_F(NetImageTest, DiskCacheByDigestAndNoSecondRequest) {
  const std::string picture = png(30, 20, 0x1F6B4AFF);
  fake.serveBlob("/media/a.png", picture, {.contentType = "image/png"});
  const std::string address = url("/media/a.png");

  auto pb = test::await(NetImageLoader::i().load(address));
  EXPECT_EQ(pb->get_width(), 30);
  EXPECT_EQ(pb->get_height(), 20);
  EXPECT_EQ(fake.count("GET", "/media/a.png"), 1u);

  // $XDG_CACHE_HOME/<app>/images/<sha256 of the address>, the answer's bytes, no temporary left.
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(sum, reinterpret_cast<const guchar*>(address.data()), gssize(address.size()));
  const std::string digest = g_checksum_get_string(sum);
  g_checksum_free(sum);
  EXPECT_EQ(dir, std::string(g_getenv("XDG_CACHE_HOME")) + "/" TD_APP_ID "/images");
  const std::string file = dir + "/" + digest;
  ASSERT_TRUE(test::runUntil([&] { return g_file_test(file.c_str(), G_FILE_TEST_EXISTS); }));
  EXPECT_EQ(pictureIn(file), picture);
  EXPECT_EQ(filesIn(dir), std::set<std::string>{digest});

  // From memory, then (memory forgotten) from disk: the fake sees no further request.
  EXPECT_EQ(test::await(NetImageLoader::i().load(address)).get(), pb.get());
  NetImageLoader::i().forgetMemoryCacheForTests();
  EXPECT_EQ(test::await(NetImageLoader::i().load(address))->get_width(), 30);
  EXPECT_EQ(fake.count("GET", "/media/a.png"), 1u);

  // A cache file that is no picture any more is dropped and fetched again.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << "rusak";
  NetImageLoader::i().forgetMemoryCacheForTests();
  EXPECT_EQ(test::await(NetImageLoader::i().load(address))->get_width(), 30);
  EXPECT_EQ(fake.count("GET", "/media/a.png"), 2u);
  ASSERT_TRUE(test::runUntil([&] { return pictureIn(file) == picture; }));

  // A file of an earlier version, the picture alone, is still read.
  flushCacheWrites();
  std::ofstream(file, std::ios::binary | std::ios::trunc) << picture;
  NetImageLoader::i().forgetMemoryCacheForTests();
  EXPECT_EQ(test::await(NetImageLoader::i().load(address))->get_width(), 30);
  EXPECT_EQ(fake.count("GET", "/media/a.png"), 2u);
}

TEST_F(NetImageTest, OnlyWebAddressesAndTheServiceItsOwnLoopback) {
  fake::FakeService other;  // loopback too, but not the configured service
  other.serveBlob("/x.png", png(4, 4, 0xFF0000FF), {.contentType = "image/png"});
  fake.serveBlob("/ok.png", png(4, 4, 0xFF0000FF), {.contentType = "image/png"});
  fake.on("GET", "/to-file", fake::empty(302).header("Location", "file:///etc/hosts"));
  fake.on("GET", "/to-other", fake::empty(302).header("Location", other.baseUrl() + "/x.png"));
  fake.on("GET", "/to-private", fake::empty(307).header("Location", "http://10.1.2.3/x.png"));
  fake.on("GET", "/to-ok", fake::empty(301).header("Location", "/ok.png"));

  const std::string refused[] = {
      "file:///etc/hosts",
      "data:image/png;base64,iVBORw0KGgo=",
      "ftp://" + fake.baseUrl().substr(7) + "/ok.png",
      "javascript:alert(1)",
      "http:///ok.png",
      other.baseUrl() + "/x.png",
      "http://localhost:" + std::to_string(other.port()) + "/x.png",
      "http://[::1]:" + std::to_string(other.port()) + "/x.png",
      "http://192.168.1.20/x.png",
      url("/to-file"),
      url("/to-other"),
      url("/to-private"),
  };
  // Refused by us, before anything is sent there (not a failure of the transport).
  for (const auto& address : refused) EXPECT_THAT(loadError(address), HasSubstr("Alamat gambar")) << address;
  EXPECT_EQ(other.requests().size(), 0u);
  // The redirects were asked for once each and not followed.
  for (const char* path : {"/to-file", "/to-other", "/to-private"}) EXPECT_EQ(fake.count("GET", path), 1u) << path;
  EXPECT_TRUE(filesIn(dir).empty());

  // A redirect within the service is followed.
  EXPECT_EQ(loadError(url("/to-ok")), "");
  EXPECT_EQ(fake.count("GET", "/ok.png"), 1u);
}

// The address connected to is the one checked: a name that answers a public address to a check
// and the loopback to the connection reaches nothing.
TEST_F(NetImageTest, TheAddressConnectedToIsTheOneChecked) {
  fake.serveBlob("/x.png", png(4, 4, 0xFF0000FF), {.contentType = "image/png"});
  const std::string named = std::string("http://") + kTestName + ":" + std::to_string(fake.port()) + "/x.png";
  {
    ScopedResolver resolver({"203.0.113.7"}, {"127.0.0.1"});
    EXPECT_THAT(loadError(named), HasSubstr("Alamat gambar tidak diizinkan"));
    EXPECT_EQ(fake.requests().size(), 0u);
    EXPECT_TRUE(filesIn(dir).empty());
  }
  // The same name as the configured service's own origin may lead to the loopback (the demo).
  ScopedResolver resolver({"127.0.0.1"}, {"127.0.0.1"});
  setBaseUrl(std::string("http://") + kTestName + ":" + std::to_string(fake.port()));
  EXPECT_EQ(loadError(named), "");
  EXPECT_EQ(fake.count("GET", "/x.png"), 1u);
}

TEST_F(NetImageTest, TwentyMegabytesAtMost) {
  // A real picture just over the limit (22 MB uncompressed), stated by its length or not.
  const std::string big = png(2700, 2700, 0x808080FF, "0");
  ASSERT_GT(big.size(), NetImageLoader::kMaxBytes);
  fake.serveBlob("/stated.png", big, {.contentType = "image/png"});
  fake.serveBlob("/chunked.png", big, {.contentLength = false, .contentType = "image/png"});
  for (const char* path : {"/stated.png", "/chunked.png"}) {
    try {
      test::await(NetImageLoader::i().load(url(path)));
      ADD_FAILURE() << path;
    } catch (const ResponseTooLarge&) {
    }
  }
  // A picture within the limit passes; nothing of the refused ones was cached.
  fake.serveBlob("/small.png", png(2000, 2000, 0x808080FF, "0"), {.contentLength = false, .contentType = "image/png"});
  EXPECT_EQ(test::await(NetImageLoader::i().load(url("/small.png")))->get_width(), 2000);
  const std::string kept = NetImageLoader::cacheFileFor(url("/small.png"));
  ASSERT_TRUE(test::runUntil([&] { return g_file_test(kept.c_str(), G_FILE_TEST_EXISTS); }));
  EXPECT_EQ(filesIn(dir), std::set<std::string>{kept.substr(dir.size() + 1)});
}

TEST_F(NetImageTest, ACanvasBeyondTheBoundsIsRefusedBeforeItsPixelsAndNeverCached) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case refused[] = {
      {"PNG 25000 x 25000", pngClaiming(25000, 25000)},
      {"JPEG 60000 x 60000", jpegClaiming(60000, 60000)},
      {"PNG 8193 x 4", pngClaiming(8193, 4)},
      {"JPEG 4 x 8193", jpegClaiming(4, 8193)},
      {"PNG 7000 x 7000 (49 megapixels)", pngClaiming(7000, 7000)},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    ASSERT_LT(c.bytes.size(), 1000u);
    const std::string path = std::string("/media/") + std::to_string(&c - refused) + ".img";
    fake.serveBlob(path, c.bytes, {.contentType = "image/png"});
    EXPECT_THAT(loadError(url(path)), HasSubstr("Gambar terlalu besar"));
    // Refused at its header: the same bytes followed by a body whose rest never comes are refused
    // as soon (long before the deadline), and the transfer stops. The first 4 KB are sent, since
    // the pixbuf loader reads its first kilobyte before it picks a decoder.
    const std::string held = path + ".held";
    fake.script(fake.serveBlob(held, c.bytes + std::string(std::size_t(1) << 20, '\0'), {.contentType = "image/png"}),
                {Fault::stallBody(4096)});
    EXPECT_THAT(loadError(url(held)), HasSubstr("Gambar terlalu besar"));
    EXPECT_EQ(NetImageLoader::i().downloads(), 0u);
  }
  // At the bound: 8192 on a side passes (drawn at most 4096 wide).
  fake.serveBlob("/media/wide.png", png(8192, 2, 0x1F6B4AFF), {.contentType = "image/png"});
  EXPECT_EQ(test::await(NetImageLoader::i().load(url("/media/wide.png")))->get_width(), 4096);
  const std::string kept = NetImageLoader::cacheFileFor(url("/media/wide.png"));
  ASSERT_TRUE(test::runUntil([&] { return g_file_test(kept.c_str(), G_FILE_TEST_EXISTS); }));
  EXPECT_EQ(filesIn(dir), std::set<std::string>{kept.substr(dir.size() + 1)});

  // A bomb already in the disk cache (kept there by an older version) is dropped, not inflated;
  // the picture is fetched again.
  const std::string address = url("/media/a.png");
  const std::string picture = png(30, 20, 0x1F6B4AFF);
  fake.serveBlob("/media/a.png", picture, {.contentType = "image/png"});
  std::ofstream(NetImageLoader::cacheFileFor(address), std::ios::binary) << pngClaiming(60000, 60000);
  EXPECT_EQ(test::await(NetImageLoader::i().load(address))->get_width(), 30);
  EXPECT_EQ(fake.count("GET", "/media/a.png"), 1u);
  ASSERT_TRUE(test::runUntil([&] { return pictureIn(NetImageLoader::cacheFileFor(address)) == picture; }));
}

// Pictures that drip at a byte a second, more of them than a session opens connections to a host:
// a service call beside them still gets through at once, while every one of them is still loading.
TEST_F(NetImageTest, PicturesNeverHoldUpAServiceCall) {
  std::vector<NetImageLoader::Request> pictures;
  int ended = 0;
  for (int i = 0; i < 8; ++i) {
    const std::string path = "/media/member" + std::to_string(i) + ".png";
    fake.script(fake.serveBlob(path, png(40, 40, 0x808080FF, "0"), {.contentType = "image/png"}),
                {Fault::dripBody(1s)});
    pictures.push_back(NetImageLoader::i().request(url(path), [&](const auto&, std::exception_ptr) { ++ended; }));
  }
  ASSERT_TRUE(test::runUntil([&] { return fake.count("GET", "/media/*") >= 6; }));
  fake.on("GET", "/groups/3", fake::json(200, {{"id", 3}}));
  const auto start = std::chrono::steady_clock::now();
  auto call = net().get(serviceUrl("/groups/3"));
  ASSERT_TRUE(test::runUntil([&] { return call.done(); }, 10s)) << "the service call waited for the pictures";
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  std::printf("[measure] a service call beside 8 dripping pictures: %lld ms\n", static_cast<long long>(waited.count()));
  EXPECT_EQ(call.result().status, 200);
  EXPECT_EQ(ended, 0);
  for (const auto& p : pictures) EXPECT_TRUE(p.pending());
}

// The deadline counts from the request, whatever the body does: here a byte every few milliseconds,
// which no idle limit ever trips. Time is virtual; the bytes are real.
TEST_F(NetImageTest, ADrippingPictureEndsAtItsDeadline) {
  fake.script(fake.serveBlob("/media/slow.png", png(40, 40, 0x808080FF, "0"), {.contentType = "image/png"}),
              {Fault::dripBody(5ms)});
  FakeScheduler clock;
  setScheduler(&clock);
  std::shared_ptr<void> restore(nullptr, [](void*) { setScheduler(nullptr); });
  std::exception_ptr failure;
  bool ended = false;
  auto r = NetImageLoader::i().request(url("/media/slow.png"), [&](const auto&, std::exception_ptr e) {
    ended = true;
    failure = e;
  });
  ASSERT_TRUE(test::runUntil([&] { return fake.count("GET", "/media/slow.png") == 1; }));
  Millis elapsed{0};
  while (!ended && elapsed < 40s) {
    clock.advance(1s);
    elapsed += 1s;
    test::runUntil([&] { return ended; }, 50ms);  // meanwhile a few more bytes arrive
  }
  ASSERT_TRUE(ended);
  EXPECT_GE(elapsed, NetImageLoader::kDeadline);
  EXPECT_LE(elapsed, NetImageLoader::kDeadline + 1s);
  EXPECT_THAT(errorText(failure), HasSubstr("TimeoutException"));
  EXPECT_EQ(NetImageLoader::i().downloads(), 0u);
  EXPECT_TRUE(filesIn(dir).empty());
}

TEST_F(NetImageTest, RequestsShareADownloadAndTheLastCancelStopsIt) {
  fake.script(fake.serveBlob("/media/held.png", png(8, 8, 0x808080FF), {.contentType = "image/png"}),
              {Fault::stallBody(10)});
  int calls = 0;
  auto count = [&](const auto&, std::exception_ptr) { ++calls; };
  auto first = NetImageLoader::i().request(url("/media/held.png"), count);
  auto second = NetImageLoader::i().request(url("/media/held.png"), count);
  ASSERT_TRUE(test::runUntil([&] { return fake.count("GET", "/media/held.png") == 1; }));
  first.cancel();
  EXPECT_EQ(NetImageLoader::i().downloads(), 1u);  // the other still waits
  second = {};                                     // dropping a request cancels it
  EXPECT_EQ(NetImageLoader::i().downloads(), 0u);
  test::runFor(100ms);
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(first.pending() || second.pending());
  EXPECT_EQ(fake.count("GET", "/media/held.png"), 1u);

  // The callback runs once, after request() returned, from the network and then from memory.
  fake.serveBlob("/media/ok.png", png(8, 8, 0x1F6B4AFF), {.contentType = "image/png"});
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    bool returned = false;
    NetImageLoader::Picture got;
    auto r = NetImageLoader::i().request(url("/media/ok.png"),
                                         [&](const NetImageLoader::Picture& p, std::exception_ptr) {
                                           EXPECT_TRUE(returned);
                                           got = p;
                                           ++calls;
                                         });
    returned = true;
    ASSERT_TRUE(test::runUntil([&] { return !r.pending(); }));
    ASSERT_TRUE(got);
    EXPECT_EQ(got.get(), NetImageLoader::i().cached(url("/media/ok.png")).get());
  }
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(fake.count("GET", "/media/ok.png"), 1u);
}

// The colour of `pb` at (x, y) as 0xRRGGBBAA.
guint32 rgbaAt(const NetImageLoader::Picture& pb, int x, int y) {
  const guint8* p = pb->get_pixels() + y * pb->get_rowstride() + x * pb->get_n_channels();
  return guint32(p[0]) << 24 | guint32(p[1]) << 16 | guint32(p[2]) << 8 | (pb->get_has_alpha() ? p[3] : 0xFF);
}

// Pictures are decoded on the workers, never on the UI thread, each body's chunks in their order:
// six pictures of many chunks each, asked for at once, come back whole and each its own, from the
// network and then from the disk cache.
TEST_F(NetImageTest, PicturesAreDecodedOffTheUiThreadEachInItsOrder) {
  auto& watch = DecodeWatch::instance();
  NetImageLoader::setDecodeHookForTests(&DecodeWatch::hook);
  const guint32 colours[] = {0x1F6B4AFF, 0xC0392BFF, 0x2980B9FF, 0xF1C40FFF, 0x8E44ADFF, 0x16A085FF};
  constexpr std::size_t kPictures = std::size(colours);
  for (std::size_t i = 0; i < kPictures; ++i) {
    const std::string bytes = png(300, 300, colours[i], "0");
    ASSERT_GT(bytes.size(), std::size_t(4) << 16);  // several reads of the body
    fake.serveBlob("/media/big" + std::to_string(i) + ".png", bytes,
                   {.contentLength = i % 2 == 0, .contentType = "image/png"});
  }
  for (const char* from : {"the network", "the disk cache"}) {
    SCOPED_TRACE(from);
    NetImageLoader::i().forgetMemoryCacheForTests();
    watch.reset(false);
    std::vector<NetImageLoader::Picture> got(kPictures);
    std::vector<NetImageLoader::Request> requests;
    std::size_t ended = 0;
    for (std::size_t i = 0; i < kPictures; ++i)
      requests.push_back(NetImageLoader::i().request(url("/media/big" + std::to_string(i) + ".png"),
                                                     [&, i](const NetImageLoader::Picture& p, std::exception_ptr) {
                                                       got[i] = p;
                                                       ++ended;
                                                     }));
    ASSERT_TRUE(test::runUntil([&] { return ended == kPictures; }));
    for (std::size_t i = 0; i < kPictures; ++i) {
      ASSERT_TRUE(got[i]) << i;
      EXPECT_EQ(got[i]->get_width(), 300);
      EXPECT_EQ(rgbaAt(got[i], 150, 299), colours[i]) << i;  // the last rows too
    }
    EXPECT_EQ(watch.count(NetImageLoader::DecodeStep::sized), kPictures);
    EXPECT_EQ(watch.count(NetImageLoader::DecodeStep::freed), kPictures);  // before the picture came
    EXPECT_EQ(watch.onTheTestThread(), 0u);
    flushCacheWrites();
    EXPECT_EQ(filesIn(dir).size(), kPictures);
  }
  EXPECT_EQ(fake.count("GET", "/media/big*"), kPictures);
}

// A request that goes while its picture is being decoded (the handle dropped as a row scrolls
// past, the widget destroyed): its callback never runs, the download goes at once, the decoder is
// freed on the worker, and nothing is cached. Under ASan, a touch of the gone widget would show.
TEST_F(NetImageTest, ACancelMidDecodeDropsTheResultAndFreesTheDecoderOnTheWorker) {
  auto& watch = DecodeWatch::instance();
  NetImageLoader::setDecodeHookForTests(&DecodeWatch::hook);
  // One whose body stops after its first bytes, one whole.
  fake.script(fake.serveBlob("/media/held.png", png(300, 300, 0x1F6B4AFF, "0"), {.contentType = "image/png"}),
              {Fault::stallBody(4096)});
  fake.serveBlob("/media/whole.png", png(40, 40, 0x1F6B4AFF), {.contentType = "image/png"});
  auto decoding = [&] { return watch.count(NetImageLoader::DecodeStep::sized) == 1; };
  auto freed = [&] { return watch.count(NetImageLoader::DecodeStep::freed) == 1; };

  watch.reset(true);
  bool called = false;
  auto r = NetImageLoader::i().request(url("/media/held.png"), [&](const auto&, std::exception_ptr) { called = true; });
  ASSERT_TRUE(test::runUntil(decoding));
  r = {};
  EXPECT_EQ(NetImageLoader::i().downloads(), 0u);
  watch.release();
  ASSERT_TRUE(test::runUntil(freed));

  watch.reset(true);
  auto* window = new Gtk::OffscreenWindow;
  window->add(*Gtk::make_managed<ui::NetImage>(url("/media/whole.png"), 40, 40, true, 0, nullptr));
  window->show_all();
  ASSERT_TRUE(test::runUntil(decoding));
  delete window;
  EXPECT_EQ(NetImageLoader::i().downloads(), 0u);
  watch.release();
  ASSERT_TRUE(test::runUntil(freed));

  test::runFor(50ms);
  EXPECT_FALSE(called);
  EXPECT_EQ(watch.onTheTestThread(), 0u);
  flushCacheWrites();
  EXPECT_TRUE(filesIn(dir).empty());
  // Asked for again, each loads afresh.
  watch.reset(false);
  EXPECT_EQ(loadError(url("/media/whole.png")), "");
  EXPECT_EQ(loadError(url("/media/held.png")), "");
}

TEST_F(NetImageTest, OldestFilesGoFirstWhenTheFolderIsTooLarge) {
  g_mkdir_with_parents(dir.c_str(), 0700);
  // Three files of 100 bytes, ages 3, 2 and 1 (seconds ago, by their modification times).
  const gint64 now = g_get_real_time() / G_USEC_PER_SEC;
  for (int i = 0; i < 3; ++i) {
    const std::string path = dir + "/f" + std::to_string(i);
    std::ofstream(path, std::ios::binary) << std::string(100, 'x');
    struct utimbuf t {
      time_t(now - 3 + i), time_t(now - 3 + i)
    };
    utime(path.c_str(), &t);
  }
  NetImageLoader::trimDirectory(dir, 250);
  EXPECT_EQ(filesIn(dir), (std::set<std::string>{"f1", "f2"}));
  NetImageLoader::trimDirectory(dir, 300);
  EXPECT_EQ(filesIn(dir).size(), 2u);
}

TEST_F(NetImageTest, TheWidgetLoadsOnceMappedAndDrawsClipped) {
  fake.serveBlob("/avatar.png", png(50, 50, 0x1F6B4AFF), {.contentType = "image/png"});
  fake.on("GET", "/missing.png", fake::empty(404));
  auto placeholder = [](const Cairo::RefPtr<Cairo::Context>& cr, int w, int h) {
    cr->set_source_rgb(1, 0, 0);
    cr->rectangle(0, 0, w, h);
    cr->fill();
  };
  Gtk::Box box;
  auto* avatar = Gtk::make_managed<ui::NetImage>(url("/avatar.png"), 40, 40, true, 0, placeholder);
  auto* broken = Gtk::make_managed<ui::NetImage>(url("/missing.png"), 40, 40, false, 8, placeholder);
  box.pack_start(*avatar, Gtk::PACK_SHRINK);
  box.pack_start(*broken, Gtk::PACK_SHRINK);
  box.show_all();
  test::drain();
  // Not in a window, not mapped: nothing asked for.
  EXPECT_FALSE(avatar->started());
  EXPECT_EQ(fake.requests().size(), 0u);

  Gtk::OffscreenWindow win;
  win.add(box);
  win.show_all();
  ASSERT_TRUE(test::runUntil([&] { return avatar->loaded() && broken->failed(); }));
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 80, 40);
  cairo_t* cr = cairo_create(s);
  gtk_widget_draw(GTK_WIDGET(win.gobj()), cr);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  // The picture inside the circle, nothing of it in the corner; the failed one keeps its placeholder.
  EXPECT_LE(test::colorDistance(test::pixelAt(s, 20, 20), 0xFF1F6B4A), 4);
  EXPECT_NE(test::pixelAt(s, 1, 1), 0xFF1F6B4A);
  EXPECT_LE(test::colorDistance(test::pixelAt(s, 60, 20), 0xFFFF0000), 4);
  cairo_surface_destroy(s);
  win.remove();
}

// The colour at the centre of a picture (RGBA in the high-to-low byte order of png()).
guint32 centreOf(const NetImageLoader::Picture& pb) {
  const guint8* px = pb->get_pixels() + (pb->get_height() / 2) * pb->get_rowstride() +
                     (pb->get_width() / 2) * pb->get_n_channels();
  return guint32(px[0]) << 24 | guint32(px[1]) << 16 | guint32(px[2]) << 8 | 0xFF;
}

// A picture from the disk cache comes at once, and the service is asked about it once in a run, on
// its validators: a 304 keeps the bytes; a new picture replaces them in memory and on disk, and
// what shows the old one is told.
TEST_F(NetImageTest, ACachedPictureComesAtOnceAndIsCheckedOnceARun) {
  const std::string stamp = "Tue, 01 Dec 2026 10:00:00 GMT";
  const std::string red = png(12, 12, 0xC0392BFF), blue = png(12, 12, 0x2980B9FF);
  std::string served = red;
  std::vector<fake::Responder> held;
  bool hold = false;
  fake.onAsync("GET", "/media/p.png", [&](const fake::Request& r, fake::Responder respond) {
    fake::Response answer = fake::bytes(200, served, "image/png");
    answer.header("Last-Modified", stamp);
    if (hold) {
      held.push_back(respond);
      return;
    }
    respond(fake::conditional(r, std::move(answer)));
  });
  const std::string address = url("/media/p.png"), file = NetImageLoader::cacheFileFor(address);
  std::vector<std::string> changed;
  sigc::connection watch = NetImageLoader::i().signalChanged().connect(
      [&](const std::string& u) { changed.push_back(u); });

  EXPECT_EQ(centreOf(test::await(NetImageLoader::i().load(address))), 0xC0392BFFu);
  ASSERT_EQ(fake.requests().size(), 1u);
  EXPECT_EQ(fake.requests()[0].findHeader("If-None-Match"), std::nullopt);
  flushCacheWrites();
  ASSERT_EQ(pictureIn(file), red);

  // The next run: the cached picture before any answer, then the conditional request.
  NetImageLoader::i().startNewRunForTests();
  hold = true;
  EXPECT_EQ(centreOf(test::await(NetImageLoader::i().load(address))), 0xC0392BFFu);
  ASSERT_TRUE(test::runUntil([&] { return held.size() == 1; }));
  const fake::Request asked = fake.requests().back();
  EXPECT_NE(asked.header("If-None-Match"), "");
  EXPECT_EQ(asked.header("If-Modified-Since"), stamp);
  // 304: the bytes stay; asked no more in this run, not even from the disk.
  held[0](fake::conditional(asked, fake::bytes(200, served, "image/png").header("Last-Modified", stamp)));
  test::drain();
  flushCacheWrites();
  EXPECT_EQ(pictureIn(file), red);
  NetImageLoader::i().forgetMemoryCacheForTests();
  EXPECT_EQ(centreOf(test::await(NetImageLoader::i().load(address))), 0xC0392BFFu);
  test::drain();
  EXPECT_EQ(fake.requests().size(), 2u);
  EXPECT_TRUE(changed.empty());

  // A run later the service has another picture: it replaces the old one, in memory and on disk.
  NetImageLoader::i().startNewRunForTests();
  hold = false;
  served = blue;
  EXPECT_EQ(centreOf(test::await(NetImageLoader::i().load(address))), 0xC0392BFFu);
  ASSERT_TRUE(test::runUntil([&] { return !changed.empty(); }));
  EXPECT_EQ(changed, std::vector<std::string>{address});
  EXPECT_EQ(centreOf(NetImageLoader::i().cached(address)), 0x2980B9FFu);
  flushCacheWrites();
  EXPECT_EQ(pictureIn(file), blue);
  EXPECT_EQ(fake.requests().size(), 3u);

  // And the next run asks on the new picture's tag: a 304 again.
  NetImageLoader::i().startNewRunForTests();
  EXPECT_EQ(centreOf(test::await(NetImageLoader::i().load(address))), 0x2980B9FFu);
  ASSERT_TRUE(test::runUntil([&] { return fake.requests().size() == 4; }));
  test::drain();
  flushCacheWrites();
  EXPECT_EQ(pictureIn(file), blue);
  EXPECT_EQ(changed.size(), 1u);
  watch.disconnect();
}

// Cache-Control decides whether the picture is kept on disk and whether the next run asks at all;
// an unreachable service leaves the picture.
TEST_F(NetImageTest, MaxAgeSparesTheCheckAndAFailedCheckKeepsThePicture) {
  struct Case {
    const char* control;
    bool kept;
    bool asked;  // again in the next run (fetched again when not kept)
  } cases[] = {{"max-age=3600", true, false},
               {"max-age=0", true, true},
               {"no-cache, max-age=3600", true, true},
               {"", true, true},
               {"no-store", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    const std::string path = std::string("/media/") + std::to_string(&c - cases) + ".png";
    fake.serveBlob(path, png(6, 6, 0x1F6B4AFF),
                   {.contentType = "image/png", .conditional = true, .cacheControl = c.control});
    const std::string address = url(path);
    ASSERT_TRUE(test::await(NetImageLoader::i().load(address)));
    flushCacheWrites();
    EXPECT_EQ(g_file_test(NetImageLoader::cacheFileFor(address).c_str(), G_FILE_TEST_EXISTS), c.kept);
    NetImageLoader::i().startNewRunForTests();
    ASSERT_TRUE(test::await(NetImageLoader::i().load(address)));
    test::drain();
    EXPECT_EQ(fake.count("GET", path), c.asked ? 2u : 1u);
  }
  // Checked while the service is away: the cached picture stays.
  const std::string path = "/media/3.png", address = url(path);
  fake.script(fake.serveBlob(path, "", {.contentType = "image/png"}),
              {Fault::resetConnection, Fault::resetConnection, Fault::resetConnection});
  NetImageLoader::i().startNewRunForTests();
  ASSERT_TRUE(test::await(NetImageLoader::i().load(address)));
  // Three attempts, all cut off.
  ASSERT_TRUE(test::runUntil([&] { return fake.count("GET", path) == 5; }));
  test::drain();
  flushCacheWrites();
  EXPECT_EQ(pictureIn(NetImageLoader::cacheFileFor(address)), png(6, 6, 0x1F6B4AFF));
}

// A picture the user has just uploaded: what memory and disk keep of its address goes, and a
// widget showing the old one shows the new one once it is in.
TEST_F(NetImageTest, AForgottenPictureIsFetchedAgainAndShownWhereTheOldOneWas) {
  fake.serveBlob("/media/me.png", png(50, 50, 0xC0392BFF), {.contentType = "image/png", .conditional = true});
  const std::string address = url("/media/me.png"), file = NetImageLoader::cacheFileFor(address);
  Gtk::OffscreenWindow win;
  auto* photo = Gtk::make_managed<ui::NetImage>(address, 40, 40, false, 0, nullptr);
  win.add(*photo);
  win.show_all();
  ASSERT_TRUE(test::runUntil([&] { return photo->loaded(); }));
  flushCacheWrites();
  ASSERT_TRUE(g_file_test(file.c_str(), G_FILE_TEST_EXISTS));

  fake.serveBlob("/media/me.png", png(50, 50, 0x2980B9FF), {.contentType = "image/png", .conditional = true});
  NetImageLoader::i().forget(address);
  EXPECT_FALSE(NetImageLoader::i().cached(address));
  // Looked at by the cache writer once it has done what forget() asked: the new picture, fetched
  // meanwhile, is written after that.
  auto kept = std::make_shared<std::atomic<int>>(-1);
  ui::runOnCacheWriter([kept, file] { *kept = g_file_test(file.c_str(), G_FILE_TEST_EXISTS) ? 1 : 0; });
  ASSERT_TRUE(test::runUntil([&] { return *kept >= 0; }));
  EXPECT_EQ(*kept, 0);
  // The new picture is fetched whole (no conditional request) and drawn.
  ASSERT_TRUE(test::runUntil([&] { return fake.count("GET", "/media/me.png") == 2; }));
  EXPECT_EQ(fake.requests().back().findHeader("If-None-Match"), std::nullopt);
  ASSERT_TRUE(test::runUntil([&] { return static_cast<bool>(NetImageLoader::i().cached(address)); }));
  test::drain();
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 40);
  cairo_t* cr = cairo_create(s);
  gtk_widget_draw(GTK_WIDGET(win.gobj()), cr);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  EXPECT_LE(test::colorDistance(test::pixelAt(s, 20, 20), 0xFF2980B9), 4);
  cairo_surface_destroy(s);
  flushCacheWrites();
  EXPECT_EQ(pictureIn(file), png(50, 50, 0x2980B9FF));

  // Forgotten while the cache writer is still busy, so its file still stands when the widget asks
  // again: the old file is not read, the picture is fetched whole.
  auto release = std::make_shared<std::atomic<bool>>(false);
  ui::runOnCacheWriter([release] {
    while (!release->load()) std::this_thread::sleep_for(1ms);
  });
  fake.serveBlob("/media/me.png", png(50, 50, 0x27AE60FF), {.contentType = "image/png", .conditional = true});
  NetImageLoader::i().forget(address);
  const bool asked = test::runUntil([&] { return fake.count("GET", "/media/me.png") == 3; });
  *release = true;
  ASSERT_TRUE(asked);
  EXPECT_EQ(fake.requests().back().findHeader("If-None-Match"), std::nullopt);
  ASSERT_TRUE(test::runUntil([&] { return static_cast<bool>(NetImageLoader::i().cached(address)); }));
  EXPECT_EQ(centreOf(NetImageLoader::i().cached(address)), 0x27AE60FFu);
  flushCacheWrites();
  EXPECT_EQ(pictureIn(file), png(50, 50, 0x27AE60FF));
  win.remove();
}

}  // namespace
}  // namespace td
