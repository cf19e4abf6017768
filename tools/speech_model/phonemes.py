"""The phonemiser of the demo's speech model: Debian's espeak-ng (its Arabic voice, through
libespeak-ng with ctypes) over the Uthmani text of the demo's Mushaf, and the fixed phoneme
inventory (inventory.json beside this file) that maps its phonemes to the model's output classes.

The text is that of quran-json (the encoding of its Uthmani font): the round sukun marks a silent
letter and the small high dotless khah is the sukun, tanween has its open forms on three other
marks, and the small letters, hamza seats and pause signs are its own. espeak-ng reads none of that
as meant, so `normalise` rewrites a word into plain vowelled Arabic first.

A word's phonemes are espeak-ng's for its verse, split at the words: the same text the synthesis
speaks, so the labels of the training speech and the reference the aligner follows agree. Runs of
one phoneme (espeak-ng writes a doubled consonant as two or three) become one long phoneme.
"""
import ctypes
import json
import os
import re
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
INVENTORY = os.path.join(HERE, "inventory.json")
BLANK = 250
VOCAB = 251

FATHA, DAMMA, KASRA = "\u064e", "\u064f", "\u0650"
FATHATAN, DAMMATAN, KASRATAN = "\u064b", "\u064c", "\u064d"
SHADDA, SUKUN = "\u0651", "\u0652"
HAMZA_ABOVE, HAMZA_BELOW = "\u0654", "\u0655"
TATWEEL = "\u0640"
MADDAH = "\u0653"

# Marks of this encoding read as the plain ones.
SAME = {
    "\u06e1": SUKUN,       # small high dotless head of khah: the sukun
    "\u0657": FATHATAN,    # inverted damma: open fathatan
    "\u065e": DAMMATAN,    # fatha with two dots: open dammatan
    "\u0656": KASRATAN,    # subscript alef: open kasratan
    "\u06e5": "\u0648",    # small waw: a long u
    "\u06e6": "\u064a",    # small yeh: a long i
    "\u06e7": "\u064a",    # small high yeh
    "\u06e8": "\u0646",    # small high noon
}
# Pause, section and recitation signs, and marks without a sound of their own.
DROP = set("\u06d6\u06d7\u06d8\u06d9\u06da\u06db\u06de\u06e9\u06e4\u06ec\u065c\u06ed\u06e3\u0640")
# Marks that silence the letter they sit on (the round sukun of this encoding, the rectangular zero).
SILENT = {"\u0652", "\u06e0"}


def is_mark(ch):
    return unicodedata.category(ch) == "Mn" or ch in "\u0670"


def normalise(word):
    """Plain vowelled Arabic that espeak-ng reads as the word is recited."""
    # Letters with their marks, as clusters.
    clusters = []
    for ch in word:
        if clusters and (is_mark(ch) or ch in SAME and is_mark(SAME.get(ch, "a"))):
            clusters[-1][1].append(ch)
        elif ch == TATWEEL:
            clusters.append(["", []])  # a seat of its own: a hamza or long a may sit on it
        else:
            clusters.append([ch, []])
    out = []
    for base, marks in clusters:
        if any(m in SILENT for m in marks):
            continue
        if base == "\u0635" and "\u06dc" in marks:  # a small seen over sad: read as seen
            base = "\u0633"
        marks = [SAME.get(m, m) for m in marks if m not in DROP and m != "\u06dc" and m != "\u06e2"]
        if HAMZA_ABOVE in marks or HAMZA_BELOW in marks:
            below = HAMZA_BELOW in marks
            marks = [m for m in marks if m not in (HAMZA_ABOVE, HAMZA_BELOW)]
            seat = {"\u0627": "\u0625" if below else "\u0623", "\u0648": "\u0624", "\u064a": "\u0626",
                    "\u0649": "\u0626"}
            base = seat.get(base, "\u0621" if base in ("",) else base + "\u0621")
        if MADDAH in marks:
            marks = [m for m in marks if m != MADDAH]
            if base == "\u0623":  # a hamza and a long a
                base = "\u0622"
        if base == "" and not marks:
            continue
        if base == "":
            # A seat of its own: a long a on it stays with the letter before, a small letter is read
            # as the letter.
            letters = "".join(m for m in marks if not is_mark(m))
            base = letters or ("\u0640" if "\u0670" in marks else "")
            marks = [m for m in marks if is_mark(m)] if letters else marks
            if not base:
                continue
        base = SAME.get(base, base)
        out.append(base + "".join(marks))
    text = unicodedata.normalize("NFC", "".join(out))
    # NFC puts a vowel or tanween before the shadda of its letter, and espeak-ng then says the doubled
    # letter without the vowel after it (ar-raHmani as arrHmani): the shadda goes first again.
    text = re.sub("([\u064b-\u0650])\u0651", "\u0651\\1", text)
    return text.replace("\u0640", "")


# The short vowels of the inventory (plain and emphatic) and their long forms.
SHORT_VOWELS = {"a", "i", "u", "a.", "i.", "u."}
LONG_VOWELS = {v + ":" for v in SHORT_VOWELS}

# Letters of length in the plain vowelled text, and what each becomes when its vowel is said short
# (the alif of a maddah keeps its hamza and takes a fatha).
LENGTH_LETTERS = {"\u0627": "", "\u0649": "", "\u0648": "", "\u064a": "", "\u0670": "", "\u0622": "\u0623\u064e"}


def length_edits(text):
    """The normalised text with a letter of length taken out: each alone and two in a row (a ya and
    the small alif over it are one long vowel). Whether espeak-ng then says only that vowel short is
    for the caller to check."""
    at = [k for k, ch in enumerate(text) if ch in LENGTH_LETTERS]
    out = []
    for k, n in [(k, 1) for k in at] + [(k, 2) for k in at if k + 1 in at]:
        out.append(text[:k] + "".join(LENGTH_LETTERS[ch] for ch in text[k:k + n]) + text[k + n:])
    return out


def shortened_at(before, after):
    """The positions of `before` whose long vowel `after` says short, when that is all that differs;
    else None."""
    if len(before) != len(after):
        return None
    out = []
    for i, (b, a) in enumerate(zip(before, after)):
        if b == a:
            continue
        if b in LONG_VOWELS and a == b[:-1]:
            out.append(i)
        else:
            return None
    return out


class Espeak:
    """libespeak-ng, set to one voice; phonemes of a text, clause by clause."""

    def __init__(self, voice="ar"):
        self.lib = ctypes.CDLL("libespeak-ng.so.1")
        # Synchronous output, no buffer length, default data path, phoneme events.
        self.rate = self.lib.espeak_Initialize(2, 0, None, 1)
        if self.rate <= 0:
            raise RuntimeError("espeak-ng did not start")
        self.lib.espeak_TextToPhonemes.restype = ctypes.c_char_p
        self.lib.espeak_TextToPhonemes.argtypes = [ctypes.POINTER(ctypes.c_char_p), ctypes.c_int, ctypes.c_int]
        self.lib.espeak_SetVoiceByName.argtypes = [ctypes.c_char_p]
        self.voice(voice)

    def voice(self, name):
        if self.lib.espeak_SetVoiceByName(name.encode()) != 0:
            raise RuntimeError("espeak-ng has no voice " + name)

    def phonemes(self, text):
        """espeak-ng's phoneme mnemonics, one list per word of its output."""
        buf = ctypes.create_string_buffer(text.encode("utf-8"))
        p = ctypes.c_char_p(ctypes.addressof(buf))
        words = []
        while p.value:
            r = self.lib.espeak_TextToPhonemes(ctypes.byref(p), 1, ord("_") << 8)  # UTF-8, "_" between
            for w in (r or b"").decode("utf-8").split():
                words.append([t for t in (tok.strip("',%=") for tok in w.split("_")) if t])
        return words


def merge_runs(tokens):
    """One phoneme for a run of the same one: a doubled consonant is one long phoneme."""
    out = []
    for t in tokens:
        base = t.rstrip(":")
        if out and out[-1].rstrip(":") == base:
            out[-1] = base + ":"
        else:
            out.append(t)
    return out


def load_inventory():
    with open(INVENTORY, encoding="utf-8") as f:
        inv = json.load(f)
    return inv
