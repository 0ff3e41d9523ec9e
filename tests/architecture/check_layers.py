#!/usr/bin/env python3
"""Checks the layering of the whole tree (src/, tools/, tests/, bench/): which folders may include which, that
every include of another library's header is backed by a dependency declared in CMake, and where the
headers of outside libraries may appear."""
import pathlib
import re
import sys

ROOT = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
SRC = ROOT / "src"
APP_FOLDERS = {"core", "navigation", "home", "scanning", "choice", "reading", "listening", "decorations"}
# The five pages: none includes another; what two of them share lives below them.
PAGE_FOLDERS = {"home", "scanning", "choice", "reading", "listening"}
# Tests and benchmarks of whole pages, scenes or the host (tests/X, bench/X): they may include any folder.
WHOLE_APP_TESTS = {"scenes", "journeys", "app", "web", "pages"}
# The only folders of src/ that the tools build on: the content's records and geometry, and the platform.
TOOL_SOURCES = {"core", "platform"}

# Outside libraries' headers and the platform folders whose code may include them.
LIBRARIES = [
    (r"^SDL|^SDL2/", {"render", "input", "audio"}),
    (r"^GLES|^EGL|^GL/", {"render"}),
    (r"^opencv", {"ar"}),
    (r"^ft2build\.h|^freetype|^hb[\.-]|^harfbuzz", {"text"}),
    (r"^mpg123", {"audio"}),
    (r"^lib(avcodec|avformat|avutil|swscale|swresample)/", {"video"}),
    (r"^curl/", {"analytics"}),
    (r"^nlohmann/", {"json"}),
    (r"^png\.h|^jpeglib\.h|^stb", {"image"}),
    # The browser build's backends (*_web.cpp).
    (r"^emscripten", {"analytics", "ar", "audio", "browser", "input", "render", "storage", "video"}),
]
# The floor of the figures: SDL2 and GLES alone, none of storywall's code, so it names them directly.
FLOOR_PROGRAM = "bench/startup/floor.cpp"
# Test and benchmark frameworks, for tests/ and bench/ only.
TEST_LIBRARIES = r"^gtest/|^gmock/|^benchmark/"
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
LIBRARY_CALL = re.compile(r"storywall_library\s*\((.*?)\)", re.S)


def read_libraries():
    """Library name -> (folder relative to ROOT, set of the sw_ libraries it names as dependencies)."""
    libraries = {}
    for cmake in sorted(list(SRC.rglob("CMakeLists.txt")) + list((ROOT / "tools").rglob("CMakeLists.txt"))):
        text = re.sub(r"#.*", "", cmake.read_text())
        for call in LIBRARY_CALL.finditer(text):
            words = call.group(1).split()
            name = words[words.index("NAME") + 1]
            deps, section = set(), None
            for w in words:
                if w in {"NAME", "SOURCES", "DEPS", "PRIVATE_DEPS"}:
                    section = w
                elif section in {"DEPS", "PRIVATE_DEPS"} and w.startswith("sw_"):
                    deps.add(w)
            libraries[name] = (cmake.parent.relative_to(ROOT).as_posix(), deps)
    return libraries


def closure(name, libraries, seen=None):
    seen = set() if seen is None else seen
    for dep in libraries.get(name, ("", set()))[1]:
        if dep not in seen:
            seen.add(dep)
            closure(dep, libraries, seen)
    return seen


def owner(rel_path, folders):
    """The library folder a file (path relative to ROOT) belongs to: the deepest one holding it."""
    best = None
    for folder in folders:
        if rel_path == folder or rel_path.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def resolve(target, including):
    """Where a quoted include points (relative to ROOT), trying the include folders of the build."""
    for base in (SRC, ROOT / "tools", ROOT / "tests", ROOT / "tests" / "platform", including.parent):
        p = base / target
        if p.is_file():
            return p.resolve().relative_to(ROOT).as_posix()
    return None


def layer_of(rel):
    """(top, layer): top is src/tools/tests/bench; layer the application layer of a src file."""
    parts = rel.split("/")
    if parts[0] != "src":
        return parts[0], parts[1] if len(parts) > 2 else ""
    return "src", parts[1]


def page_of(rel):
    """The page folder a file of src/ or tests/ belongs to, or None."""
    top, layer = layer_of(rel)
    return layer if top in {"src", "tests"} and layer in PAGE_FOLDERS else None


def check_test_include(layer, target, top):
    """tests/<layer> and bench/<layer>: a page's tests reach no other page, the rest none at all."""
    page = page_of(target)
    if page is None or layer in WHOLE_APP_TESTS or page == layer:
        return None
    if layer in PAGE_FOLDERS:
        return f"{top}/{layer} may not include another page ({page}/)"
    return f"{top}/{layer} may not include a page ({page}/)"


def check_project_include(rel, target, libraries, folder_library):
    top, layer = layer_of(rel)
    ttop, tlayer = layer_of(target)
    if top == "src" and ttop != "src":
        return f"src/ may not include {ttop}/"
    if top in {"tests", "bench"}:
        return check_test_include(layer, target, top)
    if top == "tools":
        if ttop == "src" and tlayer == "app":
            return "tools/ may not include the host (src/app)"
        if ttop == "src" and tlayer not in TOOL_SOURCES:
            return f"tools/ may include only " + " and ".join(f"{f}/" for f in sorted(TOOL_SOURCES)) + " of src/"
        if ttop == "tests" or ttop == "bench":
            return f"tools/ may not include {ttop}/"
        if ttop == "tools" and tlayer != layer and tlayer != "storywall_tool":
            return f"tools/{layer} may not include another tool (tools/{tlayer})"
    if top != "src":
        return None
    if layer == "platform" and tlayer != "platform":
        return "platform/ may not include application code"
    if layer == "app" and tlayer not in {"app", "scenes", "platform"}:
        return "app/ may include only scenes/ and platform/"
    if layer in APP_FOLDERS and tlayer not in APP_FOLDERS | {"platform"}:
        return f"{layer}/ may include only platform/ and the application folders it builds on"
    if layer in PAGE_FOLDERS and tlayer in PAGE_FOLDERS and tlayer != layer:
        return f"{layer}/ may not include another page ({tlayer}/)"
    if layer in APP_FOLDERS - PAGE_FOLDERS and tlayer in PAGE_FOLDERS:
        return f"{layer}/ lies below the pages and may not include one ({tlayer}/)"
    # Between libraries: only along a declared dependency.
    mine = owner(rel, folder_library)
    theirs = owner(target, folder_library)
    if mine and theirs and mine != theirs:
        lib, dep = folder_library[mine], folder_library[theirs]
        if dep not in closure(lib, libraries):
            return f"{lib} does not depend on {dep} in CMake"
    return None


def check_library_include(rel, target):
    top, layer = layer_of(rel)
    parts = rel.split("/")
    if re.search(TEST_LIBRARIES, target):
        return None if top in {"tests", "bench"} else f"<{target}> belongs in tests/ or bench/"
    if rel == FLOOR_PROGRAM:
        return None
    for pattern, folders in LIBRARIES:
        if not re.search(pattern, target):
            continue
        # The platform folder (src/platform/X/...) or its tests (tests/platform/X/...).
        sub = parts[2] if len(parts) > 3 and parts[1] == "platform" else ""
        if top in {"src", "tests"} and parts[1] == "platform" and sub in folders:
            return None
        return f"<{target}> belongs in src/platform/" + "|".join(sorted(folders))
    return None


def check_page_libraries(libraries):
    """No page library names another page library as a dependency."""
    pages = {name for name, (folder, _) in libraries.items() if folder.startswith("src/") and
             layer_of(folder + "/x")[1] in PAGE_FOLDERS}
    problems = []
    for name in sorted(pages):
        folder, deps = libraries[name]
        for dep in sorted(deps & pages):
            problems.append(f"{folder}/CMakeLists.txt: {name} depends on another page's library {dep}")
    return problems


def main():
    libraries = read_libraries()
    folder_library = {folder: name for name, (folder, _) in libraries.items()}
    problems = check_page_libraries(libraries)
    files = []
    for top in ("src", "tools", "tests", "bench"):
        files += [p for p in sorted((ROOT / top).rglob("*")) if p.suffix in {".h", ".hpp", ".cpp", ".cc"}]
    for path in files:
        rel = path.relative_to(ROOT).as_posix()
        for n, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            kind, target = m.groups()
            if kind == '"':
                resolved = resolve(target, path)
                if resolved is None:
                    continue  # generated during the build
                why = check_project_include(rel, resolved, libraries, folder_library)
            else:
                why = check_library_include(rel, target)
            if why:
                problems.append(f"{rel}:{n}: \"{target}\": {why}")
    for p in problems:
        print(p)
    print(f"{len(problems)} layering problems in {len(files)} files")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
