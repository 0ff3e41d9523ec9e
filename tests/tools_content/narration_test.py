#!/usr/bin/python3
"""The narration's text side (sentences as the read-along highlights them, the sound words inside them, the
words a reader counts) and its word timings on made-up sounds."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "content"))

import narration  # noqa: E402
import numpy as np  # noqa: E402
import word_align  # noqa: E402

NBSP = "\u00a0"
SOUNDS = {"toc": {"label": "TOC TOC", "sox": ["synth", "0.1", "sine", "300"]},
          "hihi": {"label": "HI HI", "say": "hi hi hi !"}}


def cut(text):
    return [text[a:b] for a, b, _ in narration.sentences(text)]


class Sentences(unittest.TestCase):
    def test_table(self):
        cases = [
            ("plain full stops", "Il pleut. Le chat dort.", ["Il pleut.", "Le chat dort."]),
            ("a question and an exclamation", "Où es-tu ? Ici !", ["Où es-tu ?", "Ici !"]),
            ("an incise after a quote stays in the sentence",
             f"«{NBSP}Bonjour{NBSP}!{NBSP}» dit Léon. Il rit.", [f"«{NBSP}Bonjour{NBSP}!{NBSP}» dit Léon.", "Il rit."]),
            ("a quote closing the sentence is kept with it",
             f"«{NBSP}Viens{NBSP}!{NBSP}» Léon court.", [f"«{NBSP}Viens{NBSP}!{NBSP}»", "Léon court."]),
            ("an ellipsis before a small letter goes on", "Il attend... et attend. Puis part.",
             ["Il attend... et attend.", "Puis part."]),
            ("a paragraph ends a sentence without a full stop", "Le titre\n\nLe texte.", ["Le titre", "Le texte."]),
            ("a sentence opening on a dash", "Oui. — Non ! dit-il.", ["Oui.", "— Non ! dit-il."]),
            ("the last sentence without a full stop", "Il dort. Et rêve", ["Il dort.", "Et rêve"]),
            ("sound words alone", "Il frappe. TOC TOC ! TOC TOC ! Qui est là ?",
             ["Il frappe.", "TOC TOC !", "TOC TOC !", "Qui est là ?"]),
        ]
        for name, text, want in cases:
            with self.subTest(name):
                self.assertEqual(cut(text), want)

    def test_paragraph_ends(self):
        spans = narration.sentences("Un. Deux.\n\nTrois.")
        self.assertEqual([p for _, _, p in spans], [False, True, True])

    def test_every_letter_is_in_a_sentence(self):
        text = f"«{NBSP}Oh{NBSP}!{NBSP}» fait-il. Puis\u2026 rien.\n\n\n— Fin{NBSP}?"
        spans = narration.sentences(text)
        covered = set()
        for a, b, _ in spans:
            covered.update(range(a, b))
        self.assertTrue(all(i in covered for i, c in enumerate(text) if c.isalnum()))
        self.assertEqual(spans, sorted(spans))


class Plan(unittest.TestCase):
    def test_ranges_index_the_text_without_tags(self):
        plain, ranges, _ = narration.plan("T", "<b>Il</b> frappe. <b>TOC TOC</b> !", SOUNDS)
        self.assertEqual(plain, "Il frappe. TOC TOC !")
        self.assertEqual([plain[a:b] for a, b in ranges], ["Il frappe.", "TOC TOC !"])

    def test_a_line_break_tag_is_one_character(self):
        plain, ranges, _ = narration.plan("T", "Un.<br>Deux.", SOUNDS)
        self.assertEqual(plain, "Un.\nDeux.")
        self.assertEqual(ranges, [(0, 3), (4, 9)])

    def test_sound_words_are_placed_as_sounds_where_they_stand(self):
        pad = "<pad=0.120em 0.300em 0.080em 0.300em>"
        cases = [
            ("bold", f"Il frappe <b>TOC{NBSP}TOC</b> et rit <b>HI HI</b>."),
            # The pipeline reserves the bubble's room around every sound word with a pad tag.
            ("padded", f"Il frappe <b>{pad}TOC{NBSP}TOC</pad></b> et rit <b>{pad}HI HI</pad></b>."),
        ]
        for name, rich in cases:
            with self.subTest(name):
                plain, _, parts = narration.plan("", rich, SOUNDS)
                said = [(k, v, plain[c[0]:c[1]]) for k, v, c in parts if k in ("say", "sound")]
                self.assertEqual(said, [("say", "Il frappe", "Il frappe "), ("sound", "toc", f"TOC{NBSP}TOC"),
                                        ("say", "et rit", " et rit "), ("sound", "hihi", "HI HI")])
                self.assertEqual(narration.check_sounds(parts, 2), 2)

    def test_a_story_with_a_sound_word_read_as_text_is_refused(self):
        # A label the recipes do not know is text to the voice: the plan places one sound of the text's two.
        _, _, parts = narration.plan("", "<b>TOC TOC</b> puis <b>PAF</b> !", SOUNDS)
        with self.assertRaisesRegex(RuntimeError, "2 sound words in the text, 1 placed"):
            narration.check_sounds(parts, 2)

    def test_words_as_a_reader_counts_them(self):
        cases = [
            ("plain words", "Il pleut.", ["Il", "pleut"]),
            ("punctuation and quotes stay outside", f"«{NBSP}Oh{NBSP}!{NBSP}» dit-il, ravi.", ["Oh", "dit-il", "ravi"]),
            ("an apostrophe inside a word", "l’herbe s’écarte", ["l’herbe", "s’écarte"]),
            ("a sound word of two words joined by a no-break space", f"CLAP{NBSP}CLAP !", ["CLAP", "CLAP"]),
            ("a dash alone is no word", "Oui — non", ["Oui", "non"]),
            ("line feeds separate", "fin.\n\nDébut", ["fin", "Début"]),
        ]
        for name, text, want in cases:
            with self.subTest(name):
                self.assertEqual([text[a:b] for a, b in narration.word_ranges(text)], want)

    def test_spoken_text(self):
        self.assertEqual(narration.spoken(f"«{NBSP}GRRR{NBSP}!{NBSP}» fait l’ours"), "grrr ! fait l'ours")


RATE = 16000


def tone(hz, seconds, level=0.3):
    t = np.arange(int(seconds * RATE)) / RATE
    return (level * np.sin(2 * np.pi * hz * t)).astype(np.float32)


def noise(seconds, level=0.2, seed=1):
    return (level * np.random.default_rng(seed).standard_normal(int(seconds * RATE))).astype(np.float32)


def stretched(samples, factor):
    """`samples` played `factor` times as long (a crude change of pace, pitch kept for tones by re-synthesis)."""
    n = int(len(samples) * factor)
    return np.interp(np.arange(n) / factor, np.arange(len(samples)), samples).astype(np.float32)


class WordTimings(unittest.TestCase):
    def test_pauses_and_onset(self):
        piece = np.concatenate([np.zeros(int(0.1 * RATE)), tone(300, 0.3), np.zeros(int(0.2 * RATE)),
                                tone(500, 0.3), np.zeros(int(0.1 * RATE)), tone(700, 0.2)]).astype(np.float32)
        self.assertAlmostEqual(word_align.onset(piece, RATE), 0.1, delta=0.015)
        # The 0.1 s gaps are no pauses; the 0.2 s one is.
        found = word_align.pauses(piece, RATE)
        self.assertEqual(len(found), 1)
        self.assertAlmostEqual(found[0][0], 0.4, delta=0.015)
        self.assertAlmostEqual(found[0][1], 0.6, delta=0.015)
        shorter = word_align.shorten_pauses(piece, RATE, 0.15)
        self.assertAlmostEqual(len(shorter) / RATE, len(piece) / RATE - 0.05, delta=0.015)

    def test_words_said_alone_are_found_in_the_piece(self):
        # Four "words" of distinct sounds; in the piece each is said faster or slower, and a pause stands
        # before the third: its start is the pause's end.
        words = [tone(250, 0.25), noise(0.18), tone(900, 0.3), np.concatenate([noise(0.08, seed=2), tone(400, 0.2)])]
        factors = [0.7, 0.8, 0.6, 0.75]
        pause = np.zeros(int(0.3 * RATE), dtype=np.float32)
        said = [stretched(w, f) for w, f in zip(words, factors)]
        piece = np.concatenate([said[0], said[1], pause, said[2], said[3]])
        truth = np.cumsum([0, len(said[0]), len(said[1]) + len(pause), len(said[2])]) / RATE
        starts = word_align.word_starts(piece, RATE, words)
        self.assertEqual(len(starts), 4)
        for got, want in zip(starts, truth):
            self.assertAlmostEqual(got, want, delta=0.02)
        self.assertEqual(starts, sorted(starts))

    def test_a_stop_consonant_starts_at_its_closure(self):
        # Levels of 5 ms frames: a vowel, a silence, a weak burst, the next vowel.
        def levels(silence_frames):
            return np.array([-10.0] * 20 + [-90.0] * silence_frames + [-50.0] * 10 + [-10.0] * 20)

        def t(k):
            return word_align.frame_time(k, RATE)

        closure = levels(18)  # 90 ms: a "p" inside a sentence
        self.assertAlmostEqual(word_align.closure_after_pause(closure, RATE, t(20), t(48)), t(20), delta=0.001)
        comma = levels(50)  # 250 ms: a pause, then the "p"
        self.assertAlmostEqual(word_align.closure_after_pause(comma, RATE, t(20), t(80)), t(70), delta=0.006)
        # Found at the vowel after a short closure: back to where the sound before it ended.
        self.assertAlmostEqual(word_align.closure_start(levels(8), RATE, t(38)), t(20), delta=0.001)
        # No sound before within reach: unchanged.
        self.assertEqual(word_align.closure_start(np.array([-90.0] * 60 + [-10.0] * 5), RATE, t(60)), t(60))

    def test_words_opening_on_a_stop(self):
        cases = {"pose": True, "table": True, "comment": True, "quand": True, "gronde": True, "deux": True,
                 "cerise": False, "genou": False, "gnome": False, "photo": False, "son": False, "elle": False,
                 "chat": False}
        for word, want in cases.items():
            with self.subTest(word):
                self.assertEqual(narration.opens_on_stop(word), want)


if __name__ == "__main__":
    unittest.main()
