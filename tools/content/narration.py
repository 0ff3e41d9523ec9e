"""Narrations: every story read aloud sentence by sentence, and the read-along timing file beside it.

Each sentence (and each part of a sentence around a sound word, which is placed as its sound) is synthesised
alone at the voice's own slowed speed, its leading and trailing silence trimmed, then the parts are joined with
pauses. The time span of every sentence is therefore known to the sample, and written with the character range
it covers in the story text as the reading page lays it out (the rich text without its tags), with the span of
each of its words (word_align). The whole narration is then softened (a gentle low-pass and a little warmth)
and brought to one integrated loudness.

Voices: SVOX Pico's fr-FR (pico2wave, Debian's libttspico-utils) when it is installed, else espeak-ng's French
voice; STORYWALL_VOICE=espeak chooses espeak-ng on any machine.
"""
import json
import os
import re
import shutil
import subprocess
import tempfile
import wave

import numpy as np

import word_align
from pack_files import write

SAMPLE_RATE = 22050
# Pauses between the parts of a narration, in seconds.
SENTENCE_PAUSE = 0.3
PARAGRAPH_PAUSE = 0.6
TITLE_PAUSE = 0.9
SOUND_GAP = 0.12
LEAD_IN = 0.25
TAIL = 0.6
# Pico's own speed markup slows its voice (100 is its normal pace; lower is slower, and keeps the consonants
# sharp, unlike a time-stretch afterwards): SPEED_LEVEL for the stories, WORD_LEVEL for words and names
# alone. PICO_PITCH is its pitch level (100 is its own).
SPEED_LEVEL = 55
LEVEL_RANGE = (50, 75)
LEVEL_EXPONENT = 0.9
# The made narration's speech runs this much faster than the estimate it is chosen from (measured over the 55
# stories: the sentences joined and filtered find fewer of the voice's short pauses).
ESTIMATE_BIAS = 1.035
WORD_LEVEL = 85
PICO_PITCH = 100
# The rates the stories are made for: speech alone (pauses of word_align.PAUSE or more taken out) and the
# whole narration, in words a minute.
SPEECH_WPM = (150, 170)
SPEECH_GOAL = 160
# How far inside those ranges a story's level aims when the two pull apart.
RATE_MARGIN = 3
# How many times a story may be made again a level faster or slower to bring it inside the rates.
MAKE_AGAIN = 2
OVERALL_WPM = (115, 130)
# The pauses between sentences are scaled within these bounds to bring a story to OVERALL_WPM.
PAUSE_SCALE = (0.5, 1.8)
# The voice's own pauses inside a sentence (at its commas, slowed with it) are kept to this length.
LONGEST_INNER_PAUSE = 0.25
# The words of a part said one by one (word timings) are said in one run with breaks this long between them.
WORD_BREAK_MS = 400
# Samples an MP3 decoder adds before the first sample lame was given (its encoder delay and the decoder's
# filter bank, 576 + 529): the application's decoder (mpg123) does not drop them from a file without a LAME
# tag, and lame writes none at 48 kbit/s and 22.05 kHz (the frame is too small for it).
DECODER_DELAY = 1105
ESPEAK_SPEED = 140
# Integrated loudness of every narration (EBU R128), and the ceiling of its peaks.
TARGET_LUFS = -19.0
PEAK_CEILING_DB = -1.0
# Softening after the join: rumble cut, a little warmth, sibilance rounded off.
VOICE_EQ = ["highpass", "70", "bass", "+2", "180", "equalizer", "3200", "1.2q", "-1.5", "lowpass", "6800"]
# A synthesised sound word inside the narration: its peak, before the whole is normalised.
SOUND_PEAK_DB = -8.0

VOICE_PICO = "SVOX Pico fr-FR"
VOICE_ESPEAK = "espeak-ng fr"

# The tags the text engine knows; anything else that looks like a tag is text to it, and so here.
_ENGINE_TAG = re.compile(r"</?(?:b|i)>|<(?:font|size|color|pad|link)=[^<>]*>|</(?:font|size|color|pad|link)>|<br>",
                         re.IGNORECASE)
_SPACES = "\u00a0\u202f\u2009\u2007"
_TERMINATORS = ".!?\u2026"
_CLOSERS = "\u00bb\u201d)\"'\u2019"
# A run of characters between spaces (a word, with any punctuation around it).
_WORD_RUN = re.compile("[^\\s" + _SPACES + "]+")


def choose_voice():
    """(voice, reason): Pico unless it is missing or STORYWALL_VOICE=espeak; the reason says why not Pico."""
    if os.environ.get("STORYWALL_VOICE", "") == "espeak":
        return VOICE_ESPEAK, "STORYWALL_VOICE=espeak"
    if shutil.which("pico2wave") is None:
        return VOICE_ESPEAK, "SVOX Pico (pico2wave) is not installed; scripts/install-deps.sh installs it"
    return VOICE_PICO, ""


# ---- the text ----

def plain_and_sounds(rich, sounds):
    """The laid-out characters of a rich text and the spans [start, end) of its sound words (a bold run whose
    text is a sound label), each with its effect key."""
    labels = {r["label"]: key for key, r in sounds.items()}
    plain, spans = [], []
    n = 0
    pos = 0
    bold_start = None
    for m in _ENGINE_TAG.finditer(rich):
        chunk = rich[pos:m.start()]
        plain.append(chunk)
        n += len(chunk)
        tag = m.group(0).lower()
        if tag == "<br>":
            plain.append("\n")
            n += 1
        elif tag == "<b>":
            bold_start = n
        elif tag == "</b>" and bold_start is not None:
            text = "".join(plain)[bold_start:n]
            key = labels.get(_normal_spaces(text).strip())
            if key is not None:
                spans.append((bold_start, n, key))
            bold_start = None
        pos = m.end()
    plain.append(rich[pos:])
    return "".join(plain), spans


def _normal_spaces(text):
    return "".join(" " if c in _SPACES else c for c in text)


def sentences(text):
    """The sentences of a laid-out text as (from, to, ends_paragraph): `to` is one past the last character,
    closing quotes included, spaces excluded. A sentence ends at . ! ? or an ellipsis (and the closing quotes
    after it) when the next word starts with a capital, an opening quote, a dash or a digit, and always at a
    line feed."""
    out = []
    i, n = 0, len(text)

    def is_space(c):
        return c.isspace() or c in _SPACES

    while i < n:
        while i < n and is_space(text[i]):
            i += 1
        if i >= n:
            break
        start = i
        end = None
        while i < n:
            c = text[i]
            if c == "\n":
                end = i
                break
            if c in _TERMINATORS:
                j = i
                while j < n and text[j] in _TERMINATORS:
                    j += 1
                # Closing quotes after the terminator belong to the sentence, with the spaces before them.
                k = j
                while True:
                    s = k
                    while s < n and text[s] in _SPACES + " ":
                        s += 1
                    if s < n and text[s] in _CLOSERS:
                        k = s + 1
                    else:
                        break
                s = k
                while s < n and is_space(text[s]) and text[s] != "\n":
                    s += 1
                nxt = text[s] if s < n else ""
                if nxt == "" or nxt == "\n" or nxt.isupper() or nxt.isdigit() or nxt in "\u00ab\u201c\u2014\u2013-":
                    end = k
                    i = k
                    break
                i = k
                continue
            i += 1
        if end is None:
            end = n
        to = end
        while to > start and is_space(text[to - 1]):
            to -= 1
        if to > start:
            rest = text[end:]
            para_end = rest.lstrip(" " + _SPACES).startswith("\n\n") or not rest.strip()
            out.append((start, to, para_end))
        i = max(i, end)
        if i < n and text[i] == "\n":
            i += 1
    return out


def spoken(text):
    """What the voice is given for a piece of story text: plain spaces and apostrophes, no quote marks, and
    words in capitals (a shout) in small letters, which the voices read as words rather than spell."""
    t = _normal_spaces(text).replace("\u2019", "'").replace("*", "")
    t = re.sub("[\u00ab\u00bb\u201c\u201d\"]", " ", t)
    t = " ".join(w.lower() if w.isupper() and len(w) > 1 else w for w in t.split())
    return t.strip()


def has_words(text):
    return re.search(r"\w", text) is not None


# ---- the voices ----

def _run(cmd):
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if r.returncode != 0:
        raise RuntimeError(f"{' '.join(cmd)} failed: {r.stderr.decode(errors='replace')[-600:]}")
    return r.stdout


def _read_wav(path):
    with wave.open(path, "rb") as w:
        assert w.getnchannels() == 1 and w.getsampwidth() == 2
        return np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float32) / 32768.0


def _write_wav(path, samples, rate=SAMPLE_RATE):
    data = np.clip(np.round(samples * 32767.0), -32768, 32767).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(data.tobytes())


def _read_any_wav(path):
    with wave.open(path, "rb") as w:
        assert w.getnchannels() == 1 and w.getsampwidth() == 2
        rate = w.getframerate()
        data = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float32) / 32768.0
    return data, rate


def _trimmed(samples, rate):
    """The samples without the silence a voice leaves around what it says (below -48 dBFS), keeping 10 ms
    on each side, so that the pauses between parts are ours."""
    loud = np.flatnonzero(np.abs(samples) > 10 ** (-48 / 20))
    if len(loud) == 0:
        return samples[:0]
    keep = int(0.01 * rate)
    return samples[max(0, loud[0] - keep):loud[-1] + 1 + keep]


class Said:
    """One piece of text as the voice said it, trimmed, at the voice's own sample rate."""

    def __init__(self, samples, rate, path):
        self.samples, self.rate, self.path = samples, rate, path

    @property
    def seconds(self):
        return len(self.samples) / self.rate


def _plain_for_pico(text):
    """A text without the characters of the voices' markup."""
    return text.replace("<", " ").replace(">", " ").replace("&", " et ")


def pico_markup(text, level):
    """The text for pico2wave at speed `level` (100 is Pico's own pace) and PICO_PITCH; the markup's own
    characters are taken out of the text. A list of texts is said with a break of WORD_BREAK_MS after each."""
    if isinstance(text, str):
        text = _plain_for_pico(text)
    else:
        text = f' <break time="{WORD_BREAK_MS}ms"/> '.join(_plain_for_pico(t) for t in text)
    return f'<speed level="{level}"><pitch level="{PICO_PITCH}">{text}</pitch></speed>'


def say_raw(text, voice, tmp, name="voice", level=100):
    """`text` said by the voice (at speed `level`, for Pico; a list of texts with breaks between), trimmed."""
    raw = os.path.join(tmp, name + ".raw.wav")
    if voice == VOICE_PICO:
        # pico2wave takes the text as an argument; "--" keeps a text starting with a dash a text.
        _run(["pico2wave", "-l", "fr-FR", "-w", raw, "--", pico_markup(text, level)])
    else:
        txt = os.path.join(tmp, name + ".txt")
        markup = [] if isinstance(text, str) else ["-m"]
        with open(txt, "w", encoding="utf-8") as f:
            # A list is said with SSML breaks between its texts (-m).
            f.write(text if isinstance(text, str) else f' <break time="{WORD_BREAK_MS}ms"/> '.join(
                _plain_for_pico(t) for t in text))
        _run(["espeak-ng", "-v", "fr", "-p", "50", "-s", str(ESPEAK_SPEED), "-g", "3"] + markup +
             ["-f", txt, "-w", raw])
    samples, rate = _read_any_wav(raw)
    samples = _trimmed(samples, rate)
    return Said(samples, rate, raw)


def synthesised(recipe, tmp):
    """A sound effect made by its sox recipe, at SOUND_PEAK_DB."""
    out = os.path.join(tmp, "fx.wav")
    _run(["sox", "-R", "-V1", "-n", "-r", str(SAMPLE_RATE), "-c", "1", "-b", "16", out] + recipe +
         ["norm", str(SOUND_PEAK_DB)])
    return _read_wav(out)


def loudness(path):
    """Integrated loudness (EBU R128, LUFS) of an audio file, by ffmpeg's ebur128 filter."""
    r = subprocess.run(["ffmpeg", "-hide_banner", "-nostats", "-i", path, "-filter_complex", "ebur128=peak=none",
                        "-f", "null", "-"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    found = re.findall(rb"I:\s+(-?[\d.]+|-inf) LUFS", r.stderr)
    if r.returncode != 0 or not found:
        raise RuntimeError(f"loudness of {path}: {r.stderr.decode(errors='replace')[-400:]}")
    return float(found[-1])


# ---- one narration ----

def _relocated(spans, parsed, laid):
    """The sound-word spans of `parsed` moved onto the same words of `laid` (the text engine's characters),
    each found after the one before it."""
    out, cursor = [], 0
    for s, e, key in spans:
        at = laid.find(parsed[s:e], cursor)
        if at < 0:
            raise RuntimeError(f"sound word {parsed[s:e]!r} is not in the laid-out text")
        out.append((at, at + e - s, key))
        cursor = at + e - s
    return out


def plan(title, rich, sounds, laid=None):
    """The parts of a narration in order: ("say", text, (from, to)), ("sound", key, (from, to)) and ("pause",
    seconds, None), with ("mark", sentence index, None) before each sentence's first part and ("end", index,
    None) after its last, (from, to) being the characters the part reads; and the sentence ranges (from, to)
    in the laid-out text: `laid`, the text engine's characters of the rich text, when given (what the reading
    page indexes, whatever tags the text carries), else the rich text less the tags this file knows. The
    title's part has no characters (None): the page does not show it."""
    plain, sound_spans = plain_and_sounds(rich, sounds)
    if laid is not None and laid != plain:
        sound_spans = _relocated(sound_spans, plain, laid)
        plain = laid
    parts = []
    if has_words(title):
        parts += [("say", spoken(title), None), ("pause", TITLE_PAUSE, None)]
    ranges = []
    for si, (a, b, para_end) in enumerate(sentences(plain)):
        ranges.append((a, b))
        parts.append(("mark", si, None))
        cursor = a
        for s, e, key in sound_spans:
            if s < a or e > b:
                continue
            before = plain[cursor:s]
            if has_words(before):
                parts.append(("say", spoken(before), (cursor, s)))
            if "say" not in sounds[key]:
                parts.append(("pause", SOUND_GAP, None))
            parts.append(("sound", key, (s, e)))
            if "say" not in sounds[key]:
                parts.append(("pause", SOUND_GAP, None))
            cursor = e
        rest = plain[cursor:b]
        if has_words(rest):
            parts.append(("say", spoken(rest), (cursor, b)))
        parts.append(("end", si, None))
        parts.append(("pause", PARAGRAPH_PAUSE if para_end else SENTENCE_PAUSE, None))
    return plain, ranges, parts


def check_sounds(parts, expected):
    """Refuses a plan that places fewer sound words than the text has (`expected`: the story's sound words)."""
    placed = sum(1 for kind, _, _ in parts if kind == "sound")
    if placed < expected:
        raise RuntimeError(f"{expected} sound words in the text, {placed} placed as sounds in the narration: "
                           "the others would be read as text")
    return placed


def word_ranges(text, a=0, b=None):
    """The words of text[a:b] as a reader counts them, as (from, to): runs of characters between spaces that
    hold a letter or a digit, less the punctuation and quotes at either end."""
    b = len(text) if b is None else b
    out = []
    for m in _WORD_RUN.finditer(text, a, b):
        s, e = m.start(), m.end()
        while s < e and not text[s].isalnum():
            s += 1
        while e > s and not text[e - 1].isalnum():
            e -= 1
        if e > s:
            out.append((s, e))
    return out


def _resampled(samples, rate, tmp):
    """`samples` at SAMPLE_RATE (sox's resampler)."""
    if rate == SAMPLE_RATE or len(samples) == 0:
        return samples.astype(np.float32)
    src, out = os.path.join(tmp, "in.wav"), os.path.join(tmp, "resampled.wav")
    _write_wav(src, samples, rate)
    _run(["sox", "-R", "-V1", src, "-r", str(SAMPLE_RATE), "-c", "1", "-b", "16", out])
    return _read_wav(out)


def _one_by_one(words, voice, tmp, level):
    """Each of `words` said alone by the voice, trimmed: one run of the voice with long breaks between the
    words, cut at those breaks; a word at a time when the cut does not give one piece per word."""
    if len(words) > 1:
        run = say_raw(words, voice, tmp, "words", level)
        gaps = word_align.pauses(run.samples, run.rate, WORD_BREAK_MS / 2000.0)
        inner = [(a, e) for a, e in gaps if a > 0 and e < run.seconds]
        if len(inner) == len(words) - 1:
            cuts = [0.0] + [x for a, e in inner for x in (a, e)] + [run.seconds]
            return [_trimmed(run.samples[int(cuts[2 * k] * run.rate):int(cuts[2 * k + 1] * run.rate)], run.rate)
                    for k in range(len(words))], run.rate
    out, rate = [], None
    for k, w in enumerate(words):
        said = say_raw(w, voice, tmp, f"w{k}", level)
        out.append(said.samples)
        rate = said.rate
    return out, rate


def _part_words(said, spoken_words, voice, tmp, level):
    """Where each word of a said part starts, in seconds from the part's first sample."""
    lead = word_align.onset(said.samples, said.rate)
    if len(spoken_words) < 2:
        return [lead]
    alone, rate = _one_by_one(spoken_words, voice, tmp, level)
    if rate != said.rate:
        return [lead + (said.seconds - lead) * k / len(spoken_words) for k in range(len(spoken_words))]
    alone = [w if len(w) else np.zeros(int(0.02 * rate), dtype=np.float32) for w in alone]
    return word_align.word_starts(said.samples, said.rate, alone, lead, [opens_on_stop(w) for w in spoken_words])


def opens_on_stop(word):
    """Whether a French word is said starting with a stop consonant (p, b, t, d, k, g)."""
    w = word.lower()
    if not w:
        return False
    if w[0] in "pbtdgkq":
        return not w.startswith(("ph", "gn")) and not (w[0] == "g" and w[1:2] in ("e", "i", "y", "é", "è", "ê"))
    return w[0] == "c" and w[1:2] not in ("e", "i", "y", "h", "é", "è", "ê", "'", "’", "")


def render(parts, ranges, plain, voice, sounds, tmp, level, words_said):
    """The joined samples and, for every sentence, its (start, end) in seconds and its words as (start, end,
    from, to). Every part is said at the voice's speed `level`; a sentence starts where its speech does. The
    pauses between sentences, paragraphs and after the title are then scaled together (within PAUSE_SCALE)
    so that the whole narration of `words_said` words reads at the middle of OVERALL_WPM."""
    words = word_ranges(plain)
    # Every part said, with its words' starts (seconds into the part) and the ends of words before its pauses.
    made = []
    for k, (kind, value, chars) in enumerate(parts):
        starts, piece = [], None
        if kind == "sound":
            piece = sound_part(sounds[value], voice, tmp, level)
            lead = word_align.onset(piece, SAMPLE_RATE)
            inside = [w for w in words if chars[0] <= w[0] < chars[1]]
            step = (len(piece) / SAMPLE_RATE - lead) / max(1, len(inside))
            starts = [(lead + i * step, w) for i, w in enumerate(inside)] or [(lead, None)]
        elif kind == "say":
            said = say_raw(value, voice, tmp, f"p{k}", level)
            said.samples = word_align.shorten_pauses(said.samples, said.rate, LONGEST_INNER_PAUSE)
            piece = _resampled(said.samples, said.rate, tmp)
            if chars is None:
                starts = [(word_align.onset(said.samples, said.rate), None)]
            else:
                inside = [w for w in words if chars[0] <= w[0] < chars[1]]
                times = _part_words(said, [spoken(plain[a:b]) for a, b in inside], voice, tmp, level)
                starts = list(zip(times, inside))
        elif kind == "pause":
            piece = np.zeros(int(round(value * SAMPLE_RATE)), dtype=np.float32)
        made.append((kind, value, piece, starts))
    scale = _pause_scale(made, words_said)
    pieces = [np.zeros(int(LEAD_IN * SAMPLE_RATE), dtype=np.float32)]
    length = len(pieces[0])
    spans = [[None, None, []] for _ in ranges]
    open_sentence = None
    for kind, value, piece, starts in made:
        if kind == "mark":
            open_sentence = value
            continue
        if kind == "end":
            spans[value][1] = length
            open_sentence = None
            continue
        if kind == "pause" and value != SOUND_GAP:
            piece = np.zeros(int(round(value * scale * SAMPLE_RATE)), dtype=np.float32)
        if open_sentence is not None and kind != "pause" and starts:
            span = spans[open_sentence]
            if span[0] is None:
                span[0] = length + int(round(starts[0][0] * SAMPLE_RATE))
            timed = []
            for t, w in starts:
                if w is not None:
                    timed.append([length + int(round(t * SAMPLE_RATE)), None, w])
            # The part's last word ends with the part, and a word before a pause of the part where it begins.
            gaps = [(length + int(a * SAMPLE_RATE), length + int(e * SAMPLE_RATE))
                    for a, e in word_align.pauses(piece, SAMPLE_RATE)]
            for i, x in enumerate(timed):
                nxt = timed[i + 1][0] if i + 1 < len(timed) else length + len(piece)
                x[1] = nxt
                for pa, pe in gaps:
                    if x[0] < pa < nxt <= pe + 1:
                        x[1] = pa
            span[2] += timed
        pieces.append(piece)
        length += len(piece)
    pieces.append(np.zeros(int(TAIL * SAMPLE_RATE), dtype=np.float32))
    samples = np.concatenate(pieces)
    # A sentence with nothing to say (punctuation alone) takes the instant where it stands.
    out = []
    for start, end, ws in spans:
        end = length if end is None else end
        start = end if start is None else start
        out.append((start / SAMPLE_RATE, end / SAMPLE_RATE,
                    [(a / SAMPLE_RATE, min(b, end) / SAMPLE_RATE, w[0], w[1]) for a, b, w in ws]))
    return samples, out


def _pause_scale(made, words):
    """The factor on the pauses between sentences (all but the short gaps around sound words) that brings
    the narration of `words` words to the middle of OVERALL_WPM, within PAUSE_SCALE."""
    fixed = LEAD_IN + TAIL
    scalable = 0.0
    said = []
    for kind, value, piece, _ in made:
        if kind == "pause" and value != SOUND_GAP:
            scalable += value
        elif piece is not None:
            said.append(piece)
            fixed += len(piece) / SAMPLE_RATE
    goal = words * 60 / (0.5 * (OVERALL_WPM[0] + OVERALL_WPM[1]))
    if scalable <= 0:
        return 1.0
    return min(max((goal - fixed) / scalable, PAUSE_SCALE[0]), PAUSE_SCALE[1])


def story_level(parts, voice, sounds, tmp, words):
    """Pico's speed level for a story. The narration is put together at SPEED_LEVEL (parts, sounds and
    pauses) and its speech measured as the made narration's is (pauses of word_align.PAUSE or more left out);
    the speech's length follows the level to the power -LEVEL_EXPONENT. The level is the one that brings the
    speech to SPEECH_GOAL, or a faster one (the speech up to SPEECH_WPM's top less a margin) when the whole
    narration would otherwise read slower than OVERALL_WPM's bottom with its pauses at their shortest; within
    LEVEL_RANGE. espeak-ng keeps its own speed."""
    if voice != VOICE_PICO:
        return 100
    pieces = [np.zeros(int(LEAD_IN * SAMPLE_RATE), dtype=np.float32)]
    said_seconds, other_seconds, scalable = 0.0, LEAD_IN + TAIL, 0.0
    for k, (kind, value, _) in enumerate(parts):
        if kind == "say":
            said = say_raw(value, voice, tmp, f"s{k}", SPEED_LEVEL)
            samples = word_align.shorten_pauses(said.samples, said.rate, LONGEST_INNER_PAUSE)
            n = int(round(len(samples) * SAMPLE_RATE / said.rate))
            pieces.append(np.interp(np.arange(n) * said.rate / SAMPLE_RATE, np.arange(len(samples)),
                                    samples).astype(np.float32))
            said_seconds += n / SAMPLE_RATE
        elif kind == "sound":
            pieces.append(sound_part(sounds[value], voice, tmp, SPEED_LEVEL))
            other_seconds += len(pieces[-1]) / SAMPLE_RATE
        elif kind == "pause":
            pieces.append(np.zeros(int(round(value * SAMPLE_RATE)), dtype=np.float32))
            if value == SOUND_GAP:
                other_seconds += value
            else:
                scalable += value
    pieces.append(np.zeros(int(TAIL * SAMPLE_RATE), dtype=np.float32))
    speech = word_align.speech_seconds(np.concatenate(pieces), SAMPLE_RATE)
    if speech <= 0:
        return SPEED_LEVEL

    def stretch(level):
        return (SPEED_LEVEL / level) ** LEVEL_EXPONENT

    def speech_rate(level):
        return ESTIMATE_BIAS * words * 60 / (speech * stretch(level))

    def overall_rate(level):
        return words * 60 / (said_seconds * stretch(level) + other_seconds + scalable * PAUSE_SCALE[0])

    level = SPEED_LEVEL * (SPEECH_GOAL / speech_rate(SPEED_LEVEL)) ** (1 / LEVEL_EXPONENT)
    level = int(round(min(max(level, LEVEL_RANGE[0]), LEVEL_RANGE[1])))
    while (level < LEVEL_RANGE[1] and overall_rate(level) < OVERALL_WPM[0] + RATE_MARGIN and
           speech_rate(level + 1) <= SPEECH_WPM[1] - RATE_MARGIN):
        level += 1
    return level


def sound_part(recipe, voice, tmp, level):
    """A sound word as its recipe makes it: the sox synthesis, or its spoken form said by the voice with the
    recipe's effects."""
    if "say" not in recipe:
        return synthesised(recipe["sox"], tmp)
    said = say_raw(spoken(recipe["say"].rstrip(" !?.")), voice, tmp, "sound", level)
    samples = _resampled(said.samples, said.rate, tmp)
    effects = recipe.get("pico_fx", recipe.get("fx", [])) if voice == VOICE_PICO else recipe.get("fx", [])
    return _with_effects(samples, effects, tmp)


def _with_effects(samples, effects, tmp):
    """`samples` (at SAMPLE_RATE) through a chain of sox effects."""
    if not effects or len(samples) == 0:
        return samples
    src, out = os.path.join(tmp, "fx_in.wav"), os.path.join(tmp, "fx_out.wav")
    _write_wav(src, samples)
    _run(["sox", "-R", "-V1", src, out] + list(effects))
    return _read_wav(out)


def job_story(args):
    """Makes one narration (MP3) and its timing file; `words` is how many words its title and text have, as
    the application counts them (tool_rules.text_checks). Returns (asset id, seconds, words, LUFS, sentences,
    speed level, sound words placed, speech seconds)."""
    asset_id, title, rich, laid, sounds, voice, out_dir, bitrate, timed, expected_sounds, words = args
    plain, ranges, parts = plan(title, rich, sounds, laid)
    placed = check_sounds(parts, expected_sounds)
    with tempfile.TemporaryDirectory() as tmp:
        level = story_level(parts, voice, sounds, tmp, words)
        samples, times = render(parts, ranges, plain, voice, sounds, tmp, level, words)
        # The level was chosen from an estimate: a story that still falls outside the rates is made again a
        # level faster or slower.
        for _ in range(MAKE_AGAIN):
            step = _level_step(samples, words) if voice == VOICE_PICO else 0
            if step == 0 or not LEVEL_RANGE[0] <= level + step <= LEVEL_RANGE[1]:
                break
            level += step
            samples, times = render(parts, ranges, plain, voice, sounds, tmp, level, words)
        joined = os.path.join(tmp, "joined.wav")
        _write_wav(joined, samples)
        soft = os.path.join(tmp, "soft.wav")
        _run(["sox", "-R", "-V1", joined, soft] + VOICE_EQ)
        gain = TARGET_LUFS - loudness(soft)
        final = os.path.join(tmp, "final.wav")
        # The limiter only acts on a peak the gain would push over the ceiling.
        _run(["sox", "-R", "-V1", soft, final, "gain", "-l", f"{gain:.2f}"])
        peak = float(np.abs(_read_wav(final)).max())
        if peak > 10 ** (PEAK_CEILING_DB / 20):
            _run(["sox", "-R", "-V1", soft, final, "gain", "-l", f"{gain:.2f}", "norm", str(PEAK_CEILING_DB)])
        lufs = loudness(final)
        final_samples = _read_wav(final)
        seconds = len(final_samples) / SAMPLE_RATE
        speech = word_align.speech_seconds(final_samples, SAMPLE_RATE)
        mp3 = os.path.join(tmp, "n.mp3")
        _run(["lame", "--quiet", "-m", "m", "-b", str(bitrate), final, mp3])
        with open(mp3, "rb") as f:
            data = f.read()
    write(os.path.join(out_dir, f"{asset_id}.mp3"), data)
    timing_path = os.path.join(out_dir, f"{asset_id}.timing.json")
    if timed:
        write(timing_path, timing_json(timing_spans(times, ranges)))
    return (asset_id, round(seconds, 3), words, round(lufs, 2), len(ranges), level, placed,
            round(speech, 3))


def _level_step(samples, words):
    """+1 (faster) or -1 (slower) when the narration's speech or whole rate is outside SPEECH_WPM or
    OVERALL_WPM and a level's step can mend it; 0 when both are inside."""
    total = len(samples) / SAMPLE_RATE
    speech = word_align.speech_seconds(samples, SAMPLE_RATE)
    speech_rate, overall = words * 60 / max(speech, 1e-3), words * 60 / total
    if speech_rate > SPEECH_WPM[1] or overall > OVERALL_WPM[1]:
        return -1 if speech_rate > SPEECH_WPM[0] + 1 else 0
    if speech_rate < SPEECH_WPM[0] or overall < OVERALL_WPM[0]:
        return 1 if speech_rate < SPEECH_WPM[1] - 1 else 0
    return 0


def timing_spans(times, ranges):
    """The timing file's spans: every time moved by the decoder's delay, in milliseconds."""
    shift = DECODER_DELAY / SAMPLE_RATE

    def at(t):
        return round(t + shift, 3)

    out = []
    for (s, e, ws), (a, b) in zip(times, ranges):
        span = {"start": at(s), "end": at(e), "from": a, "to": b}
        span["words"] = [{"start": at(ws_s), "end": at(max(ws_s, ws_e)), "from": f, "to": t}
                         for ws_s, ws_e, f, t in ws]
        out.append(span)
    return out


def timing_json(spans):
    """One span a line, so that a diff of two packs reads sentence by sentence."""
    return "[\n" + ",\n".join(" " + json.dumps(s, separators=(", ", ": ")) for s in spans) + "\n]\n"


def word_effect(args):
    """A spoken word effect or a character's name: (text, effects, output wav path, voice)."""
    text, effects, wav, voice = args
    with tempfile.TemporaryDirectory() as tmp:
        said = say_raw(spoken(text) if voice == VOICE_PICO else text, voice, tmp, "word", WORD_LEVEL)
        samples = _with_effects(_resampled(said.samples, said.rate, tmp), effects, tmp)
    pad = np.zeros(int(0.05 * SAMPLE_RATE), dtype=np.float32)
    _write_wav(wav, np.concatenate([pad, samples, pad]))
    return wav
