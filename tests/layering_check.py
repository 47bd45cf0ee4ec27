#!/usr/bin/env python3
"""Fails on an #include that climbs the layers.

Layers, top to bottom: app (the process shell), windows (the program's windows), ui (the window
framework), controller and players, store, net, base. A file includes only from its own folder or from
the folders its folder may include below; the table below is the one place that says which, and the
CMake link edges of the folders' libraries follow it. tests/ and tools/ stand outside the layers.

The libraries are checked against the same table: a folder's CMakeLists.txt links only the libraries
(duv_FOLDER) of folders it may include, and every folder it includes from is reached through its links.

Usage: layering_check.py [ROOT]   (ROOT: the source tree, default: the folder above this file)
       layering_check.py --self-test   (the check itself, on small trees made for it)
Prints one line per climbing include, "FILE:LINE: includes "X": FOLDER may include only A, B", and exits
1 when there is any; 0 and one summary line otherwise.
"""
import re
import sys
import tempfile
from pathlib import Path

# For each layer folder, the folders below it that it may include (its own folder is always allowed).
ALLOWED = {
    "app": ["windows", "ui", "controller", "players", "store", "net", "base"],
    "windows": ["ui", "controller", "players", "store", "net", "base"],
    "ui": ["base"],
    "controller": ["players", "store", "net", "base"],
    "players": ["net", "base"],
    "store": ["net", "base"],
    "net": ["base"],
    "base": [],
}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
LINK = re.compile(r"target_link_libraries\s*\(([^)]*)\)", re.S)
LIBRARY = re.compile(r"\bduv_([a-z]+)\b")
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".c"}


def links_of(root: Path, layer: str) -> list[tuple[int, str]]:
    """The layer libraries that LAYER/CMakeLists.txt links, with their line numbers."""
    path = root / layer / "CMakeLists.txt"
    if not path.is_file():
        return []
    text = path.read_text(encoding="utf-8", errors="replace")
    found = []
    for call in LINK.finditer(text):
        for library in LIBRARY.finditer(call.group(1)):
            if library.group(1) in ALLOWED and library.group(1) != layer:
                found.append((text.count("\n", 0, call.start(1) + library.start()) + 1, library.group(1)))
    return found


def check(root: Path) -> tuple[list[str], int]:
    problems = []
    files = 0
    links = {}
    for layer in ALLOWED:
        links[layer] = set()
        for number, target in links_of(root, layer):
            links[layer].add(target)
            if target not in ALLOWED[layer]:
                problems.append(f"{layer}/CMakeLists.txt:{number}: links duv_{target}: {layer} may link only "
                                + ", ".join(f"duv_{below}" for below in ALLOWED[layer]))
    reached = {}
    for layer in ALLOWED:
        seen, todo = set(), [layer]
        while todo:
            for target in links.get(todo.pop(), ()):
                if target not in seen:
                    seen.add(target)
                    todo.append(target)
        reached[layer] = seen
    used = set()
    for layer, below in ALLOWED.items():
        folder = root / layer
        if not folder.is_dir():
            problems.append(f"{layer}/: the layer's folder is missing")
            continue
        may = [layer] + below
        for path in sorted(folder.rglob("*")):
            if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
                continue
            files += 1
            rel = path.relative_to(root).as_posix()
            text = path.read_text(encoding="utf-8", errors="replace")
            for number, line in enumerate(text.splitlines(), 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = match.group(1)
                top = target.split("/", 1)[0] if "/" in target else None
                # Includes without a folder are files beside the includer or a library's own headers;
                # folders that are no layer (third-party libraries) are outside the rule.
                if top is None or top not in ALLOWED:
                    continue
                if top not in may:
                    problems.append(f'{rel}:{number}: includes "{target}": {layer} may include only '
                                    + ", ".join(may))
                elif top != layer and top not in reached[layer] and (layer, top) not in used:
                    used.add((layer, top))
                    problems.append(f'{rel}:{number}: includes "{target}": duv_{layer} does not link duv_{top} '
                                    f"(add it to {layer}/CMakeLists.txt)")
    return problems, files


def self_test() -> int:
    """Plants one fault of each kind in a small tree and expects exactly its line; a clean tree passes."""
    def tree(files: dict[str, str]) -> tuple[list[str], int]:
        with tempfile.TemporaryDirectory() as folder:
            root = Path(folder)
            for layer in ALLOWED:
                (root / layer).mkdir()
                (root / layer / "CMakeLists.txt").write_text(
                    f"add_library(duv_{layer} STATIC x.cpp)\n"
                    f"target_link_libraries(duv_{layer} PUBLIC "
                    + " ".join(f"duv_{below}" for below in ALLOWED[layer][:1]) + ")\n")
                (root / layer / "x.h").write_text("#pragma once\n")
            for name, text in files.items():
                (root / name).write_text(text)
            return check(root)

    cases = [
        ({}, []),
        ({"net/frame.cpp": '#include <string>\n#include "net/x.h"\n#include "base/x.h"\n'}, []),
        ({"net/frame.cpp": '#include "net/x.h"\n\n #  include "controller/login.h"\n'},
         ['net/frame.cpp:3: includes "controller/login.h": net may include only net, base']),
        ({"ui/bar_win.h": '#include "controller/interfaces.h"\n'},
         ['ui/bar_win.h:1: includes "controller/interfaces.h": ui may include only ui, base']),
        ({"players/CMakeLists.txt": "add_library(duv_players STATIC x.cpp)\n"
          "target_link_libraries(duv_players PUBLIC duv_net\n  duv_store)\n"},
         ["players/CMakeLists.txt:3: links duv_store: players may link only duv_net, duv_base"]),
        ({"windows/page_win.cpp": '#include "store/x.h"\n',
          "windows/CMakeLists.txt": "add_library(duv_windows STATIC x.cpp)\n"},
         ['windows/page_win.cpp:1: includes "store/x.h": duv_windows does not link duv_store '
          "(add it to windows/CMakeLists.txt)"]),
    ]
    failures = 0
    for files, expected in cases:
        problems, _ = tree(files)
        if problems != expected:
            failures += 1
            print(f"self-test: {sorted(files)} gave {problems}, expected {expected}")
    print(f"{len(cases) - failures} passed, {failures} failed")
    return 1 if failures else 0


def main() -> int:
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    root = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent
    problems, files = check(root)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} problem(s) with the layers in {files} files")
        return 1
    if files == 0:
        print(f"no source files found under {root}")
        return 1
    print(f"layers kept: {files} files checked")
    return 0


if __name__ == "__main__":
    sys.exit(main())
