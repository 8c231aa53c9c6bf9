#!/usr/bin/env python3
"""Fails on any #include of ours that the layer table does not allow.

The table is the one in docs/ARCHITECTURE.md, between <!-- layers:begin -->
and <!-- layers:end -->: rows of "| folder, ... | may include, ... |", where a
cell names top folders or single files, "anything", or "nothing else". A file
may include its own top folder, the public header include/talvenreader.h, and
what every row that names its folder or the file itself allows. Every C and
C++ file (.h, .c, .cpp, .inc) is read, and every `#include "..."` or
`#include <...>` that names a file of ours; no build is needed.

  scripts/check-layers.py [--root DIR]

Prints file:line and the rule for each include against the table, and exits
1; exits 0 with a one-line summary when there is none.
"""

import argparse
import os
import re
import subprocess
import sys

TABLE_FILE = "docs/ARCHITECTURE.md"
BEGIN = "<!-- layers:begin -->"
END = "<!-- layers:end -->"
PUBLIC_HEADER = "include/talvenreader.h"
SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cpp", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
ANYTHING = "*"


class TableError(Exception):
    pass


def parse_table(text):
    """{key: set of allowed paths, or {ANYTHING}} from the marked table."""
    if BEGIN not in text or END not in text:
        raise TableError(f"no {BEGIN} ... {END} table")
    body = text.split(BEGIN, 1)[1].split(END, 1)[0]
    rules = {}
    for number, line in enumerate(body.splitlines(), 1):
        line = line.strip()
        if not line.startswith("|"):
            continue
        cells = [cell.strip() for cell in line.strip("|").split("|")]
        if len(cells) != 2:
            raise TableError(f"row {number}: wants two cells: {line}")
        if set(cells[0]) <= set("-: ") or cells[0].lower() == "folder":
            continue  # the heading and its rule
        keys = names(cells[0])
        value = cells[1].strip("`").strip().lower()
        if value == "anything":
            allowed = {ANYTHING}
        elif value in ("nothing else", "nothing", "-", "\u2014"):
            allowed = set()
        else:
            allowed = set(names(cells[1]))
        if not keys:
            raise TableError(f"row {number}: names no folder: {line}")
        for key in keys:
            rules.setdefault(key, set()).update(allowed)
    if not rules:
        raise TableError("the table has no rows")
    return rules


def names(cell):
    return [part.strip().strip("`").strip().strip("/") for part in cell.split(",") if part.strip()]


def covers(name, path):
    """Whether a table name (a folder or a file) covers `path`."""
    return path == name or path.startswith(name + "/")


def source_files(root):
    try:
        listed = subprocess.run(
            ["git", "ls-files", "--cached", "--others", "--exclude-standard"],
            cwd=root, capture_output=True, text=True, check=True).stdout.splitlines()
    except (OSError, subprocess.CalledProcessError):
        listed = []
        for folder, dirs, files in os.walk(root):
            dirs[:] = [d for d in dirs if not d.startswith(".") and d != "build"]
            listed += [os.path.relpath(os.path.join(folder, f), root) for f in files]
    return sorted(path for path in listed
                  if path.endswith(SOURCE_SUFFIXES) and os.path.isfile(os.path.join(root, path)))


def top_folders(root):
    return {entry for entry in os.listdir(root)
            if os.path.isdir(os.path.join(root, entry)) and not entry.startswith(".")}


def resolve(root, including, bracket, name, folders):
    """The repository path an include names, or None when it is not ours."""
    if os.path.basename(name) == "talvenreader.h" and "/" not in name:
        return PUBLIC_HEADER
    if bracket == '"':
        beside = os.path.normpath(os.path.join(os.path.dirname(including), name))
        if not beside.startswith("..") and os.path.isfile(os.path.join(root, beside)):
            return beside
    path = os.path.normpath(name)
    if path.split("/", 1)[0] in folders and "/" in path:
        return path
    return None


def check(root):
    with open(os.path.join(root, TABLE_FILE), encoding="utf-8") as table:
        rules = parse_table(table.read())
    problems = []
    for key in sorted({key for key in rules} | set().union(*rules.values()) - {ANYTHING}):
        if not os.path.exists(os.path.join(root, key)):
            problems.append(f"{TABLE_FILE}: the layer table names {key}, which is not there")
    folders = top_folders(root)
    files = source_files(root)
    for path in files:
        folder = path.split("/", 1)[0] if "/" in path else ""
        rows = [key for key in rules if covers(key, path)]
        if not rows:
            problems.append(f"{path}: {folder or 'the top folder'} has no row in the layer table "
                            f"({TABLE_FILE})")
            continue
        allowed = set().union(*(rules[key] for key in rows))
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                found = INCLUDE.match(line)
                if not found:
                    continue
                target = resolve(root, path, found.group(1), found.group(2), folders)
                if (target is None or target == PUBLIC_HEADER or covers(folder, target)
                        or ANYTHING in allowed or any(covers(name, target) for name in allowed)):
                    continue
                may = ", ".join(sorted(allowed)) if allowed else "nothing else of ours"
                problems.append(f"{path}:{number}: includes {target}: {' and '.join(rows)} "
                                f"may include {may} ({TABLE_FILE})")
    return problems, len(files)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(__file__), ".."),
                        help="the source tree (default: this script's)")
    root = os.path.abspath(parser.parse_args().root)
    try:
        problems, count = check(root)
    except (OSError, TableError) as error:
        print(f"check-layers: {error}", file=sys.stderr)
        return 2
    for problem in problems:
        print(problem)
    if problems:
        print(f"layers: {len(problems)} against the table in {TABLE_FILE}")
        return 1
    print(f"layers OK: {count} files")
    return 0


if __name__ == "__main__":
    sys.exit(main())
