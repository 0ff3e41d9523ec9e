#!/usr/bin/python3
"""The narration's text side: sentences as the read-along highlights them, and the sound words inside them."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "content"))

import narration  # noqa: E402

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

    def test_sound_words_are_made_or_spoken_as_their_recipe_says(self):
        _, _, parts = narration.plan("", f"Il frappe <b>TOC{NBSP}TOC</b> et rit <b>HI HI</b>.", SOUNDS)
        said = [(k, v) for k, v in parts if k in ("say", "sound")]
        self.assertEqual(said, [("say", "Il frappe"), ("sound", "toc"), ("say", "et rit"), ("say", "hi hi hi")])

    def test_spoken_text(self):
        self.assertEqual(narration.spoken(f"«{NBSP}GRRR{NBSP}!{NBSP}» fait l’ours"), "grrr ! fait l'ours")


if __name__ == "__main__":
    unittest.main()
