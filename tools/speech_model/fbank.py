"""The application's filter bank in numpy: Kaldi's 80-bin log-mel features as the worker computes
them (frames of 400 samples every 160, centred on their shift, the start reflected, no end frame
past the last sample; DC removal, pre-emphasis 0.97, Povey window, 512-point power spectrum,
triangular mel filters 20-7600 Hz, energy floor 1.1920929e-7, natural log). check() holds it to the
application's own (tools/fbank_dump).
"""
import numpy as np

RATE = 16000
FRAME = 400
SHIFT = 160
FFT = 512
BINS = 80
FLOOR = 1.1920929e-7


def _mel(f):
    return 1127.0 * np.log(1.0 + f / 700.0)


def _filters():
    lo, hi = _mel(20.0), _mel(7600.0)
    delta = (hi - lo) / (BINS + 1)
    v = _mel(np.arange(FFT // 2 + 1) * RATE / FFT)
    w = np.zeros((BINS, FFT // 2 + 1))
    for m in range(BINS):
        left, centre, right = lo + m * delta, lo + (m + 1) * delta, lo + (m + 2) * delta
        up = (v > left) & (v <= centre)
        down = (v > centre) & (v < right)
        w[m, up] = (v[up] - left) / (centre - left)
        w[m, down] = (right - v[down]) / (right - centre)
    return w


WINDOW = (0.5 - 0.5 * np.cos(2 * np.pi * np.arange(FRAME) / (FRAME - 1))) ** 0.85
FILTERS = _filters()


def frame_count(samples):
    return 0 if samples < 280 else (samples - 280) // SHIFT + 1


def fbank(x):
    """x: samples in [-1, 1) (the 16-bit value / 32768). Returns [frames, 80] float32."""
    x = np.asarray(x, dtype=np.float64)
    n = frame_count(len(x))
    if n == 0:
        return np.zeros((0, BINS), np.float32)
    # Frame f covers samples 160 f - 120 .. 160 f + 279; before the first sample the signal is
    # reflected (-1 -> 0, -2 -> 1).
    head = x[:120][::-1]
    padded = np.concatenate([head, x])
    idx = (np.arange(n) * SHIFT)[:, None] + np.arange(FRAME)[None, :]
    out = np.empty((n, BINS), np.float32)
    block = 4096
    for s in range(0, n, block):
        fr = padded[idx[s:s + block]]
        fr = fr - fr.mean(axis=1, keepdims=True)
        fr[:, 1:] = fr[:, 1:] - 0.97 * fr[:, :-1]
        fr[:, 0] = fr[:, 0] - 0.97 * fr[:, 0]
        fr = fr * WINDOW
        spec = np.fft.rfft(fr, n=FFT, axis=1)
        power = spec.real ** 2 + spec.imag ** 2
        e = power @ FILTERS.T
        out[s:s + block] = np.log(np.maximum(e, FLOOR)).astype(np.float32)
    return out


def check(wav_path, fbank_dump):
    """The largest difference between these features and the application's for a WAV file."""
    import os
    import subprocess
    import tempfile
    import wave
    with wave.open(wav_path) as w:
        pcm = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2")
    ours = fbank(pcm.astype(np.float64) / 32768.0)
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "f.f32")
        subprocess.run([fbank_dump, wav_path, out], check=True)
        theirs = np.fromfile(out, dtype="<f4").reshape(-1, BINS)
    if theirs.shape != ours.shape:
        raise RuntimeError("frame counts differ: %s against the application's %s" % (ours.shape, theirs.shape))
    return float(np.abs(theirs - ours).max())
