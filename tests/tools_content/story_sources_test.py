"""The story sources' loading and the French the pipeline refuses: contractions, elisions and agreement."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "content"))
import story_sources  # noqa: E402

ZOE, OSCAR, HUGO = ("Zoé", True), ("Oscar", False), ("Hugo", False)


class Grammar(unittest.TestCase):
    def test_faults_are_found(self):
        cases = [
            ("Il parle de le chat.", (), "write \"du\""),
            ("Elle rentre à les arbres.", (), "write \"aux\""),
            ("De les fleurs partout.", (), "write \"des\""),
            ("Le chapeau de Oscar.", (OSCAR,), "write \"d’Oscar\""),
            ("Le livre de Hugo.", (HUGO,), "write \"d’Hugo\""),
            ("Il pense que il pleut.", (), "write \"qu’il\""),
            ("Un brin de herbe.", (), "write \"d’herbe\""),
            ("Je ne ai pas peur.", (), "write \"n’ai\""),
            ("Il sait si il peut.", (), "write \"s’il\""),
            ("la abeille dort.", (), "write \"l’abeille\""),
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
                faults = story_sources.grammar_faults(text, heroes)
                self.assertTrue(any(fault in f for f in faults), faults)

    def test_sound_french_passes(self):
        text = ("Le hibou du vieux chêne parle d’Oscar et de la mer. Il a peur du hérisson, de ses amis, "
                "de Zoé. Il est content, Zoé est contente, elle est tout étonnée, il a un petit nez. "
                "Elle est grand-mère. Que Zoé vienne ! Le onze, c’est son amie Zoé et son ami Oscar. "
                "Elle a l’air ravie. Il n’y a que la lune. Zoé et Oscar sont contents. Sa haie, le haut.")
        self.assertEqual(story_sources.grammar_faults(text, (ZOE, OSCAR)), [])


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


if __name__ == "__main__":
    unittest.main()
