#pragma once
// What the share tests have in common, beside the widget fixture: sample cards, a private folder for
// the share files, and reading PNG bytes back.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/models/reading.h"
#include "share/card_capture.h"
#include "share/share_card.h"
#include "support/fake_share.h"
#include "support/widget_fixture.h"

namespace td::test {

// Statistics with kebaikan 50 and level 4, and a level name when given.
api::MyStats sampleStats(std::string levelName = "", std::int64_t khatam = 0);
// A session card: 12 pages, 1.234 words, 5 minutes.
ShareCardData sessionCard(std::string levelName = "Pelita", std::int64_t words = 1234);

struct PngSize {
  int width = 0, height = 0;
};
// The size a PNG's header states (0 × 0 when it is no PNG).
PngSize pngSize(const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> readBytes(const std::filesystem::path& path);
// Decodes PNG bytes into an image surface (caller destroys).
cairo_surface_t* decodePng(const std::vector<std::uint8_t>& bytes);
// A JPEG of width × height, left half red, right half blue, written to `path`.
void writeTwoColourJpeg(const std::filesystem::path& path, int width, int height);

// A fresh folder for the share files (removed afterwards) and a fake share facility.
class ShareFilesTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  std::vector<std::filesystem::path> shareFiles() const;

  std::filesystem::path dir;
  std::shared_ptr<FakeShareFacility> facility;
};

}  // namespace td::test
