"""What the pipeline asks of storywall-tool, which holds the application's own rules: the stories as the
reading page lays them out (the room around each bubbled word, the laid-out characters a word's `pos` and
the read-along index, the bubbles' offsets, the text's height), and each text's words and the French
contractions and elisions it lacks. One call of the tool answers a whole batch of texts.

There is no stand-in: a build without the tool stops (check_tool) rather than make another pack.
"""
import hashlib
import json
import os
import subprocess


def check_tool(tool):
    """Stops the build, with one line, when `tool` is not an executable file."""
    if not tool:
        raise SystemExit("content: the pipeline needs storywall-tool (--tool PATH) for the text layout and the "
                         "word rules; build it first (cmake --build BUILD --target storywall-tool)")
    if not (os.path.isfile(tool) and os.access(tool, os.X_OK)):
        raise SystemExit(f"content: {tool} is not an executable storywall-tool (--tool PATH); build it first "
                         "(cmake --build BUILD --target storywall-tool)")


def _ask(tool, args, texts):
    """The tool's answer for `texts`, given on its standard input, as it printed it (JSON)."""
    r = subprocess.run([tool] + args, input=json.dumps(list(texts), ensure_ascii=False).encode(),
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if r.returncode != 0:
        raise RuntimeError(f"storywall-tool {' '.join(args)} failed: {r.stderr.decode(errors='replace')[-800:]}")
    return r.stdout


def laid_stories(tool, stories, font, size, width, assets):
    """(for each story, as the reading page lays it out with the fonts of the pack in `assets`: {"texte": the
    rich text with the room around each bubbled word fitted to its bubble, "height": of the laid-out text,
    "characters": the laid-out characters, "words": [{"pos", "localX", "localY"}] of each bubbled word},
    a digest of them all). Each story is {"texte": its rich text (the tool adds the page's end), "words":
    [{"label", "head", "offset": the label's first character in the text without its tags}]}."""
    args = ["content", "stories", "--assets", assets, "--font", font, "--size", str(size), "--width", str(width)]
    out = _ask(tool, args, stories)
    return json.loads(out), "stories:" + hashlib.sha256(out).hexdigest()


def text_checks(tool, texts):
    """((the fewest, the most words a story may have), [(number of words, French faults) of each plain text]),
    as the content checks count and find them."""
    answer = json.loads(_ask(tool, ["content", "texts"], texts))
    return tuple(answer["storyWords"]), [(r["words"], r["faults"]) for r in answer["texts"]]
