// share-render: draws the composed share card of every style over every background (and over a
// photo, when given) at the capture's size, without a display, into PNG files to look at.
//   share-render [--out DIR] [--photo FILE.jpg] [--items all|first]
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "share/card_capture.h"
#include "share/share_screen_state.h"
#include "ui/fonts.h"
#include "ui/image_pick.h"

namespace fs = std::filesystem;
using namespace td;

namespace {

ShareCardData sampleCard() {
  api::MyStats stats;
  stats.kebaikan = 1250;
  stats.level = 4;
  stats.levelName = "Pelita";
  return ShareCardData::session(std::chrono::minutes(25), 12, 1234, stats);
}

// Only the ASCII letters A to Z change, each shifted by the distance from 'A' to 'a', so "Pelita"
// gives "pelita"; spaces, digits and the bytes of UTF-8 letters pass through as they are.
std::string fileName(const std::string& s) {
  std::string out;
  for (char c : s) out += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out = "share-render";
  std::string photoPath;
  bool allItems = true;
  // An option that comes last without its value fails the `i + 1 < argc` test and ends in the
  // usage message with status 2. For --items, every value but "all" selects the initial set.
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--out" && i + 1 < argc)
      out = argv[++i];
    else if (a == "--photo" && i + 1 < argc)
      photoPath = argv[++i];
    else if (a == "--items" && i + 1 < argc)
      allItems = std::string(argv[++i]) == "all";
    else {
      std::fprintf(stderr, "usage: share-render [--out DIR] [--photo FILE] [--items all|first]\n");
      return 2;
    }
  }
  ui::registerAppFonts();
  fs::create_directories(out);

  ComposedCard card;
  card.data = sampleCard();
  if (allItems)
    for (const auto& key : ShareCard::candidatesFor(card.data)) card.enabled.insert(key);
  else
    card.enabled = ShareScreenState::initialEnabled(card.data);

  // One backdrop to draw on; `photo` stays null for the built-in backgrounds, and `name` ends the
  // PNG's file name.
  struct Ground {
    std::string name;
    int bgIndex;
    std::shared_ptr<const CardPhoto> photo;
  };
  std::vector<Ground> grounds;
  for (std::size_t i = 0; i < shareBackgrounds().size(); ++i)
    grounds.push_back({fileName(shareBackgrounds()[i].label), int(i), nullptr});
  // The photo is decoded before the drawing loop, so an unreadable one ends the run with status 1
  // before a card is written.
  if (!photoPath.empty()) {
    try {
      auto picked = ui::encodePickedImage(photoPath, {1600, 92});
      grounds.push_back({"foto", 0, CardPhoto::decode(picked)});
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: %s\n", photoPath.c_str(), e.what());
      return 1;
    }
  }

  CardKey key;
  int written = 0;
  for (const auto& option : stickerOptions()) {
    for (const auto& g : grounds) {
      card.style = option.style;
      card.bgIndex = g.bgIndex;
      // Assigned on every pass, null included: the photo ground comes last, and its picture would
      // otherwise stay on the card for the next style's first background.
      card.photo = g.photo;
      // The painter holds `card` by reference, so the capture has to come before the next pass
      // changes it.
      key.attach([&](cairo_t* cr) { paintComposedCard(cr, card); });
      const auto png = captureCardPng(key);
      const fs::path path = fs::path(out) / (fileName(option.label) + "_" + g.name + ".png");
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
      std::printf("%s\n", path.c_str());
      ++written;
    }
  }
  return written > 0 ? 0 : 1;
}
