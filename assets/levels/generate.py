#!/usr/bin/python3
# Writes level1.svg … level17.svg: a rounded hexagon badge whose colour marks the tier (three levels
# a tier, the last tier two), the level number in its centre and one to three stars for the step
# inside the tier; the top tier gets a laurel. Run from this folder after changing the artwork.
import math

TIERS = [  # (outer, inner, accent)
    ("#9C6B3C", "#C58B4E", "#F4E7C6"),  # bronze
    ("#14503A", "#1F6B4A", "#DDEEDF"),  # green
    ("#1E5E66", "#2D7F86", "#D7EEF0"),  # teal
    ("#8E4E65", "#B56F86", "#F3E3E8"),  # rose
    ("#8A6205", "#B4820A", "#FFF1C9"),  # gold
    ("#4E1A2F", "#6E2A44", "#F4D88A"),  # plum with gold
]


def hexagon(cx, cy, r, corner):
    pts = [(cx + r * math.cos(math.radians(60 * i - 90)), cy + r * math.sin(math.radians(60 * i - 90))) for i in range(6)]
    d = ""
    for i in range(6):
        p0, p1, p2 = pts[i - 1], pts[i], pts[(i + 1) % 6]
        a = (p1[0] + (p0[0] - p1[0]) * corner, p1[1] + (p0[1] - p1[1]) * corner)
        b = (p1[0] + (p2[0] - p1[0]) * corner, p1[1] + (p2[1] - p1[1]) * corner)
        d += ("M" if i == 0 else "L") + f"{a[0]:.2f} {a[1]:.2f}Q{p1[0]:.2f} {p1[1]:.2f} {b[0]:.2f} {b[1]:.2f}"
    return d + "Z"


def star(cx, cy, r):
    pts = []
    for i in range(10):
        rr = r if i % 2 == 0 else r * 0.45
        a = math.radians(36 * i - 90)
        pts.append(f"{cx + rr * math.cos(a):.2f},{cy + rr * math.sin(a):.2f}")
    return " ".join(pts)


def laurel(side):
    s = -1 if side == "left" else 1
    leaves = []
    for i in range(5):
        a = math.radians(200 - i * 22) if s < 0 else math.radians(-20 + i * 22)
        x, y = 64 + 52 * math.cos(a), 70 + 46 * math.sin(a)
        rot = math.degrees(a) + (90 if s > 0 else -90)
        leaves.append(f'<ellipse cx="{x:.1f}" cy="{y:.1f}" rx="4" ry="9" transform="rotate({rot:.1f} {x:.1f} {y:.1f})"/>')
    return "".join(leaves)


for level in range(1, 18):
    tier = min((level - 1) // 3, len(TIERS) - 1)
    step = (level - 1) % 3 + 1 if tier < 5 else level - 15
    outer, inner, accent = TIERS[tier]
    parts = ['<svg xmlns="http://www.w3.org/2000/svg" width="128" height="128" viewBox="0 0 128 128">']
    if tier == 5:
        parts.append(f'<g fill="#B4820A">{laurel("left")}{laurel("right")}</g>')
    parts.append(f'<path d="{hexagon(64, 62, 50, 0.22)}" fill="{outer}"/>')
    parts.append(f'<path d="{hexagon(64, 62, 41, 0.22)}" fill="{inner}"/>')
    parts.append(f'<path d="{hexagon(64, 62, 41, 0.22)}" fill="none" stroke="{accent}" stroke-opacity="0.55" stroke-width="2"/>')
    parts.append(f'<path d="M34 50Q64 28 94 50" fill="none" stroke="#FFFFFF" stroke-opacity="0.16" stroke-width="10" stroke-linecap="round"/>')
    parts.append(f'<text x="64" y="77" text-anchor="middle" font-family="Newsreader, PT Serif, serif" font-weight="600" '
                 f'font-size="{40 if level < 10 else 34}" fill="{accent}">{level}</text>')
    # Ribbon with the step stars.
    parts.append(f'<path d="M36 104h56l-6 -8 6 -8H36l6 8z" fill="{outer}"/>')
    for k in range(step):
        x = 64 + (k - (step - 1) / 2) * 14
        parts.append(f'<polygon points="{star(x, 96, 5.5)}" fill="{accent}"/>')
    parts.append("</svg>\n")
    with open(f"level{level}.svg", "w") as f:
        f.write("".join(parts))
