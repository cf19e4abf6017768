#pragma once
// Pictures whose address the service or another user gives (avatars, group photos, badges, chat
// images). One loader: http and https only, a loopback or private-network address only when it is
// the configured service's own origin (checked on the address each connection connects to), at
// most 20 MB, a declared size of at most 8192 on a side and 40 megapixels (refused before a pixel
// is decoded), 30 s at most from the request to the picture, decoded with GdkPixbufLoader on the
// shared workers as the body arrives (never on the UI thread; the picture comes back whole), kept in
// memory for the run and on disk under the XDG cache folder in files named by the SHA-256 of the
// address. Pictures travel on a session of their own, so slow ones never hold up service calls.
//
// A picture from the disk cache is shown at once and then checked with the service once a run (a
// conditional request on its ETag and Last-Modified; not before its Cache-Control max-age has
// passed): a 304 keeps the bytes, a new picture replaces them, in memory and on disk, and
// signalChanged() tells what shows the old one. A picture the user has just uploaded is forgotten
// (forget()), so the next request fetches it.
//
// From a cell drawn by hand (no widget per row), a request per row in view:
//
//   if (auto pb = NetImageLoader::i().cached(url)) paintPicture(cr, pb, 40, 40, true, 0, 1, row.scaled);
//   else if (!row.request.pending())
//     row.request = NetImageLoader::i().request(url, [&view](const auto&, std::exception_ptr) { view.queue_draw(); });
//
// and a row scrolled out of view drops its request (row.request = {}), which stops the download
// once no other request waits for that address.
#include <gdkmm/pixbuf.h>
#include <gtkmm/drawingarea.h>
#include <sigc++/signal.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "core/scheduler.h"
#include "core/task.h"

namespace td::ui {

class NetImageLoader {
public:
  using Picture = Glib::RefPtr<Gdk::Pixbuf>;
  // What a request ends with: the picture, or null and the failure (td::Exception for a refused
  // address, a failed answer, too large a file or canvas, not a picture; TimeoutException past the
  // deadline; or the transport's failure).
  using Done = std::function<void(const Picture& picture, std::exception_ptr failure)>;

  static constexpr std::size_t kMaxBytes = std::size_t(20) << 20;
  static constexpr std::uint64_t kDiskCacheLimit = std::uint64_t(200) << 20;
  static constexpr int kMaxRedirects = 5;
  // The largest canvas a picture may declare.
  static constexpr int kMaxSide = 8192;
  static constexpr std::int64_t kMaxPixels = 40'000'000;
  // From the request to the picture, redirects, queueing and a slow body included.
  static constexpr Millis kDeadline{30000};

  struct Waiter;
  // One caller's wait for a picture. Its callback runs at most once, on the main loop, never
  // inside request(), and never after cancel() or the handle's end (dropping it cancels). Once no
  // request waits for an address any more, its download stops.
  class Request {
  public:
    Request() = default;
    Request(Request&& o) noexcept;
    Request& operator=(Request&& o) noexcept;
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;
    ~Request() { cancel(); }
    void cancel();
    // Whether the callback is still to come.
    bool pending() const;

  private:
    friend class NetImageLoader;
    explicit Request(std::shared_ptr<Waiter> w) : waiter_(std::move(w)) {}
    std::shared_ptr<Waiter> waiter_;
  };

  static NetImageLoader& i();
  // The picture at `url`, from memory, the disk cache or the network, given to `done`. Requests
  // for one address share one download and the memory cache.
  [[nodiscard]] Request request(std::string url, Done done);
  // The picture of `url` if it is in memory (counted as a use), else null: what a cell draws at once.
  Picture cached(const std::string& url);
  // request() as a task; throws what the request fails with.
  Task<Picture> load(std::string url);
  // Downloads under way (tests: a cancelled one goes at once).
  std::size_t downloads() const { return downloads_.size(); }
  // Drops the picture of `url` from memory and disk (the user has just uploaded a new one there):
  // the next request fetches it. signalChanged() tells what shows the old one at once (a NetImage
  // keeps it until the new one is in, and loads that) and again once the new one is in memory.
  void forget(const std::string& url);
  // An address whose picture was replaced by a newer one (cached() has it) or forgotten (cached()
  // has none: request it again).
  sigc::signal<void(const std::string&)>& signalChanged() { return changed_; }
  void forgetMemoryCacheForTests();
  // Tests: what a new run finds: nothing in memory, every cached picture to be checked again.
  void startNewRunForTests();
  // Tests: called on the thread that decodes, once a picture's declared canvas is known (`sized`,
  // also for one refused) and once its decoder is freed (`freed`). Null: none.
  enum class DecodeStep { sized, freed };
  static void setDecodeHookForTests(void (*hook)(DecodeStep step));

  // $XDG_CACHE_HOME/<app id>/images (not created here).
  static std::string cacheDirectory();
  // The cache file of `url`: cacheDirectory() + "/" + the SHA-256 of the address in lowercase hex.
  static std::string cacheFileFor(const std::string& url);
  // Removes the oldest files of `dir` until what is left is at most `limit` bytes.
  static void trimDirectory(const std::string& dir, std::uint64_t limit);

  struct Validators;
  struct Loaded;

private:
  struct Download;
  NetImageLoader() = default;
  Task<void> run(std::shared_ptr<Download> download);
  // From the disk cache (not for a forgotten address), else the network.
  Task<Loaded> fetch(std::string url, GCancellable* cancellable);
  // From the network; with `known`, a conditional request that a 304 answers.
  Task<Loaded> fetchNetwork(std::string url, GCancellable* cancellable, const Validators* known);
  // Asks the service whether the cached picture of `url` is still its picture.
  Task<void> revalidate(std::string url, std::shared_ptr<const Validators> known, std::uint64_t forgets);
  void finish(const std::shared_ptr<Download>& download, Loaded& loaded, std::exception_ptr failure);
  // Its bytes go to the cache writer.
  void store(const std::string& url, Loaded& loaded);
  void release(Waiter& waiter);
  void remember(const std::string& url, const Picture& pixbuf);
  void dropFromMemory(const std::string& url);

  // Decoded pictures of this run within a memory budget, least recently used dropped first.
  std::list<std::string> order_;
  std::map<std::string, std::pair<Picture, std::list<std::string>::iterator>> memory_;
  // Downloads under way, shared by every request of the same address.
  std::map<std::string, std::shared_ptr<Download>> downloads_;
  std::size_t memoryBytes_ = 0;
  // Addresses the service was asked about in this run (fetched, or checked): not asked again.
  std::set<std::string> checked_;
  // How often each address was forgotten: a check that began before ends without effect.
  std::map<std::string, std::uint64_t> forgets_;
  // Forgotten addresses whose new picture has not come yet.
  std::set<std::string> stale_;
  sigc::signal<void(const std::string&)> changed_;
};

// Paints `picture` into the w × h box at the origin, covering it (centred, what overflows cut),
// clipped to a circle (circle = true) or a rectangle rounded by `radius`. `scaled` keeps the
// picture scaled to the drawn size (times `scaleFactor`) between calls: one per widget or row.
void paintPicture(const Cairo::RefPtr<Cairo::Context>& cr, const Glib::RefPtr<Gdk::Pixbuf>& picture, int w, int h,
                  bool circle, double radius, int scaleFactor, Glib::RefPtr<Gdk::Pixbuf>& scaled);

// A picture widget: draws `placeholder` until the image has loaded (and when it fails); the image is
// drawn as paintPicture draws it. Loads only while mapped (a list loads only the rows it shows): a
// load still under way when the widget leaves the screen is cancelled, and starts again on its next
// map.
class NetImage : public Gtk::DrawingArea {
public:
  using Placeholder = std::function<void(const Cairo::RefPtr<Cairo::Context>&, int w, int h)>;
  NetImage(std::optional<std::string> url, int width, int height, bool circle, double radius, Placeholder placeholder);
  bool loaded() const { return static_cast<bool>(pixbuf_); }
  // Whether a load has been started (it starts at the first map).
  bool started() const { return started_; }
  // Whether the load has ended in a failure (the placeholder stays).
  bool failed() const { return failed_; }
  // Called once the load has ended in a failure, so the owner may take the picture away.
  void setOnFailed(std::function<void()> onFailed) { onFailed_ = std::move(onFailed); }

protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_map() override;
  void on_unmap() override;

private:
  std::optional<std::string> url_;
  void onPictureChanged(const std::string& url);
  void load();

  bool circle_;
  double radius_;
  Placeholder placeholder_;
  Glib::RefPtr<Gdk::Pixbuf> pixbuf_;
  Glib::RefPtr<Gdk::Pixbuf> scaled_;  // pixbuf_ at the drawn size
  bool started_ = false;
  bool failed_ = false;
  std::function<void()> onFailed_;
  NetImageLoader::Request request_;
};

}  // namespace td::ui
