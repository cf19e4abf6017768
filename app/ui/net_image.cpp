#include "ui/net_image.h"

#include "core/errors.h"

namespace td::ui {

NetImageLoader& NetImageLoader::i() {
  static NetImageLoader* loader = new NetImageLoader();
  return *loader;
}
Task<Glib::RefPtr<Gdk::Pixbuf>> NetImageLoader::load(std::string) { throw Exception("not yet"); }
void NetImageLoader::forgetMemoryCacheForTests() {}
std::string NetImageLoader::cacheDirectory() { return {}; }
std::string NetImageLoader::cacheFileFor(const std::string&) { return {}; }
void NetImageLoader::trimDirectory(const std::string&, std::uint64_t) {}
Task<Glib::RefPtr<Gdk::Pixbuf>> NetImageLoader::fetch(std::string) { throw Exception("not yet"); }
void NetImageLoader::remember(const std::string&, const Glib::RefPtr<Gdk::Pixbuf>&) {}

NetImage::NetImage(std::optional<std::string> url, int width, int height, bool circle, double radius,
                   Placeholder placeholder)
    : url_(std::move(url)), width_(width), height_(height), circle_(circle), radius_(radius),
      placeholder_(std::move(placeholder)) {
  set_size_request(width, height);
}
NetImage::~NetImage() { *alive_ = false; }
bool NetImage::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (placeholder_) placeholder_(cr, get_allocated_width(), get_allocated_height());
  return true;
}
void NetImage::on_map() { Gtk::DrawingArea::on_map(); }
Task<void> NetImage::run() { co_return; }

}  // namespace td::ui
