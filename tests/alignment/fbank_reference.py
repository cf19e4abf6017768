#!/usr/bin/python3
"""Checks fbank-dump against an independent Kaldi-compatible filter bank written here with numpy
(float64, numpy's FFT): dither 0, no edge snipping, 80 bins, 20-7600 Hz, power spectrum, Povey
window, pre-emphasis 0.97, DC removal, samples as PCM/32768.

usage: fbank_reference.py FBANK_DUMP WORKDIR
"""
import os
import struct
import subprocess
import sys
import wave

import numpy as np

RATE, LEN, SHIFT, NFFT, BINS = 16000, 400, 160, 512, 80


def kaldi_fbank(x):
    n = len(x)
    frames = (n + SHIFT // 2) // SHIFT  # Kaldi's count without edge snipping
    idx = np.arange(frames)[:, None] * SHIFT + SHIFT // 2 - LEN // 2 + np.arange(LEN)[None, :]
    # Reflect at both edges, as Kaldi does.
    while (idx < 0).any() or (idx >= n).any():
        idx = np.where(idx < 0, -idx - 1, idx)
        idx = np.where(idx >= n, 2 * n - idx - 1, idx)
    w = x[idx].astype(np.float64)
    w = w - w.mean(axis=1, keepdims=True)
    pre = w.copy()
    pre[:, 1:] = w[:, 1:] - 0.97 * w[:, :-1]
    pre[:, 0] = w[:, 0] - 0.97 * w[:, 0]
    povey = (0.5 - 0.5 * np.cos(2 * np.pi * np.arange(LEN) / (LEN - 1))) ** 0.85
    spec = np.abs(np.fft.rfft(pre * povey, n=NFFT)) ** 2  # 257 bins

    def mel(f):
        return 1127.0 * np.log(1.0 + f / 700.0)

    lo, hi = mel(20.0), mel(7600.0)
    d = (hi - lo) / (BINS + 1)
    m = mel(np.arange(NFFT // 2) * RATE / NFFT)  # Kaldi leaves out the Nyquist bin
    left = lo + np.arange(BINS)[:, None] * d
    centre = left + d
    right = left + 2 * d
    up = (m[None, :] - left) / (centre - left)
    down = (right - m[None, :]) / (right - centre)
    banks = np.where((m > left) & (m < right), np.where(m <= centre, up, down), 0.0)
    energies = spec[:, : NFFT // 2] @ banks.T
    return np.log(np.maximum(energies, np.finfo(np.float32).eps))


def test_signal():
    rng = np.random.default_rng(7)
    t = np.arange(int(2.5 * RATE)) / RATE
    sig = 0.2 * np.sin(2 * np.pi * 440 * t) + 0.1 * np.sin(2 * np.pi * (300 + 1500 * t) * t)
    sig += 0.05 * rng.standard_normal(len(t))
    sig[RATE // 2 : RATE] = 0.0  # digital silence hits the energy floor
    sig[int(1.6 * RATE) : int(1.7 * RATE)] = 0.0005 * rng.standard_normal(int(0.1 * RATE))
    # Pure tones with nothing but the 16-bit floor beside them (a single-precision transform strays
    # by up to 7e-3 here), then a DC offset under a faint tone.
    u = np.arange(int(0.3 * RATE)) / RATE
    tail = np.concatenate([0.25 * np.sin(2 * np.pi * 2459.5 * u), 0.999 * np.sin(2 * np.pi * 1000 * u),
                           0.3 + 0.001 * np.sin(2 * np.pi * 440 * u)])
    sig = np.concatenate([sig, tail])
    return np.clip(np.round(sig * 32767), -32768, 32767).astype(np.int16)


def main():
    tool, work = sys.argv[1], sys.argv[2]
    os.makedirs(work, exist_ok=True)
    pcm = test_signal()
    wav_path = os.path.join(work, "fbank_check.wav")
    with wave.open(wav_path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(pcm.tobytes())
    ref = kaldi_fbank(pcm.astype(np.float64) / 32768.0)
    worst = 0.0
    for chunk in ("0", "1", "333", "1600"):
        out = os.path.join(work, "fbank_check_%s.f32" % chunk)
        subprocess.run([tool, wav_path, out, chunk], check=True)
        got = np.fromfile(out, dtype="<f4").reshape(-1, BINS)
        expect_frames = (len(pcm) - 280) // 160 + 1
        if got.shape[0] != expect_frames:
            sys.exit("chunk %s: %d frames, expected %d" % (chunk, got.shape[0], expect_frames))
        diff = np.abs(got.astype(np.float64) - ref[: got.shape[0]]).max()
        worst = max(worst, diff)
        print("chunk %-4s frames %d  max |diff| %.3g" % (chunk, got.shape[0], diff))
    if worst >= 5e-4:
        sys.exit("filter bank differs from the reference by %.3g" % worst)


if __name__ == "__main__":
    main()
