"""Narrations: every story read aloud sentence by sentence, and the read-along timing file beside it.

Each sentence (and each part of a sentence around a sound word) is synthesised alone, its leading and trailing
silence trimmed and its tempo lowered, then the parts are joined with fixed pauses. The time span of every
sentence is therefore known to the sample, and written with the character range it covers in the story text as
the reading page lays it out (the rich text without its tags). The whole narration is then softened (a gentle
low-pass and a little warmth) and brought to one integrated loudness.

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

import stories
from pack_files import write

SAMPLE_RATE = 22050
# Pauses between the parts of a narration, in seconds.
SENTENCE_PAUSE = 0.35
PARAGRAPH_PAUSE = 0.7
TITLE_PAUSE = 0.9
SOUND_GAP = 0.12
LEAD_IN = 0.25
TAIL = 0.6
# Pico reads our stories at 160 to 190 words a minute with the pauses below; each story's speech is slowed by
# sox's tempo (which keeps the pitch) to TARGET_WPM, within TEMPO_RANGE. Words and names alone keep
# PICO_TEMPO.
TARGET_WPM = 135
TEMPO_RANGE = (0.66, 0.9)
PICO_TEMPO = 0.85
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
_ENGINE_TAG = re.compile(r"</?(?:b|i)>|<(?:font|size|color|link)=[^<>]*>|</(?:font|size|color|link)>|<br>",
                         re.IGNORECASE)
_SPACES = "\u00a0\u202f\u2009\u2007"
_TERMINATORS = ".!?\u2026"
_CLOSERS = "\u00bb\u201d)\"'\u2019"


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


def word_count(text):
    return stories.word_count(text)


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


def _write_wav(path, samples):
    data = np.clip(np.round(samples * 32767.0), -32768, 32767).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(SAMPLE_RATE)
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
    """One piece of text as the voice said it, trimmed, at the voice's own rate and speed."""

    def __init__(self, samples, rate, path):
        self.samples, self.rate, self.path = samples, rate, path

    @property
    def seconds(self):
        return len(self.samples) / self.rate


def say_raw(text, voice, tmp, name="voice"):
    raw = os.path.join(tmp, name + ".raw.wav")
    if voice == VOICE_PICO:
        # pico2wave takes the text as an argument; "--" keeps a text starting with a dash a text.
        _run(["pico2wave", "-l", "fr-FR", "-w", raw, "--", text])
    else:
        txt = os.path.join(tmp, name + ".txt")
        with open(txt, "w", encoding="utf-8") as f:
            f.write(text)
        _run(["espeak-ng", "-v", "fr", "-p", "50", "-s", str(ESPEAK_SPEED), "-g", "3", "-f", txt, "-w", raw])
    samples, rate = _read_any_wav(raw)
    samples = _trimmed(samples, rate)
    path = os.path.join(tmp, name + ".wav")
    data = np.clip(np.round(samples * 32767.0), -32768, 32767).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(data.tobytes())
    return Said(samples, rate, path)


def paced(said, tmp, tempo, effects=()):
    """The samples at SAMPLE_RATE, slowed by `tempo` (sox's tempo keeps the pitch)."""
    if len(said.samples) == 0:
        return np.zeros(0, dtype=np.float32)
    out = os.path.join(tmp, "paced.wav")
    chain = [] if abs(tempo - 1) < 1e-6 else ["tempo", "-s", f"{tempo:.4f}"]
    _run(["sox", "-R", "-V1", said.path, "-r", str(SAMPLE_RATE), "-c", "1", "-b", "16", out] + chain +
         list(effects))
    return _read_wav(out)


def speak(text, voice, tmp, effects=(), tempo=None):
    """The samples (float, SAMPLE_RATE) of one piece of text, trimmed of silence at both ends."""
    said = say_raw(text, voice, tmp)
    if tempo is None:
        tempo = PICO_TEMPO if voice == VOICE_PICO else 1.0
    return paced(said, tmp, tempo, effects)


def story_tempo(voice, words, speech, fixed):
    """The tempo that brings a narration of `words` words to TARGET_WPM, given `speech` seconds of voice at
    its own speed and `fixed` seconds of pauses and sounds; within TEMPO_RANGE. espeak-ng keeps its speed."""
    if voice != VOICE_PICO:
        return 1.0
    room = words / TARGET_WPM * 60 - fixed
    if room <= 0 or speech <= 0:
        return TEMPO_RANGE[0]
    return min(max(speech / room, TEMPO_RANGE[0]), TEMPO_RANGE[1])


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
    """The parts of a narration in order: ("say", text), ("sound", key) and ("pause", seconds), with
    ("mark", sentence index) before each sentence's first part and ("end", index) after its last; and the
    sentence ranges (from, to) in the laid-out text: `laid`, the text engine's characters of the rich text,
    when given (what the reading page indexes, whatever tags the text carries), else the rich text less the
    tags this file knows."""
    plain, sound_spans = plain_and_sounds(rich, sounds)
    if laid is not None and laid != plain:
        sound_spans = _relocated(sound_spans, plain, laid)
        plain = laid
    parts = []
    if has_words(title):
        parts += [("say", spoken(title)), ("pause", TITLE_PAUSE)]
    ranges = []
    for si, (a, b, para_end) in enumerate(sentences(plain)):
        ranges.append((a, b))
        parts.append(("mark", si))
        cursor = a
        for s, e, key in sound_spans:
            if s < a or e > b:
                continue
            before = plain[cursor:s]
            if has_words(before):
                parts.append(("say", spoken(before)))
            recipe = sounds[key]
            if "say" in recipe:
                parts.append(("say", spoken(recipe["say"].rstrip(" !?."))))
            else:
                parts += [("pause", SOUND_GAP), ("sound", key), ("pause", SOUND_GAP)]
            cursor = e
        rest = plain[cursor:b]
        if has_words(rest):
            parts.append(("say", spoken(rest)))
        parts.append(("end", si))
        parts.append(("pause", PARAGRAPH_PAUSE if para_end else SENTENCE_PAUSE))
    return plain, ranges, parts


def render(parts, ranges, voice, sounds, tmp, words):
    """The joined samples, every sentence's (start, end) in seconds, and the tempo used. Every piece is said
    first, so that the story's tempo can be chosen from the length of its speech, then slowed and joined."""
    said, fixed = {}, LEAD_IN + TAIL
    for k, (kind, value) in enumerate(parts):
        if kind == "say":
            said[k] = say_raw(value, voice, tmp, f"p{k}")
        elif kind == "sound":
            said[k] = synthesised(sounds[value]["sox"], tmp)
            fixed += len(said[k]) / SAMPLE_RATE
        elif kind == "pause":
            fixed += value
    speech = sum(p.seconds for p in said.values() if isinstance(p, Said))
    tempo = story_tempo(voice, words, speech, fixed)
    pieces = [np.zeros(int(LEAD_IN * SAMPLE_RATE), dtype=np.float32)]
    length = len(pieces[0])
    spans = [[None, None] for _ in ranges]
    open_sentence = None
    for k, (kind, value) in enumerate(parts):
        if kind == "mark":
            open_sentence = value
            continue
        if kind == "end":
            spans[value][1] = length
            open_sentence = None
            continue
        if kind == "pause":
            piece = np.zeros(int(round(value * SAMPLE_RATE)), dtype=np.float32)
        elif kind == "sound":
            piece = said[k]
        else:
            piece = paced(said[k], tmp, tempo)
        if open_sentence is not None and spans[open_sentence][0] is None and kind != "pause":
            spans[open_sentence][0] = length
        pieces.append(piece)
        length += len(piece)
    pieces.append(np.zeros(int(TAIL * SAMPLE_RATE), dtype=np.float32))
    samples = np.concatenate(pieces)
    # A sentence with nothing to say (punctuation alone) takes the instant where it stands.
    times = []
    for start, end in spans:
        end = length if end is None else end
        start = end if start is None else start
        times.append((start / SAMPLE_RATE, end / SAMPLE_RATE))
    return samples, times, tempo


def job_story(args):
    """Makes one narration (MP3) and its timing file. Returns (asset id, seconds, words, LUFS, sentences,
    tempo)."""
    asset_id, title, rich, laid, sounds, voice, out_dir, bitrate, timed = args
    plain, ranges, parts = plan(title, rich, sounds, laid)
    words = word_count(title) + word_count(plain)
    with tempfile.TemporaryDirectory() as tmp:
        samples, times, tempo = render(parts, ranges, voice, sounds, tmp, words)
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
        with wave.open(final, "rb") as w:
            seconds = w.getnframes() / w.getframerate()
        mp3 = os.path.join(tmp, "n.mp3")
        _run(["lame", "--quiet", "-m", "m", "-b", str(bitrate), final, mp3])
        with open(mp3, "rb") as f:
            data = f.read()
    write(os.path.join(out_dir, f"{asset_id}.mp3"), data)
    timing_path = os.path.join(out_dir, f"{asset_id}.timing.json")
    if timed:
        spans = [{"start": round(s, 3), "end": round(e, 3), "from": a, "to": b}
                 for (s, e), (a, b) in zip(times, ranges)]
        write(timing_path, timing_json(spans))
    return asset_id, round(seconds, 3), words, round(lufs, 2), len(ranges), round(tempo, 3)


def timing_json(spans):
    """One span a line, so that a diff of two packs reads sentence by sentence."""
    return "[\n" + ",\n".join(" " + json.dumps(s, separators=(", ", ": ")) for s in spans) + "\n]\n"


def word_effect(args):
    """A spoken word effect or a character's name: (text, effects, output wav path, voice)."""
    text, effects, wav, voice = args
    with tempfile.TemporaryDirectory() as tmp:
        samples = speak(spoken(text) if voice == VOICE_PICO else text, voice, tmp, effects,
                        tempo=0.95 if voice == VOICE_PICO else None)
    pad = np.zeros(int(0.05 * SAMPLE_RATE), dtype=np.float32)
    _write_wav(wav, np.concatenate([pad, samples, pad]))
    return wav
