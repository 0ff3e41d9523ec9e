#!/usr/bin/env python3
"""The layering check fails on each violation planted in a copy of the tree that passes before the plant: includes
between folders in src/, tools/, tests/ and bench/ in both include forms, a new page folder, outside and
operating-system headers, .inl files, every storywall_library call of a folder, a library handed on by a platform
header, and exceptions that are no longer needed."""
import importlib.util
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(sys.argv.pop(1) if len(sys.argv) > 1 else ".").resolve()
CHECK = pathlib.Path(__file__).resolve().parent / "check_layers.py"
_spec = importlib.util.spec_from_file_location("check_layers", CHECK)
check_layers = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(check_layers)


def include(path, text, why):
    """A one-file plant: the report names its first line."""
    return {"files": {path: text}, "where": path + ":1:", "why": why}


# What each plant writes (files) and changes (edits: file, text, replacement), where the report must point and
# what it must say there.
PLANTS = [
    include("src/home/planted.cpp", '#include "reading/text_controler.h"\n',
            "home/ may not include another page (reading/)"),
    include("src/home/planted.cpp", "#include <reading/text_controler.h>\n",
            "home/ may not include another page (reading/)"),
    include("src/home/planted.inl", '#include "reading/text_controler.h"\n',
            "home/ may not include another page (reading/)"),
    include("src/scanning/planted.h", '#include "reading/no_such_header.h"\n',
            "scanning/ may not include another page (reading/)"),
    include("src/core/planted.cpp", '#include "no_such_header.h"\n', "names no file of the project"),
    include("src/platform/json/planted.cpp", "#include <home/home_control.h>\n",
            "platform/ may not include application code"),
    include("src/platform/ui/planted.h", '#include "navigation/btn_script.h"\n',
            "platform/ may not include application code"),
    include("src/decorations/planted.h", '#include "listening/ecoute_page_controller.h"\n',
            "decorations/ lies below the pages and may not include one (listening/)"),
    include("src/app/planted.cpp", '#include "home/home_control.h"\n', "app/ may include only scenes/ and platform/"),
    # A folder nobody listed is a page like the others.
    include("src/drawing/planted.cpp", '#include "home/home_control.h"\n',
            "drawing/ may not include another page (home/)"),
    include("src/reading/planted.cpp", "#include <linux/videodev2.h>\n", "operating-system header"),
    include("src/listening/planted.cpp", "#include <turbojpeg.h>\n", "no known library's header"),
    include("src/platform/audio/planted.cpp", "#include <turbojpeg.h>\n", "no known library's header"),
    include("src/choice/planted.cpp", "#include <opencv2/core.hpp>\n", "belongs in src/platform/ar"),
    include("src/platform/ui/planted.cpp", "#include <SDL.h>\n", "belongs in src/platform/audio|input|render"),
    include("src/core/planted.cpp", "#include <gtest/gtest.h>\n", "belongs in tests/ or bench/"),
    include("src/home/planted.cpp", "#include FT_FREETYPE_H\n", "only src/platform/text may"),
    include("src/platform/audio/planted.cpp", "#include AUDIO_HEADER\n", "a macro the check cannot follow"),
    include("tools/content/planted.cpp", '#include "reading/text_controler.h"\n',
            "tools/ may include only core/ and platform/"),
    include("tools/records/planted.cpp", "#include <scenes/scenes.h>\n", "tools/ may include only core/ and platform/"),
    include("tests/reading/planted_test.cpp", '#include "listening/ecoute_page_controller.h"\n',
            "tests/reading may not include another page (listening/)"),
    include("tests/reading/planted_test.cpp", "#include <listening/ecoute_page_controller.h>\n",
            "tests/reading may not include another page (listening/)"),
    include("tests/tools_content/planted_test.cpp", '#include "choice/characters_choise_page_controller.h"\n',
            "tests/tools_content may not include a page (choice/)"),
    include("bench/records/planted_bench.cpp", '#include "home/home_control.h"\n',
            "bench/records may not include a page (home/)"),
    include("bench/choice/planted_bench.cpp", '#include "scanning/scann_page_controller.h"\n',
            "bench/choice may not include another page (scanning/)"),
    # A platform header hands its library on, here through a second platform folder.
    {"files": {"src/platform/audio/planted.h": "#include <mpg123.h>\n",
               "src/platform/ui/planted.h": '#include "platform/audio/planted.h"\n',
               "src/reading/planted.cpp": '#include "platform/ui/planted.h"\n'},
     "where": "src/reading/planted.cpp:1:",
     "why": "hands <mpg123.h> (from src/platform/audio/planted.h) to code outside src/platform/audio"},
    # A file only the first of a folder's two calls builds, including what only the second call links.
    {"files": {"src/platform/browser/planted_web.cpp": '#include "platform/image/image_codec.h"\n'},
     "edits": [("src/platform/browser/CMakeLists.txt", "system_browser_web.cpp DEPS sw_engine)",
                "system_browser_web.cpp planted_web.cpp DEPS sw_engine)"),
               ("src/platform/browser/CMakeLists.txt", "system_browser_xdg.cpp DEPS sw_engine)",
                "system_browser_xdg.cpp DEPS sw_engine sw_image)")],
     "where": "src/platform/browser/planted_web.cpp:1:",
     "why": "sw_browser (src/platform/browser/CMakeLists.txt:2) does not depend on sw_image"},
    # CMake dependencies follow the folder rules, in every call.
    {"edits": [("src/home/CMakeLists.txt", "DEPS sw_core", "DEPS sw_core sw_listening")],
     "where": "src/home/CMakeLists.txt:", "why": "sw_home depends on sw_listening: home/ may not include another page"},
    {"edits": [("src/platform/browser/CMakeLists.txt", "system_browser_web.cpp DEPS sw_engine)",
                "system_browser_web.cpp DEPS sw_engine sw_home)")],
     "where": "src/platform/browser/CMakeLists.txt:2:",
     "why": "sw_browser depends on sw_home: platform/ may not include application code"},
    {"files": {"src/drawing/CMakeLists.txt": "storywall_library(NAME sw_drawing SOURCES a.cpp DEPS sw_core sw_reading)\n"},
     "where": "src/drawing/CMakeLists.txt:1:",
     "why": "sw_drawing depends on sw_reading: drawing/ may not include another page (reading/)"},
    # An exception that is no longer needed goes.
    {"edits": [("src/platform/json/json.h", "#include <nlohmann/json.hpp>", "")],
     "where": "check_layers.py:", "why": "HANDED_THROUGH names src/platform/json/json.h"},
]


def copy_tree(dest):
    for top in check_layers.TOPS:
        for p in (ROOT / top).rglob("*"):
            if p.is_file() and (p.suffix in check_layers.SOURCES or p.name == "CMakeLists.txt"):
                target = dest / p.relative_to(ROOT)
                target.parent.mkdir(parents=True, exist_ok=True)
                shutil.copyfile(p, target)
    shutil.copytree(ROOT / "cmake", dest / "cmake")
    shutil.copyfile(ROOT / "CMakeLists.txt", dest / "CMakeLists.txt")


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

    def run_planted(self, files=(), edits=()):
        """The check's exit code and report with the plant in place; the copy is as before afterwards."""
        made, before = [], {}
        try:
            for path, text in dict(files).items():
                planted = self.tree / path
                for folder in reversed(planted.parents):
                    if not folder.exists():
                        folder.mkdir()
                        made.append(folder)
                planted.write_text(text)
                made.append(planted)
            for path, old, new in edits:
                edited = self.tree / path
                before.setdefault(edited, edited.read_text())
                text = edited.read_text()
                self.assertIn(old, text, f"the plant's edit no longer fits {path}")
                edited.write_text(text.replace(old, new, 1))
            return run_check(self.tree)
        finally:
            for p in reversed(made):
                p.rmdir() if p.is_dir() else p.unlink()
            for p, text in before.items():
                p.write_text(text)

    def test_the_copy_passes(self):
        code, out = run_check(self.tree)
        self.assertEqual(code, 0, out)

    def test_each_plant_fails(self):
        for plant in PLANTS:
            with self.subTest(where=plant["where"], why=plant["why"]):
                code, out = self.run_planted(plant.get("files", {}), plant.get("edits", []))
                self.assertEqual(code, 1, out)
                lines = [line for line in out.splitlines() if line.startswith(plant["where"])]
                self.assertTrue(any(plant["why"] in line for line in lines), out)

    def test_a_temporary_exception_that_passes_fails(self):
        for path, included in check_layers.TEMPORARY:
            with self.subTest(path=path):
                text = (self.tree / path).read_text()
                line = next(l for l in text.splitlines(keepends=True) if included in l and "#" in l)
                code, out = self.run_planted(edits=[(path, line, "")])
                self.assertEqual(code, 1, out)
                self.assertIn(f"TEMPORARY names {path}", out)


if __name__ == "__main__":
    unittest.main()
