"""Writes a story's timing file with word spans made from its sentence spans, for the read-along journeys
(tests/journeys/data/12-words.timing.json): each word (a run of characters between spaces, less its leading
and trailing punctuation) gets a share of its sentence's time in proportion to its letters, 60 ms apart.
Run it again when the story's text or its sentence timings change:

    python3 tests/journeys/make_word_timing.py build-test/streaming 12 tests/journeys/data/12-words.timing.json

Times are not the voice's: the journeys check the page against this file on the deterministic clock.
"""
import json
import os
import re
import sys

SPACES = set(" \u00a0\u202f\u2009\u2007\n\t")


def words(text, lo, hi):
    out, k = [], lo
    while k < hi:
        while k < hi and text[k] in SPACES:
            k += 1
        j = k
        while j < hi and text[j] not in SPACES:
            j += 1
        a, b = k, j
        while a < b and not text[a].isalnum():
            a += 1
        while b > a and not text[b - 1].isalnum():
            b -= 1
        if a < b:
            out.append((a, b))
        k = j
    return out


def main(pack, asset, out):
    with open(os.path.join(pack, "json", f"{asset}.json"), encoding="utf-8") as f:
        # The laid-out text: tags removed.
        text = re.sub(r"<[^>]+>", "", json.load(f)["texte"])
    with open(os.path.join(pack, "sounds", "histoires", f"{asset}.timing.json"), encoding="utf-8") as f:
        spans = json.load(f)
    for s in spans:
        ws = words(text, s["from"], s["to"])
        letters = sum(b - a for a, b in ws) or 1
        t, length = s["start"], s["end"] - s["start"]
        gap = min(0.06, length / (4 * max(len(ws), 1)))
        room = length - gap * (len(ws) - 1)
        s["words"] = []
        for a, b in ws:
            d = room * (b - a) / letters
            s["words"].append({"start": round(t, 3), "end": round(min(t + d, s["end"]), 3), "from": a, "to": b})
            t += d + gap
    with open(out, "w", encoding="utf-8") as f:
        json.dump(spans, f, ensure_ascii=False)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2], sys.argv[3])
