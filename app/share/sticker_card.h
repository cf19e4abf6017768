#pragma once
// The share card: a transparent 360 × 640 picture of a ShareCardData in one of six styles, laid
// over a background by the share screen. ShareCard decides what the card shows (its item texts,
// the meta line, the highlighter boxes) and lays it out as a CardScene: the texts, boxes, star and
// emblem with their places in card coordinates. One scene paints the preview and the capture.
#include <cairo.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "share/card_text.h"
#include "share/share_card.h"
#include "share/star_painter.h"

namespace td {

enum class StickerStyle { geometri, kufi, naskhi, dwibahasa, bold, stabilo };

// "StickerStyle.geometri", ...
std::string stickerStyleName(StickerStyle style);

struct StickerOption {
  StickerStyle style;
  std::string label;
};
// The style picker's list, in the order of its index.
const std::vector<StickerOption>& stickerOptions();

inline constexpr const char* kItemHalaman = "Halaman";
inline constexpr const char* kItemLambang = "Lambang";
// The order of the items on the meta line and in the highlighter boxes.
const std::vector<std::string>& canonicalItemOrder();

struct CardRect {
  double x = 0, y = 0, width = 0, height = 0;
};

// What one card draws, placed in card coordinates (0, 0, 360, 640).
struct CardScene {
  enum class Role { brand, number, unit, arabic, translation, meta, box };
  struct Text {
    Role role;
    CardText text;
    double x = 0, y = 0;
    double scale = 1;     // below 1 when scaled down to fit
    double boxWidth = 0;  // the width the lines are centred in (0: their own)
    bool centred = false;
    bool shadow = false;
    std::optional<Color> ground;  // a highlighter box behind the text
    CardRect groundRect;
    // Where the text lies, scaled.
    CardRect rect() const { return {x, y, boxWidth > 0 ? boxWidth : text.width() * scale, text.height() * scale}; }
  };

  StickerStyle style = StickerStyle::geometri;
  double scrimOpacity = 0;  // 0: no scrim
  std::optional<CardRect> emblem;
  int level = 1;
  std::optional<CardRect> star;
  std::vector<Text> texts;

  const Text* find(Role role) const;
  std::vector<const Text*> all(Role role) const;
  void paint(cairo_t* cr) const;
};

class ShareCard {
public:
  static constexpr double kWidth = 360, kHeight = 640;
  static constexpr Color kGold{0xFFE7C15C};
  static constexpr Color kShadow{0xB3000000};
  static constexpr double kShadowBlur = 10;

  ShareCard(ShareCardData data, StickerStyle style, std::set<std::string> enabled);

  // "Halaman", "Lambang", then the labels of the data's items: the keys the share screen offers.
  static std::vector<std::string> candidatesFor(const ShareCardData& data);

  const ShareCardData& data() const { return data_; }
  StickerStyle style() const { return style_; }
  const std::set<std::string>& enabled() const { return enabled_; }

  // The text an item shows; nothing when the data has no such item.
  std::optional<std::string> valFor(const std::string& key) const;
  // The meta line's texts, in the canonical order, and the line itself ("" when none).
  std::vector<std::string> metaItems() const;
  std::string meta() const;
  // The highlighter boxes' texts, upper case ("Stabilo").
  std::vector<std::string> stabiloItems() const;
  bool showsEmblem() const { return enabled_.count(kItemLambang) > 0; }
  // 0 for "Stabilo", which has none.
  double scrimOpacity() const;

  // The scene, measured with `cr` (the context it will be painted on, or one of the same kind).
  CardScene layout(cairo_t* cr) const;
  void paint(cairo_t* cr) const { layout(cr).paint(cr); }

private:
  ShareCardData data_;
  StickerStyle style_;
  std::set<std::string> enabled_;
};

// The bottom scrim: transparent down to 40 % of the height, then to black at round(opacity × 255).
void paintBottomScrim(cairo_t* cr, double width, double height, double opacity);
// The level emblem of `level` (clamped) in the square (x, y, size), drawn at the context's own
// resolution; the amber sparkle when its picture is missing.
void paintCardEmblem(cairo_t* cr, int level, double x, double y, double size);

}  // namespace td
