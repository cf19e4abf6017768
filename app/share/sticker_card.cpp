/*
 * Turns the recap data, a style and the enabled items into a picture in two stages. layout()
 * measures the texts and fixes the place of each piece in a CardScene, and CardScene::paint()
 * draws that scene without measuring or deciding anything about the content. The geometri style is
 * placed around a central star; the others are a column of blocks that rests on the bottom edge.
 * The item texts pass through valFor() and come out in one fixed order, whatever order the data or
 * the presses had.
 */
#include "share/sticker_card.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

#include "ui/alpha_blur.h"
#include "ui/assets.h"
#include "ui/icons.h"
#include "ui/level_emblem.h"

namespace td {

namespace {

constexpr const char* kLatin = "PTSerif";
constexpr const char* kNaskh = "Amiri";
constexpr const char* kKufi = "ReemKufi";
constexpr Color kWhite95{0xF2FFFFFF};
constexpr Color kGlow{0x99000000};
constexpr double kGlowBlur = 12;
constexpr double kEmblemSize = 62;

bool hidesPageItem(StickerStyle s) {
  // These show the page count as their big number.
  return s == StickerStyle::geometri || s == StickerStyle::naskhi || s == StickerStyle::bold;
}

struct Insets {
  double left, top, right, bottom;
};

Insets insetsOf(StickerStyle s) {
  switch (s) {
    case StickerStyle::geometri: return {30, 30, 30, 30};
    case StickerStyle::stabilo: return {30, 30, 30, 34};
    default: return {34, 30, 34, 34};
  }
}

std::string upper(const std::string& s) {
  // Works on UTF-8, so letters outside ASCII are raised too. The result is a new GLib string,
  // copied before g_free().
  gchar* u = g_utf8_strup(s.c_str(), static_cast<gssize>(s.size()));
  std::string out = u ? u : s;
  g_free(u);
  return out;
}

CardFont arabicFont(double size, const char* family = kNaskh) {
  return CardFont{family, size, 700, false, 1.15, 0, ShareCard::kGold};
}

// A column of blocks laid from the top of the content box down.
struct Block {
  std::optional<CardScene::Text> text;
  double gap = 0;
  // Counts the scale, so a number shrunk to fit also takes less room in the column.
  double height() const { return text ? text->text.height() * text->scale : gap; }
};

Block gap(double h) { return Block{std::nullopt, h}; }

Block textBlock(CardScene::Role role, CardText t, bool shadow = true) {
  CardScene::Text piece{role, std::move(t)};
  piece.shadow = shadow;
  return Block{std::move(piece), 0};
}

}  // namespace

std::string stickerStyleName(StickerStyle style) {
  // Looked up by the enum's numeric value, so the names must stand in the order of the
  // StickerStyle values.
  static const char* const names[] = {"geometri", "kufi", "naskhi", "dwibahasa", "bold", "stabilo"};
  return std::string("StickerStyle.") + names[static_cast<int>(style)];
}

const std::vector<StickerOption>& stickerOptions() {
  static const std::vector<StickerOption> options = {
      {StickerStyle::geometri, "Geometri"},   {StickerStyle::kufi, "Kufi"}, {StickerStyle::naskhi, "Naskhi"},
      {StickerStyle::dwibahasa, "Dwibahasa"}, {StickerStyle::bold, "Bold"}, {StickerStyle::stabilo, "Stabilo"},
  };
  return options;
}

// metaItems() and stabiloItems() walk this list, so a key outside it puts no words on the card
// even when enabled. "Lambang" is one of those.
const std::vector<std::string>& canonicalItemOrder() {
  static const std::vector<std::string> order = {"Halaman", "Kata",  "Sesi",     "Ayat",
                                                 "Khatam",  "Tugas", "Kebaikan", "Cahaya"};
  return order;
}

// ---- What the card shows ----

ShareCard::ShareCard(ShareCardData data, StickerStyle style, std::set<std::string> enabled)
    : data_(std::move(data)), style_(style), enabled_(std::move(enabled)) {}

std::vector<std::string> ShareCard::candidatesFor(const ShareCardData& data) {
  std::vector<std::string> out = {kItemHalaman, kItemLambang};
  for (const auto& [label, value] : data.stats) out.push_back(label);
  return out;
}

// The wording depends on the key: Ayat with "120" gives "120 ayat", Cahaya with "5" gives "Cahaya
// 5", and Sesi gives its value alone. A key without a stat gives nothing, and the callers skip it.
// If a label occurs twice, the first one counts.
std::optional<std::string> ShareCard::valFor(const std::string& key) const {
  if (key == kItemHalaman) return data_.value + " " + data_.unit;
  auto it = std::find_if(data_.stats.begin(), data_.stats.end(), [&](const auto& s) { return s.first == key; });
  if (it == data_.stats.end()) return std::nullopt;
  const std::string& v = it->second;
  if (key == "Sesi") return v;
  if (key == "Cahaya") return "Cahaya " + v;
  if (key == "Khatam") return v + " khatam";
  gchar* lower = g_utf8_strdown(key.c_str(), static_cast<gssize>(key.size()));
  std::string text = v + " " + (lower ? lower : key);
  g_free(lower);
  return text;
}

std::vector<std::string> ShareCard::metaItems() const {
  std::vector<std::string> out;
  for (const std::string& key : canonicalItemOrder()) {
    if (!enabled_.count(key)) continue;
    // Without this the page count would appear twice, as the big number and again in the meta
    // line.
    if (key == kItemHalaman && hidesPageItem(style_)) continue;
    if (auto text = valFor(key)) out.push_back(*text);
  }
  return out;
}

std::string ShareCard::meta() const {
  std::string out;
  for (const std::string& t : metaItems()) {
    // Added before each item but the first, so a single item has no separator and no items give an
    // empty string.
    if (!out.empty()) out += "   \u00B7   ";
    out += t;
  }
  return out;
}

std::vector<std::string> ShareCard::stabiloItems() const {
  std::vector<std::string> out;
  for (const std::string& key : canonicalItemOrder())
    if (enabled_.count(key))
      if (auto text = valFor(key)) out.push_back(upper(*text));
  return out;
}

double ShareCard::scrimOpacity() const {
  switch (style_) {
    case StickerStyle::geometri: return 0.5;
    case StickerStyle::bold: return 0.72;
    case StickerStyle::stabilo: return 0;
    default: return 0.74;
  }
}

// ---- Layout ----

CardScene ShareCard::layout(cairo_t* cr) const {
  CardScene scene;
  scene.style = style_;
  scene.scrimOpacity = scrimOpacity();
  // The 64-bit level is narrowed to int only after it is held within 1000 either way; a huge value
  // could otherwise wrap round to an ordinary-looking level.
  scene.level = clampLevel(static_cast<int>(std::clamp<std::int64_t>(data_.level, -1000, 1000)));
  const Insets in = insetsOf(style_);
  const double contentW = kWidth - in.left - in.right;

  // Top bar: the brand word at the start, the emblem on its glow at the end, centred on one line.
  CardText brand(cr, "Tadarima", CardFont{kLatin, 22, 800});
  // Without the emblem the bar is just as high as the brand word, and the content area below
  // starts higher.
  const double barH = std::max(brand.height(), showsEmblem() ? kEmblemSize : 0.0);
  {
    CardScene::Text piece{CardScene::Role::brand, std::move(brand)};
    piece.x = in.left;
    piece.y = in.top + (barH - piece.text.height()) / 2;
    piece.shadow = true;
    scene.texts.push_back(std::move(piece));
  }
  if (showsEmblem())
    scene.emblem = CardRect{kWidth - in.right - kEmblemSize, in.top + (barH - kEmblemSize) / 2, kEmblemSize,
                            kEmblemSize};
  const double contentTop = in.top + barH;
  const double contentBottom = kHeight - in.bottom;

  const std::string metaText = meta();
  std::optional<CardText> metaLine;
  // Left unset when no item has a text, so that no empty line is measured or placed.
  if (!metaText.empty())
    metaLine.emplace(cr, metaText, CardFont{kLatin, 17, 800, false, 1.25, 0, kWhite95}, contentW, 2);

  if (style_ == StickerStyle::geometri) {
    // The star block between two equal flexible gaps, the meta line at the bottom, all centred.
    constexpr double block = 250;
    const double metaH = metaLine ? metaLine->height() : 0;
    // The room left over is shared equally above and below the star. With 400 px of content and a
    // 50 px meta line, 100 px are free and the star starts 50 px down. When there is too little
    // room the gaps become 0, not negative.
    const double free = std::max(0.0, contentBottom - contentTop - block - metaH);
    const double blockX = in.left + (contentW - block) / 2, blockY = contentTop + free / 2;
    scene.star = CardRect{blockX, blockY, block, block};
    CardText number(cr, data_.value, CardFont{kLatin, 88, 900, false, 1.0});
    CardText unit(cr, "halaman", CardFont{kLatin, 18, 700, false, 0, 0, kWhite95});
    // Centres number and unit as one stack: heights of 88 and 22 leave 140 px of the 250, so the
    // number starts 70 px down. Both heights are read here because the texts are moved away just
    // below.
    const double top = blockY + (block - number.height() - unit.height()) / 2;
    CardScene::Text n{CardScene::Role::number, std::move(number)};
    n.x = blockX + (block - n.text.width()) / 2;
    n.y = top;
    n.shadow = true;
    CardScene::Text u{CardScene::Role::unit, std::move(unit)};
    u.x = blockX + (block - u.text.width()) / 2;
    u.y = top + n.text.height();
    scene.texts.push_back(std::move(n));
    scene.texts.push_back(std::move(u));
    if (metaLine) {
      CardScene::Text m{CardScene::Role::meta, std::move(*metaLine)};
      m.x = in.left;
      m.y = contentBottom - metaH;
      m.boxWidth = contentW;
      m.centred = true;
      m.shadow = true;
      scene.texts.push_back(std::move(m));
    }
    return scene;
  }

  std::vector<Block> blocks;
  auto bigNumber = [&](double size, double spacing) {
    CardText number(cr, data_.value, CardFont{kLatin, size, 900, false, 0.95, spacing});
    Block b = textBlock(CardScene::Role::number, std::move(number));
    // Scaled down, never up, to the content's width.
    const double w = b.text->text.width();
    // A 400 px number in 300 px of width gets the scale 0.75; one that already fits keeps its own
    // size.
    if (w > contentW) b.text->scale = contentW / w;
    blocks.push_back(std::move(b));
    blocks.push_back(
        textBlock(CardScene::Role::unit, CardText(cr, "halaman", CardFont{kLatin, 22, 700, false, 0, 0, kWhite95})));
  };
  // Moves the meta line out, so it may run only once in a layout; each style that uses it calls it
  // once.
  auto metaBlock = [&] {
    if (metaLine) blocks.push_back(textBlock(CardScene::Role::meta, std::move(*metaLine)));
  };
  switch (style_) {
    case StickerStyle::kufi:
      blocks.push_back(
          textBlock(CardScene::Role::arabic, CardText(cr, "\u0627\u0642\u0631\u0623", arabicFont(100, kKufi))));
      blocks.push_back(gap(20));
      metaBlock();
      break;
    case StickerStyle::naskhi:
      blocks.push_back(textBlock(CardScene::Role::arabic,
                                 CardText(cr, "\u0627\u0644\u062D\u0645\u062F \u0644\u0644\u0647", arabicFont(60))));
      blocks.push_back(gap(18));
      bigNumber(92, -2);
      blocks.push_back(gap(14));
      metaBlock();
      break;
    case StickerStyle::dwibahasa:
      blocks.push_back(
          textBlock(CardScene::Role::arabic, CardText(cr, "\u0627\u0642\u0631\u0623", arabicFont(76, kKufi))));
      blocks.push_back(gap(6));
      blocks.push_back(textBlock(CardScene::Role::translation,
                                 CardText(cr, "\u201CBacalah\u201D", CardFont{kLatin, 20, 700, true, 0, 0, kGold})));
      blocks.push_back(gap(18));
      metaBlock();
      break;
    case StickerStyle::bold:
      blocks.push_back(textBlock(CardScene::Role::arabic,
                                 CardText(cr, "\u0628\u0633\u0645 \u0627\u0644\u0644\u0647", arabicFont(26))));
      blocks.push_back(gap(10));
      bigNumber(128, -3);
      blocks.push_back(gap(14));
      metaBlock();
      break;
    case StickerStyle::stabilo: {
      bool first = true;
      for (const std::string& item : stabiloItems()) {
        if (!first) blocks.push_back(gap(12));
        const double size = first ? 40 : 26;
        // The 20 px taken off the width are the box's side margins, 10 on each side, so a full
        // line with its box still fits the content.
        CardText t(cr, item, CardFont{kLatin, size, 900, false, 1.05, 0, Color{0xFF000000}}, contentW - 20);
        Block b = textBlock(CardScene::Role::box, std::move(t), false);
        b.text->ground = first ? Color{0xFFC6F24E} : kGold;
        blocks.push_back(std::move(b));
        first = false;
      }
      break;
    }
    case StickerStyle::geometri: break;
  }

  // The boxes reach 3 px above and below their text, which the column counts.
  auto heightOf = [](const Block& b) { return b.height() + (b.text && b.text->ground ? 6 : 0); };
  double total = 0;
  for (const Block& b : blocks) total += heightOf(b);
  // The column ends at the bottom edge: between 100 and 600, a total of 180 starts at 420. A total
  // of 550 does not fit, so it starts at 100 and runs past the bottom to 650, and the top bar
  // stays free.
  double y = std::max(contentTop, contentBottom - total);
  for (Block& b : blocks) {
    // Measured before the text is moved into the scene, since the step to the next block still
    // needs it.
    const double h = heightOf(b);
    if (b.text) {
      CardScene::Text& t = *b.text;
      t.x = in.left;
      t.y = y;
      if (t.ground) {
        // A text of 120 by 30 px gets a box of 140 by 36 px, and the text itself is set 10 px in
        // and 3 px down.
        t.groundRect = CardRect{in.left, y, t.text.width() + 20, t.text.height() + 6};
        t.x = in.left + 10;
        t.y = y + 3;
      }
      scene.texts.push_back(std::move(t));
    }
    y += h;
  }
  return scene;
}

// ---- Painting ----

const CardScene::Text* CardScene::find(Role role) const {
  // Gives the first match in drawing order, or null. The pointer leads into texts, so it holds
  // only while the scene lives and that vector is unchanged.
  for (const Text& t : texts)
    if (t.role == role) return &t;
  return nullptr;
}

std::vector<const CardScene::Text*> CardScene::all(Role role) const {
  std::vector<const Text*> out;
  for (const Text& t : texts)
    if (t.role == role) out.push_back(&t);
  return out;
}

void paintBottomScrim(cairo_t* cr, double width, double height, double opacity) {
  if (opacity <= 0) return;
  cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, height);
  cairo_pattern_add_color_stop_rgba(g, 0, 0, 0, 0, 0);
  // The upper 40 % stay clear, and from there the black grows evenly to its full opacity at the
  // bottom edge. On a height of 640 it begins at 256.
  cairo_pattern_add_color_stop_rgba(g, 0.4, 0, 0, 0, 0);
  // Rounds the opacity to a whole step of 255: 0.74 becomes 189/255.
  cairo_pattern_add_color_stop_rgba(g, 1, 0, 0, 0, std::lround(opacity * 255) / 255.0);
  cairo_save(cr);
  cairo_rectangle(cr, 0, 0, width, height);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_restore(cr);
  cairo_pattern_destroy(g);
}

void paintCardEmblem(cairo_t* cr, int level, double x, double y, double size) {
  // Parsed once per level; drawn as a drawing, so at the context's own resolution.
  static std::map<int, ui::AssetPicture> pictures;
  // Clamped before the lookup, so out-of-range levels share the entry of the nearest valid one and
  // the map stays small.
  const int n = clampLevel(level);
  auto it = pictures.find(n);
  // The result is stored even when loading failed, so a missing picture is not tried again and the
  // sparkle below is drawn each time.
  if (it == pictures.end()) it = pictures.emplace(n, ui::AssetPicture::load(levelAssetName(n))).first;
  if (it->second) {
    it->second.drawFit(cr, x, y, size, size);
    return;
  }
  const double s = kEmblemFallbackScale * size;
  ui::drawIcon(cr, ui::icons::sparkle, x + (size - s) / 2, y + (size - s) / 2, s, palette::gold);
}

void CardScene::paint(cairo_t* cr) const {
  // The order is the stacking: the scrim darkens the ground first, then come the star, the emblem
  // and the texts on top. The background itself has to be on the context already.
  paintBottomScrim(cr, ShareCard::kWidth, ShareCard::kHeight, scrimOpacity);
  if (star) {
    cairo_save(cr);
    // StarPainter draws in a box that starts at (0, 0), so the origin is moved to the star's
    // corner and restored afterwards.
    cairo_translate(cr, star->x, star->y);
    StarPainter{}.paint(cr, star->width, star->height);
    cairo_restore(cr);
  }
  if (emblem) {
    const CardRect e = *emblem;
    // Drawn before the emblem, so the glow lies under it. The shape is a full circle over the
    // emblem's box, whatever picture the level has.
    paintShadow(cr, e.x, e.y, e.width, e.height, blurSigmaOf(kGlowBlur), kGlow, [&](cairo_t* mc) {
      cairo_new_sub_path(mc);
      cairo_arc(mc, e.x + e.width / 2, e.y + e.height / 2, e.width / 2, 0, 2 * std::numbers::pi);
      cairo_fill(mc);
    });
    paintCardEmblem(cr, level, e.x, e.y, e.width);
  }
  for (const Text& t : texts) {
    // The box goes down before its text, which would otherwise be covered by it.
    if (t.ground) {
      cairo_save(cr);
      t.ground->setSource(cr);
      cairo_rectangle(cr, t.groundRect.x, t.groundRect.y, t.groundRect.width, t.groundRect.height);
      cairo_fill(cr);
      cairo_restore(cr);
    }
    if (t.shadow)
      t.text.paintWithShadow(cr, t.x, t.y, ShareCard::kShadow, ShareCard::kShadowBlur, t.scale, t.boxWidth, t.centred);
    else
      t.text.paint(cr, t.x, t.y, t.scale, t.boxWidth, t.centred);
  }
}

}  // namespace td
