"""Recitations: runs of the Mushaf's words spoken by an espeak-ng voice verse by verse, with the
pauses, silences, noise and level a recording has, and the time of every word. Shared by the
training data, the benchmark's cases and make_demo_wav.
"""
import numpy as np

import corpus
import synth

RATE = synth.RATE


def segments(run):
    """A run of words split where a verse ends: each piece is spoken as one clause."""
    out = []
    for w in run:
        if out and (out[-1][-1].surah, out[-1][-1].ayah) == (w.surah, w.ayah):
            out[-1].append(w)
        else:
            out.append([w])
    return out


class Reciter:
    """One voice (an espeak-ng voice name, its rate in words a minute, pitch and pitch range)."""

    def __init__(self, voice="ar", rate=175, pitch=50, range_=50):
        self.voice = synth.Voice(voice, rate, pitch, range_)
        self.name = voice

    def use(self, voice, rate, pitch, range_):
        self.voice.use(voice, rate, pitch, range_)
        self.name = voice

    def recite(self, run, verse_gap_s=0.5, lead_s=0.5, tail_s=1.5, pauses=None, with_phonemes=False, said=None):
        """Speech of a run of words: (samples float32 at 16 kHz, [(word, start, end) in samples],
        phonemes of each word as spoken, or None). `pauses` maps a word's index in the run to seconds
        of silence after it (on top of a verse gap there); `said`, a word id to the text said
        instead of its own (corpus.speak_text)."""
        pauses = pauses or {}
        parts = [np.zeros(int(lead_s * RATE), np.float32)]
        at = len(parts[0])
        timed = []
        spoken = [] if with_phonemes else None
        index = 0
        segs = segments(run)
        for s, seg in enumerate(segs):
            audio, spans = self.voice.speak(corpus.speak_text(seg, said))
            if with_phonemes:
                spoken += corpus.phonemise_run(self.voice.engine, seg, said)
            # Pauses inside the clause: cut its audio at the word's end.
            cuts = []
            for j in range(len(seg)):
                if index + j in pauses and j < len(seg) - 1:
                    cuts.append((spans[j][1], pauses[index + j]))
            pos = 0
            shift = 0
            for j, (ws, we) in enumerate(spans):
                timed.append((seg[j], at + ws + shift, at + we + shift))
                for cut, secs in cuts:
                    if cut == we:
                        shift += int(secs * RATE)
            pieces = []
            for cut, secs in cuts:
                pieces.append(audio[pos:cut])
                pieces.append(np.zeros(int(secs * RATE), np.float32))
                pos = cut
            pieces.append(audio[pos:])
            audio = np.concatenate(pieces)
            parts.append(audio)
            at += len(audio)
            index += len(seg)
            if s < len(segs) - 1:
                gap = verse_gap_s + pauses.get(index - 1, 0.0)
                parts.append(np.zeros(int(gap * RATE), np.float32))
                at += len(parts[-1])
        parts.append(np.zeros(int(tail_s * RATE), np.float32))
        return np.concatenate(parts), timed, spoken


def noise(kind, n, rng):
    """n samples of unit-power noise: white, pink or brown."""
    white = rng.standard_normal(n)
    if kind == "white":
        x = white
    else:
        size = 1 << max(1, (n - 1).bit_length())  # a fast transform
        spec = np.fft.rfft(np.concatenate([white, rng.standard_normal(size - n)]))
        f = np.arange(len(spec), dtype=np.float64)
        f[0] = 1.0
        spec = spec / (np.sqrt(f) if kind == "pink" else f)
        spec[0] = 0.0
        x = np.fft.irfft(spec, size)[:n]
    return x / (np.sqrt(np.mean(x ** 2)) + 1e-12)


def add_noise(x, snr_db, kind, rng, speech=None):
    """Noise at snr_db below the speech's power (over the samples in `speech`, a (start, end) span;
    the whole signal's non-silent samples when none)."""
    if speech is not None:
        ref = x[speech[0]:speech[1]]
    else:
        ref = x[np.abs(x) > 1e-4]
    p = float(np.mean(ref.astype(np.float64) ** 2)) if len(ref) else 1e-6
    amp = np.sqrt(p / (10 ** (snr_db / 10)))
    return (x + amp * noise(kind, len(x), rng)).astype(np.float32)


def to_pcm16(x):
    """Float samples -> 16-bit integers, clipped, as a recorder gives them."""
    return np.clip(np.round(np.asarray(x, np.float64) * 32768.0), -32768, 32767).astype(np.int16)


def write_wav(path, x):
    import wave
    pcm = to_pcm16(x) if x.dtype != np.int16 else x
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(pcm.astype("<i2").tobytes())
