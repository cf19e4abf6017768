#pragma once
// Made-up pictures for the demo's groups and readers, drawn at start (no picture files in the
// clone): PNG bytes, 256 pixels square, the same for the same seed.
//
//   std::string png = demo::groupPicture(3);         // a dome and a crescent on colour 3
//   if (auto path = demo::readerPhotoPath(13)) ...   // "/demo/photos/reader-13.png"
#include <cairo.h>

#include <cstdint>
#include <optional>
#include <string>

namespace demo {

// The surface as PNG bytes (throws when cairo cannot write it).
std::string pngBytes(cairo_surface_t* surface);

std::string groupPicture(int seed);
std::string personPicture(int seed);

// Where the groups part serves the photo of a reader who has one (under the service's own
// address); none for a reader without a photo.
std::optional<std::string> readerPhotoPath(std::int64_t userId);

}  // namespace demo
