"""Training and evaluation utterances: random runs of the training pages' words, each recited by
a training voice at a random rate, pitch and range, with silence before and after, verse gaps,
sometimes a long pause, noise (white, pink or brown at 3-30 dB SNR) or a faint floor, and a
random level; turned into 16-bit samples, then into the application's features. Made in worker
processes, each with its own espeak-ng; every utterance from its own seed.
"""
import multiprocessing as mp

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


def _fresh_pool(jobs, mushaf_dir, inventory):
    """Worker processes that each do one piece of work, from a fresh espeak-ng. Its samples depend
    on what its process spoke before (lengths too), and a pool hands work out as its processes free
    up: so every piece starts from the same state, and the same seed gives the same speech in
    whichever process and order it is made. The workers come from a fork server, a process without
    threads: forked from this one, whose threads (the pool's own, the load sampler) may hold a lock
    at that moment, a worker could wait for it forever."""
    return mp.get_context("forkserver").Pool(jobs, initializer=_init, initargs=(mushaf_dir, inventory),
                                             maxtasksperchild=1)


def _work_slice(specs):
    return [_work(s) for s in specs]


def generate(specs, mushaf_dir, inventory, jobs, per_piece=16):
    """Renders every recipe in `jobs` processes; results in the order of `specs`."""
    pieces = [specs[i:i + per_piece] for i in range(0, len(specs), per_piece)]
    with _fresh_pool(jobs, mushaf_dir, inventory) as pool:
        out = pool.map(_work_slice, pieces, chunksize=1)
    return [x for piece in out for x in piece]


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


def generate_pages(pages, voices, mushaf_dir, inventory, jobs, seed):
    """Each page read straight by each voice (its first one a training voice, the rest held out), clean
    and at 10 dB SNR of pink noise."""
    work = []
    for p in pages:
        for k, v in enumerate(voices):
            for snr in (None, 10):
                work.append((p, v, snr, seed * 100003 + p * 31 + k * 7 + (snr or 0)))
    with _fresh_pool(jobs, mushaf_dir, inventory) as pool:
        out = pool.map(_page_work, work, chunksize=1)
    for item, (_, v, _, _) in zip(out, work):
        item["heldout_voice"] = v != voices[0]
    return out
