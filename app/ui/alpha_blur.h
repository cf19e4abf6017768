#pragma once
// Soft shadows of our own: whatever casts the shadow is drawn into an alpha mask in device pixels,
// the mask is blurred (three box passes, close to a Gaussian), and the shadow colour is painted
// through it. Device pixels, so a capture at three times the size blurs three times as far.
#include <cairo.h>

#include <functional>

#include "ui/theme.h"

namespace td {

// The Gaussian sigma of a blur radius as the card's look is specified (radius × 0.57735 + 0.5).
double blurSigmaOf(double radius);

// Blurs an A8 image surface in place with a Gaussian of `sigma` pixels; outside the surface counts
// as transparent.
void blurAlphaMask(cairo_surface_t* mask, double sigma);

// The scale from `cr`'s user space to device pixels (1 on screen at 100 %, 3 for a capture).
double deviceScaleOf(cairo_t* cr);

// Paints the shadow of what `cast` draws (in `cr`'s user space) inside the user-space box
// (x, y, w, h): `cast` drawn into a mask, blurred by `sigma` user units, `color` painted through it.
// The box needs no margin for the blur: the mask is grown by it.
void paintShadow(cairo_t* cr, double x, double y, double w, double h, double sigma, Color color,
                 const std::function<void(cairo_t*)>& cast);

// The soft shadow of a rounded box (x, y, w, h) with corners of `radius`, blurred by `sigma`, all in
// user units, set on whole device pixels. Its blurred mask is made once per size and kept (per
// thread), and the same image goes to the screen each time: a widget that draws the same shadow
// every frame pays for the blur once, and the X server holds the uploaded mask.
void paintBoxShadow(cairo_t* cr, double x, double y, double w, double h, double radius, double sigma, Color color);

}  // namespace td
