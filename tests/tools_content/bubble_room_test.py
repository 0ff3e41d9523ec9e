"""The story texts' French typography and the room the pipeline keeps around word bubbles."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, "tools",
                                "content"))

import bubble_room  # noqa: E402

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
                self.assertEqual(bubble_room.typography(source), typeset)

    def test_sound_labels_never_break(self):
        self.assertEqual(bubble_room.join_label("CLAP CLAP"), f"CLAP{NB}CLAP")
        self.assertEqual(bubble_room.join_label("PLOC"), "PLOC")


class Room(unittest.TestCase):
    def test_the_bubble_and_head_fit_inside_the_room(self):
        asc, desc = 0.88, -0.23
        size = bubble_room.REFERENCE_SIZE
        for width in (60.0, 170.0, 370.0):
            above, after, below, before = (v * size for v in bubble_room.room(width, True, asc, desc))
            half_w, half_h = bubble_room.bubble_half_extent(width)
            rise = 0.5 * (asc + desc) * size
            with self.subTest(width=width):
                # Sideways from the word's edges, up and down from the line's ascender and descender lines.
                self.assertGreaterEqual(after, half_w - width / 2)
                self.assertGreaterEqual(before, bubble_room.head_left(width) - width / 2)
                self.assertGreaterEqual(above, rise + half_h - asc * size)
                self.assertGreaterEqual(below, half_h - rise + desc * size)
        # Without a head the room before is the bubble's own.
        self.assertEqual(bubble_room.room(170, False, asc, desc)[1], bubble_room.room(170, False, asc, desc)[3])

    def test_the_tag_is_in_em(self):
        tag = bubble_room.pad_tag(170, True, 0.88, -0.23)
        self.assertRegex(tag, r"^<pad=(\d+\.\d{3}em ){3}\d+\.\d{3}em>$")

    def test_a_no_break_space_after_a_padded_word_stands_in_its_room(self):
        pad = "<pad=0.700em 1.330em 0.700em 2.010em>"
        cases = [
            # Punctuation behind a no-break space: the space's width less room after the word.
            (f"{pad}HOP</pad></b>{NB}!", f"<pad=0.700em 1.080em 0.700em 2.010em>HOP</pad></b>{NB}!"),
            (f"{pad}Léon</pad>{NB}?", f"<pad=0.700em 1.080em 0.700em 2.010em>Léon</pad>{NB}?"),
            # A comma or a plain space keeps the whole room; the room never goes below zero.
            (f"{pad}Léon</pad>, le lion", f"{pad}Léon</pad>, le lion"),
            (f"{pad}Léon</pad> dort", f"{pad}Léon</pad> dort"),
            (f"<pad=0.700em 0.100em 0.700em 2.010em>Zoé</pad>{NB}!",
             f"<pad=0.700em 0.000em 0.700em 2.010em>Zoé</pad>{NB}!"),
        ]
        for rich, trimmed in cases:
            with self.subTest(rich=rich):
                self.assertEqual(bubble_room.trim_room_before_no_break(rich, 0.25), trimmed)


if __name__ == "__main__":
    unittest.main()
