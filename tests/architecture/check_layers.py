#!/usr/bin/env python3
"""Checks the layering of the whole tree (src/, tools/, tests/, bench/): which folders may include which (every
include form, quoted or angle-bracketed, is first looked up among the project's files), that every include of
another library's header is backed by a dependency declared in CMake (every storywall_library call, in every
branch), where the headers of outside libraries and of the operating system may appear, and that no platform
header hands an outside library's types to code outside its folder."""
import pathlib
import posixpath
import re
import sys

ROOT = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
SRC = ROOT / "src"
TOPS = ("src", "tools", "tests", "bench")
# Every kind of C and C++ file a build could compile or include.
SOURCES = {".h", ".hh", ".hpp", ".hxx", ".inl", ".ipp", ".tpp", ".c", ".cc", ".cpp", ".cxx", ".m", ".mm"}

# Folders of src/ that are not application folders: the host, the scene builders, the engine layer.
NOT_APPLICATION = {"app", "scenes", "platform"}
# The application folders below the pages (every page builds on them). Every other folder of src/ is a page: none
# includes another, and a new folder is a page until it is named here.
BELOW_PAGES = {"core", "navigation", "decorations"}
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
# The operating system's own headers (POSIX, Linux, glibc): platform backends, tools, tests and benchmarks only.
SYSTEM_HEADERS = (r"^(sys|linux|asm|netinet|arpa|net|bits)/|^(unistd|fcntl|dlfcn|spawn|poll|malloc|pthread|dirent|"
                  r"termios|sched|semaphore|syslog|pwd|grp|glob|fnmatch|libgen|execinfo|endian|err|getopt|"
                  r"netdb|ifaddrs|strings|alloca)\.h$")
# The C++ and C standard libraries: anywhere.
STANDARD_HEADERS = set("""
algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv chrono cinttypes climits
clocale cmath codecvt compare complex concepts condition_variable coroutine csetjmp csignal cstdarg cstddef cstdint
cstdio cstdlib cstring ctime cuchar cwchar cwctype deque exception execution expected filesystem format
forward_list fstream functional future initializer_list iomanip ios iosfwd iostream istream iterator latch limits
list locale map memory memory_resource mutex new numbers numeric optional ostream print queue random ranges ratio
regex scoped_allocator semaphore set shared_mutex source_location span sstream stack stacktrace stdexcept
stop_token streambuf string string_view syncstream system_error thread tuple type_traits typeindex typeinfo
unordered_map unordered_set utility valarray variant vector version
assert.h ctype.h errno.h fenv.h float.h inttypes.h limits.h locale.h math.h setjmp.h signal.h stdarg.h stddef.h
stdint.h stdio.h stdlib.h string.h time.h uchar.h wchar.h wctype.h
""".split())
# Includes through a macro (the header a library's own convention names) and the platform folders they belong in.
MACRO_INCLUDES = [(r"^FT_", {"text"})]
# The floor of the figures: SDL2 and GLES alone, none of storywall's code, so it names them directly.
FLOOR_PROGRAM = "bench/startup/floor.cpp"
# Test and benchmark frameworks, for tests/ and bench/ only.
TEST_LIBRARIES = r"^gtest/|^gmock/|^benchmark/"

# Platform headers that hand an outside library's types to code outside their folder, and why that stays.
HANDED_THROUGH = {
    "src/platform/json/json.h": "sw::Json is nlohmann's ordered_json itself (members in document order); wrapping "
                                "it means a tree type of our own and rewriting every reader, in core, home, "
                                "reading, listening, choice, app and tools",
}
# Violations on main awaiting their mend, by (file, include as written): why they stand for now. Each is listed on
# the team's board; the check fails once one passes, so that the entry goes too.
TEMPORARY: dict = {}

INCLUDE = re.compile(r'^\s*#\s*(?:include|include_next|import)\s*(?:([<"])([^>"]+)[>"]|([A-Za-z_]\w*))')
LIBRARY_CALL = re.compile(r"storywall_library\s*\((.*?)\)", re.S)
INCLUDE_DIRS_CALL = re.compile(r"target_include_directories\s*\((.*?)\)", re.S)


class Library:
    """One storywall_library call: a folder may hold several (one per build branch), all of them count."""

    def __init__(self, name, folder, deps, sources, line):
        self.name, self.folder, self.deps, self.sources, self.line = name, folder, deps, sources, line


class Tree:
    """What the tree itself says: its folders, its libraries and the folders its builds look headers up in."""

    def __init__(self, root):
        self.root = root
        self.src_folders = {p.name for p in (root / "src").iterdir() if p.is_dir()}
        self.platform_folders = {p.name for p in (root / "src/platform").iterdir() if p.is_dir()}
        self.app_folders = self.src_folders - NOT_APPLICATION
        self.page_folders = self.app_folders - BELOW_PAGES
        self.cmake_files = sorted(p for top in TOPS + ("cmake",) for p in (root / top).rglob("*")
                                  if p.name == "CMakeLists.txt" or p.suffix == ".cmake")
        self.cmake_files.append(root / "CMakeLists.txt")
        self.calls = read_libraries(self)
        self.include_dirs = [d.relative_to(root).as_posix() for d in read_include_dirs(self)]
        # Every file of the project, relative to ROOT: headers are looked up here, not on the disk.
        self.files = {p.relative_to(root).as_posix() for top in TOPS + ("cmake",) for p in (root / top).rglob("*")
                      if p.is_file()}

    def rule_problems(self):
        """Rules of this script that name what the tree no longer has."""
        problems = [f"check_layers.py: BELOW_PAGES names src/{f}/, which is gone" for f in
                    sorted(BELOW_PAGES - self.src_folders)]
        named = set().union(*(folders for _, folders in LIBRARIES))
        problems += [f"check_layers.py: LIBRARIES names src/platform/{f}/, which is gone" for f in
                     sorted(named - self.platform_folders)]
        return problems


def cmake_text(path):
    return re.sub(r"#.*", "", path.read_text(errors="replace"))


def read_libraries(tree):
    """Every storywall_library call of src/ and tools/, in the order of the files and of the calls in them."""
    calls = []
    for cmake in tree.cmake_files:
        rel = cmake.parent.relative_to(tree.root).as_posix()
        if rel.split("/")[0] not in {"src", "tools"}:
            continue
        text = cmake_text(cmake)
        for call in LIBRARY_CALL.finditer(text):
            words = call.group(1).split()
            deps, sources, section = set(), set(), None
            for w in words:
                if w in {"NAME", "SOURCES", "DEPS", "PRIVATE_DEPS"}:
                    section = w
                elif section in {"DEPS", "PRIVATE_DEPS"} and w.startswith("sw_"):
                    deps.add(w)
                elif section == "SOURCES" and "$" not in w:
                    sources.add(f"{rel}/{w}")
            line = text.count("\n", 0, call.start()) + 1
            calls.append(Library(words[words.index("NAME") + 1], rel, deps, sources, line))
    return calls


def read_include_dirs(tree):
    """The project folders the builds look headers up in (SYSTEM ones hold stand-ins for outside headers)."""
    dirs = [tree.root / "src", tree.root / "tests", tree.root / "tools"]
    for cmake in tree.cmake_files:
        for call in INCLUDE_DIRS_CALL.finditer(cmake_text(cmake)):
            if "SYSTEM" in call.group(1).split():
                continue
            for w in call.group(1).split():
                w = w.replace("${PROJECT_SOURCE_DIR}", str(tree.root))
                w = w.replace("${CMAKE_CURRENT_SOURCE_DIR}", str(cmake.parent))
                p = pathlib.Path(w)
                if "$" not in w and p.is_absolute() and p.is_dir() and p not in dirs:
                    dirs.append(p)
    return dirs


def effective_closures(tree):
    """Library name -> every sw_ library it reaches through the dependencies it names in every one of its calls
    (what each build branch links)."""
    deps = {}
    for call in tree.calls:
        deps[call.name] = deps[call.name] & call.deps if call.name in deps else set(call.deps)
    return {name: closure(name, deps) for name in deps}


def closure(name, deps, seen=None):
    seen = set() if seen is None else seen
    for dep in deps.get(name, set()):
        if dep not in seen:
            seen.add(dep)
            closure(dep, deps, seen)
    return seen


def owner(rel_path, folders):
    """The library folder a file (path relative to ROOT) belongs to: the deepest one holding it."""
    best = None
    for folder in folders:
        if rel_path == folder or rel_path.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def resolve(tree, target, including, quoted):
    """Where an include points among the project's files (relative to ROOT), or None. A quoted include is looked
    up beside the including file first, as the compiler does; one that names a folder of src/ points there even
    when the file is missing."""
    bases = ([posixpath.dirname(including)] if quoted else []) + tree.include_dirs
    for base in bases:
        p = posixpath.normpath(posixpath.join(base, target))
        if p in tree.files:
            return p
    if target.split("/")[0] in tree.src_folders and "/" in target:
        return "src/" + target
    return None


def layer_of(rel):
    """(top, layer): top is src/tools/tests/bench; layer the application layer of a src file."""
    parts = rel.split("/")
    if parts[0] != "src":
        return parts[0], parts[1] if len(parts) > 2 else ""
    return "src", parts[1] if len(parts) > 2 else ""


def page_of(tree, rel):
    """The page folder a file of src/ or tests/ belongs to, or None."""
    top, layer = layer_of(rel)
    return layer if top in {"src", "tests"} and layer in tree.page_folders else None


def check_test_include(tree, layer, target, top):
    """tests/<layer> and bench/<layer>: a page's tests reach no other page, the rest none at all."""
    page = page_of(tree, target)
    if page is None or layer in WHOLE_APP_TESTS or page == layer:
        return None
    if layer in tree.page_folders:
        return f"{top}/{layer} may not include another page ({page}/)"
    return f"{top}/{layer} may not include a page ({page}/)"


def check_folders(tree, rel, target):
    """The folder rules between two project files (or folders)."""
    top, layer = layer_of(rel)
    ttop, tlayer = layer_of(target)
    if top == "src" and ttop != "src":
        return f"src/ may not include {ttop}/"
    if top in {"tests", "bench"}:
        return check_test_include(tree, layer, target, top)
    if top == "tools":
        if ttop == "src" and tlayer == "app":
            return "tools/ may not include the host (src/app)"
        if ttop == "src" and tlayer not in TOOL_SOURCES:
            return "tools/ may include only " + " and ".join(f"{f}/" for f in sorted(TOOL_SOURCES)) + " of src/"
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
    if layer in tree.app_folders and tlayer not in tree.app_folders | {"platform"}:
        return f"{layer}/ may include only platform/ and the application folders it builds on"
    if layer in tree.page_folders and tlayer in tree.page_folders and tlayer != layer:
        return f"{layer}/ may not include another page ({tlayer}/)"
    if layer in BELOW_PAGES and tlayer in tree.page_folders:
        return f"{layer}/ lies below the pages and may not include one ({tlayer}/)"
    return None


def check_project_include(tree, rel, target, closures, folder_calls):
    why = check_folders(tree, rel, target)
    if why or layer_of(rel)[0] not in {"src", "tools"}:
        return why
    # Between libraries: only along a dependency declared by every call that builds the file (the calls that
    # list it, or all of its folder's calls for a header or a globbed source).
    mine = owner(rel, folder_calls)
    theirs = owner(target, folder_calls)
    if mine and theirs and mine != theirs:
        builders = [c for c in folder_calls[mine] if rel in c.sources] or folder_calls[mine]
        names = {c.name for c in folder_calls[theirs]}
        for call in builders:
            reach = set(call.deps).union(*(closures.get(d, set()) for d in call.deps))
            if not reach & names:
                return (f"{call.name} ({call.folder}/CMakeLists.txt:{call.line}) does not depend on "
                        f"{'/'.join(sorted(names))} in CMake")
    return None


def library_of(target):
    """The platform folders an outside library's header belongs in, or None."""
    for pattern, folders in LIBRARIES:
        if re.search(pattern, target):
            return folders
    return None


def platform_folder(rel):
    """X for src/platform/X/... and tests/platform/X/..., else ''."""
    parts = rel.split("/")
    return parts[2] if len(parts) > 3 and parts[0] in {"src", "tests"} and parts[1] == "platform" else ""


def check_outside_include(rel, target):
    """An angle-bracketed header that is none of the project's files."""
    top = rel.split("/")[0]
    if target in STANDARD_HEADERS:
        return None
    if re.search(TEST_LIBRARIES, target):
        return None if top in {"tests", "bench"} else f"<{target}> belongs in tests/ or bench/"
    if re.search(SYSTEM_HEADERS, target):
        if top != "src" or platform_folder(rel):
            return None
        return f"<{target}> is an operating-system header: only src/platform/ backends include one"
    folders = library_of(target)
    if folders is None:
        return (f"<{target}> is no known library's header: name it in check_layers.py's LIBRARIES with the "
                "platform folder that may include it")
    if rel == FLOOR_PROGRAM or platform_folder(rel) in folders:
        return None
    return f"<{target}> belongs in src/platform/" + "|".join(sorted(folders))


def check_library_dependencies(tree):
    """A library names as a dependency only what its folder may include: every call, in every branch."""
    folder_of = {call.name: call.folder for call in tree.calls}
    problems = []
    for call in tree.calls:
        for dep in sorted(call.deps):
            if dep not in folder_of:
                continue
            why = check_folders(tree, call.folder + "/CMakeLists.txt", folder_of[dep] + "/CMakeLists.txt")
            if why:
                problems.append(f"{call.folder}/CMakeLists.txt:{call.line}: {call.name} depends on {dep}: {why}")
    return problems


def check_handed_through(tree, graph, outside):
    """A platform header that includes an outside library's header hands that library to everyone who includes
    it: only its own folder's code and tests may. Returns (problems, notes)."""
    includers = {}
    for rel, edges in graph.items():
        for _, _, target in edges:
            includers.setdefault(target, set()).add(rel)
    problems, notes = [], []
    for header, libs in sorted(outside.items()):
        folder = platform_folder(header)
        if not folder or pathlib.PurePath(header).suffix in {".c", ".cc", ".cpp", ".cxx", ".m", ".mm"}:
            continue
        handed = sorted(t for t in libs if library_of(t))
        if not handed:
            continue
        # Everything that includes the header, directly or through other project headers.
        seen, todo = set(), [header]
        while todo:
            for rel in includers.get(todo.pop(), ()):
                if rel not in seen:
                    seen.add(rel)
                    todo.append(rel)
        reached = sorted(rel for rel in seen if platform_folder(rel) != folder)
        what = ", ".join(f"<{t}>" for t in handed)
        if header in HANDED_THROUGH:
            tops = ", ".join(f"{sum(r.startswith(t + '/') for r in reached)} in {t}/" for t in TOPS)
            notes.append(f"known exception: {header} hands {what} to {len(reached)} files outside "
                         f"platform/{folder} ({tops}): {HANDED_THROUGH[header]}")
            continue
        for rel in reached:
            for n, text, target in graph[rel]:
                if target in seen or target == header:
                    problems.append(f"{rel}:{n}: \"{text}\": hands {what} (from {header}) to code outside "
                                    f"src/platform/{folder}")
    for header in sorted(set(HANDED_THROUGH) - {h for h, libs in outside.items() if any(map(library_of, libs))}):
        problems.append(f"check_layers.py: HANDED_THROUGH names {header}, which no longer hands a library on")
    return problems, notes


def main():
    tree = Tree(ROOT)
    closures = effective_closures(tree)
    folder_calls = {}
    for call in tree.calls:
        folder_calls.setdefault(call.folder, []).append(call)
    problems = tree.rule_problems() + check_library_dependencies(tree)
    files = [p for top in TOPS for p in sorted((ROOT / top).rglob("*")) if p.suffix in SOURCES and p.is_file()]
    # rel -> [(line, include text, project file included)]; rel -> {outside headers it includes}
    graph, outside = {}, {}
    for path in files:
        rel = path.relative_to(ROOT).as_posix()
        graph[rel] = []
        for n, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            kind, target, macro = m.groups()
            if macro:
                folders = next((f for pattern, f in MACRO_INCLUDES if re.search(pattern, macro)), set())
                if platform_folder(rel) not in folders:
                    problems.append(f"{rel}:{n}: {macro}: an include through a macro the check cannot follow; "
                                    "only " + (f"src/platform/{'|'.join(sorted(folders))}" if folders else
                                               "MACRO_INCLUDES' folders") + " may")
                continue
            resolved = resolve(tree, target, rel, kind == '"')
            if resolved is not None:
                graph[rel].append((n, target, resolved))
                why = check_project_include(tree, rel, resolved, closures, folder_calls)
            elif kind == '"':
                why = "names no file of the project"
            else:
                outside.setdefault(rel, set()).add(target)
                why = check_outside_include(rel, target)
            if why:
                problems.append(f"{rel}:{n}: \"{target}\": {why}")
    handed, notes = check_handed_through(tree, graph, outside)
    problems += handed
    known = {key: [p for p in problems if re.match(rf'{re.escape(key[0])}:\d+: "{re.escape(key[1])}": ', p)]
             for key in TEMPORARY}
    problems = [p for p in problems if not any(p in found for found in known.values())]
    for p in problems:
        print(p)
    for key, found in sorted(known.items()):
        for p in found:
            print(f"temporary exception ({TEMPORARY[key]}): {p}")
        if not found:
            problems.append(f"check_layers.py: TEMPORARY names {key[0]} including \"{key[1]}\", which passes now: "
                            "remove it")
            print(problems[-1])
    for note in notes:
        print(note)
    print(f"{len(problems)} layering problems in {len(files)} files")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
