// Network pictures against the fake service over real libsoup: what is refused, the size limit, the
// disk cache, and the widget that loads once it is mapped.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib/gstdio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/offscreenwindow.h>

#include <utime.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "core/errors.h"
#include "fake_service/fake_service.h"
#include "net/net.h"
#include "support/loop.h"
#include "support/widget_fixture.h"
#include "ui/net_image.h"
#include "ui/off_main.h"

namespace td {
namespace {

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
    NetImageLoader::i().forgetMemoryCacheForTests();
    dir = NetImageLoader::cacheDirectory();
    for (const auto& f : filesIn(dir)) g_unlink((dir + "/" + f).c_str());
  }
  void TearDown() override {
    // The cache writes still queued land before the next test clears the folder.
    auto written = std::make_shared<std::atomic<bool>>(false);
    ui::runOnCacheWriter([written] { *written = true; });
    test::runUntil([&] { return written->load(); });
    test::drain();
    setBaseUrl(std::nullopt);
    NetImageLoader::i().forgetMemoryCacheForTests();
  }
  std::string url(const std::string& path) const { return fake.baseUrl() + path; }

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
  EXPECT_EQ(readAll(file), picture);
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
  ASSERT_TRUE(test::runUntil([&] { return readAll(file) == picture; }));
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

}  // namespace
}  // namespace td
