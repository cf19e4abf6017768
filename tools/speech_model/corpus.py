"""The demo's Mushaf as the speech model sees it: words (id, page, line, verse, text), verses, pages,
held-out pages and voices, and the phonemes of every word.

A word's phonemes are espeak-ng's for the verse it stands in (the words run together as they are
recited: the article's lam often goes with the word before), split at the words. Where one word
ends on the phoneme the next one begins with, the two are one long phoneme, given to the second.
"""
import collections
import json
import os

import phonemes

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
MUSHAF = os.path.join(ROOT, "third_party", "mushaf")
HELDOUT = os.path.join(HERE, "heldout.json")

Word = collections.namedtuple("Word", "id page line surah ayah text")


def load_words(mushaf_dir=MUSHAF):
    """Every word of layout.tsv in reading order (verse signs left out)."""
    out = []
    with open(os.path.join(mushaf_dir, "layout.tsv"), encoding="utf-8") as f:
        for line in f:
            page, ln, surah, ayah, wid, glyph = line.rstrip("\n").split("\t")
            if wid == "-":
                continue
            out.append(Word(int(wid), int(page), int(ln), int(surah), int(ayah), glyph.strip()))
    if [w.id for w in out] != list(range(1, len(out) + 1)):
        raise RuntimeError("the demo Mushaf's word ids are not 1..N in order: run scripts/setup")
    return out


def verses(words):
    """Lists of the words of each verse, in order."""
    out = collections.OrderedDict()
    for w in words:
        out.setdefault((w.surah, w.ayah), []).append(w)
    return list(out.values())


def join_words(per_word):
    """A run of words' phoneme lists with a phoneme shared across a boundary made one long phoneme
    at the start of the second word (the first keeps at least one phoneme)."""
    out = [list(p) for p in per_word]
    for i in range(1, len(out)):
        prev, cur = out[i - 1], out[i]
        if len(prev) > 1 and cur and prev[-1].rstrip(":") == cur[0].rstrip(":"):
            prev.pop()
            cur[0] = cur[0].rstrip(":") + ":"
    return out


def speak_text(run, said=None):
    """The normalised words of a run of words, as espeak-ng is given them; `said` maps a word id to
    the text said instead (a long vowel said short)."""
    said = said or {}
    return [said.get(w.id) or phonemes.normalise(w.text) for w in run]


def phonemise_run(engine, run, said=None):
    """The phonemes of each word of a run that is spoken as one clause."""
    texts = speak_text(run, said)
    ph = engine.phonemes(" ".join(texts))
    if len(ph) != len(run):
        # espeak-ng split or joined a word: fall back to the words one at a time.
        ph = []
        for text in texts:
            ph.append([t for part in engine.phonemes(text) for t in part])
    return join_words([phonemes.merge_runs(p) for p in ph])


def word_phonemes(words, engine=None):
    """Word id -> its phonemes (espeak-ng mnemonics), from each verse spoken whole."""
    engine = engine or phonemes.Espeak()
    out = {}
    for verse in verses(words):
        for w, p in zip(verse, phonemise_run(engine, verse)):
            out[w.id] = p
    return out


def to_classes(tokens, inventory):
    """Phoneme mnemonics -> class ids; a phoneme outside the inventory is read as its short form,
    else left out."""
    out = []
    for t in tokens:
        c = inventory.get(t, inventory.get(t.rstrip(":")))
        if c is not None:
            out.append(c)
    return out


def load_heldout():
    with open(HELDOUT, encoding="utf-8") as f:
        return json.load(f)


def lines_of_page(words, page):
    """The words of a page grouped by its lines, in order."""
    out = collections.OrderedDict()
    for w in words:
        if w.page == page:
            out.setdefault(w.line, []).append(w)
    return list(out.values())
