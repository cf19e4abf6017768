#!/usr/bin/python3
"""Synthetic stand-in for the streaming Zipformer CTC model, for tests, benchmarks and the demo.

It has exactly the real model's interface: input "x" [1, 61, 80] (filter-bank frames), the 97 float
state tensors and "processed_lens" (int64 [1]); outputs "log_probs" [1, 12, 251] and "new_" + every
state name. Every new state is the old one plus one, so state flow and resets are visible from the
outside.

How the log-probabilities come about (all inside the graph):
  * output frame t (0..11) looks at input frames 4t .. 4t+3 (the first 48 frames of the chunk; the
    last 13 are the overlap with the next chunk), averaged: so model frame m of a stream covers
    filter-bank frames 4m .. 4m+3, i.e. 40 ms of audio starting at 40 m ms;
  * mx = the largest averaged log-mel value of the frame, rel = every band minus mx;
  * token k of TOKEN_BANDS scores  GAIN * rel[band(k)] + LOUD * (mx - THRESHOLD),
    the blank (250) scores        -LOUD * (mx - THRESHOLD),
    every other class scores      OFF;
  * log_probs = log_softmax over the 251 classes.
So silence gives the blank, and a pure tone at TONE_HZ[k] (the centre of band(k)) gives token k.

Band -> class mapping (TOKEN_BANDS): tokens 1..15 light up with mel bands 20, 24, ..., 76; the tone of
a token is the centre frequency of its band (printed by --list, and written into the header).

Usage:
  gen_synth_model.py --out model.onnx [--header info.h]
  gen_synth_model.py --wav out.wav --words "1,2 3 4,5" [--tone-ms 160] [--gap-ms 120] [--lead-ms 400]
                     [--tail-ms 800] [--amplitude 0.25]
     writes a 16 kHz mono 16-bit WAV: lead silence, then per word its tokens' tones back to back
     (tone-ms each), gap-ms of silence after every word, then tail silence (the streamer and the
     chunking hold back the last ~0.7 s, so keep the tail).
  gen_synth_model.py --list
"""
import argparse
import hashlib
import math
import struct
import sys
import wave

VOCAB = 251
BLANK = 250
FRAMES_IN = 61
FRAMES_OUT = 12
BINS = 80
TOKEN_BANDS = {k: 20 + 4 * (k - 1) for k in range(1, 16)}
GAIN = 1.5
LOUD = 1.0
THRESHOLD = -6.0
OFF = -30.0


def mel(hz):
    return 1127.0 * math.log(1.0 + hz / 700.0)


def inv_mel(m):
    return 700.0 * (math.exp(m / 1127.0) - 1.0)


def band_centre_hz(band):
    lo, hi = mel(20.0), mel(7600.0)
    delta = (hi - lo) / (BINS + 1)
    return inv_mel(lo + (band + 1) * delta)


TONE_HZ = {k: band_centre_hz(b) for k, b in TOKEN_BANDS.items()}


def state_table():
    groups = [((0, 1), (256, 128, 144, 48, 192, 15)), ((2, 3), (128, 128, 192, 48, 256, 15)),
              ((4, 5, 6), (64, 128, 288, 48, 384, 7)), ((7, 8, 9, 10), (32, 256, 384, 96, 512, 7)),
              ((11, 12, 13), (64, 128, 288, 48, 384, 7)), ((14, 15), (128, 128, 192, 48, 256, 15))]
    shape_of = {}
    for layers, s in groups:
        for layer in layers:
            shape_of[layer] = s
    rows = []
    for layer in range(16):
        left, key, nonlin, val, conv, conv_len = shape_of[layer]
        rows += [("cached_key_%d" % layer, [left, 1, key]),
                 ("cached_nonlin_attn_%d" % layer, [1, 1, left, nonlin]),
                 ("cached_val1_%d" % layer, [left, 1, val]),
                 ("cached_val2_%d" % layer, [left, 1, val]),
                 ("cached_conv1_%d" % layer, [1, conv, conv_len]),
                 ("cached_conv2_%d" % layer, [1, conv, conv_len])]
    rows.append(("embed_states", [1, 128, 3, 19]))
    return rows


def build_model():
    import numpy as np
    import onnx
    from onnx import TensorProto, helper, numpy_helper

    w = np.zeros((BINS + 1, VOCAB), dtype=np.float32)
    b = np.full((VOCAB,), OFF, dtype=np.float32)
    for k, band in TOKEN_BANDS.items():
        w[band, k] = GAIN
        w[BINS, k] = LOUD
        b[k] = -LOUD * THRESHOLD
    w[BINS, BLANK] = -LOUD
    b[BLANK] = LOUD * THRESHOLD

    inits = [
        numpy_helper.from_array(np.array([0], dtype=np.int64), "starts"),
        numpy_helper.from_array(np.array([4 * FRAMES_OUT], dtype=np.int64), "ends"),
        numpy_helper.from_array(np.array([1], dtype=np.int64), "axes"),
        numpy_helper.from_array(np.array([1, FRAMES_OUT, 4, BINS], dtype=np.int64), "grouped"),
        numpy_helper.from_array(w, "W"),
        numpy_helper.from_array(b, "B"),
        # An identity mixing of the class scores: no effect, but it gives the file the few hundred KB
        # of a small real model, which downloads of it should see.
        numpy_helper.from_array(np.eye(VOCAB, dtype=np.float32), "Mix"),
        numpy_helper.from_array(np.array(1.0, dtype=np.float32), "one_f"),
        numpy_helper.from_array(np.array(1, dtype=np.int64), "one_i"),
    ]
    nodes = [
        helper.make_node("Slice", ["x", "starts", "ends", "axes"], ["x48"]),
        helper.make_node("Reshape", ["x48", "grouped"], ["x4"]),
        helper.make_node("ReduceMean", ["x4"], ["feat"], axes=[2], keepdims=0),
        helper.make_node("ReduceMax", ["feat"], ["mx"], axes=[2], keepdims=1),
        helper.make_node("Sub", ["feat", "mx"], ["rel"]),
        helper.make_node("Concat", ["rel", "mx"], ["both"], axis=2),
        helper.make_node("MatMul", ["both", "W"], ["scores"]),
        helper.make_node("Add", ["scores", "B"], ["biased"]),
        helper.make_node("MatMul", ["biased", "Mix"], ["logits"]),
        helper.make_node("LogSoftmax", ["logits"], ["log_probs"], axis=-1),
    ]
    inputs = [helper.make_tensor_value_info("x", TensorProto.FLOAT, [1, FRAMES_IN, BINS])]
    outputs = [helper.make_tensor_value_info("log_probs", TensorProto.FLOAT, [1, FRAMES_OUT, VOCAB])]
    for name, shape in state_table():
        inputs.append(helper.make_tensor_value_info(name, TensorProto.FLOAT, shape))
        outputs.append(helper.make_tensor_value_info("new_" + name, TensorProto.FLOAT, shape))
        nodes.append(helper.make_node("Add", [name, "one_f"], ["new_" + name]))
    inputs.append(helper.make_tensor_value_info("processed_lens", TensorProto.INT64, [1]))
    outputs.append(helper.make_tensor_value_info("new_processed_lens", TensorProto.INT64, [1]))
    nodes.append(helper.make_node("Add", ["processed_lens", "one_i"], ["new_processed_lens"]))

    graph = helper.make_graph(nodes, "zipformer_synth", inputs, outputs, initializer=inits)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)], producer_name="tadarima-model-gen")
    model.ir_version = 8
    onnx.checker.check_model(model)
    return model.SerializeToString()


def write_header(path, model_path, data):
    digest = hashlib.sha256(data).hexdigest()
    tones = ", ".join("%.9f" % TONE_HZ.get(k, 0.0) for k in range(16))
    with open(path, "w") as f:
        f.write("#pragma once\n// Generated by tools/model_gen/gen_synth_model.py: the synthetic model's file and\n"
                "// its tone table (kSynthToneHz[token], 0 for tokens without a tone).\n")
        f.write('#define TD_SYNTH_MODEL_PATH "%s"\n' % model_path)
        f.write('#define TD_SYNTH_MODEL_SHA256 "%s"\n' % digest)
        f.write("#define TD_SYNTH_MODEL_SIZE %d\n" % len(data))
        f.write("inline constexpr int kSynthVocab = %d;\n" % VOCAB)
        f.write("inline constexpr int kSynthFramesOut = %d;\n" % FRAMES_OUT)
        f.write("inline constexpr int kSynthFirstToken = 1;\ninline constexpr int kSynthLastToken = 15;\n")
        f.write("inline constexpr double kSynthToneHz[16] = {%s};\n" % tones)


def write_wav(path, words, tone_ms, gap_ms, lead_ms, tail_ms, amplitude):
    rate = 16000
    samples = [0] * (lead_ms * rate // 1000)
    for word in words:
        for tok in word:
            hz = TONE_HZ[tok]
            n = tone_ms * rate // 1000
            samples += [int(round(amplitude * 32767 * math.sin(2 * math.pi * hz * i / rate))) for i in range(n)]
        samples += [0] * (gap_ms * rate // 1000)
    samples += [0] * (tail_ms * rate // 1000)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(struct.pack("<%dh" % len(samples), *samples))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--out")
    ap.add_argument("--header")
    ap.add_argument("--wav")
    ap.add_argument("--words", default="")
    ap.add_argument("--tone-ms", type=int, default=160)
    ap.add_argument("--gap-ms", type=int, default=120)
    ap.add_argument("--lead-ms", type=int, default=400)
    ap.add_argument("--tail-ms", type=int, default=800)
    ap.add_argument("--amplitude", type=float, default=0.25)
    ap.add_argument("--list", action="store_true")
    a = ap.parse_args()
    if a.list:
        for k in sorted(TOKEN_BANDS):
            print("token %2d  band %2d  %.3f Hz" % (k, TOKEN_BANDS[k], TONE_HZ[k]))
    if a.out:
        data = build_model()
        tmp = a.out + ".tmp"
        with open(tmp, "wb") as f:
            f.write(data)
        import os
        os.replace(tmp, a.out)
        if a.header:
            write_header(a.header, a.out, data)
    if a.wav:
        words = [[int(t) for t in w.split(",")] for w in a.words.split()]
        for w in words:
            for t in w:
                if t not in TONE_HZ:
                    sys.exit("token %d has no tone (1..15)" % t)
        write_wav(a.wav, words, a.tone_ms, a.gap_ms, a.lead_ms, a.tail_ms, a.amplitude)


if __name__ == "__main__":
    main()
