#pragma once
// Pictures whose address the service or another user gives (avatars, group photos, badges, chat
// images). One loader: http and https only, a loopback or private-network address only when it is
// the configured service's own origin, at most 20 MB, decoded with GdkPixbufLoader, kept in memory
// for the run and on disk under the XDG cache folder in files named by the SHA-256 of the address.
#include <gdkmm/pixbuf.h>
#include <gtkmm/drawingarea.h>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/completer.h"
#include "core/task.h"

namespace td::ui {

class NetImageLoader {
public:
  static constexpr std::size_t kMaxBytes = std::size_t(20) << 20;
  static constexpr std::uint64_t kDiskCacheLimit = std::uint64_t(200) << 20;
  static constexpr int kMaxRedirects = 5;

  static NetImageLoader& i();
  // The picture at `url`, from memory, the disk cache or the network. Throws td::Exception (refused
  // address, failed answer, too large, not a picture) or the transport's failure.
  Task<Glib::RefPtr<Gdk::Pixbuf>> load(std::string url);
  void forgetMemoryCacheForTests();

  // $XDG_CACHE_HOME/<app id>/images (not created here).
  static std::string cacheDirectory();
  // The cache file of `url`: cacheDirectory() + "/" + the SHA-256 of the address in lowercase hex.
  static std::string cacheFileFor(const std::string& url);
  // Removes the oldest files of `dir` until what is left is at most `limit` bytes.
  static void trimDirectory(const std::string& dir, std::uint64_t limit);

private:
  NetImageLoader() = default;
  Task<Glib::RefPtr<Gdk::Pixbuf>> fetch(std::string url);
  void remember(const std::string& url, const Glib::RefPtr<Gdk::Pixbuf>& pixbuf);

  // Decoded pictures of this run within a memory budget, least recently used dropped first.
  std::list<std::string> order_;
  std::map<std::string, std::pair<Glib::RefPtr<Gdk::Pixbuf>, std::list<std::string>::iterator>> memory_;
  // Loads under way, shared by every caller of the same address.
  std::map<std::string, Future<Glib::RefPtr<Gdk::Pixbuf>>> pending_;
  std::size_t memoryBytes_ = 0;
};

// A picture widget: draws `placeholder` until the image has loaded (and when it fails); the image is
// drawn cover-fit into the size, clipped to a circle (circle = true) or a rectangle rounded by
// `radius`. Loads only once the widget is mapped (a list loads only the rows it shows).
class NetImage : public Gtk::DrawingArea {
public:
  using Placeholder = std::function<void(const Cairo::RefPtr<Cairo::Context>&, int w, int h)>;
  NetImage(std::optional<std::string> url, int width, int height, bool circle, double radius, Placeholder placeholder);
  ~NetImage() override;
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

private:
  Task<void> run();

  std::optional<std::string> url_;
  bool circle_;
  double radius_;
  Placeholder placeholder_;
  Glib::RefPtr<Gdk::Pixbuf> pixbuf_;
  Glib::RefPtr<Gdk::Pixbuf> scaled_;  // pixbuf_ at the drawn size
  bool started_ = false;
  bool failed_ = false;
  std::function<void()> onFailed_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace td::ui
