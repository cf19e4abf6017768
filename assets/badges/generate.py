#!/usr/bin/python3
# Writes one <code>.svg per badge code of the demo world: a medallion with ribbon tails in the
# badge's colours and a glyph of its own. Run from this folder after changing the artwork.

BADGES = {  # code: (ribbon, ring, face, glyph colour, glyph)
    "first_page": ("#14503A", "#1F6B4A", "#DDEEDF", "#14503A", "book"),
    "juz_1": ("#1E5E66", "#2D7F86", "#D7EEF0", "#1E5E66", "pages"),
    "streak_7": ("#8A6205", "#B4820A", "#FFF1C9", "#A33A2A", "flame"),
    "subuh": ("#2C6E8F", "#3F8DB3", "#DCEEF7", "#B4820A", "sunrise"),
    "group_task_10": ("#8E4E65", "#B56F86", "#F3E3E8", "#6E2A44", "people"),
    "khatam_1": ("#4E1A2F", "#6E2A44", "#F4D88A", "#4E1A2F", "crescent"),
    "tartil_100": ("#6E4B00", "#9A6B00", "#FFF1C9", "#6E4B00", "wave"),
    "ramadan": ("#14503A", "#246A4B", "#F4E7C6", "#B4820A", "lantern"),
}

GLYPHS = {
    "book": '<path d="M38 50c8-4 16-4 22 1v30c-6-5-14-5-22-1z" fill="{c}"/>'
            '<path d="M82 50c-8-4-16-4-22 1v30c6-5 14-5 22-1z" fill="{c}" opacity=".75"/>',
    "pages": '<rect x="44" y="40" width="30" height="40" rx="3" fill="{c}" opacity=".45"/>'
             '<rect x="48" y="44" width="30" height="40" rx="3" fill="{c}"/>'
             '<path d="M54 54h18M54 61h18M54 68h12" stroke="#fff" stroke-width="3" stroke-linecap="round"/>',
    "flame": '<path d="M60 36c4 12 18 18 18 34a18 18 0 0 1-36 0c0-9 5-14 9-18 0 7 3 10 6 11-2-10 0-19 3-27z" fill="{c}"/>'
             '<path d="M60 62c2 6 8 8 8 14a8 8 0 0 1-16 0c0-4 3-6 4-8 1 3 2 4 4 4-1-4 0-7 0-10z" fill="#FFF1C9"/>',
    "sunrise": '<path d="M40 72a20 20 0 0 1 40 0z" fill="{c}"/>'
               '<path d="M34 78h52" stroke="{c}" stroke-width="4" stroke-linecap="round"/>'
               '<path d="M60 40v8M44 47l5 6M76 47l-5 6M36 62h7M77 62h7" stroke="{c}" stroke-width="4" stroke-linecap="round"/>',
    "people": '<circle cx="50" cy="50" r="8" fill="{c}"/><circle cx="72" cy="52" r="7" fill="{c}" opacity=".7"/>'
              '<path d="M34 80c0-10 7-16 16-16s16 6 16 16z" fill="{c}"/>'
              '<path d="M62 80c0-8 4-13 10-13s12 5 12 13z" fill="{c}" opacity=".7"/>',
    "crescent": '<path d="M66 38a24 24 0 1 0 0 44 20 20 0 1 1 0-44z" fill="{c}"/>'
                '<path d="M76 52l2.6 5.4 5.9.8-4.3 4.1 1 5.8-5.2-2.8-5.2 2.8 1-5.8-4.3-4.1 5.9-.8z" fill="{c}"/>',
    "wave": '<path d="M36 60h6M46 50v20M54 42v36M62 50v20M70 46v28M78 54v12M84 60h2" stroke="{c}" stroke-width="5" '
            'stroke-linecap="round"/>',
    "lantern": '<path d="M60 34v6" stroke="{c}" stroke-width="3" stroke-linecap="round"/>'
               '<path d="M52 40h16l-3 6H55z" fill="{c}"/>'
               '<path d="M50 46h20l4 12-4 18H50l-4-18z" fill="{c}"/>'
               '<path d="M56 52h8l2 8-2 12h-8l-2-12z" fill="#FFF1C9"/>'
               '<path d="M50 76h20l-3 6H53z" fill="{c}"/>',
}


def badge(ribbon, ring, face, glyph_colour, glyph):
    return (
        '<svg xmlns="http://www.w3.org/2000/svg" width="84" height="104" viewBox="18 17 84 104">'
        f'<path d="M40 84l-10 30 14-6 8 12 10-28z" fill="{ribbon}"/>'
        f'<path d="M80 84l10 30-14-6-8 12-10-28z" fill="{ribbon}"/>'
        f'<circle cx="60" cy="60" r="40" fill="{ring}"/>'
        f'<circle cx="60" cy="60" r="40" fill="none" stroke="#000" stroke-opacity=".12" stroke-width="2"/>'
        f'<circle cx="60" cy="60" r="32" fill="{face}"/>'
        f'<circle cx="60" cy="60" r="35.5" fill="none" stroke="{face}" stroke-opacity=".5" stroke-width="1.5" '
        'stroke-dasharray="3 4"/>'
        + GLYPHS[glyph].format(c=glyph_colour)
        + "</svg>\n"
    )


for code, (ribbon, ring, face, colour, glyph) in BADGES.items():
    with open(f"{code}.svg", "w") as f:
        f.write(badge(ribbon, ring, face, colour, glyph))
