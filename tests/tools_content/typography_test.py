"""The story texts' French typography (the room around word bubbles is the text engine's:
tests/core/bubble_layout_test.cpp)."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, "tools",
                                "content"))

import typography  # noqa: E402

NB = "\u00a0"


class Typography(unittest.TestCase):
    def test_spaces_and_apostrophes(self):
        cases = [
            ("« Bonjour ! » dit {A}.", f"«{NB}Bonjour{NB}!{NB}» dit {{A}}."),
            ("Oh! Quoi?! Ça va : oui ; non...", f"Oh{NB}! Quoi{NB}?! Ça va{NB}: oui{NB}; non…"),
            ("L'ours d'{A} fait [[clap]] !", f"L’ours d’{{A}} fait [[clap]]{NB}!"),
            ("«Viens» dit-il", f"«{NB}Viens{NB}» dit-il"),
            ("{A}! *Boum*!", f"{{A}}{NB}! *Boum*{NB}!"),
            ("Il a 3 ans  !", f"Il a 3 ans{NB}!"),
            # Already typeset text stays as it is.
            (f"«{NB}Oui{NB}!{NB}»", f"«{NB}Oui{NB}!{NB}»"),
        ]
        for source, typeset in cases:
            with self.subTest(source=source):
                self.assertEqual(typography.typography(source), typeset)

    def test_sound_labels_never_break(self):
        self.assertEqual(typography.join_label("CLAP CLAP"), f"CLAP{NB}CLAP")
        self.assertEqual(typography.join_label("PLOC"), "PLOC")


if __name__ == "__main__":
    unittest.main()
