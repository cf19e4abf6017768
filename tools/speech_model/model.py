"""The demo's streaming CTC model (PyTorch) and its export to the application's model interface.

Output frame p (40 ms) is made from the filter-bank frames of groups p .. p+3 of four frames (a group
is one output frame's 40 ms; the three after it are 120 ms of look-ahead) through a projection, and
from everything before through an LSTM. In the streaming form the worker gives 61 frames: the 15
groups of frames 0..59, enough for the run's 12 output frames; the LSTM's h and c ride from run to
run in two state tensors. A zero state is a fresh start, as in the sequence form (training), so both
compute the same: check it with `export` and tools/model_run.
"""
import numpy as np
import torch
import torch.nn as nn

import phonemes

GROUP = 4          # filter-bank frames per output frame
AHEAD = 3          # groups of look-ahead
CHUNK_IN = 61
CHUNK_OUT = 12
HOP = 48
BINS = 80


class SpeechCtc(nn.Module):
    def __init__(self, classes, dim=256, hidden=256, layers=2, dropout=0.1):
        super().__init__()
        self.classes = classes  # output classes used, the blank last
        self.dim, self.hidden, self.layers = dim, hidden, layers
        self.register_buffer("mean", torch.zeros(BINS))
        self.register_buffer("inv_std", torch.ones(BINS))
        self.proj = nn.Linear((AHEAD + 1) * GROUP * BINS, dim)
        self.drop = nn.Dropout(dropout)
        self.lstm = nn.LSTM(dim, hidden, num_layers=layers, batch_first=True, dropout=dropout if layers > 1 else 0.0)
        self.out = nn.Linear(hidden, len(classes))

    def groups(self, feats):
        """[B, T, 80] features -> [B, T // 4, 320] normalised groups."""
        b, t, _ = feats.shape
        q = t // GROUP
        x = (feats[:, : q * GROUP] - self.mean) * self.inv_std
        return x.reshape(b, q, GROUP * BINS)

    def encode(self, g):
        """[B, Q + 3, 320] groups -> [B, Q, dim]: each output frame with its three groups of look-ahead."""
        q = g.shape[1] - AHEAD
        x = torch.cat([g[:, i:q + i] for i in range(AHEAD + 1)], dim=2)
        return torch.relu(self.proj(self.drop(x)))

    def forward(self, feats, state=None):
        """Training and evaluation over whole utterances: [B, T, 80] -> logits [B, T // 4 - 3, K]."""
        y, _ = self.lstm(self.encode(self.groups(feats)), state)
        return self.out(self.drop(y))


def output_frames(feature_frames):
    """How many output frames the worker's chunking gives for a stream of this many feature frames."""
    if feature_frames < CHUNK_IN:
        return 0
    return CHUNK_OUT * ((feature_frames - CHUNK_IN) // HOP + 1)


# Where the LSTM's state lives in the application's state tensors (flattened, from the start).
H_TENSOR = "cached_val1_0"          # [256, 1, 48]: 12288 floats >= layers * hidden
C_TENSOR = "cached_val2_0"


def state_table():
    """The application's state tensors: (name, shape), the float ones then processed_lens."""
    import sys
    import os
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "model_gen"))
    import gen_synth_model
    return gen_synth_model.state_table()


class Streaming(nn.Module):
    """One run of the worker: x [1, 61, 80] and every state tensor in, log_probs [1, 12, 251] and
    every new state out."""

    def __init__(self, model):
        super().__init__()
        self.m = model
        self.names = [n for n, _ in state_table()]
        k = len(model.classes)
        sel = torch.zeros(k, phonemes.VOCAB)
        bias = torch.full((phonemes.VOCAB,), -1e4)
        for i, c in enumerate(model.classes):
            sel[i, c] = 1.0
            bias[c] = 0.0
        self.register_buffer("sel", sel)
        self.register_buffer("bias", bias)

    def take(self, t, n, shape):
        return t.reshape(-1)[:n].reshape(shape)

    def put(self, old, new):
        flat = old.reshape(-1)
        n = new.numel()
        return torch.cat([new.reshape(-1), flat[n:]]).reshape(old.shape)

    def forward(self, x, *states):
        s = dict(zip(self.names + ["processed_lens"], states))
        m = self.m
        enc = m.encode(m.groups(x))                                    # 15 groups -> [1, 12, dim]
        h = self.take(s[H_TENSOR], m.layers * m.hidden, (m.layers, 1, m.hidden))
        c = self.take(s[C_TENSOR], m.layers * m.hidden, (m.layers, 1, m.hidden))
        y, (h2, c2) = m.lstm(enc, (h, c))
        logits = m.out(y)                                              # [1, 12, K]
        full = torch.log_softmax(logits @ self.sel + self.bias, dim=-1)
        outs = [full]
        for name in self.names:
            v = s[name]
            if name == H_TENSOR:
                v = self.put(v, h2)
            elif name == C_TENSOR:
                v = self.put(v, c2)
            outs.append(v)
        outs.append(s["processed_lens"])
        return tuple(outs)


def export(model, path):
    """Writes the streaming form as ONNX with the application's names, shapes and types."""
    import onnx
    model = model.eval()
    wrap = Streaming(model).eval()
    table = state_table()
    args = [torch.zeros(1, CHUNK_IN, BINS)]
    for _, shape in table:
        args.append(torch.zeros(*shape))
    args.append(torch.zeros(1, dtype=torch.int64))
    in_names = ["x"] + [n for n, _ in table] + ["processed_lens"]
    out_names = ["log_probs"] + ["new_" + n for n in in_names[1:]]
    tmp = path + ".tmp"
    with torch.no_grad():
        torch.onnx.export(wrap, tuple(args), tmp, input_names=in_names, output_names=out_names, opset_version=13,
                          do_constant_folding=True)
    m = onnx.load(tmp)
    onnx.checker.check_model(m)
    onnx.save(m, tmp)
    import os
    os.replace(tmp, path)


def load_onnx(path, classes, dim=256, hidden=256, layers=2):
    """The model of an exported file (`export`), to train on from where it stands: its projection,
    LSTM layers (ONNX's gate order i, o, f, c back to PyTorch's i, f, g, o), output layer and
    feature statistics."""
    import onnx
    from onnx import numpy_helper
    m = onnx.load(path)
    init = {i.name: numpy_helper.to_array(i) for i in m.graph.initializer}
    net = SpeechCtc(classes, dim, hidden, layers)
    sd = net.state_dict()
    t = lambda a: torch.from_numpy(np.array(a, np.float32))  # noqa: E731
    sd["mean"] = t(init["m.mean"])
    sd["inv_std"] = t(init["m.inv_std"])
    sd["proj.bias"] = t(init["m.proj.bias"])
    sd["out.bias"] = t(init["m.out.bias"])
    for node in m.graph.node:
        if node.op_type == "MatMul" and node.input[1] in init:
            w = init[node.input[1]]
            if w.shape == (sd["proj.weight"].shape[1], sd["proj.weight"].shape[0]):
                sd["proj.weight"] = t(w.T)
            elif w.shape == (sd["out.weight"].shape[1], sd["out.weight"].shape[0]):
                sd["out.weight"] = t(w.T)

    def torch_order(a):
        i, o, f, c = np.split(a, 4, axis=0)
        return np.concatenate([i, f, c, o], axis=0)

    lstms = [n for n in m.graph.node if n.op_type == "LSTM"]
    if len(lstms) != layers:
        raise ValueError("%s: %d LSTM layers, not %d" % (path, len(lstms), layers))
    for k, node in enumerate(lstms):
        w, r, b = (init[node.input[j]][0] for j in (1, 2, 3))
        sd["lstm.weight_ih_l%d" % k] = t(torch_order(w))
        sd["lstm.weight_hh_l%d" % k] = t(torch_order(r))
        sd["lstm.bias_ih_l%d" % k] = t(torch_order(b[: 4 * hidden]))
        sd["lstm.bias_hh_l%d" % k] = t(torch_order(b[4 * hidden:]))
    net.load_state_dict(sd)
    return net
