"""Training (data-parallel over CPU processes, one thread each), evaluation and the check of the export.

Every process holds the whole training set (forked after synthesis, so it is shared) and takes its
own batches; gradients are averaged over the processes each step (gloo), so the processes keep one
model. Batches are utterances of similar length, up to a number of feature frames per process.
Loss: CTC over the output frames the worker's chunking gives for each utterance (`output_frames`).
"""
import math
import os
import subprocess
import tempfile

import numpy as np
import torch
import torch.distributed as dist
import torch.multiprocessing as tmp

import model
import phonemes
import recite

_shared = {}


def classes_of(inventory):
    """The model's output classes: the phonemes' class ids, then the blank."""
    return sorted(inventory.values()) + [phonemes.BLANK]


def feature_stats(data, rng, take=400):
    idx = rng.choice(len(data), size=min(take, len(data)), replace=False)
    x = np.concatenate([data[i][0].astype(np.float32) for i in idx])
    return x.mean(axis=0), x.std(axis=0) + 1e-3


def make_batches(data, frames_per_batch, rng):
    """Index lists of utterances of similar length, each at most frames_per_batch frames padded."""
    order = sorted(range(len(data)), key=lambda i: len(data[i][0]))
    batches, cur, longest = [], [], 0
    for i in order:
        n = len(data[i][0])
        if cur and max(longest, n) * (len(cur) + 1) > frames_per_batch:
            batches.append(cur)
            cur, longest = [], 0
        cur.append(i)
        longest = max(longest, n)
    if cur:
        batches.append(cur)
    return batches


def collate(data, idx, rng, augment, class_index):
    """Padded features, output lengths and CTC labels."""
    feats = [data[i][0] for i in idx]
    t = max(len(f) for f in feats)
    x = np.zeros((len(idx), t, model.BINS), np.float32)
    for k, f in enumerate(feats):
        f = f.astype(np.float32)
        if augment:
            f = f.copy()
            # A microphone's tilt over the bands, and two bands masked.
            f += np.linspace(-1, 1, model.BINS, dtype=np.float32) * rng.uniform(-0.5, 0.5)
            for _ in range(2):
                w = int(rng.integers(1, 9))
                b = int(rng.integers(0, model.BINS - w + 1))
                f[:, b:b + w] = f[:, b:b + w].mean()
        x[k, : len(f)] = f
    out_lens = [model.output_frames(len(f)) for f in feats]
    labels = [torch.tensor([class_index[c] for c in data[i][1]], dtype=torch.long) for i in idx]
    return torch.from_numpy(x), out_lens, labels


def _rank(rank, world, seed, steps, frames_per_batch, lr, init_file, out_path, log_every, classes, stats, dims,
          start=None):
    torch.set_num_threads(1)
    dist.init_process_group("gloo", init_method="file://" + init_file, rank=rank, world_size=world)
    data = _shared["data"]
    torch.manual_seed(seed)
    net = model.SpeechCtc(classes, *dims)
    if start is not None:
        # Trained on from a model that stands: its weights and its features' statistics.
        net.load_state_dict(start)
    else:
        # Forget gates open at the start (bias 1), so the gradient reaches back through the utterance.
        with torch.no_grad():
            for name, p in net.lstm.named_parameters():
                if name.startswith("bias_ih"):
                    p[net.hidden:2 * net.hidden] = 1.0
        net.mean.copy_(torch.from_numpy(stats[0]))
        net.inv_std.copy_(torch.from_numpy(1.0 / stats[1]))
    ddp = torch.nn.parallel.DistributedDataParallel(net)
    opt = torch.optim.AdamW(net.parameters(), lr=lr, weight_decay=1e-2)
    ctc = torch.nn.CTCLoss(blank=len(classes) - 1, reduction="sum", zero_infinity=True)
    class_index = {c: i for i, c in enumerate(classes)}
    batches = make_batches(data, frames_per_batch, np.random.default_rng(seed))
    per_epoch = len(batches) // world
    warm = min(300, steps // 10)
    history = []
    running, count = 0.0, 0
    perm = None
    for step in range(steps):
        epoch, k = divmod(step, per_epoch)
        if k == 0 or perm is None:
            perm = np.random.default_rng([seed, epoch]).permutation(len(batches))
        idx = batches[perm[k * world + rank]]
        rng = np.random.default_rng([seed, step, rank])
        x, out_lens, labels = collate(data, idx, rng, True, class_index)
        # Warm-up, then the full rate through CTC's first plateau (often a quarter of the run), then
        # down to 3 % along a cosine.
        hold = int(steps * 0.5)
        f = lr * (step + 1) / warm if step < warm else lr if step < hold else \
            3e-2 * lr + (lr - 3e-2 * lr) * 0.5 * (1 + math.cos(math.pi * (step - hold) / max(1, steps - hold)))
        for g in opt.param_groups:
            g["lr"] = f
        ddp.train()
        logits = ddp(x)
        lp = torch.log_softmax(logits, dim=-1).transpose(0, 1)
        lens = torch.tensor(out_lens, dtype=torch.long)
        target = torch.cat(labels)
        tlens = torch.tensor([len(t) for t in labels], dtype=torch.long)
        loss = ctc(lp, target, lens, tlens) / max(1, int(tlens.sum()))
        opt.zero_grad()
        loss.backward()
        torch.nn.utils.clip_grad_norm_(net.parameters(), 5.0)
        opt.step()
        running += float(loss)
        count += 1
        if (step + 1) % log_every == 0 or step + 1 == steps:
            t = torch.tensor([running / count])
            dist.all_reduce(t)
            avg = float(t) / world
            history.append(round(avg, 4))
            if rank == 0:
                print("[train] step %d/%d  loss per label %.4f  lr %.2e" % (step + 1, steps, avg, f), flush=True)
            running, count = 0.0, 0
    if rank == 0:
        torch.save({"state": net.state_dict(), "history": history}, out_path)
    dist.barrier()
    dist.destroy_process_group()


def train(data, inventory, seed, jobs, steps, batch_seconds, log, lr=2e-3, dims=(256, 256, 2), log_every=100,
          start=None):
    """A model trained on `data`; from `start` (a state dict of the same dimensions) where given."""
    classes = classes_of(inventory)
    stats = feature_stats(data, np.random.default_rng(seed))
    _shared["data"] = data
    frames_per_batch = int(batch_seconds * 100 / jobs)
    with tempfile.TemporaryDirectory() as tmpdir:
        init_file = os.path.join(tmpdir, "rendezvous")
        out_path = os.path.join(tmpdir, "model.pt")
        ctx = tmp.get_context("fork")
        procs = [ctx.Process(target=_rank, args=(r, jobs, seed, steps, frames_per_batch, lr, init_file, out_path,
                                                 log_every, classes, stats, dims, start)) for r in range(jobs)]
        for p in procs:
            p.start()
        for p in procs:
            p.join()
        if any(p.exitcode != 0 for p in procs):
            raise RuntimeError("a training process failed")
        saved = torch.load(out_path)
    net = model.SpeechCtc(classes, *dims)
    net.load_state_dict(saved["state"])
    return net.eval(), saved["history"]


def greedy(logprobs, blank):
    """Best class per frame, repeats merged, blanks dropped."""
    best = np.argmax(logprobs, axis=-1)
    out, prev = [], -1
    for c in best:
        if c != prev and c != blank:
            out.append(int(c))
        prev = c
    return out


def edit_distance(a, b):
    # Plain ints: comparing numpy scalars one by one is ten times slower.
    a, b = [int(x) for x in a], [int(y) for y in b]
    prev = list(range(len(b) + 1))
    for i, x in enumerate(a, 1):
        cur = [i] + [0] * len(b)
        for j, y in enumerate(b, 1):
            cur[j] = min(prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (x != y))
        prev = cur
    return prev[-1]


def _per_table(results):
    """Phoneme error rates by voice and condition: {"training voice clean": 0.02, "held-out voice
    hall": 0.08, "ar+f4 hall": 0.1, ...} (the held-out voices together, and each)."""
    table = {}
    for key, (errors, total) in sorted(results.items()):
        table[key] = round(errors / max(1, total), 4)
    return table


def _keys(item):
    """Where an evaluation recitation counts: its kind of voice, and a held-out voice on its own too."""
    cond = item["condition"]
    if not item["heldout_voice"]:
        return ["training voice " + cond]
    return ["held-out voice " + cond, "%s %s" % (item["voice"], cond)]


def _count(results, item, hyp):
    e = edit_distance(hyp, list(item["labels"]))
    for key in _keys(item):
        r = results.setdefault(key, [0, 0])
        r[0] += e
        r[1] += len(item["labels"])


def evaluate(net, evalset, inventory):
    """Greedy phoneme error rate of the model (PyTorch, whole recitations) on the held-out pages."""
    classes = classes_of(inventory)
    net = net.eval()
    results = {}
    with torch.no_grad():
        for item in evalset:
            lg = net(torch.from_numpy(item["feats"].astype(np.float32))[None])[0]
            n = model.output_frames(len(item["feats"]))
            hyp = [classes[c] for c in greedy(lg[:n].numpy(), len(classes) - 1)]
            _count(results, item, hyp)
    return _per_table(results)


def check_onnx(net, onnx_path, evalset, inventory, model_run, jobs=1):
    """Runs the exported model through the application's own worker code (tools/model_run: its filter
    bank, chunking and ONNX Runtime) over every evaluation recitation, compares the log-probabilities
    with PyTorch's on the same samples (without `net`, none: a model measured alone) and gives the
    phoneme error rates of ONNX Runtime's output."""
    classes = classes_of(inventory)
    results = {}
    worst = 0.0
    with tempfile.TemporaryDirectory() as d:
        args = []
        for i, item in enumerate(evalset):
            wav = os.path.join(d, "%d.wav" % i)
            recite.write_wav(wav, item["pcm"])
            args += [wav, os.path.join(d, "%d.f32" % i)]
        # Pairs of (wav, output) split over `jobs` runners.
        pairs = [args[k:k + 2] for k in range(0, len(args), 2)]
        procs = [subprocess.Popen([model_run, onnx_path] + [a for p in pairs[j::jobs] for a in p],
                                  stdout=subprocess.DEVNULL) for j in range(max(1, jobs))]
        if any(p.wait() != 0 for p in procs):
            raise RuntimeError("model-run failed")
        with torch.no_grad():
            for i, item in enumerate(evalset):
                ort = np.fromfile(os.path.join(d, "%d.f32" % i), dtype="<f4").reshape(-1, phonemes.VOCAB)
                if net is not None and i < 6:
                    lg = net(torch.from_numpy(item["feats"].astype(np.float32))[None])[0]
                    ref = torch.log_softmax(lg, -1).numpy()[: len(ort)]
                    worst = max(worst, float(np.abs(ort[:, classes] - ref).max()))
                _count(results, item, greedy(ort, phonemes.BLANK))
    return {"max_abs_diff": worst, "per": _per_table(results)}
