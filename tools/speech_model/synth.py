"""Speech of the demo's Mushaf from espeak-ng's Arabic voice (libespeak-ng through ctypes), at 16 kHz,
with the time of every word: espeak-ng's synth callback reports each phoneme with the sample it
starts at and the text position of its word, so a word runs from its first phoneme to the first
phoneme after its last one.
"""
import ctypes
import numpy as np

import phonemes

RATE = 16000
ESPEAK_RATE = 22050
# espeak_PARAMETER
RATE_PARAM, VOLUME_PARAM, PITCH_PARAM, RANGE_PARAM = 1, 2, 3, 4
EV_END, EV_WORD, EV_PHONEME = 5, 1, 7


class _Id(ctypes.Union):
    _fields_ = [("number", ctypes.c_int), ("name", ctypes.c_char_p), ("string", ctypes.c_char * 8)]


class _Event(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("unique_identifier", ctypes.c_uint), ("text_position", ctypes.c_int),
                ("length", ctypes.c_int), ("audio_position", ctypes.c_int), ("sample", ctypes.c_int),
                ("user_data", ctypes.c_void_p), ("id", _Id)]


_CALLBACK = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.POINTER(ctypes.c_short), ctypes.c_int, ctypes.POINTER(_Event))


def _resample(x, up=320, down=441):
    """22050 -> 16000 Hz by the spectrum: the signal, padded with silence to 441 m samples (m a power
    of two, so the transform is fast), keeps its bins below 8 kHz and comes back as 320 m samples."""
    n = len(x)
    m = 1
    while down * m < n + 2 * down:
        m *= 2
    spec = np.fft.rfft(np.concatenate([x, np.zeros(down * m - n)]))
    out = np.fft.irfft(spec[: up * m // 2 + 1], up * m) * (up / down)
    return out[: (n * up) // down]





class Voice:
    """One espeak-ng voice (e.g. "ar", "ar+m3") at one rate (words a minute), pitch and pitch range."""

    def __init__(self, name="ar", rate=175, pitch=50, range_=50):
        self.engine = phonemes.Espeak(name)
        self.name = name
        lib = self.engine.lib
        lib.espeak_Synth.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_uint, ctypes.c_int, ctypes.c_uint,
                                     ctypes.c_uint, ctypes.c_void_p, ctypes.c_void_p]
        self.lib = lib
        self._chunks = []
        self._events = []
        self._callback = _CALLBACK(self._collect)
        lib.espeak_SetSynthCallback(self._callback)
        self.set(rate, pitch, range_)

    def use(self, name, rate=175, pitch=50, range_=50):
        """Another voice of the same engine (espeak-ng has one voice at a time per process)."""
        if name != self.name:
            self.engine.voice(name)
            self.name = name
        self.set(rate, pitch, range_)

    def set(self, rate=175, pitch=50, range_=50):
        for param, value in ((RATE_PARAM, rate), (PITCH_PARAM, pitch), (RANGE_PARAM, range_), (VOLUME_PARAM, 100)):
            self.lib.espeak_SetParameter(param, int(value), 0)

    def _collect(self, wav, n, events):
        if wav and n > 0:
            self._chunks.append(np.ctypeslib.as_array(wav, shape=(n,)).copy())
        i = 0
        while events[i].type != 0:
            e = events[i]
            if e.type in (EV_WORD, EV_PHONEME):
                self._events.append((e.type, e.text_position, e.sample, bytes(e.id.string) if e.type == EV_PHONEME else b""))
            i += 1
        return 0

    def speak(self, words):
        """Speech of the (already normalised) words as one clause: the 16 kHz samples (float, -1..1)
        and each word's (start, end) sample, in order."""
        text = " ".join(words)
        starts = []  # the text position (1-based, in characters) of each word
        at = 1
        for w in words:
            starts.append(at)
            at += len(w) + 1
        self._chunks, self._events = [], []
        raw = text.encode("utf-8")
        if self.lib.espeak_Synth(raw, len(raw) + 1, 0, 1, 0, 1, None, None) != 0:
            raise RuntimeError("espeak-ng could not speak")
        audio = np.concatenate(self._chunks) if self._chunks else np.zeros(0, np.int16)
        # Word of each phoneme by its text position; pauses ("_") end the word before them.
        pos_to_word = {p: i for i, p in enumerate(starts)}
        first = [None] * len(words)
        bounds = []  # (sample, word index or -1 for a pause)
        for kind, pos, sample, name in self._events:
            if kind != EV_PHONEME:
                continue
            w = pos_to_word.get(pos, -1)
            if name.startswith(b"_"):
                w = -1
            bounds.append((sample, w))
        total = len(audio)
        spans = [None] * len(words)
        for j, (sample, w) in enumerate(bounds):
            if w < 0:
                continue
            end = bounds[j + 1][0] if j + 1 < len(bounds) else total
            if spans[w] is None:
                spans[w] = [sample, end]
            else:
                spans[w][1] = end
        # A word without a phoneme of its own (should not happen) sits at the end of the one before.
        last = 0
        for i in range(len(spans)):
            if spans[i] is None:
                spans[i] = [last, last]
            last = spans[i][1]
        scale = RATE / ESPEAK_RATE
        out = _resample(audio.astype(np.float64) / 32768.0)
        return out.astype(np.float32), [(int(round(s * scale)), int(round(e * scale))) for s, e in spans]
