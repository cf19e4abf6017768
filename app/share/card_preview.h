#pragma once
// The widgets of the share screen that draw: the preview of the composed card (the capture
// boundary, scaled to fit, with rounded corners and a soft shadow around it) and the small square
// tiles of the background row.
#include <gtkmm/drawingarea.h>

#include <functional>

#include "share/card_capture.h"

namespace td {

class CardPreview : public Gtk::DrawingArea {
public:
  static constexpr double kRadius = 26;
  // Carries `key` while it exists; `composed` gives what to draw.
  CardPreview(CardKey& key, std::function<ComposedCard()> composed);
  ~CardPreview() override;
  // The card changed: draw it again.
  void invalidate();
  // Stops carrying the key (its owner goes first).
  void detachKey();
  // The scale of the boundary on screen and where it lies in the widget.
  double scale() const;
  CardRect cardRect() const;

protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

private:
  CardKey* key_;
  std::function<ComposedCard()> composed_;
  cairo_surface_t* cache_ = nullptr;  // the card at its on-screen size
  int cacheW_ = 0, cacheH_ = 0;
};

// One tile of the background row: the photo (or, without one, the add-photo icon), or a prepared
// background; the selected one with a green border.
class BackgroundTile : public Gtk::DrawingArea {
public:
  static constexpr double kSize = 64;
  // `bgIndex` −1: the photo tile.
  BackgroundTile(int bgIndex, std::function<std::shared_ptr<const CardPhoto>()> photo);
  int bgIndex() const { return bgIndex_; }
  void setSelected(bool selected);
  bool selected() const { return selected_; }

protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

private:
  int bgIndex_;
  std::function<std::shared_ptr<const CardPhoto>()> photo_;
  bool selected_ = false;
};

}  // namespace td
