"""Training and evaluation utterances: random runs of the training pages' words, each recited by
a training voice at a random rate, pitch and range, with silence before and after, verse gaps,
sometimes a long pause, noise (white, pink or brown at 3-30 dB SNR) or a faint floor, and a
random level; turned into 16-bit samples, then into the application's features. Made in worker
processes, each with its own espeak-ng; every utterance from its own seed.
"""
import collections
import multiprocessing as mp
import multiprocessing.connection
import time

import numpy as np

import corpus
import fbank
import recite

_state = {}


def _init(mushaf_dir, inventory):
    if "reciter" in _state:
        return
    words = corpus.load_words(mushaf_dir)
    _state["words"] = words
    _state["inv"] = inventory
    _state["reciter"] = recite.Reciter()


def spec(rng, starts, words, voices, max_words):
    """One utterance's recipe, drawn from rng."""
    i = int(starts[rng.integers(len(starts))])
    n = int(rng.integers(3, max_words + 1))
    s = {
        "start": i, "count": n,
        "voice": voices[rng.integers(len(voices))],
        "rate": int(rng.integers(115, 246)), "pitch": int(rng.integers(20, 81)), "range": int(rng.integers(15, 91)),
        "lead": float(rng.uniform(0.0, 1.2)), "tail": float(rng.uniform(0.2, 1.5)),
        "gap": float(rng.uniform(0.15, 1.0)),
        "pause": None, "noise": None, "gain_db": float(rng.uniform(-30.0, 0.0)),
        "floor_db": float(rng.uniform(-90.0, -55.0)) if rng.random() < 0.5 else None,
        "seed": int(rng.integers(1 << 31)),
    }
    if rng.random() < 0.2:
        s["pause"] = (int(rng.integers(0, max(1, n - 1))), float(rng.uniform(0.5, 5.5)))
    if rng.random() < 0.55:
        s["noise"] = (["white", "pink", "brown"][rng.integers(3)], float(rng.uniform(3.0, 30.0)))
    return s


def render(s, words, reciter, inventory, with_timing=False):
    """The utterance of a recipe: (features float16 [T, 80], labels int16, or with timing also the
    samples and the words' spans)."""
    rng = np.random.default_rng(s["seed"])
    run = words[s["start"]: s["start"] + s["count"]]
    reciter.use(s["voice"], s["rate"], s["pitch"], s["range"])
    pauses = {s["pause"][0]: s["pause"][1]} if s["pause"] else {}
    x, timed, spoken = reciter.recite(run, verse_gap_s=s["gap"], lead_s=s["lead"], tail_s=s["tail"], pauses=pauses,
                                      with_phonemes=True)
    # Enough tail that the worker's chunking gives output frames past the last word.
    last_end = timed[-1][2]
    need = last_end + int(0.75 * recite.RATE) + 61 * 160
    if len(x) < need:
        x = np.concatenate([x, np.zeros(need - len(x), np.float32)])
    x = x * (10 ** (s["gain_db"] / 20))
    if s["noise"]:
        kind, snr = s["noise"]
        x = recite.add_noise(x, snr, kind, rng, speech=(timed[0][1], last_end))
    elif s["floor_db"] is not None:
        x = (x + (10 ** (s["floor_db"] / 20)) * rng.standard_normal(len(x))).astype(np.float32)
    pcm = recite.to_pcm16(x)
    feats = fbank.fbank(pcm.astype(np.float64) / 32768.0)
    labels = [c for p in spoken for c in corpus.to_classes(p, inventory)]
    out = (feats.astype(np.float16), np.array(labels, np.int16))
    if with_timing:
        return out + (pcm, timed)
    return out


def _work(s):
    return render(s, _state["words"], _state["reciter"], _state["inv"])


# A process that sends nothing for this long is taken for stuck (an utterance takes well under a
# second, a page's recitation a few).
STALL_S = 600


def _child(conn, fn, items, mushaf_dir, inventory):
    _init(mushaf_dir, inventory)
    for item in items:
        conn.send(fn(item))
    conn.close()


def run_fresh(pieces, fn, mushaf_dir, inventory, jobs, log=None, describe=repr):
    """fn over the items of every piece, each piece in a fresh process of its own (up to `jobs` at a
    time) with a fresh espeak-ng: its samples depend on what its process spoke before (lengths
    too), so every piece starts from the same state and the same seed gives the same speech in
    whichever order the pieces are made. The processes come from a fork server, which has no
    threads: forked from this one, whose threads (the load sampler's) may hold a lock at that
    moment, a process could wait for it forever. A process that dies (espeak-ng has crashed on
    some texts) or sends nothing for STALL_S loses the item it was on: that item's result is None,
    it is logged, and the rest of its piece goes on in a new process. Results by piece and item."""
    ctx = mp.get_context("forkserver")
    out = [[None] * len(p) for p in pieces]
    todo = collections.deque((k, 0) for k in range(len(pieces)) if pieces[k])
    running = {}  # connection -> [process, piece, next item, time of the last result]
    try:
        while todo or running:
            while todo and len(running) < jobs:
                k, j = todo.popleft()
                parent, child = ctx.Pipe(duplex=False)
                proc = ctx.Process(target=_child, args=(child, fn, pieces[k][j:], mushaf_dir, inventory), daemon=True)
                proc.start()
                child.close()
                running[parent] = [proc, k, j, time.monotonic()]
            for conn in mp.connection.wait(list(running), timeout=10):
                proc, k, j, _ = running[conn]
                try:
                    out[k][j] = conn.recv()
                    j += 1
                    running[conn][2:] = [j, time.monotonic()]
                    if j < len(pieces[k]):
                        continue
                    lost = False
                except EOFError:
                    lost = j < len(pieces[k])
                del running[conn]
                conn.close()
                proc.join()
                if lost:
                    if log:
                        log("a synthesis process died (exit code %s) on %s: left out" % (proc.exitcode,
                                                                                    describe(pieces[k][j])))
                    if j + 1 < len(pieces[k]):
                        todo.appendleft((k, j + 1))
            now = time.monotonic()
            for conn, (proc, k, j, last) in list(running.items()):
                if now - last > STALL_S:
                    proc.kill()  # its connection reads as closed next: the item is left out
                    running[conn][3] = now
    finally:
        for proc, *_ in running.values():
            proc.kill()
    return out


def describe_spec(s):
    return "words %d-%d, voice %s, rate %d, pitch %d, range %d, seed %d" % (
        s["start"], s["start"] + s["count"] - 1, s["voice"], s["rate"], s["pitch"], s["range"], s["seed"])


def generate(specs, mushaf_dir, inventory, jobs, per_piece=16, log=None):
    """Renders every recipe in `jobs` processes; results in the order of `specs`, without those whose
    process died."""
    pieces = [specs[i:i + per_piece] for i in range(0, len(specs), per_piece)]
    out = run_fresh(pieces, _work, mushaf_dir, inventory, jobs, log, describe_spec)
    return [x for piece in out for x in piece if x is not None]


def clip_to_pages(words, start, count, pages):
    """How many of the words from `start` (up to count) come before one on a page of `pages`."""
    n = 0
    while n < count and start + n < len(words) and words[start + n].page not in pages:
        n += 1
    return max(1, n)


def _page_work(job):
    page, voice, snr, seed = job
    words = _state["words"]
    run = [w for w in words if w.page == page]
    r = _state["reciter"]
    r.use(voice, 175, 50, 50)
    x, timed, spoken = r.recite(run, verse_gap_s=0.5, lead_s=0.5, tail_s=1.5, with_phonemes=True)
    if snr is not None:
        x = recite.add_noise(x, snr, "pink", np.random.default_rng(seed), speech=(timed[0][1], timed[-1][2]))
    pcm = recite.to_pcm16(x)
    feats = fbank.fbank(pcm.astype(np.float64) / 32768.0)
    labels = [c for p in spoken for c in corpus.to_classes(p, _state["inv"])]
    return {"page": page, "voice": voice, "snr": snr, "feats": feats.astype(np.float16),
            "labels": np.array(labels, np.int16), "pcm": pcm}


def generate_pages(pages, voices, mushaf_dir, inventory, jobs, seed, log=None):
    """Each page read straight by each voice (its first one a training voice, the rest held out), clean
    and at 10 dB SNR of pink noise (without those whose process died)."""
    work = []
    for p in pages:
        for k, v in enumerate(voices):
            for snr in (None, 10):
                work.append((p, v, snr, seed * 100003 + p * 31 + k * 7 + (snr or 0)))
    out = run_fresh([[w] for w in work], _page_work, mushaf_dir, inventory, jobs, log,
                    lambda w: "page %d, voice %s, snr %s" % (w[0], w[1], w[2]))
    kept = []
    for (item,), (_, v, _, _) in zip(out, work):
        if item is not None:
            item["heldout_voice"] = v != voices[0]
            kept.append(item)
    return kept
