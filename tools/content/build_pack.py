#!/usr/bin/python3
"""Builds the streaming-asset folder of storywall from the sources in content/.

Each step prints one progress line and is skipped when the hash of its inputs (sources, the pipeline's own
code, its parameters, the versions of the programs that make its files, the stories as the text engine lays
them out) matches the last build and all its outputs are there. Files are named in the hash by their place in
the content folder or the checkout, so a checkout moved to another folder rebuilds nothing. Outputs are
deterministic: fixed seeds, no timestamps in PNG, JPEG, MP3 or MP4 files.

usage: build_pack.py --content DIR --out DIR --tool PATH [--state DIR] [--jobs N] [--check]
"""
import argparse
import hashlib
import io
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile
import zlib
import time
import wave
from multiprocessing import Pool

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKOUT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)

import art  # noqa: E402
import art_app  # noqa: E402
import art_home  # noqa: E402
import art_render  # noqa: E402
import art_choice  # noqa: E402
import art_listening  # noqa: E402
import art_reading  # noqa: E402
import art_read_along  # noqa: E402
import art_scan  # noqa: E402
import atlas  # noqa: E402
import narration  # noqa: E402
from pack_files import write  # noqa: E402
import stories  # noqa: E402
import story_sources  # noqa: E402
import tool_rules  # noqa: E402

ANIMATION_FRAMES = 48
FRAME_SIZE = 300
ATLAS_PAGE = 1024
TARGET_SIZE = 800
SAMPLE_RATE = 22050
NARRATION_LENGTHS = "sounds/histoires/lengths.json"
NARRATION_VOICE = "sounds/histoires/voice.json"
NARRATION_CHECKSUMS = "sounds/histoires/checksums.json"
FONTS = [
    # (name used by the rich text, Debian file, file in the pack, the name of its bold variant)
    ("Bariol_Regular SDF", "/usr/share/fonts/truetype/quicksand/Quicksand-Bold.ttf", "Quicksand-Bold.ttf", None),
    ("Comfortaa", "/usr/share/fonts/truetype/comfortaa/Comfortaa-Regular.ttf", "Comfortaa-Regular.ttf",
     "Comfortaa Bold"),
    ("Comfortaa Bold", "/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf", "Comfortaa-Bold.ttf", None),
    ("Quicksand", "/usr/share/fonts/truetype/quicksand/Quicksand-Regular.ttf", "Quicksand-Regular.ttf",
     "Bariol_Regular SDF"),
    # The reading page's dyslexia-friendly choice (fonts-opendyslexic).
    ("OpenDyslexic", "/usr/share/fonts/opentype/opendyslexic/OpenDyslexic-Regular.otf", "OpenDyslexic-Regular.otf",
     "OpenDyslexic Bold"),
    ("OpenDyslexic Bold", "/usr/share/fonts/opentype/opendyslexic/OpenDyslexic-Bold.otf", "OpenDyslexic-Bold.otf",
     None),
]
# Licences that travel with a font in the pack: (Debian's file, file in the pack).
FONT_LICENCES = [
    ("/usr/share/doc/fonts-opendyslexic/copyright", "fonts/OpenDyslexic-LICENSE.txt"),
]
DEFAULT_FONT = "Comfortaa"


class Ctx:
    def __init__(self, args):
        self.content = os.path.abspath(args.content)
        self.out = os.path.abspath(args.out)
        self.state_dir = os.path.abspath(args.state or os.path.join(self.out, os.pardir, "content-state"))
        self.tool = args.tool
        self.jobs = args.jobs
        self._laid = {}
        os.makedirs(self.out, exist_ok=True)
        os.makedirs(self.state_dir, exist_ok=True)
        self.state_file = os.path.join(self.state_dir, "steps.json")
        try:
            with open(self.state_file) as f:
                self.state = json.load(f)
        except (OSError, ValueError):
            self.state = {}
        with open(os.path.join(self.content, "characters.json"), encoding="utf-8") as f:
            self.char_designs = json.load(f)["characters"]
        with open(os.path.join(self.content, "sounds.json"), encoding="utf-8") as f:
            self.sounds = json.load(f)
        self.characters = [art.Character(s, i) for i, s in enumerate(self.char_designs)]
        self.voice, why = narration.choose_voice()
        if why:
            print(f"content: the voices are espeak-ng's ({why})", flush=True)

    def path(self, rel):
        return os.path.join(self.out, rel)

    def laid_stories(self, texts):
        """The stories (tool_rules.laid_stories takes them) as the reading page lays them out, and a digest of
        them all; one call of the tool for the batch, made once per build."""
        key = json.dumps(texts, ensure_ascii=False)
        if key not in self._laid:
            self._laid[key] = tool_rules.laid_stories(self.tool, texts, stories.READING_FONT, stories.READING_SIZE,
                                                      stories.READING_WIDTH, self.out)
        return self._laid[key]

    def pack_stories(self):
        """The stories of the pack in the order of its titles, as tool_rules.laid_stories takes them (a word's
        `pos` for its offset), or None before the first build."""
        try:
            with open(self.path("json/titles.json"), encoding="utf-8") as f:
                ids = [t["assetid"] for t in json.load(f)["titres"]]
            out = []
            for aid in ids:
                with open(self.path(f"json/{aid}.json"), encoding="utf-8") as f:
                    story = json.load(f)
                out.append({"texte": story["texte"], "words": [{"label": w["label"], "head": w["head"],
                                                                 "offset": w["pos"]} for w in story["words"]]})
            return out
        except (OSError, ValueError, KeyError, TypeError):
            return None

    def pack_layout_key(self):
        """The digest of the pack's stories as the text engine lays them out, for the steps made from them: they
        are made again when the engine lays them out otherwise, and only then (the tool's own bytes differ from
        one build folder to another)."""
        texts = self.pack_stories()
        return "no stories yet" if texts is None else self.laid_stories(texts)[1]

    def voice_tools(self):
        """The versions of the programs the voices are made with."""
        voice = ["pico"] if self.voice == narration.VOICE_PICO else []
        return tool_versions(*voice, "espeak-ng", "sox", "lame", "ffmpeg")

    def save_state(self):
        tmp = self.state_file + ".tmp"
        with open(tmp, "w") as f:
            json.dump(self.state, f, indent=1, sort_keys=True)
        os.replace(tmp, self.state_file)


def key_name(path, content):
    """How a file is named in a step's key: by its place in the content folder or in the checkout, so that
    moving either rebuilds nothing; a file outside both (a font of Debian's) by its path."""
    path = os.path.abspath(path)
    for tag, root in (("content", content), ("checkout", CHECKOUT)):
        rel = os.path.relpath(path, root)
        if rel != os.pardir and not rel.startswith(os.pardir + os.sep):
            return f"{tag}:{rel}"
    return path


def hash_files(h, paths, content):
    for name, p in sorted((key_name(p, content), p) for p in paths):
        h.update(name.encode())
        with open(p, "rb") as f:
            h.update(f.read())


# How each program a step runs says which version it is; Pico has no such option: its Debian packages do.
_VERSION_COMMANDS = {
    "sox": ["sox", "--version"],
    "lame": ["lame", "--version"],
    "espeak-ng": ["espeak-ng", "--version"],
    "ffmpeg": ["ffmpeg", "-version"],
    "pico": ["dpkg-query", "-W", "-f", "${Package} ${Version}\\n", "libttspico0", "libttspico-data",
             "libttspico-utils"],
}
_VERSIONS = {}


def tool_versions(*names):
    """{program: the first line of its version, or "missing"} for a step's key: a step whose files a program
    makes is made again when the program changes."""
    for name in names:
        if name not in _VERSIONS:
            try:
                r = subprocess.run(_VERSION_COMMANDS[name], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
                out = r.stdout.decode(errors="replace").strip() if r.returncode == 0 else ""
            except OSError:
                out = ""
            if name == "pico" and not out and shutil.which("pico2wave"):
                with open(shutil.which("pico2wave"), "rb") as f:
                    out = "pico2wave " + hashlib.sha256(f.read()).hexdigest()[:16]
            _VERSIONS[name] = (out.splitlines()[0] if name != "pico" else " ".join(out.split())) if out else \
                "missing"
    return {name: _VERSIONS[name] for name in names}


def code_files():
    return [os.path.join(HERE, n) for n in os.listdir(HERE) if n.endswith(".py")]


def run(cmd, **kw):
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)
    if r.returncode != 0:
        raise RuntimeError(f"{' '.join(cmd)} failed: {r.stderr.decode(errors='replace')[-800:]}")
    return r.stdout


# ---- audio helpers (run in worker processes) ----

def _sox_to_mp3(sox_in, effects, out, bitrate=48):
    """Returns the sound's length in seconds, as the encoder was given it."""
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "a.wav")
        run(["sox", "-R", "-V1"] + sox_in + ["-r", str(SAMPLE_RATE), "-c", "1", "-b", "16", wav] + effects)
        with wave.open(wav, "rb") as w:
            seconds = w.getnframes() / w.getframerate()
        mp3 = os.path.join(tmp, "a.mp3")
        run(["lame", "--quiet", "-m", "m", "-b", str(bitrate), wav, mp3])
        with open(mp3, "rb") as f:
            write(out, f.read())
    return seconds


def job_synth(args):
    recipe, out = args
    _sox_to_mp3(["-n"], recipe + ["norm", "-3"], out)
    return out


def job_say(args):
    """A word or a name spoken by espeak-ng, with the recipe's pitch, speed and effects."""
    text, voice, pitch, speed, effects, out = args
    with tempfile.TemporaryDirectory() as tmp:
        raw = os.path.join(tmp, "say.wav")
        txt = os.path.join(tmp, "say.txt")
        with open(txt, "w", encoding="utf-8") as f:
            f.write(text)
        run(["espeak-ng", "-v", voice, "-p", str(pitch), "-s", str(speed), "-g", "3", "-f", txt, "-w", raw])
        _sox_to_mp3([raw], effects + ["norm", "-2"], out)
    return out


def job_voice_word(args):
    """A word or a name spoken by the narration voice, with the recipe's effects."""
    text, effects, voice, out = args
    with tempfile.TemporaryDirectory() as tmp:
        wav = narration.word_effect((text, effects, os.path.join(tmp, "w.wav"), voice))
        _sox_to_mp3([wav], ["norm", "-2"], out)
    return out


def job_wave(args):
    samples, out, bitrate = args
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "m.wav")
        with wave.open(wav, "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(SAMPLE_RATE)
            w.writeframes(samples)
        mp3 = os.path.join(tmp, "m.mp3")
        run(["lame", "--quiet", "-m", "m", "-b", str(bitrate), wav, mp3])
        with open(mp3, "rb") as f:
            write(out, f.read())
    return out


# ---- picture jobs ----

def job_character_pictures(args):
    recipe, index, out = args
    ch = art.Character(recipe, index)
    files = {}
    files[f"textures/characters/{index}.png"] = art.png_bytes(art.render_character(ch, 512))
    files[f"textures/loadercharacters/{index}.png"] = art.png_bytes(art.loader_picture(ch, 512))
    files[f"textures/ui/heads/{index}.png"] = art.png_bytes(art.render_head(ch, 128))
    files[f"textures/ui/pictos/{index}.png"] = art.png_bytes(art.pictogram(ch, 160))
    pic = art.render_character(ch, 512)
    files[f"textures/ui/contours/{index}.png"] = art.png_bytes(art.outline(pic, 6))
    for rel, data in files.items():
        write(os.path.join(out, rel), data)
    return list(files)


def job_target(args):
    designs, index, out = args
    chars = [art.Character(s, i) for i, s in enumerate(designs)]
    write(os.path.join(out, f"{index}.jpg"), art.jpeg_bytes(art.target_picture(chars[index], chars, TARGET_SIZE)))
    return [f"{index}.jpg"]


def job_animation(args):
    recipe, index, out = args
    ch = art.Character(recipe, index)
    frames = [(f"{index}_{n}.png", art.render_character(ch, FRAME_SIZE, art.animation_pose(n, ANIMATION_FRAMES)))
              for n in range(ANIMATION_FRAMES)]
    pages = atlas.pack(frames, ATLAS_PAGE)
    rels = []
    rotated = 0
    for k, placed in enumerate(pages):
        image_name = f"{index}-{k}.png"
        img, desc = atlas.render_page(placed, image_name, ATLAS_PAGE)
        write(os.path.join(out, f"textures/{index}/{image_name}"), art.png_bytes(img))
        write(os.path.join(out, f"textures/{index}/{index}-{k}.json"), desc)
        rels += [f"textures/{index}/{image_name}", f"textures/{index}/{index}-{k}.json"]
        rotated += sum(1 for p in placed if p[5])
    return rels, {"animationSize": ANIMATION_FRAMES, "jsonCount": len(pages)}, rotated


def job_ui_pictures(args):
    designs, out = args
    chars = [art.Character(s, i) for i, s in enumerate(designs)]
    files = {"textures/ui/cadre.png": art.png_bytes(art.scan_frame(768)),
             "textures/ui/panels/header.png": art.png_bytes(art.panel_header(1024, 256)),
             "textures/ui/panels/marieLouise.png": art.png_bytes(art.picture_mat(900, 1200))}
    for k in range(3):
        files[f"textures/ui/tuto/{k}.png"] = art.png_bytes(art.tutorial_slide(k, chars, 768, 960))
    files.update(art_scan.scan_files())
    for rel, data in files.items():
        write(os.path.join(out, rel), data)
    return list(files)


def job_video(args):
    designs, out = args
    chars = [art.Character(s, i) for i, s in enumerate(designs)]
    w, h, fps, seconds = 360, 640, 24, 6
    with tempfile.TemporaryDirectory() as tmp:
        mp4 = os.path.join(tmp, "home.mp4")
        proc = subprocess.Popen(
            ["ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", f"{w}x{h}", "-r", str(fps),
             "-i", "-", "-c:v", "libx264", "-preset", "medium", "-crf", "30", "-pix_fmt", "yuv420p", "-threads", "1",
             "-x264-params", "threads=1", "-map_metadata", "-1", "-fflags", "+bitexact", "-flags:v", "+bitexact",
             "-movflags", "+faststart", "-an", mp4], stdin=subprocess.PIPE)
        n = fps * seconds
        for i in range(n):
            proc.stdin.write(art.background_frame(i / n, w, h, chars))
        proc.stdin.close()
        if proc.wait() != 0:
            raise RuntimeError("ffmpeg failed")
        with open(mp4, "rb") as f:
            write(os.path.join(out, "video/home.mp4"), f.read())
    return ["video/home.mp4"]


# ---- the steps ----

class Step:
    """`params` are part of its key; so is what `more_key` returns, asked just before the step's key is
    checked (for what only the steps before it can tell)."""

    def __init__(self, name, inputs, fn, params=None, more_key=None):
        self.name, self.inputs, self.fn, self.params, self.more_key = name, inputs, fn, params or {}, more_key


def music_samples(recipe):
    """A music box over soft pads in C major pentatonic; the loop ends where it starts (silence at both ends of
    every note), so it can play looping without a click."""
    import random
    import numpy as np
    rnd = random.Random(recipe["seed"])
    beat = 60.0 / recipe["tempo"]
    bars = recipe["bars"]
    total = int(bars * 4 * beat * SAMPLE_RATE)
    t = np.arange(total) / SAMPLE_RATE
    out = np.zeros(total)
    scale = [0, 2, 4, 7, 9]
    chords = [[0, 4, 7], [9, 12, 16], [5, 9, 12], [7, 11, 14]]
    for bar in range(bars):
        chord = chords[bar % 4]
        start = bar * 4 * beat
        for semis in chord:
            f = 130.81 * 2 ** (semis / 12)
            seg = (t >= start) & (t < start + 4 * beat)
            local = t[seg] - start
            env = np.sin(np.pi * local / (4 * beat)) ** 2
            out[seg] += 0.08 * env * np.sin(2 * np.pi * f * local)
        for k in range(8):
            if rnd.random() < 0.2:
                continue
            note = scale[rnd.randrange(5)] + 12 * rnd.choice((1, 2))
            f = 261.63 * 2 ** (note / 12)
            s0 = start + k * beat / 2
            seg = (t >= s0) & (t < s0 + 1.2)
            local = t[seg] - s0
            env = np.exp(-local * 4.0) * np.minimum(1, local * 200)
            out[seg] += 0.22 * env * (np.sin(2 * np.pi * f * local) + 0.3 * np.sin(4 * np.pi * f * local))
    # Quiet the last half second into the first, so the loop joins smoothly.
    fade = int(0.5 * SAMPLE_RATE)
    out[-fade:] *= np.linspace(1, 0, fade)
    out[:fade // 10] *= np.linspace(0, 1, fade // 10)
    out = out / max(1e-9, np.abs(out).max()) * 0.8
    return (out * 32767).astype("<i2").tobytes()


SLEEP_LOOP = "sounds/nightlight.mp3"
SLEEP_LOOP_SECONDS = 32


def sleep_loop_samples():
    """The night light's calm loop: soft low chords that swell and fade into each other, no attack anywhere.

    Every partial and every envelope repeats a whole number of times in the loop's length, so the end joins
    the beginning without a seam."""
    import numpy as np
    n = SLEEP_LOOP_SECONDS * SAMPLE_RATE
    t = np.arange(n) / SAMPLE_RATE
    length = float(SLEEP_LOOP_SECONDS)

    def tone(hz):
        # Rounded to a whole number of cycles in the loop.
        return np.sin(2 * np.pi * round(hz * length) / length * t)

    out = np.zeros(n)
    # Four chords (C, A minor, F, G, low register), each swelling over a quarter of the loop with a sine
    # squared envelope that overlaps its neighbours.
    chords = [(130.81, 164.81, 196.00), (110.00, 130.81, 164.81), (87.31, 110.00, 130.81), (98.00, 123.47, 146.83)]
    quarter = length / 4
    for k, chord in enumerate(chords):
        phase = 2 * np.pi * (t - k * quarter) / length
        env = np.clip(np.cos(phase), 0, None) ** 2
        for i, hz in enumerate(chord):
            out += env * (0.5 if i == 0 else 0.3) * (tone(hz) + 0.15 * tone(hz * 2))
    out += 0.12 * tone(65.41)
    # A slow breath over the whole loop, nearly silent where it joins itself: the encoder's few milliseconds
    # of padding fall where there is almost nothing to cut.
    out *= 0.04 + 0.96 * np.sin(np.pi * t / length) ** 2
    out = out / max(1e-9, np.abs(out).max()) * 0.5
    return (out * 32767).astype("<i2").tobytes()


def build_steps(ctx):
    c = ctx.content
    chars_json = os.path.join(c, "characters.json")
    sounds_json = os.path.join(c, "sounds.json")
    story_files = [os.path.join(dp, f) for dp, _, fs in os.walk(os.path.join(c, "stories")) for f in fs]
    steps = []

    def fonts(pool):
        entries = []
        outs = []
        for name, src, dst, bold in FONTS:
            with open(src, "rb") as f:
                write(ctx.path("fonts/" + dst), f.read())
            entry = {"name": name, "file": "fonts/" + dst}
            if bold:
                entry["bold"] = bold
            entries.append(entry)
            outs.append("fonts/" + dst)
        for src, dst in FONT_LICENCES:
            with open(src, "rb") as f:
                write(ctx.path(dst), f.read())
            outs.append(dst)
        default = next(e for e in entries if e["name"] == DEFAULT_FONT)
        entries.append(dict(default, name="default"))
        write(ctx.path("fonts/fonts.json"),
              json.dumps({"fonts": entries, "default": DEFAULT_FONT}, ensure_ascii=False, indent=1) + "\n")
        return outs + ["fonts/fonts.json"]
    steps.append(Step("fonts", [f[1] for f in FONTS] + [f[0] for f in FONT_LICENCES], fonts))

    def settings(pool):
        with open(os.path.join(c, "settings.json"), "rb") as f:
            write(ctx.path("settings.json"), f.read())
        return ["settings.json"]
    steps.append(Step("settings", [os.path.join(c, "settings.json")], settings))

    def pictures(pool):
        outs = []
        for r in pool.map(job_character_pictures, [(s, i, ctx.out) for i, s in enumerate(ctx.char_designs)]):
            outs += r
        outs += job_ui_pictures((ctx.char_designs, ctx.out))
        return outs
    steps.append(Step("pictures", [chars_json], pictures))

    def reading_art(pool):
        files = art_reading.reading_pictures()
        for rel, data in files.items():
            write(ctx.path(rel), data)
        return list(files)
    steps.append(Step("reading page art", [], reading_art))

    def read_along_art(pool):
        files = art_read_along.pictures()
        for rel, img in files.items():
            write(ctx.path(rel), art.png_bytes(img))
        return list(files)
    steps.append(Step("read-along art", [], read_along_art))

    def targets(pool):
        outs = []
        for r in pool.map(job_target, [(ctx.char_designs, i, ctx.out) for i in range(len(ctx.char_designs))]):
            outs += r
        return outs
    steps.append(Step("target pictures", [chars_json], targets, {"size": TARGET_SIZE}))

    def animations(pool):
        outs, table, rotated = [], [], 0
        for rels, entry, rot in pool.map(job_animation, [(s, i, ctx.out) for i, s in enumerate(ctx.char_designs)]):
            outs += rels
            table.append(entry)
            rotated += rot
        write(ctx.path("textures/texturePackerData.json"),
              json.dumps({"texturePackerData": table}, indent=1) + "\n")
        ctx.note = f"{sum(e['jsonCount'] for e in table)} atlases, {rotated} rotated frames"
        return outs + ["textures/texturePackerData.json"]
    steps.append(Step("character animations", [chars_json], animations,
                      {"frames": ANIMATION_FRAMES, "size": FRAME_SIZE, "page": ATLAS_PAGE}))

    def story_step(pool):
        return build_stories(ctx, pool)
    steps.append(Step("titles and stories", [chars_json, sounds_json] + story_files, story_step,
                      {"size": stories.READING_SIZE, "width": stories.READING_WIDTH}, ctx.pack_layout_key))

    def narration_step(pool):
        return build_narrations(ctx, pool)
    recorded = os.path.join(c, "overrides", "sounds", "histoires")
    recorded_files = [os.path.join(recorded, f) for f in sorted(os.listdir(recorded))] if os.path.isdir(
        recorded) else []
    steps.append(Step("narration", [chars_json, sounds_json] + story_files + recorded_files, narration_step,
                      {"voice": ctx.voice, "pace": narration.SPEED_LEVEL, "loudness": narration.TARGET_LUFS,
                       "tools": ctx.voice_tools()}, ctx.pack_layout_key))

    def effects(pool):
        synth, say, voiced = [], [], []
        for key, r in ctx.sounds["words"].items():
            out = ctx.path(f"sounds/fx/{key}.mp3")
            if "sox" in r:
                synth.append((r["sox"], out))
            elif ctx.voice == narration.VOICE_PICO:
                voiced.append((r["say"], r.get("pico_fx", r.get("fx", [])), ctx.voice, out))
            else:
                say.append((r["say"], "fr", r.get("pitch", 50), r.get("speed", 150), r.get("fx", []), out))
        for i, hz in enumerate(ctx.sounds["blobs"]["base_hz"]):
            recipe = ["synth", "0.45", "sine", f"{hz * 2}-{hz}", "synth", "0.45", "sine", "mix", f"{hz * 3}",
                      "fade", "0", "0.45", "0.35", "reverb", "45", "gain", "-n", "-3"]
            synth.append((recipe, ctx.path(f"sounds/fx/{i}.mp3")))
        for key, r in ctx.sounds["ui"].items():
            synth.append((r["sox"], ctx.path(f"sounds/ui/{key}.mp3")))
        for i, s in enumerate(ctx.char_designs):
            out = ctx.path(f"sounds/characters/{i}.mp3")
            if ctx.voice == narration.VOICE_PICO:
                voiced.append((s["name"] + " !", [], ctx.voice, out))
            else:
                say.append((s["name"] + " !", "fr", 65, 135, [], out))
        # The page lines spoken in the narration's voice.
        for key, line in ctx.sounds.get("voice", {}).items():
            if not key.startswith("_"):
                out = ctx.path(f"sounds/voix/{key}.mp3")
                if ctx.voice == narration.VOICE_PICO:
                    voiced.append((line, [], ctx.voice, out))
                else:
                    say.append((line, "fr", 50, 150, [], out))
        done = pool.map(job_synth, synth) + pool.map(job_say, say) + pool.map(job_voice_word, voiced)
        return [os.path.relpath(p, ctx.out) for p in done]
    steps.append(Step("sound effects and voices", [chars_json, sounds_json], effects,
                      {"voice": ctx.voice, "tools": ctx.voice_tools()}))

    def music(pool):
        job_wave((music_samples(ctx.sounds["home"]), ctx.path("sounds/home.mp3"), 64))
        return ["sounds/home.mp3"]
    steps.append(Step("home music", [sounds_json], music, {"tools": tool_versions("lame")}))

    def sleep_loop(pool):
        job_wave((sleep_loop_samples(), ctx.path(SLEEP_LOOP), 64))
        return [SLEEP_LOOP]
    steps.append(Step("night light loop", [], sleep_loop,
                      {"seconds": SLEEP_LOOP_SECONDS, "tools": tool_versions("lame")}))

    def video(pool):
        return job_video((ctx.char_designs, ctx.out))
    steps.append(Step("home video", [chars_json], video, {"tools": tool_versions("ffmpeg")}))
    steps.append(Step("shared page art", [chars_json], lambda pool: art_render.build(ctx, pool),
                      {"frames": art_render.SEQUENCE_FRAMES, "size": art_render.SEQUENCE_SIZE}))

    def home_pictures(pool):
        files = art_home.pictures(ctx.characters)
        for rel, img in files.items():
            write(ctx.path(rel), art.png_bytes(img))
        return list(files)
    steps.append(Step("home pictures", [chars_json], home_pictures))

    def choice_pictures(pool):
        files = art_choice.pictures(ctx.characters)
        for rel, img in files.items():
            write(ctx.path(rel), art.png_bytes(img))
        return list(files)
    steps.append(Step("choice pictures", [chars_json], choice_pictures))

    def listening_pictures(pool):
        files = art_listening.pictures()
        for rel, img in files.items():
            write(ctx.path(rel), art.png_bytes(img))
        return list(files)
    steps.append(Step("listening pictures", [], listening_pictures))
    steps.append(Step("application icon", [chars_json], lambda pool: art_app.build(ctx, pool),
                      {"sizes": list(art_app.ICON_SIZES)}))
    return steps


def apply_overrides(ctx):
    """Files under content/overrides/ (recorded voices, drawn art) replace the generated file of the same path.
    Checked on every build, since any step that runs again writes its own file back."""
    root = os.path.join(ctx.content, "overrides")
    replaced = 0
    recorded = set()
    for dp, _, fs in os.walk(root):
        for name in sorted(fs):
            src = os.path.join(dp, name)
            rel = os.path.relpath(src, root)
            if rel == "README.txt" or name.startswith("."):
                continue
            with open(src, "rb") as f:
                data = f.read()
            dst = ctx.path(rel)
            if rel.startswith("sounds/histoires/") and rel.endswith(".mp3"):
                recorded.add(os.path.splitext(name)[0])
            try:
                with open(dst, "rb") as f:
                    same = f.read() == data
            except OSError:
                same = False
            if not same:
                write(dst, data)
                replaced += 1
    # A recorded narration has a length and bytes of its own: the made one's no longer apply.
    for made in (NARRATION_LENGTHS, NARRATION_CHECKSUMS):
        made_path = ctx.path(made)
        if recorded and os.path.exists(made_path):
            with open(made_path, encoding="utf-8") as f:
                values = json.load(f)
            kept = {k: v for k, v in values.items() if k not in recorded}
            if kept != values:
                write(made_path, json.dumps(kept, indent=1, sort_keys=True) + "\n")
    return replaced


def build_narrations(ctx, pool):
    """Every story read aloud, with its read-along timing file (none for a story whose narration is recorded
    in content/overrides: its sentences fall elsewhere), the lengths the validator compares, and the voice's
    report: which voice, and every story's speaking rate and loudness."""
    with open(ctx.path("json/titles.json"), encoding="utf-8") as f:
        titles = json.load(f)["titres"]
    recorded = os.path.join(ctx.content, "overrides", "sounds", "histoires")
    jobs = []
    for t in titles:
        aid = t["assetid"]
        with open(ctx.path(f"json/{aid}.json"), encoding="utf-8") as f:
            story = json.load(f)
        timed = not os.path.exists(os.path.join(recorded, f"{aid}.mp3")) or os.path.exists(
            os.path.join(recorded, f"{aid}.timing.json"))
        # Every sound word of the text has its bubble (head -1): the narration must place as many sounds.
        sound_words = sum(1 for w in story.get("words", []) if w.get("head") == -1)
        jobs.append([aid, story["titre"], story["texte"], None, ctx.sounds["words"], ctx.voice,
                     ctx.path("sounds/histoires"), 48, timed, sound_words])
    # The sentences index the characters the reading page lays out: the text engine's, as for the bubbles.
    end = stories.MARGIN_BOTTOM + "fin"
    for job, laid in zip(jobs, ctx.laid_stories(ctx.pack_stories())[0]):
        text = laid["characters"]
        job[3] = text[:-len(end)] if text.endswith(end) else text
    # The words of each title and laid-out text, by the application's rule: the voice's pace follows them.
    _, counts = tool_rules.text_checks(ctx.tool, [text for job in jobs for text in (job[1], job[3])])
    for k, job in enumerate(jobs):
        job.append(counts[2 * k][0] + counts[2 * k + 1][0])
    # A story whose text, laid-out characters, sounds, voice and voice programs are those of its last narration
    # keeps it: only changed stories are read again.
    cache_path = os.path.join(ctx.state_dir, "narrations.json")
    try:
        with open(cache_path, encoding="utf-8") as f:
            cache = json.load(f)
    except (OSError, ValueError):
        cache = {}
    code = hashlib.sha256()
    hash_files(code, [os.path.join(HERE, "narration.py"), os.path.join(HERE, "word_align.py")], ctx.content)
    code.update(json.dumps(ctx.voice_tools(), sort_keys=True).encode())
    keys, todo = {}, []
    for job in jobs:
        aid = str(job[0])
        h = hashlib.sha256(code.digest())
        h.update(json.dumps(job[1:6] + job[8:], ensure_ascii=False, sort_keys=True).encode())
        keys[aid] = h.hexdigest()
        made = [ctx.path(f"sounds/histoires/{aid}.mp3")] + ([ctx.path(f"sounds/histoires/{aid}.timing.json")]
                                                             if job[8] else [])
        if cache.get(aid, {}).get("key") != keys[aid] or not all(os.path.exists(p) for p in made):
            todo.append(tuple(job))
    fresh = {str(r[0]): r for r in pool.map(narration.job_story, todo)}
    for aid, r in fresh.items():
        cache[aid] = {"key": keys[aid], "result": list(r)}
    tmp = cache_path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(cache, f, indent=1, sort_keys=True)
    os.replace(tmp, cache_path)
    done = [tuple(cache[str(job[0])]["result"]) for job in jobs]
    outs = []
    lengths, report = {}, {}
    for (aid, seconds, words, lufs, count, level, placed, speech), job in zip(done, jobs):
        outs.append(f"sounds/histoires/{aid}.mp3")
        if job[8]:
            outs.append(f"sounds/histoires/{aid}.timing.json")
        lengths[str(aid)] = seconds
        report[str(aid)] = {"seconds": seconds, "words": words, "wpm": round(words / seconds * 60, 1),
                            "speechSeconds": speech, "speechWpm": round(words / max(speech, 1e-3) * 60, 1),
                            "lufs": lufs, "sentences": count, "speed": level, "soundWords": placed}
    # The length each narration was made with, so that the validator can tell a cut file from a short one, and
    # the CRC-32 of its bytes, so that a damaged copy (a flipped bit the decoder plays through) is told too.
    write(ctx.path(NARRATION_LENGTHS), json.dumps(lengths, indent=1, sort_keys=True) + "\n")
    checksums = {}
    for aid in lengths:
        with open(ctx.path(f"sounds/histoires/{aid}.mp3"), "rb") as f:
            checksums[aid] = "%08x" % zlib.crc32(f.read())
    write(ctx.path(NARRATION_CHECKSUMS), json.dumps(checksums, indent=1, sort_keys=True) + "\n")
    write(ctx.path(NARRATION_VOICE), json.dumps({"voice": ctx.voice, "speed": narration.SPEED_LEVEL,
                                                 "loudness": narration.TARGET_LUFS, "stories": report},
                                                ensure_ascii=False, indent=1, sort_keys=True) + "\n")
    rates = [r["wpm"] for r in report.values()]
    speech_rates = [r["speechWpm"] for r in report.values()]
    louds = [r["lufs"] for r in report.values()]
    ctx.note = (f"{ctx.voice}, {min(rates):.0f} to {max(rates):.0f} words a minute "
                f"({min(speech_rates):.0f} to {max(speech_rates):.0f} without the pauses), "
                f"{sum(r['soundWords'] for r in report.values())} sound words, "
                f"loudness spread {max(louds) - min(louds):.1f} LU")
    return outs + [NARRATION_LENGTHS, NARRATION_CHECKSUMS, NARRATION_VOICE]


def build_stories(ctx, pool):
    heroes = [stories.Hero(s, i) for i, s in enumerate(ctx.char_designs)]
    keys = stories.title_list(len(heroes))
    sources = story_sources.load_title_sources(os.path.join(ctx.content, "stories"), keys)
    bible = story_sources.load_bible(os.path.join(ctx.content, "stories", "bible.json"))
    composed, faults = [], []
    for asset_id, key in enumerate(keys):
        cast = [heroes[int(x)] for x in key.split("_")]
        title_tpl, paras, facts = sources[key]
        title, rich, plain, bubbles = stories.compose(title_tpl, paras, cast, ctx.sounds["words"])
        played = {b[2] for b in bubbles if b[3] < 0}
        faults += [f"stories/{key}.txt: {f}" for f in story_sources.bible_faults(
            facts, plain, [h.index for h in cast], played, bible)]
        cast_genders = [(h.recipe["name"], h.fem) for h in cast]
        faults += [f"stories/{key}.txt: {f}" for f in story_sources.agreement_faults(title + "\n" + plain,
                                                                                     cast_genders)]
        composed.append((asset_id, key, title, rich, plain, bubbles))
    texts = [text for c in composed for text in (c[2], c[4])]
    (fewest, most), checks = tool_rules.text_checks(ctx.tool, texts)
    for k, c in enumerate(composed):
        (_, title_faults), (n, text_faults) = checks[2 * k], checks[2 * k + 1]
        if not fewest <= n <= most:
            faults.append(f"stories/{c[1]}.txt: {n} words, outside {fewest}..{most}")
        faults += [f"stories/{c[1]}.txt: title: {f}" for f in title_faults]
        faults += [f"stories/{c[1]}.txt: {f}" for f in text_faults]
    if faults:
        raise RuntimeError("stories refused:\n  " + "\n  ".join(faults))
    laid_out, _ = ctx.laid_stories([{"texte": c[3], "words": [{"label": b[1], "head": b[3], "offset": b[0]}
                                                               for b in c[5]]} for c in composed])
    titles, outs = [], []
    for (asset_id, key, title, rich, plain, bubbles), laid in zip(composed, laid_out):
        words = [{"label": label, "pos": w["pos"], "actionID": action, "localX": round(w["localX"], 1),
                  "localY": round(w["localY"], 1), "head": head}
                 for (offset, label, action, head), w in zip(bubbles, laid["words"])]
        story = {"titre": title, "texte": laid["texte"], "words": words,
                 "bubbles": stories.place_blobs(asset_id, laid["height"])}
        write(ctx.path(f"json/{asset_id}.json"), json.dumps(story, ensure_ascii=False, indent=1) + "\n")
        outs.append(f"json/{asset_id}.json")
        titles.append({"id": key, "text": title, "assetid": asset_id})
    write(ctx.path("json/titles.json"), json.dumps({"titres": titles}, ensure_ascii=False, indent=1) + "\n")
    ctx.note = f"{len(titles)} stories"
    return outs + ["json/titles.json"]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--content", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--state")
    ap.add_argument("--tool", help="storywall-tool: the text engine's layout and the word rules (required)")
    ap.add_argument("--jobs", type=int, default=int(os.environ.get("STORYWALL_CONTENT_JOBS", "0")) or
                    min(8, os.cpu_count() or 1))
    ap.add_argument("--check", action="store_true",
                    help="make nothing: say which steps are up to date, exit 1 when any is not")
    args = ap.parse_args()
    tool_rules.check_tool(args.tool)
    ctx = Ctx(args)
    steps = build_steps(ctx)
    code = code_files()
    started = time.monotonic()
    stale_steps = 0
    def step_key(step):
        h = hashlib.sha256()
        h.update(step.name.encode())
        h.update(json.dumps(step.params, sort_keys=True).encode())
        if step.more_key:
            h.update(step.more_key().encode())
        hash_files(h, code + step.inputs, ctx.content)
        return h.hexdigest()

    with Pool(args.jobs) as pool:
        for i, step in enumerate(steps, 1):
            key = step_key(step)
            prev = ctx.state.get(step.name, {})
            label = f"content: [{i}/{len(steps)}] {step.name}"
            if prev.get("key") == key and all(os.path.exists(ctx.path(p)) for p in prev.get("outputs", [])):
                print(f"{label}: up to date", flush=True)
                continue
            if args.check:
                print(f"{label}: to be made again", flush=True)
                stale_steps += 1
                continue
            t0 = time.monotonic()
            ctx.note = ""
            outputs = step.fn(pool)
            # What `more_key` reads may be what the step has just made (the stories' layout is the pack's own
            # stories): the key kept is the one the next build will find, not the one asked before there were any.
            if step.more_key:
                key = step_key(step)
            # Files this step made last time and no longer makes.
            for stale in set(prev.get("outputs", [])) - set(outputs):
                try:
                    os.remove(ctx.path(stale))
                except OSError:
                    pass
            ctx.state[step.name] = {"key": key, "outputs": sorted(outputs)}
            ctx.save_state()
            note = f", {ctx.note}" if ctx.note else ""
            print(f"{label}: {len(outputs)} files in {time.monotonic() - t0:.1f} s{note}", flush=True)
    if args.check:
        sys.exit(f"content: {stale_steps} steps to be made again" if stale_steps else 0)
    replaced = apply_overrides(ctx)
    if replaced:
        print(f"content: {replaced} files replaced from content/overrides", flush=True)
    print(f"content: pack ready in {ctx.out} ({time.monotonic() - started:.1f} s)", flush=True)


if __name__ == "__main__":
    main()
