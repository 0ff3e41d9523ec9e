"""The story sources' loading, the agreement the pipeline refuses and the story bible a story may not
contradict (the contractions and elisions are the application's rule: tests/core/french_elision_test.cpp)."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "content"))
import story_sources  # noqa: E402

ZOE, OSCAR = ("Zoé", True), ("Oscar", False)


class Agreement(unittest.TestCase):
    def test_faults_are_found(self):
        cases = [
            ("Zoé est content.", (ZOE,), "\"content\" does not agree, write \"contente\""),
            ("Zoé, la petite abeille, est très fatigué.", (ZOE,), "write \"fatiguée\""),
            ("Oscar s’est perdue.", (OSCAR,), "write \"perdu\""),
            ("Elle est un peu vexé.", (), "write \"vexée\""),
            ("Il a l’air surprise.", (), "write \"surpris\""),
            ("Elles sont contents.", (), "write \"contentes\""),
            ("Il retrouve son ami Zoé.", (ZOE,), "\"ami\" does not agree with Zoé"),
            ("Zoé et Oscar sont contentes.", (ZOE, OSCAR), "write \"contents\""),
        ]
        for text, heroes, fault in cases:
            with self.subTest(text=text):
                faults = story_sources.agreement_faults(text, heroes)
                self.assertTrue(any(fault in f for f in faults), faults)

    def test_sound_french_passes(self):
        text = ("Le hibou du vieux chêne parle d’Oscar et de la mer. Il a peur du hérisson, de ses amis, "
                "de Zoé. Il est content, Zoé est contente, elle est tout étonnée, il a un petit nez. "
                "Elle est grand-mère. Que Zoé vienne ! Le onze, c’est son amie Zoé et son ami Oscar. "
                "Elle a l’air ravie. Il n’y a que la lune. Zoé et Oscar sont contents. Sa haie, le haut.")
        self.assertEqual(story_sources.agreement_faults(text, (ZOE, OSCAR)), [])


class Loading(unittest.TestCase):
    def write(self, folder, name, text):
        with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
            f.write(text)

    def test_one_file_per_title(self):
        with tempfile.TemporaryDirectory() as d:
            self.write(d, "0.txt", "Le titre\n\nUn paragraphe\nsur deux lignes.\n\n\nUn autre.\n")
            self.write(d, "0_1.txt", "Deux amis\n\nIls jouent.")
            self.write(d, "README.txt", "notes")
            got = story_sources.load_title_sources(d, ["0", "0_1"])
        self.assertEqual(got["0"], ("Le titre", ["Un paragraphe sur deux lignes.", "Un autre."], None))
        self.assertEqual(got["0_1"], ("Deux amis", ["Ils jouent."], None))

    def test_missing_and_empty_files_are_refused_by_name(self):
        with tempfile.TemporaryDirectory() as d:
            self.write(d, "0.txt", "Seulement un titre\n")
            self.write(d, "1_0.txt", "Mauvais ordre\n\nTexte.")
            with self.assertRaises(RuntimeError) as e:
                story_sources.load_title_sources(d, ["0", "0_1"])
        message = str(e.exception)
        self.assertIn("0.txt: needs a title on its first line, then the story", message)
        self.assertIn("0_1.txt: missing", message)


# A bible of two heroes and two places, in the shape of content/stories/bible.json.
BIBLE = {
    "heros": [
        {"nom": "Basile", "objet": {"dit": "son cerf-volant", "mots": ["cerf-volant"], "cle": "cerf-volant"},
         "cri": "pouf", "peut": [{"id": "voler", "mots": ["vole", "s’envole"]}], "ne-peut-pas": [],
         "peur": [{"id": "eau", "mots": ["eau"], "refuse": ["{nom} se baigne"]}], "a-vu": []},
        {"nom": "Margot", "objet": {"dit": "son chapeau", "mots": ["chapeau"], "cle": "chapeau"}, "cri": "ploc",
         "peut": [], "ne-peut-pas": [{"id": "aller-vite", "refuse": ["{nom} court"]}], "peur": [], "a-vu": []},
    ],
    "lieux": [
        {"id": "plage", "noms": ["plage aux galets", "galets"], "dit": "des galets, pas de sable",
         "refuse": ["château de sable"]},
        {"id": "montagne", "noms": ["montagne"], "dit": "la montagne aux nuages"},
    ],
}
SOUND = "Basile fait voler son cerf-volant. Margot ajuste son chapeau."
SOUND_FACTS = "A.objet A.cri B.objet B.cri".split()


class Bible(unittest.TestCase):
    def faults(self, text, facts=SOUND_FACTS, cast=(0, 1), sounds=("pouf", "ploc")):
        return story_sources.bible_faults(facts, text, list(cast), set(sounds), BIBLE)

    def test_a_story_true_to_its_bible_passes(self):
        self.assertEqual(self.faults(SOUND), [])
        self.assertEqual(self.faults(SOUND + " Sur les galets, Basile a peur de l’eau.",
                                     SOUND_FACTS + ["lieu.plage", "A.peur.eau"]), [])
        self.assertEqual(self.faults("Basile et son cerf-volant.", ["A.objet", "A.cri"], (0,), ("pouf",)), [])

    def test_contradictions_are_refused(self):
        cases = [
            ("no facts line", SOUND, None, (0, 1), ("pouf", "ploc"), "no facts line"),
            ("object missing", "Basile vole. Margot ajuste son chapeau.", SOUND_FACTS, (0, 1), ("pouf", "ploc"),
             "Basile's object (son cerf-volant) is not in it"),
            ("second hero's cry missing", SOUND, SOUND_FACTS, (0, 1), ("pouf",),
             "Margot's cry [[B.cri]] is not in it"),
            ("object not listed", SOUND, ["A.cri", "B.objet", "B.cri"], (0, 1), ("pouf", "ploc"),
             "its facts line lacks A.objet"),
            ("a hero does what the bible refuses", SOUND + " Margot court vite.", SOUND_FACTS, (0, 1),
             ("pouf", "ploc"), "says \"Margot court\", against the bible (Margot, ne-peut-pas aller-vite)"),
            ("a fear forgotten", SOUND + " Puis Basile se baigne.", SOUND_FACTS, (0, 1), ("pouf", "ploc"),
             "says \"Basile se baigne\""),
            ("a place named but not listed", SOUND + " Ils vont à la montagne.", SOUND_FACTS, (0, 1),
             ("pouf", "ploc"), "names montagne but its facts line lacks lieu.montagne"),
            ("a place listed but not named", SOUND, SOUND_FACTS + ["lieu.montagne"], (0, 1), ("pouf", "ploc"),
             "lists lieu.montagne but never names it"),
            ("a place the bible does not know", SOUND, SOUND_FACTS + ["lieu.lune"], (0, 1), ("pouf", "ploc"),
             "lists lieu.lune, a place the bible does not know"),
            ("what the place refuses", SOUND + " Sur les galets, un château de sable.",
             SOUND_FACTS + ["lieu.plage"], (0, 1), ("pouf", "ploc"), "says \"château de sable\""),
            ("a fact the hero lacks", SOUND, SOUND_FACTS + ["B.peur.eau"], (0, 1), ("pouf", "ploc"),
             "lists B.peur.eau, which the bible does not give Margot (peur: none)"),
            ("a listed fact the text never shows", SOUND, SOUND_FACTS + ["A.peur.eau"], (0, 1), ("pouf", "ploc"),
             "lists A.peur.eau but shows none of its words (eau)"),
            ("B in a story of one hero", "Basile et son cerf-volant.", ["A.objet", "A.cri", "B.cri"], (0,),
             ("pouf",), "lists B.cri: a fact is A.…, B.… (a pair story) or lieu.…"),
        ]
        for name, text, facts, cast, sounds, fault in cases:
            with self.subTest(name):
                faults = self.faults(text, facts, cast, sounds)
                self.assertTrue(any(fault in f for f in faults), faults)

    def test_the_facts_line_is_read_under_the_title(self):
        with tempfile.TemporaryDirectory() as d:
            with open(os.path.join(d, "0.txt"), "w", encoding="utf-8") as f:
                f.write("Le titre\nfaits : A.objet, A.cri lieu.plage\n\nUn paragraphe.\n")
            got = story_sources.load_title_sources(d, ["0"])
        self.assertEqual(got["0"], ("Le titre", ["Un paragraphe."], ["A.objet", "A.cri", "lieu.plage"]))

    def test_a_missing_or_broken_bible_is_named(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "bible.json")
            with self.assertRaisesRegex(RuntimeError, "bible.json: missing"):
                story_sources.load_bible(path)
            for text, fault in (("{", "unreadable"), ('{"heros": [{"nom": "X"}], "lieux": []}', "not a story bible")):
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text)
                with self.subTest(text), self.assertRaisesRegex(RuntimeError, fault):
                    story_sources.load_bible(path)

    def test_the_real_bible_reads(self):
        path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "content", "stories",
                            "bible.json")
        bible = story_sources.load_bible(path)
        self.assertEqual(len(bible["heros"]), 10)


if __name__ == "__main__":
    unittest.main()
