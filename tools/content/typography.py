"""French typography of the story sources, and the sound labels that never break."""
import re

NBSP = "\u00a0"


# French typography, on a story source (placeholders and * marks hold none of these characters).
_SPACES_BEFORE = re.compile(r"[ \t]+([;:!?»])")
# A missing space before ; : ! ? » after a letter, a digit, a closing mark or a placeholder; "?!" stays whole.
_MISSING_BEFORE = re.compile(r"(?<=[\w…)\]}*])([;:!?»])")
_AFTER_OPEN = re.compile("«[ \t\u00a0\u202f]*")


def typography(text):
    """`text` with French typography: a no-break space before ; : ! ? » and after «, typographic apostrophes
    and ellipses."""
    text = text.replace("...", "…").replace("'", "’")
    text = _SPACES_BEFORE.sub(NBSP + r"\1", text)
    text = _MISSING_BEFORE.sub(NBSP + r"\1", text)
    return _AFTER_OPEN.sub("«" + NBSP, text)


def join_label(label):
    """A multi-word sound label never breaks: its words are joined by no-break spaces."""
    return NBSP.join(label.split())
