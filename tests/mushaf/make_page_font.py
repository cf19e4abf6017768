#!/usr/bin/python3
"""Writes a tiny page font like the service's per-page fonts: one glyph per word, mapped to
private-use code points U+F000.. (bidi class L). Every glyph is a solid block 800 units wide on an
advance of 1000, so a drawn word is an opaque patch of its colour.

usage: make_page_font.py OUT.ttf [FAMILY]"""
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

GLYPHS = 16


def block(width, top):
    pen = TTGlyphPen(None)
    if width:
        pen.moveTo((100, -200))
        pen.lineTo((100, top))
        pen.lineTo((100 + width, top))
        pen.lineTo((100 + width, -200))
        pen.closePath()
    return pen.glyph()


def main():
    out = sys.argv[1]
    family = sys.argv[2] if len(sys.argv) > 2 else "TdTestPage"
    names = [".notdef", "space"] + ["w%02d" % i for i in range(GLYPHS)]
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(names)
    cmap = {0x20: "space"}
    cmap.update({0xF000 + i: "w%02d" % i for i in range(GLYPHS)})
    fb.setupCharacterMap(cmap)
    glyphs = {".notdef": block(0, 0), "space": block(0, 0)}
    glyphs.update({"w%02d" % i: block(800, 700) for i in range(GLYPHS)})
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({n: (1000 if n != ".notdef" else 500, 100) for n in names})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": family, "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    fb.save(out)


if __name__ == "__main__":
    main()
