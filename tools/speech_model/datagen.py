"""Training and evaluation utterances: random runs of the training pages' words, each recited by
a training voice at a random rate, pitch and range, with silence before and after, verse gaps,
sometimes a long pause, some words' long vowels said short, under the conditions readers have (conditions.py: a vocal tract and pitch
moved by resampling, a room, a microphone's resonance and band, a telephone channel with its codec,
another voice reading other words below the reciter, clipping), noise (white, pink or brown at 3-30
dB SNR) or a faint floor, and a random level; turned into 16-bit samples, then into the
application's features. Made in worker processes, each with its own espeak-ng; every utterance from
its own seed.
"""
import collections
import multiprocessing as mp
import multiprocessing.connection
import time

import numpy as np

import conditions
import corpus
import fbank
import phonemes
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
    if rng.random() < 0.45:
        # Some words' long vowels said short, as a reader in a hurry does: the model hears a vowel's
        # length instead of taking it from the word.
        s["short"] = [j for j in range(n) if rng.random() < 0.25]
    s["cond"] = conditions.draw_training(rng)
    if "voice_db" in s["cond"]:
        # Another voice reads other words of the training pages below the reciter.
        s["cond"]["other"] = {"start": int(starts[rng.integers(len(starts))]), "count": int(rng.integers(4, 40)),
                              "voice": voices[rng.integers(len(voices))], "rate": int(rng.integers(115, 246)),
                              "pitch": int(rng.integers(10, 91)), "at": float(rng.uniform(-2.0, 2.0))}
    return s


def said_short(engine, text, rng):
    """The word's text with one of its long vowels said short (phonemes.length_edits), kept only when
    espeak-ng then says that vowel short and every other phoneme as before; else None."""
    def said(t):
        return phonemes.merge_runs([x for part in engine.phonemes(t) for x in part])
    before = said(text)
    kept = [e for e in phonemes.length_edits(text) if len(phonemes.shortened_at(before, said(e)) or []) == 1]
    return kept[int(rng.integers(len(kept)))] if kept else None


def other_voice(reciter, words, o, length, rng):
    """Another voice's run of words, placed from o["at"] seconds (before the start: already speaking),
    cut or padded to `length` samples."""
    reciter.use(o["voice"], o["rate"], o["pitch"], 50)
    y, _, _ = reciter.recite(words[o["start"]: o["start"] + o["count"]], verse_gap_s=0.3, lead_s=0.0, tail_s=0.0)
    at = int(o["at"] * recite.RATE)
    if at < 0:
        y = y[-at:]
        at = 0
    out = np.zeros(length, np.float32)
    y = y[: max(0, length - at)]
    out[at: at + len(y)] = y
    return out


def mix_below(x, y, db, speech, rng):
    """y added at db below x's power over `speech` (y's own power over its non-silent samples)."""
    ref = x[speech[0]:speech[1]]
    px = float(np.mean(ref.astype(np.float64) ** 2)) if len(ref) else 1e-6
    voiced = y[np.abs(y) > 1e-4]
    py = float(np.mean(voiced.astype(np.float64) ** 2)) if len(voiced) else 0.0
    if py <= 0:
        return x
    return (x + y * np.sqrt(px / py * 10 ** (-db / 10))).astype(np.float32)


def condition(x, c, speech, rng, other=None):
    """x under the condition `c` (conditions.py) with the other voice's samples, if any, below it;
    the room holds both voices."""
    if other is not None:
        x = mix_below(x, other, c["voice_db"], speech, rng)
    return conditions.apply(x, c, rng)


def render(s, words, reciter, inventory, with_timing=False):
    """The utterance of a recipe: (features float16 [T, 80], labels int16, or with timing also the
    samples and the words' spans)."""
    rng = np.random.default_rng(s["seed"])
    c = s.get("cond") or {}
    run = words[s["start"]: s["start"] + s["count"]]
    factor = c.get("speed", 1.0)
    # Resampled faster, spoken slower: the tempo stays within the drawn rate's range.
    reciter.use(s["voice"], max(80, int(round(s["rate"] / factor))), s["pitch"], s["range"])
    pauses = {s["pause"][0]: s["pause"][1]} if s["pause"] else {}
    said = {}
    for j in (j for j in s.get("short", []) if j < len(run)):
        text = said_short(reciter.voice.engine, phonemes.normalise(run[j].text), rng)
        if text:
            said[run[j].id] = text
    x, timed, spoken = reciter.recite(run, verse_gap_s=s["gap"], lead_s=s["lead"], tail_s=s["tail"], pauses=pauses,
                                      with_phonemes=True, said=said)
    if factor != 1.0:
        x = conditions.speed(x, factor)
        timed = [(w, int(a / factor), int(b / factor)) for w, a, b in timed]
    # Enough tail that the worker's chunking gives output frames past the last word.
    last_end = timed[-1][2]
    need = last_end + int(0.75 * recite.RATE) + 61 * 160
    if len(x) < need:
        x = np.concatenate([x, np.zeros(need - len(x), np.float32)])
    if c:
        other = other_voice(reciter, words, c["other"], len(x), rng) if "other" in c else None
        x = condition(x, c, (timed[0][1], last_end), rng, other)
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


# The evaluation's conditions: clean, pink noise at 10 dB SNR, and the benchmark's kinds.
EVAL_CONDITIONS = (None, "10 dB") + conditions.KINDS


def page_condition(x, kind, timed, words, page, voice, seed, reciter):
    """A page's recitation under one of EVAL_CONDITIONS (the benchmark's cases make theirs the same
    way): the other voice (spoken by `reciter`, whose voice this changes) reads a page far away."""
    rng = np.random.default_rng(seed)
    speech = (timed[0][1], timed[-1][2])
    if kind is None:
        return x
    if kind == "10 dB":
        return recite.add_noise(x, 10, "pink", rng, speech=speech)
    c = conditions.case_recipe(kind, rng)
    other = None
    if "voice_db" in c:
        far = (page + 301) % 604 + 1
        other_words = [w for w in words if w.page == far]
        r = reciter
        r.use(OTHER_VOICES[seed % len(OTHER_VOICES)] if voice not in OTHER_VOICES else
              OTHER_VOICES[(OTHER_VOICES.index(voice) + 1) % len(OTHER_VOICES)], 160, 50, 50)
        y, _, _ = r.recite(other_words, verse_gap_s=0.4, lead_s=0.0, tail_s=0.0)
        lead = int(0.2 * recite.RATE)
        other = np.zeros(len(x), np.float32)
        y = y[: len(x) - lead]
        other[lead: lead + len(y)] = y
    y = condition(x, c, speech, rng, other)
    if c.get("noise_db"):
        y = recite.add_noise(y, c["noise_db"], "white", rng, speech=speech)
    return y


# Voices that read the other words beside a reciter (the benchmark's training voices).
OTHER_VOICES = ("ar+f2", "ar")


def _page_work(job):
    page, voice, kind, seed = job
    words = _state["words"]
    run = [w for w in words if w.page == page]
    r = _state["reciter"]
    r.use(voice, 175, 50, 50)
    x, timed, spoken = r.recite(run, verse_gap_s=0.5, lead_s=0.5, tail_s=1.5, with_phonemes=True)
    x = page_condition(x, kind, timed, words, page, voice, seed, r)
    pcm = recite.to_pcm16(x)
    feats = fbank.fbank(pcm.astype(np.float64) / 32768.0)
    labels = [c for p in spoken for c in corpus.to_classes(p, _state["inv"])]
    return {"page": page, "voice": voice, "condition": kind or "clean", "feats": feats.astype(np.float16),
            "labels": np.array(labels, np.int16), "pcm": pcm}


def generate_pages(pages, voices, mushaf_dir, inventory, jobs, seed, log=None, kinds=EVAL_CONDITIONS,
                   heldout_only=conditions.KINDS):
    """Each page read straight by each voice (its first one a training voice, the rest held out) under
    each condition of `kinds`; those of `heldout_only` by the held-out voices alone (without those
    whose process died)."""
    work = []
    for p in pages:
        for k, v in enumerate(voices):
            for i, kind in enumerate(kinds):
                if k == 0 and kind in heldout_only:
                    continue
                work.append((p, v, kind, seed * 100003 + p * 31 + k * 7 + i * 1009))
    out = run_fresh([[w] for w in work], _page_work, mushaf_dir, inventory, jobs, log,
                    lambda w: "page %d, voice %s, condition %s" % (w[0], w[1], w[2]))
    kept = []
    for (item,), (_, v, _, _) in zip(out, work):
        if item is not None:
            item["heldout_voice"] = v != voices[0]
            kept.append(item)
    return kept
