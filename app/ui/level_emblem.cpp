/*
 * Shows one level's emblem as a fixed square. The picture is picked once, at construction, and
 * on_draw() centres the square in the room the widget got before paint() fills it.
 */
#include "ui/level_emblem.h"

#include <algorithm>
#include <cmath>

#include "ui/icons.h"
#include "ui/kit.h"
#include "ui/theme.h"

namespace td {

int clampLevel(int level) { return std::clamp(level, 1, 17); }

std::string levelAssetName(int level) { return "assets/levels/level" + std::to_string(clampLevel(level)) + ".png"; }

LevelEmblemView::LevelEmblemView(int level, double size)
    : level_(clampLevel(level)), size_(size), picture_(ui::AssetPicture::load(levelAssetName(level))) {
  set_has_window(false);  // only drawn; its tooltip's box takes the presses
  // Rounded up so that a fractional size still fits: 20.5 asks for 21 px.
  int px = static_cast<int>(std::ceil(size));
  set_size_request(px, px);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
}

void LevelEmblemView::paint(cairo_t* cr, double x, double y) const {
  if (picture_) {
    picture_.drawFit(cr, x, y, size_, size_);
    return;
  }
  // Half the leftover goes on each side: at size 100 the icon is 82 wide and starts 9 in.
  double s = fallbackIconSize();
  ui::drawIcon(cr, ui::icons::sparkle, x + (size_ - s) / 2, y + (size_ - s) / 2, s, palette::gold);
}

bool LevelEmblemView::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  paint(cr->cobj(), (get_allocated_width() - size_) / 2, (get_allocated_height() - size_) / 2);
  return true;
}

Gtk::Widget* levelEmblem(int level, double size, std::optional<std::string> tooltip) {
  auto* view = Gtk::make_managed<LevelEmblemView>(level, size);
  view->show();
  return ui::withTapTooltip(view, tooltip.value_or(""));
}

}  // namespace td
