#!/usr/bin/env python3
"""The layering check fails on a violation planted in each of src/, tools/, tests/ and bench/ (and in a page's
CMake dependencies), on a copy of the tree that passes before the plant."""
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(sys.argv.pop(1) if len(sys.argv) > 1 else ".").resolve()
CHECK = pathlib.Path(__file__).resolve().parent / "check_layers.py"
SOURCES = {".h", ".hpp", ".cpp", ".cc"}

# (file planted, its text, what the report must say about it)
PLANTS = [
    ("src/home/planted.cpp", '#include "reading/text_controler.h"\n', "home/ may not include another page (reading/)"),
    ("src/decorations/planted.h", '#include "listening/ecoute_page_controller.h"\n',
     "decorations/ lies below the pages and may not include one (listening/)"),
    ("tools/content/planted.cpp", '#include "reading/text_controler.h"\n', "tools/ may include only core/ and platform/"),
    ("tools/records/planted.cpp", '#include "scenes/scenes.h"\n', "tools/ may include only core/ and platform/"),
    ("tests/reading/planted_test.cpp", '#include "listening/ecoute_page_controller.h"\n',
     "tests/reading may not include another page (listening/)"),
    ("tests/tools_content/planted_test.cpp", '#include "choice/characters_choise_page_controller.h"\n',
     "tests/tools_content may not include a page (choice/)"),
    ("bench/records/planted_bench.cpp", '#include "home/home_control.h"\n', "bench/records may not include a page (home/)"),
    ("bench/choice/planted_bench.cpp", '#include "scanning/scann_page_controller.h"\n',
     "bench/choice may not include another page (scanning/)"),
]


def copy_tree(dest):
    for top in ("src", "tools", "tests", "bench"):
        for p in (ROOT / top).rglob("*"):
            if p.is_file() and (p.suffix in SOURCES or p.name == "CMakeLists.txt"):
                target = dest / p.relative_to(ROOT)
                target.parent.mkdir(parents=True, exist_ok=True)
                shutil.copyfile(p, target)


def run_check(root):
    r = subprocess.run([sys.executable, str(CHECK), str(root)], capture_output=True, text=True)
    return r.returncode, r.stdout


class PlantedViolations(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.tree = pathlib.Path(cls.tmp.name)
        copy_tree(cls.tree)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_the_copy_passes(self):
        code, out = run_check(self.tree)
        self.assertEqual(code, 0, out)

    def test_each_planted_include_fails(self):
        for path, text, why in PLANTS:
            with self.subTest(path=path):
                planted = self.tree / path
                planted.parent.mkdir(parents=True, exist_ok=True)
                planted.write_text(text)
                try:
                    code, out = run_check(self.tree)
                finally:
                    planted.unlink()
                self.assertEqual(code, 1, out)
                lines = [line for line in out.splitlines() if line.startswith(path + ":1:")]
                self.assertEqual(len(lines), 1, out)
                self.assertIn(why, lines[0])

    def test_a_page_library_naming_another_page_fails(self):
        cmake = self.tree / "src/home/CMakeLists.txt"
        before = cmake.read_text()
        cmake.write_text(before.replace("DEPS sw_core", "DEPS sw_core sw_listening", 1))
        try:
            code, out = run_check(self.tree)
        finally:
            cmake.write_text(before)
        self.assertEqual(code, 1, out)
        self.assertIn("sw_home depends on another page's library sw_listening", out)


if __name__ == "__main__":
    unittest.main()
