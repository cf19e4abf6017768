/*
 * Builds a one-colour picture in memory and encodes it as PNG, so tests need no image file.
 */
#include "screens_env.h"

namespace td::test {

Glib::RefPtr<Gdk::Pixbuf> pngPicture(int width, int height) {
  auto pixbuf = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, true, 8, width, height);
  pixbuf->fill(0x3366CCFF);
  return pixbuf;
}

std::string pngBytes() {
  gchar* buffer = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_buffer(pngPicture()->gobj(), &buffer, &size, "png", nullptr, nullptr);
  // The explicit size keeps zero bytes inside the PNG data.
  std::string out(buffer, size);
  g_free(buffer);
  return out;
}

}  // namespace td::test
