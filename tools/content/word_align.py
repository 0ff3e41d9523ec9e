"""Where each word of a spoken piece starts: the words said one by one by the same voice are aligned to the piece
by dynamic time warping on MFCC features, and a start that falls in a pause is moved to the pause's end.

Also the two measures of a voice's audio the narration needs: its pauses and where its speech begins.
"""
import numpy as np

# Analysis frames: 25 ms windows every 5 ms.
WINDOW = 0.025
HOP = 0.005
MEL_BANDS = 26
CEPSTRA = 13
# A pause: at least PAUSE seconds of frames quieter than PAUSE_DB below the piece's loudest frame (and never
# louder than SILENCE_FLOOR_DB, whatever the piece).
PAUSE = 0.15
PAUSE_DB = -40.0
SILENCE_FLOOR_DB = -42.0
# The speech begins at the first frame within ONSET_DB of the loudest frame (a soft "s" is some 40 dB below
# the vowels).
ONSET_DB = -45.0
# The sound begins this far into the window of the first frame loud enough (measured on Pico's onsets).
ONSET_IN_WINDOW = 0.4
# The template may run up to this many times as fast as the piece along the path (isolated words are longer
# than the same words in a sentence); the piece may dwell on one template frame for as long as it likes (a
# pause the template does not have).
MAX_STEP = 3
# A stop consonant's closure: frames this far below the loudest, for at most this long.
CLOSURE_DB = -30.0
CLOSURE_LONGEST = 0.15
# A stop's burst and breath before its vowel: frames this far below the loudest, for at most this long.
BURST_DB = -55.0
BURST_LONGEST = 0.12
# The weight of the loudness term (c0) and of the features' change over time (deltas) in the distance.
ENERGY_WEIGHT = 0.3
DELTA_WEIGHT = 0.0


def _frames(rate):
    """(hop, window) in samples at `rate`."""
    return max(1, int(round(HOP * rate))), max(1, int(round(WINDOW * rate)))


def frame_time(k, rate):
    """Seconds from the start of the samples to the centre of analysis frame k."""
    h, w = _frames(rate)
    return (k * h + w / 2) / rate


def frame_at(t, rate):
    """The analysis frame whose centre is nearest `t` seconds (may be out of range)."""
    h, w = _frames(rate)
    return int(round((t * rate - w / 2) / h))


def frame_db(samples, rate):
    """Level (dBFS) of every analysis frame: frame k covers samples [k * hop, k * hop + window)."""
    h, w = _frames(rate)
    if len(samples) < w:
        samples = np.concatenate([samples, np.zeros(w - len(samples), dtype=samples.dtype)])
    n = 1 + (len(samples) - w) // h
    energy = np.concatenate([[0.0], np.cumsum(np.square(np.asarray(samples, dtype=np.float64)))])
    starts = h * np.arange(n)
    mean = np.maximum(energy[starts + w] - energy[starts], 0.0) / w
    return 10 * np.log10(np.maximum(mean, 1e-18))


def _quiet(db):
    return db < min(SILENCE_FLOOR_DB, (db.max() if len(db) else 0.0) + PAUSE_DB)


def pauses(samples, rate, minimum=PAUSE):
    """The pauses of a piece as (start, end) seconds: runs of quiet frames lasting `minimum` or more."""
    db = frame_db(samples, rate)
    quiet = _quiet(db)
    out, k, n = [], 0, len(quiet)
    while k < n:
        if not quiet[k]:
            k += 1
            continue
        j = k
        while j < n and quiet[j]:
            j += 1
        # Quiet frames k..j-1 cover samples [k * hop, (j - 1) * hop + window).
        h, w = _frames(rate)
        a = k * h / rate
        b = ((j - 1) * h + w) / rate if j < n else len(samples) / rate
        if b - a >= minimum:
            out.append((a, b))
        k = j
    return out


def onset(samples, rate):
    """Seconds from the start of `samples` to where its speech begins (ONSET_DB below its loudest frame)."""
    db = frame_db(samples, rate)
    if len(db) == 0:
        return 0.0
    loud = np.flatnonzero(db >= db.max() + ONSET_DB)
    if not len(loud):
        return 0.0
    # The first loud frame's window has just reached the speech.
    h, w = _frames(rate)
    return max(0.0, (loud[0] * h + ONSET_IN_WINDOW * w) / rate)


def shorten_pauses(samples, rate, longest):
    """`samples` with every pause longer than `longest` seconds cut to that length (its middle taken out)."""
    keep, at = [], 0
    for a, b in pauses(samples, rate):
        if b - a <= longest:
            continue
        cut_from, cut_to = int((a + longest / 2) * rate), int((b - longest / 2) * rate)
        if cut_to > cut_from:
            keep.append(samples[at:cut_from])
            at = cut_to
    if not keep:
        return samples
    keep.append(samples[at:])
    return np.concatenate(keep)


def speech_seconds(samples, rate):
    """The length of `samples` less its pauses of PAUSE or more."""
    return len(samples) / rate - sum(b - a for a, b in pauses(samples, rate))


# ---- features ----

_FILTERS = {}


def _mel_filters(rate, nfft):
    key = (rate, nfft)
    if key not in _FILTERS:
        def mel(f):
            return 2595 * np.log10(1 + f / 700.0)
        lo, hi = mel(80.0), mel(min(7600.0, rate / 2))
        hz = 700 * (10 ** (np.linspace(lo, hi, MEL_BANDS + 2) / 2595) - 1)
        bins = np.floor((nfft + 1) * hz / rate).astype(int)
        fb = np.zeros((MEL_BANDS, nfft // 2 + 1))
        for m in range(1, MEL_BANDS + 1):
            a, c, b = bins[m - 1], bins[m], bins[m + 1]
            for k in range(a, c):
                fb[m - 1, k] = (k - a) / max(1, c - a)
            for k in range(c, b):
                fb[m - 1, k] = (b - k) / max(1, b - c)
        n = np.arange(MEL_BANDS)
        dct = np.cos(np.pi / MEL_BANDS * (n[None, :] + 0.5) * np.arange(CEPSTRA)[:, None])
        _FILTERS[key] = (fb, dct)
    return _FILTERS[key]


def mfcc(samples, rate):
    """MFCC frames (frames x CEPSTRA), c0 included, on the frames of frame_db."""
    h, w = _frames(rate)
    x = np.asarray(samples, dtype=np.float64)
    x = np.append(x[:1], x[1:] - 0.97 * x[:-1])
    if len(x) < w:
        x = np.concatenate([x, np.zeros(w - len(x))])
    n = 1 + (len(x) - w) // h
    nfft = 1 << (w - 1).bit_length()
    idx = np.arange(w)[None, :] + h * np.arange(n)[:, None]
    power = np.abs(np.fft.rfft(x[idx] * np.hamming(w), nfft)) ** 2
    fb, dct = _mel_filters(rate, nfft)
    logmel = np.log(np.maximum(power @ fb.T, 1e-10))
    return logmel @ dct.T


def _features(samples, rate):
    c = mfcc(samples, rate)
    # The loudness term, taken from the loudest frame (a word said louder alone still matches), counts less
    # than the spectral shape.
    c[:, 0] = (c[:, 0] - c[:, 0].max()) * ENERGY_WEIGHT
    if DELTA_WEIGHT > 0:
        padded = np.concatenate([c[:1], c[:1], c, c[-1:], c[-1:]])
        delta = (padded[3:-1] - padded[1:-3] + 2 * (padded[4:] - padded[:-4])) / 10
        c = np.hstack([c, DELTA_WEIGHT * delta])
    return c


def warp(piece, template):
    """For every frame of `template`, the first frame of `piece` the cheapest monotone path reaches it at. The
    path visits every piece frame once and moves 0 to MAX_STEP template frames at each."""
    n, m = len(piece), len(template)
    cost = np.sqrt(np.maximum(
        (piece ** 2).sum(1)[:, None] + (template ** 2).sum(1)[None, :] - 2 * piece @ template.T, 0))
    total = np.full((n, m), np.inf)
    back = np.zeros((n, m), dtype=np.int8)
    total[0, 0] = cost[0, 0]
    # Row s of `ways` holds the totals of the frame s template frames back (the first minimum wins a tie:
    # the shortest step).
    ways = np.full((MAX_STEP + 1, m), np.inf)
    columns = np.arange(m)
    for i in range(1, n):
        prev = total[i - 1]
        for s in range(MAX_STEP + 1):
            ways[s, s:] = prev[:m - s]
        step = np.argmin(ways, axis=0)
        total[i] = cost[i] + ways[step, columns]
        back[i] = step
    # Backtrack from the last frames of both.
    j = m - 1
    if not np.isfinite(total[n - 1, j]):
        j = int(np.argmin(total[n - 1]))
    column = np.zeros(n, dtype=np.int64)
    for i in range(n - 1, -1, -1):
        column[i] = j
        j -= int(back[i, j])
        j = max(j, 0)
    first = np.full(m, n - 1, dtype=np.int64)
    for i in range(n - 1, -1, -1):
        first[column[i]] = i
    # Template frames the path jumped over take the next frame the path did reach.
    for k in range(m - 2, -1, -1):
        first[k] = min(first[k], first[k + 1])
    return first


def sound_after(pause_end, rate, length):
    """Where the sound after a pause (as `pauses` gives its end) begins, measured as `onset` measures."""
    if pause_end * rate >= length:
        return pause_end
    h, w = _frames(rate)
    return pause_end + (h - (1 - ONSET_IN_WINDOW) * w) / rate


def closure_start(db, rate, t):
    """Where the closure of a stop consonant found at `t` begins: back over the quiet frames (CLOSURE_DB
    below the loudest) before `t`, up to CLOSURE_LONGEST, to the end of the sound before them; `t` itself
    when no sound ends within that reach."""
    k0 = min(max(frame_at(t, rate), 0), len(db) - 1)
    quiet = db.max() + CLOSURE_DB
    reach = int(CLOSURE_LONGEST / HOP)
    k = k0
    while k > 0 and db[k - 1] < quiet and k0 - k < reach:
        k -= 1
    if k == k0 or k == 0 or db[k - 1] < quiet:
        return t
    return min(t, frame_time(k, rate))


def closure_after_pause(db, rate, pause_start, pause_end):
    """Where a stop consonant whose word starts at the end of a pause begins: its burst (the frames within
    BURST_DB of the loudest just before the pause's end) or, when the silence before that burst is no longer
    than a closure (CLOSURE_LONGEST), the beginning of that silence."""
    k0 = min(max(frame_at(pause_end, rate), 0), len(db) - 1)
    burst = db.max() + BURST_DB
    k = k0
    while k > 0 and db[k - 1] >= burst and k0 - k < int(BURST_LONGEST / HOP):
        k -= 1
    burst_start = frame_time(k, rate) if k < k0 else pause_end
    return pause_start if burst_start - pause_start <= CLOSURE_LONGEST else burst_start


def word_starts(piece, rate, words, piece_start=0.0, stops=None):
    """Seconds (from the start of `piece`) at which each word of `words` (the same voice's samples of each word
    said alone, trimmed) starts in `piece`. The first word starts at `piece_start`; a start in a pause of the
    piece moves to the pause's end; a word whose `stops` flag is set (it opens on a stop consonant, whose
    closure the word said alone begins without) starts where its closure does; starts keep their order."""
    if not words:
        return []
    if len(words) == 1:
        return [piece_start]
    template = np.concatenate(words)
    bounds = np.cumsum([0] + [len(w) for w in words[:-1]])
    fp, ft = _features(piece, rate), _features(template, rate)
    first = warp(fp, ft)
    starts = [piece_start]
    gaps = pauses(piece, rate)
    db = frame_db(piece, rate)
    for i, b in enumerate(bounds[1:], 1):
        k = min(len(ft) - 1, max(0, frame_at(b / rate, rate)))
        t = float(frame_time(first[k], rate))
        # A word never starts in a pause (nor at its very beginning, a window before it).
        paused = False
        for a, e in gaps:
            if a - WINDOW <= t < e:
                t, paused = sound_after(e, rate, len(piece)), True
                break
        if stops and stops[i]:
            t = closure_after_pause(db, rate, a, t) if paused else closure_start(db, rate, t)
        starts.append(t)
    # In order, at least a frame apart, and inside the piece.
    out, last = [], None
    limit = len(piece) / rate
    for t in starts:
        if last is not None:
            t = max(t, last + HOP)
        t = min(t, limit)
        out.append(t)
        last = t
    return out
