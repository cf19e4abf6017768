#pragma once
// A control's keyboard focus ring as its window draws it: what the focus changes around the
// control, its colour and its contrast against what lies beside it.
#include <cairo.h>
#include <gdkmm/rectangle.h>
#include <gtest/gtest.h>
#include <gtkmm/widget.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace td::test {

// The contrast ratio of two opaque colours (0xRRGGBB), as WCAG defines it: 1 to 21.
double contrastRatio(unsigned rgb1, unsigned rgb2);

// Pixels of a toplevel as drawn (0xRRGGBB), in the window's coordinates.
struct Drawn {
  Gdk::Rectangle area;
  std::vector<unsigned> rgb;
  unsigned at(int x, int y) const {
    return rgb[static_cast<std::size_t>((y - area.get_y()) * area.get_width() + x - area.get_x())];
  }
};
// What `widget`'s window draws once what is queued is drawn: its area `around` (in the widget's
// coordinates; default its allocation) and `margin` pixels on each side, within the window.
Drawn drawnAround(Gtk::Widget& widget, int margin = 8, std::optional<Gdk::Rectangle> around = std::nullopt);
// The window `toplevel` drawn as for a frame (its own draw, not the X server's copy, which another
// program's window on the shared test display may cover): its `area` at `scale` device pixels per
// pixel, an RGB24 image the caller destroys.
cairo_surface_t* drawnWindow(Gtk::Widget& toplevel, const Gdk::Rectangle& area, int scale = 1);

struct FocusRing {
  int pixels = 0;       // pixels that changed (by more than a faint shade)
  unsigned colour = 0;  // the most common colour among them
  // The ring against the pixels that touch it (the control's fill inside, what it stands on
  // outside): the lowest ratio left once the worst 5 % (anti-aliased corners) are set aside.
  double contrast = 0;
  std::string describe() const;
};
// What changed from `before` to `after` (the same area).
FocusRing ringBetween(const Drawn& before, const Drawn& after);

// `control` (in a real toplevel that holds the keyboard) drawn with the focus nowhere in its
// window, then focused with the focus shown, as after a key: its ring. The focus stays there.
FocusRing focusRingOf(Gtk::Widget& control, int margin = 8, std::optional<Gdk::Rectangle> around = std::nullopt);

// The shape a ring follows: a rectangle of the window (as Drawn areas are) with the radii of its
// corners, top left first and clockwise. A control round as a whole has half its side as radius.
struct Outline {
  Gdk::Rectangle shape;
  std::array<double, 4> radii{};
  // What the ring goes round and keeps clear of (the control's texts, a switch's track), when given,
  // with the radius of its corners.
  std::optional<Gdk::Rectangle> content;
  double contentRadius = 0;
};
// `widget`'s allocation in its window with those corners.
Outline outlineOf(Gtk::Widget& widget, std::array<double, 4> radii);
Outline outlineOf(Gtk::Widget& widget, double radius);
// `widget`'s allocation in its window, as Drawn areas and outlines are.
Gdk::Rectangle windowArea(Gtk::Widget& widget);

// How a ring lies along an outline. Its distance from the outline's edge and its width are read
// where it crosses the middle of the top side; the ring should then be the band of that width
// concentric with the outline at that distance (corner radii shrunk or grown by it). Near each
// corner: the share of the ring's pixels that lie on that band (give or take a pixel, for
// anti-aliasing), and the share of the band's middle line that the ring covers; the worst corner.
struct RingFit {
  FocusRing ring;
  int inset = 0;       // from the outline's edge inwards (negative: outside it)
  int width = 0;       // 0 when no ring crosses the top side
  double onBand = 0;   // a square ring in a round control falls off the band at its corners
  double covered = 0;  // a ring clipped by a rounded card leaves the band bare at its corners
  int onContent = 0;   // its pixels over the outline's content (a ring lying on a text)
  // Corner by corner, as the radii.
  std::array<double, 4> onBandAt{}, coveredAt{};
  std::string describe() const;
};
RingFit fitRing(const Drawn& before, const Drawn& after, const Outline& outline);
// `control` focused as focusRingOf does, its ring fitted to `outline` (drawn around the outline).
RingFit focusRingAlong(Gtk::Widget& control, const Outline& outline);

// A ring that follows its outline: at least 3:1 against what it touches, 2 px wide, at every corner
// 9 in 10 of it on its band and 9 in 10 of the band covered, and nothing of it over the outline's
// content. The fit described when not.
::testing::AssertionResult ringFollows(const RingFit& fit);
// `control`'s ring, focused as focusRingOf does: with corner radii, one that follows its
// allocation with those corners (ringFollows); without, one that shows at least 3:1.
::testing::AssertionResult focusRingHolds(Gtk::Widget& control, std::optional<std::array<double, 4>> radii);
::testing::AssertionResult focusRingHolds(Gtk::Widget& control, std::optional<double> radius);

}  // namespace td::test
