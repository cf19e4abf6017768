#!/usr/bin/python3
# Writes medal1.svg … medal10.svg, the leaderboards' medals of places 1 to 10: a round medal on a
# two-tailed ribbon, gold, silver and bronze for the podium, green with a thin gold ring for places 4
# to 10, the place number in its centre. The program asks for "medal<n>.png" and takes the SVG of
# that name. Run from this folder after changing the artwork.
import math

METALS = {  # place: (ribbon left, ribbon right, rim, face, shine, figure)
    1: ("#1F6B4A", "#2E8A61", "#9A6B00", "#E8B730", "#FFF1C9", "#6B4A00"),
    2: ("#2D5F8A", "#3F7CB0", "#7C8790", "#C9D1D6", "#F4F7F9", "#46525B"),
    3: ("#8E4E65", "#B56F86", "#7A4A22", "#C58B4E", "#F4E0C6", "#4E2C10"),
}
PLAIN = ("#14503A", "#1F6B4A", "#B4820A", "#1F6B4A", "#DDEEDF", "#FFFFFF")


def notch_tail(x, flip):
    # A ribbon tail from the medal's top towards the upper corner, its end cut in a V.
    s = -1 if flip else 1
    x0, x1 = 64 - s * 10, 64 - s * 34
    return (f"M{x0} 62L{x0 + s * 20} 62L{x1 + s * 20} 6L{x1 + s * 10} 14L{x1} 6Z")


def sunburst(cx, cy, r0, r1, n):
    rays = []
    for i in range(n):
        a = math.radians(360 / n * i)
        rays.append(f"M{cx + r0 * math.cos(a):.2f} {cy + r0 * math.sin(a):.2f}L{cx + r1 * math.cos(a):.2f} {cy + r1 * math.sin(a):.2f}")
    return "".join(rays)


for place in range(1, 11):
    left, right, rim, face, shine, figure = METALS.get(place, PLAIN)
    parts = ['<svg xmlns="http://www.w3.org/2000/svg" width="128" height="128" viewBox="0 0 128 128">']
    parts.append(f'<path d="{notch_tail(0, False)}" fill="{left}"/>')
    parts.append(f'<path d="{notch_tail(0, True)}" fill="{right}"/>')
    parts.append(f'<circle cx="64" cy="80" r="42" fill="{rim}"/>')
    parts.append(f'<circle cx="64" cy="80" r="35" fill="{face}"/>')
    if place <= 3:
        parts.append(f'<path d="{sunburst(64, 80, 24, 32, 24)}" stroke="{shine}" stroke-opacity="0.55" stroke-width="2"/>')
    else:
        parts.append(f'<circle cx="64" cy="80" r="31" fill="none" stroke="{shine}" stroke-opacity="0.35" stroke-width="2"/>')
    parts.append(f'<path d="M38 70Q64 44 90 70" fill="none" stroke="#FFFFFF" stroke-opacity="0.22" stroke-width="7" stroke-linecap="round"/>')
    parts.append(f'<text x="64" y="{95 if place < 10 else 93}" text-anchor="middle" font-family="Plus Jakarta Sans, sans-serif" '
                 f'font-weight="800" font-size="{42 if place < 10 else 34}" fill="{figure}">{place}</text>')
    parts.append("</svg>\n")
    with open(f"medal{place}.svg", "w") as f:
        f.write("".join(parts))
