#!/usr/bin/python3
"""The web content folder's index: which files each page fetches ahead (scripts/web/pack.py).

With a content pack given (the desktop build's streaming folder) the real folder is made and every rule is
checked against it: a rule naming no file means a page's files have moved and are no longer fetched ahead.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "scripts", "web"))
import pack  # noqa: E402

PACK = None


class PageGroups(unittest.TestCase):
    def setUp(self):
        self.saved = pack.PAGES, pack.FOLLOW

    def tearDown(self):
        pack.PAGES, pack.FOLLOW = self.saved

    def test_a_file_goes_to_the_first_group_naming_it_in_its_rules_order(self):
        pack.PAGES = [("first", ["b.json", "textures/ui/home/"]),
                      ("second", [re.compile(r"^\d+\.jpg$"), "textures/"]),
                      ("third", ["textures/ui/home/x.png"])]
        paths = ["a.json", "b.json", "textures/ui/home/x.png", "textures/ui/home2/y.png", "textures/1/1_10.png",
                 "textures/1/1_2.png", "10.jpg", "2.jpg", "sounds/x.mp3"]
        groups = pack.page_groups(paths)
        self.assertEqual([g["name"] for g in groups], ["first", "second", "third"])
        self.assertEqual(groups[0]["files"], ["b.json", "textures/ui/home/x.png"])
        # Numbered files in their numbers' order; "textures/ui/home/" does not take the folder "home2".
        self.assertEqual(groups[1]["files"], ["2.jpg", "10.jpg", "textures/1/1_2.png", "textures/1/1_10.png",
                                              "textures/ui/home2/y.png"])
        self.assertEqual(groups[2]["files"], [])

    def test_a_hashed_name_keeps_the_folder_and_the_extension(self):
        for path, want in (("fonts/a b.ttf", "fonts/a b.0123456789abcdef.ttf"), ("10.jpg", "10.0123456789abcdef.jpg"),
                           ("video/home.mp4.frames/1.jpg", "video/home.mp4.frames/1.0123456789abcdef.jpg"),
                           ("a/.keep", "a/.keep.0123456789abcdef")):
            self.assertEqual(pack.hashed_name(path, "0123456789abcdef"), want)

    def test_an_opened_file_brings_its_character_and_no_other(self):
        pack.FOLLOW = [(re.compile(r"^textures/loadercharacters/(\d+)\.png$"), ["textures/{0}/"])]
        paths = ["textures/loadercharacters/4.png", "textures/loadercharacters/1.png", "textures/4/4-0.json",
                 "textures/4/4-0.png", "textures/40/40-0.json", "textures/loadercharacters/note.txt"]
        self.assertEqual(pack.follow_rules(paths),
                         {"textures/loadercharacters/4.png": ["textures/4/4-0.json", "textures/4/4-0.png"]})


@unittest.skipUnless(os.environ.get("STORYWALL_PACK"), "no content pack (STORYWALL_PACK)")
class RealFolder(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.out = tempfile.mkdtemp(prefix="web-pack-", dir=os.environ.get("STORYWALL_TEST_TMP"))
        subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "web", "pack.py"), "--pack",
                        os.environ["STORYWALL_PACK"], "--out", cls.out], check=True, stdout=subprocess.DEVNULL)
        with open(os.path.join(cls.out, "manifest.json")) as f:
            cls.manifest = json.load(f)
        cls.paths = [p for p, _, _ in cls.manifest["files"]]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.out, ignore_errors=True)

    def test_every_rule_names_files_of_the_folder(self):
        for name, rules in pack.PAGES:
            for rule in rules:
                with self.subTest(page=name, rule=getattr(rule, "pattern", rule)):
                    self.assertTrue(any(pack.matches(rule, p) for p in self.paths))
        self.assertTrue(self.manifest["follow"], "no loader picture brings its character's animation")
        for opened, brought in self.manifest["follow"].items():
            self.assertTrue(brought, opened)

    def test_the_index_lists_the_folder_as_it_is(self):
        sizes = {p: size for p, size, _ in self.manifest["files"]}
        for path, size, served in self.manifest["files"]:
            # Served under a name holding its content's hash, the rest of the name as in the pack.
            self.assertEqual(os.path.getsize(os.path.join(self.out, served)), size, path)
            self.assertEqual(served, pack.hashed_name(path, pack.digest(os.path.join(self.out, served))), path)
        for path in ("settings.json", "json/titles.json"):
            served = next(s for p, _, s in self.manifest["files"] if p == path)
            self.assertTrue(os.path.exists(os.path.join(self.out, served + ".gz")), "no gzip copy of " + path)
        grouped = [p for g in self.manifest["pages"] for p in g["files"]]
        self.assertEqual(len(grouped), len(set(grouped)), "a file in two groups is fetched twice")
        self.assertTrue(set(grouped) <= set(sizes))
        # The first home frame waits for the first group: it stays a small part of the folder.
        first = sum(sizes[p] for p in self.manifest["pages"][0]["files"])
        self.assertLess(first, 0.1 * sum(sizes.values()))


if __name__ == "__main__":
    unittest.main()
