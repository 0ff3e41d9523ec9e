#!/usr/bin/env python3
"""Writes a streaming folder for stressing the reading page: the pack's folders linked, plus two stories of our
own: json/901.json of 10,000 words (with a word bubble every 40 words) and json/902.json of 500 blobs.

    reading_stress.py PACK OUT
    pages_bench --assets OUT --scene 3 --set currentAssetId=901 --script bench/pages/reading_scroll.script
"""
import json
import os
import random
import sys

pack, out = sys.argv[1], sys.argv[2]
os.makedirs(os.path.join(out, "json"), exist_ok=True)
for name in os.listdir(pack):
    if name != "json" and not os.path.exists(os.path.join(out, name)):
        os.symlink(os.path.abspath(os.path.join(pack, name)), os.path.join(out, name))
for name in os.listdir(os.path.join(pack, "json")):
    dst = os.path.join(out, "json", name)
    if not os.path.exists(dst):
        os.symlink(os.path.abspath(os.path.join(pack, "json", name)), dst)

rnd = random.Random(5)
vocab = "le la un une petit grand chat loup arbre maison soleil pluie rire chanter courir jouer".split()
words, records, text, pos = [], [], [], 0
for i in range(10000):
    w = "Léon" if i % 40 == 0 else rnd.choice(vocab)
    if i % 40 == 0:
        records.append({"label": w, "pos": pos, "actionID": "grrr", "localX": 70, "localY": -35.2, "head": 0})
    sep = ".\n" if i % 120 == 119 else " "
    text.append(w + sep)
    pos += len(w) + len(sep)
blobs = [{"x0": rnd.randint(-550, 550), "y0": -rnd.randint(200, 700), "x1": 0, "y1": -rnd.randint(150, 600),
          "scalex": 1, "scaley": 1, "actionID": rnd.randrange(10)} for _ in range(500)]
with open(os.path.join(out, "json", "901.json"), "w") as f:
    json.dump({"titre": "Dix mille mots", "texte": "".join(text), "words": records, "bubbles": blobs[:4]}, f)
base = json.load(open(os.path.join(pack, "json", "12.json")))
base["titre"], base["bubbles"] = "Cinq cents bulles", blobs
with open(os.path.join(out, "json", "902.json"), "w") as f:
    json.dump(base, f, ensure_ascii=False)
