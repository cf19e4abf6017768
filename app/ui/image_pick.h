#pragma once
// Pictures picked from disk: asked for through the embedding's file chooser plug-in, then re-encoded
// by us (embedded orientation applied, alpha flattened onto white, scaled down, JPEG) and kept in
// memory, named *.jpg so that their type is right wherever they go.
#include <gdkmm/pixbuf.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/task.h"

namespace td::ui {

struct PickedImage {
  std::vector<std::uint8_t> bytes;  // JPEG
  std::string name;                 // "<something>.jpg"
  std::string mimeType = "image/jpeg";
  int width = 0, height = 0;
};

struct ImagePickOptions {
  int maxWidth = 0;  // 0: no width limit
  int quality = 92;  // JPEG quality, 1..100
};

// Asks the file chooser plug-in (embed::FileChooser::openImage) for one image file; nothing when
// cancelled. A file that cannot be read or decoded throws td::Exception with a text to show.
Task<std::optional<PickedImage>> pickImage(ImagePickOptions options);

// Tests: the next picks answer `next()` (a path, or nothing); nullptr restores the plug-in.
void setFakeImageChooserForTests(std::function<std::optional<std::string>()> next);

// The re-encoding of pickImage, for a file or for a decoded picture. `name` is the picked file's
// name; the result is named after it with ".jpg". Throws td::Exception when it cannot be decoded.
PickedImage encodePickedImage(const std::string& path, ImagePickOptions options);
PickedImage encodePixbuf(const Glib::RefPtr<Gdk::Pixbuf>& pixbuf, const std::string& name, ImagePickOptions options);
// Decodes a PickedImage's bytes (throws td::Exception when they are no picture).
Glib::RefPtr<Gdk::Pixbuf> decodePickedImage(const PickedImage& image);

// "image/png", "image/webp" or "image/jpeg" from a file name's ending, in any case.
std::string mimeFromName(const std::string& name);

}  // namespace td::ui
