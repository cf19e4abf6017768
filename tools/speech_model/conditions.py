"""What a room, a microphone and its channel do to a recitation, at 16 kHz: a room's impulse response
(early reflections and a diffuse tail decaying faster in the highs), band limits, a cheap
microphone's resonance, telephone sampling at 8 kHz with a codec (sox), clipping and level, and a
voice's vocal tract and pitch moved by resampling. Shared by the training data (random draws,
`draw_training`) and the benchmark's cases (the fixed kinds of `KINDS`, each with a little spread).
"""
import os
import subprocess
import tempfile

import numpy as np

RATE = 16000


def _spectrum_filter(x, gain):
    """Zero-phase filtering: `gain(freqs)` is the magnitude response at each bin (Hz)."""
    n = len(x)
    size = 1 << max(1, (n - 1).bit_length())
    spec = np.fft.rfft(np.asarray(x, np.float64), size)
    f = np.fft.rfftfreq(size, 1.0 / RATE)
    return np.fft.irfft(spec * gain(f), size)[:n].astype(np.float32)


def band(x, low_hz, high_hz, order=4):
    """Butterworth-shaped high-pass at low_hz and low-pass at high_hz (either may be None)."""
    def gain(f):
        g = np.ones_like(f)
        if high_hz:
            g /= np.sqrt(1.0 + (f / high_hz) ** (2 * order))
        if low_hz:
            with np.errstate(divide="ignore"):
                g /= np.sqrt(1.0 + (low_hz / np.maximum(f, 1e-3)) ** (2 * order))
        return g
    return _spectrum_filter(x, gain)


def resonance(x, centre_hz, gain_db, q):
    """A peak (or dip) of gain_db at centre_hz, as a small capsule in a cheap housing gives."""
    def gain(f):
        bw = centre_hz / q
        bell = 1.0 / (1.0 + ((f - centre_hz) / (bw / 2)) ** 2)
        return 10 ** (gain_db * bell / 20)
    return _spectrum_filter(x, gain)


def room_ir(rng, rt60_s, drr_db):
    """A room's impulse response: the direct sound, early reflections within 5-60 ms, and a diffuse
    tail of decaying noise (faster in the highs, as air and walls take them) at drr_db below the
    direct sound's energy. Normalised so the direct sound is 1."""
    n = int(min(3.0, rt60_s * 1.1 + 0.05) * RATE)
    t = np.arange(n) / RATE
    h = np.zeros(n)
    h[0] = 1.0
    for _ in range(int(rng.integers(4, 12))):
        d = int(rng.uniform(0.005, 0.06) * RATE)
        h[d] += rng.uniform(-0.7, 0.7) * np.exp(-6.9 * d / RATE / rt60_s)
    tail = np.zeros(n)
    # Three bands, each decaying at its own rate.
    edges = [(None, 1000.0, 1.15), (1000.0, 4000.0, 1.0), (4000.0, None, 0.6)]
    onset = int(rng.uniform(0.004, 0.02) * RATE)
    for low, high, scale in edges:
        noise = band(rng.standard_normal(n).astype(np.float32), low, high, order=2).astype(np.float64)
        tail += noise * np.exp(-6.9 * t / (rt60_s * scale))
    tail[:onset] = 0.0
    tail *= np.sqrt(1.0 / (np.sum(tail ** 2) + 1e-12) * 10 ** (-drr_db / 10))
    return (h + tail).astype(np.float64)


def reverb(x, ir):
    """x in the room of `ir`, as long as x (its tail is cut where x ends: recordings end in silence),
    at the same level of the direct sound."""
    n = len(x) + len(ir) - 1
    size = 1 << max(1, (n - 1).bit_length())
    y = np.fft.irfft(np.fft.rfft(np.asarray(x, np.float64), size) * np.fft.rfft(ir, size), size)[: len(x)]
    # Keep the speech's power: a hall adds energy, and the recorder's level control takes it back.
    p_in = float(np.mean(np.asarray(x, np.float64) ** 2)) + 1e-12
    p_out = float(np.mean(y ** 2)) + 1e-12
    return (y * np.sqrt(p_in / p_out)).astype(np.float32)


def _sox(x, args_out, args_in):
    """x through a sox round trip: written at 8 kHz as a format (`args_out`), read back (`args_in`)."""
    with tempfile.TemporaryDirectory() as d:
        raw = os.path.join(d, "in.raw")
        coded = os.path.join(d, "coded")
        back = os.path.join(d, "out.raw")
        pcm = np.clip(np.round(np.asarray(x, np.float64) * 32767), -32768, 32767).astype("<i2")
        pcm.tofile(raw)
        common = ["-t", "raw", "-r", "8000", "-e", "signed", "-b", "16", "-c", "1"]
        subprocess.run(["sox", "-q"] + common + [raw] + args_out + [coded], check=True)
        subprocess.run(["sox", "-q"] + args_in + [coded] + common + [back], check=True)
        y = np.fromfile(back, dtype="<i2").astype(np.float32) / 32768.0
    if len(y) < len(x):
        y = np.concatenate([y, np.zeros(len(x) - len(y), np.float32)])
    return y[: len(x)]


CODECS = {
    "pcm": None,
    "ulaw": (["-t", "ul"], ["-t", "ul", "-r", "8000", "-c", "1"]),
    "gsm": (["-t", "gsm"], ["-t", "gsm", "-r", "8000", "-c", "1"]),
    "amr": (["-t", "amr-nb"], ["-t", "amr-nb"]),
}


def resample(x, up, down):
    """By the spectrum (x is band-limited first where it goes down)."""
    n = len(x)
    m = (n * up) // down
    spec = np.fft.rfft(np.asarray(x, np.float64))
    keep = min(len(spec), m // 2 + 1)
    out = np.zeros(m // 2 + 1, complex)
    out[:keep] = spec[:keep]
    return (np.fft.irfft(out, m) * (m / n)).astype(np.float32)


def telephone(x, low_hz, high_hz, codec):
    """A telephone channel: its band, 8 kHz sampling with a codec, and back to 16 kHz."""
    y = band(x, low_hz, high_hz, order=6)
    y8 = resample(y, 1, 2)
    if CODECS.get(codec):
        peak = float(np.max(np.abs(y8))) + 1e-9
        scale = 0.7 / peak if peak > 0.7 else 1.0  # the codec takes the recorder's level, not a clipped one
        y8 = _sox(y8 * scale, *CODECS[codec]) / scale
    return resample(y8, 2, 1)[: len(x)]


def clip(x, at):
    """Hard clipping at `at` of the signal's peak."""
    peak = float(np.max(np.abs(x))) + 1e-9
    return np.clip(x, -at * peak, at * peak).astype(np.float32)


def speed(x, factor):
    """Resampled by `factor` (> 1: faster, higher pitch and formants, as a shorter vocal tract),
    the speech toolkits' speed perturbation."""
    if abs(factor - 1.0) < 1e-3:
        return np.asarray(x, np.float32)
    # Read the samples `factor` times as fast: output sample k is input at k * factor.
    n = int(len(x) / factor)
    up, down = 1000, int(round(1000 * factor))
    return resample(x, up, down)[:n]


def apply(x, c, rng):
    """x under a condition's recipe `c` (a dict as `draw_training` or `case_recipe` make)."""
    y = np.asarray(x, np.float32)
    if c.get("room"):
        rt60, drr = c["room"]
        y = reverb(y, room_ir(rng, rt60, drr))
    if c.get("resonance"):
        y = resonance(y, *c["resonance"])
    if c.get("telephone"):
        y = telephone(y, *c["telephone"])
    elif c.get("band"):
        y = band(y, *c["band"])
    if c.get("clip"):
        y = clip(y, c["clip"])
    return y


# The benchmark's conditions, each the same for every case with a little spread from its seed.
KINDS = ("hall", "room", "phone", "cheap_mic", "voice8")


def case_recipe(kind, rng):
    """The recipe of one benchmark case of a condition kind; "voice" (dB below the reciter) for the
    second voice, which the case's maker recites."""
    if kind == "hall":
        return {"room": (float(rng.uniform(1.2, 1.8)), float(rng.uniform(-1.0, 3.0)))}
    if kind == "room":
        return {"room": (float(rng.uniform(0.4, 0.7)), float(rng.uniform(2.0, 6.0)))}
    if kind == "phone":
        return {"telephone": (300.0, 3400.0, "gsm"), "resonance": (float(rng.uniform(1500, 2500)), 4.0, 2.0)}
    if kind == "cheap_mic":
        return {"band": (float(rng.uniform(180, 260)), float(rng.uniform(4500, 5500))),
                "resonance": (float(rng.uniform(2500, 3500)), 8.0, 3.0), "clip": 0.6, "noise_db": 30.0}
    if kind == "voice8":
        return {"voice_db": 8.0}
    raise ValueError(kind)


def draw_training(rng):
    """A random condition for one training utterance, drawn from broad distributions: most
    utterances get some of it, some none."""
    c = {}
    if rng.random() < 0.25:
        return c
    if rng.random() < 0.6:
        # Vocal tract and pitch: up to a third shorter or a sixth longer.
        c["speed"] = float(np.exp(rng.uniform(np.log(0.86), np.log(1.32))))
    if rng.random() < 0.55:
        big = rng.random() < 0.45
        rt60 = float(rng.uniform(0.8, 2.6) if big else rng.uniform(0.15, 0.8))
        drr = float(rng.uniform(-8.0, 4.0) if big else rng.uniform(-3.0, 10.0))
        c["room"] = (rt60, drr)
    if rng.random() < 0.3:
        c["resonance"] = (float(rng.uniform(700, 5000)), float(rng.uniform(-6.0, 12.0)), float(rng.uniform(1.0, 5.0)))
    r = rng.random()
    if r < 0.22:
        codec = ["pcm", "ulaw", "gsm", "amr"][int(rng.integers(4))]
        c["telephone"] = (float(rng.uniform(200, 400)), float(rng.uniform(3000, 3700)), codec)
    elif r < 0.5:
        c["band"] = (float(rng.uniform(50, 350)) if rng.random() < 0.8 else None, float(rng.uniform(3500, 7800)))
    if rng.random() < 0.25:
        c["voice_db"] = float(rng.uniform(3.0, 20.0))
    if rng.random() < 0.08:
        c["clip"] = float(rng.uniform(0.3, 0.8))
    return c
