#!/usr/bin/python3
# Writes the share card's two picture backgrounds, 1080 × 1920 (the card's 9:16 at three times its
# size): art_mandala.svg, a gold line mandala on deep green, and art_dawn.svg, a dawn sky over a
# mosque's silhouette. The card asks for "…jpg"; the asset lookup takes the drawing of that name.
# Run from this folder after changing the artwork.
import math
import random

W, H = 1080, 1920
GOLD = "#E7C15C"


def f(v):
    return f"{v:.1f}"


def polygon(cx, cy, r, n, rot):
    pts = []
    for k in range(n):
        a = rot + 2 * math.pi * k / n
        pts.append(f"{f(cx + r * math.cos(a))},{f(cy + r * math.sin(a))}")
    return " ".join(pts)


def star_polygon(cx, cy, r_out, r_in, n, rot):
    pts = []
    for k in range(2 * n):
        r = r_out if k % 2 == 0 else r_in
        a = rot + math.pi * k / n
        pts.append(f"{f(cx + r * math.cos(a))},{f(cy + r * math.sin(a))}")
    return " ".join(pts)


def petal(cx, cy, r0, r1, a, width):
    # A pointed leaf from radius r0 to r1 along angle a.
    x0, y0 = cx + r0 * math.cos(a), cy + r0 * math.sin(a)
    x1, y1 = cx + r1 * math.cos(a), cy + r1 * math.sin(a)
    rm = (r0 + r1) / 2
    da = width / rm
    xa, ya = cx + rm * math.cos(a - da), cy + rm * math.sin(a - da)
    xb, yb = cx + rm * math.cos(a + da), cy + rm * math.sin(a + da)
    return f"M{f(x0)} {f(y0)}Q{f(xa)} {f(ya)} {f(x1)} {f(y1)}Q{f(xb)} {f(yb)} {f(x0)} {f(y0)}Z"


def mandala():
    cx, cy = 540, 800
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{W}" height="{H}" viewBox="0 0 {W} {H}">']
    out.append("<defs>")
    out.append(f'<radialGradient id="g" cx="{cx}" cy="{cy}" r="1250" gradientUnits="userSpaceOnUse">'
               '<stop offset="0" stop-color="#2B7A5C"/><stop offset="0.45" stop-color="#15483A"/>'
               '<stop offset="1" stop-color="#08201A"/></radialGradient>')
    out.append(f'<radialGradient id="glow" cx="{cx}" cy="{cy}" r="380" gradientUnits="userSpaceOnUse">'
               f'<stop offset="0" stop-color="{GOLD}" stop-opacity="0.32"/>'
               f'<stop offset="1" stop-color="{GOLD}" stop-opacity="0"/></radialGradient>')
    # A quiet lattice of eight-pointed stars behind everything.
    out.append('<pattern id="lattice" width="180" height="180" patternUnits="userSpaceOnUse">'
               f'<polygon points="{star_polygon(90, 90, 62, 40, 8, -math.pi / 2)}" fill="none" stroke="{GOLD}" '
               'stroke-width="2" stroke-opacity="0.10"/>'
               f'<circle cx="0" cy="0" r="10" fill="{GOLD}" fill-opacity="0.07"/>'
               f'<circle cx="180" cy="0" r="10" fill="{GOLD}" fill-opacity="0.07"/>'
               f'<circle cx="0" cy="180" r="10" fill="{GOLD}" fill-opacity="0.07"/>'
               f'<circle cx="180" cy="180" r="10" fill="{GOLD}" fill-opacity="0.07"/></pattern>')
    out.append("</defs>")
    out.append(f'<rect width="{W}" height="{H}" fill="url(#g)"/>')
    out.append(f'<rect width="{W}" height="{H}" fill="url(#lattice)"/>')
    out.append(f'<circle cx="{cx}" cy="{cy}" r="380" fill="url(#glow)"/>')
    g = f'<g fill="none" stroke="{GOLD}" stroke-linejoin="round">'
    out.append(g)
    # Outer petals and their rings.
    for k in range(32):
        a = 2 * math.pi * k / 32
        out.append(f'<path d="{petal(cx, cy, 430, 560, a, 26)}" stroke-width="2.4" stroke-opacity="0.38"/>')
    for r, w, o in ((430, 2.4, 0.45), (575, 2, 0.3), (600, 1.4, 0.2)):
        out.append(f'<circle cx="{cx}" cy="{cy}" r="{r}" stroke-width="{w}" stroke-opacity="{o}"/>')
    for k in range(16):
        a = 2 * math.pi * k / 16 + math.pi / 16
        out.append(f'<path d="{petal(cx, cy, 260, 420, a, 48)}" stroke-width="3" stroke-opacity="0.5"/>')
        out.append(f'<path d="{petal(cx, cy, 290, 395, a, 22)}" stroke-width="1.6" stroke-opacity="0.35"/>')
    # Interlaced squares and a twelve-pointed star inside.
    for k in range(3):
        rot = -math.pi / 2 + k * math.pi / 6
        out.append(f'<polygon points="{polygon(cx, cy, 250, 4, rot)}" stroke-width="3" stroke-opacity="0.55"/>')
    out.append(f'<polygon points="{star_polygon(cx, cy, 200, 150, 12, -math.pi / 2)}" stroke-width="2.6" stroke-opacity="0.6"/>')
    for r, w, o in ((240, 2, 0.4), (150, 3, 0.6), (128, 1.6, 0.45)):
        out.append(f'<circle cx="{cx}" cy="{cy}" r="{r}" stroke-width="{w}" stroke-opacity="{o}"/>')
    for k in range(8):
        a = 2 * math.pi * k / 8
        out.append(f'<path d="{petal(cx, cy, 20, 126, a, 30)}" stroke-width="2.4" stroke-opacity="0.6"/>')
    out.append("</g>")
    # Beads on the outer ring and a few across the ground.
    beads = [f'<circle cx="{f(cx + 500 * math.cos(2 * math.pi * k / 48))}" cy="{f(cy + 500 * math.sin(2 * math.pi * k / 48))}" r="5"/>'
             for k in range(48)]
    out.append(f'<g fill="{GOLD}" fill-opacity="0.45">' + "".join(beads) + "</g>")
    out.append(f'<circle cx="{cx}" cy="{cy}" r="14" fill="{GOLD}" fill-opacity="0.7"/>')
    out.append("</svg>")
    return "\n".join(out) + "\n"


def dawn():
    rnd = random.Random(7)
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{W}" height="{H}" viewBox="0 0 {W} {H}">']
    out.append("<defs>")
    out.append('<linearGradient id="sky" x1="0" y1="0" x2="0" y2="1">'
               '<stop offset="0" stop-color="#0C1638"/><stop offset="0.32" stop-color="#2E2A66"/>'
               '<stop offset="0.55" stop-color="#8E4F86"/><stop offset="0.68" stop-color="#E07A6A"/>'
               '<stop offset="0.76" stop-color="#F7B46B"/><stop offset="0.8" stop-color="#FFD89A"/></linearGradient>')
    out.append('<radialGradient id="sun" cx="540" cy="1420" r="520" gradientUnits="userSpaceOnUse">'
               '<stop offset="0" stop-color="#FFF4CF" stop-opacity="0.95"/><stop offset="0.25" stop-color="#FFD08A" stop-opacity="0.6"/>'
               '<stop offset="1" stop-color="#FF9E6A" stop-opacity="0"/></radialGradient>')
    out.append("</defs>")
    out.append(f'<rect width="{W}" height="{H}" fill="url(#sky)"/>')
    # Stars, fading towards the horizon.
    stars = []
    for _ in range(90):
        x, y = rnd.uniform(0, W), rnd.uniform(0, 900) ** 1.0
        o = 0.85 * (1 - y / 950) * rnd.uniform(0.4, 1)
        r = rnd.choice((1.6, 2.2, 2.8, 3.6))
        stars.append(f'<circle cx="{f(x)}" cy="{f(y)}" r="{r}" fill-opacity="{o:.2f}"/>')
    out.append('<g fill="#FFF6DC">' + "".join(stars) + "</g>")
    # A crescent high on the right.
    out.append('<path d="M812 300a96 96 0 1 0 72 160a78 78 0 1 1 -72 -160z" fill="#FFE9B0" fill-opacity="0.92"/>')
    out.append('<circle cx="540" cy="1420" r="520" fill="url(#sun)"/>')
    out.append('<circle cx="540" cy="1440" r="120" fill="#FFF1C6"/>')
    # Far hills, then the mosque and the near ground.
    out.append('<path d="M0 1470C160 1410 300 1440 440 1420S760 1380 900 1410S1040 1440 1080 1430V1920H0Z" fill="#5A2E5E" fill-opacity="0.85"/>')
    mosque = ("M160 1560V1420h14v-40l9-22l9 22v40h14v140"  # left minaret
              "H330V1500c0-70 60-118 130-138c8-14 14-30 16-48c2 18 8 34 16 48c70 20 130 68 130 138v60"  # dome
              "H760V1420h14v-40l9-22l9 22v40h14v140Z")
    out.append(f'<path d="{mosque}" fill="#2A1534"/>')
    out.append('<rect x="300" y="1500" width="380" height="80" fill="#2A1534"/>')
    out.append('<path d="M0 1560C200 1530 380 1575 560 1560S900 1530 1080 1555V1920H0Z" fill="#1A0D24"/>')
    out.append("</svg>")
    return "\n".join(out) + "\n"


if __name__ == "__main__":
    with open("art_mandala.svg", "w") as fh:
        fh.write(mandala())
    with open("art_dawn.svg", "w") as fh:
        fh.write(dawn())
