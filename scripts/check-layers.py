#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
"""Fails on any #include or system test in #if that the layer tables do not allow.

The tables are the two in docs/ARCHITECTURE.md, under "Layers":

  <!-- layers:begin --> | folder | may include | <!-- layers:end -->
      what of ours each file may include;
  <!-- system:begin --> | folder | headers | #if | <!-- system:end -->
      which headers from outside ours it may include beyond the standard C and
      C++ ones, and which systems it may ask about in #if.

A row's first cell names folders, files, or patterns (`tools/talven/*_posix.cpp`);
each file obeys the most specific row of each table that names it: its own
name, then a pattern, then the deepest folder. Names in the cells are written
as code; the words outside code are keywords (anything, nothing else, only, -),
and text in parentheses is a reason for the reader. ARCHITECTURE.md's prose
beside the tables says the rest. Every C and C++ file (SOURCE_SUFFIXES) that
git tracks or would track (tracked, and untracked but not ignored: git
ls-files --cached --others --exclude-standard; every file but those under
build* and dot-folders where git cannot tell) is read; no build is needed.

  scripts/check-layers.py [--root DIR]

It also holds the library and the PC/SC driver to one place for the public
header's result numbers (TALVEN_SW_*, TALVEN_CLOSE_*, TALVEN_STATUS_*,
TALVEN_READER_*): api/result_codes.h; and the library's portable code (its
folders but the per-system ones, SYSTEM_FOLDERS) to the platform seam for what
the system does: no std::filesystem, no sleep_for or sleep_until, no clock
(but the trace's, CLOCK_READERS), and no backend class (BACKEND_CLASSES)
named outside platform/.

Prints file:line and the rule for each include or test against the tables, and
exits 1; exits 0 with a one-line summary when there is none; 2 when the tables
cannot be read.
"""

import argparse
import fnmatch
import os
import re
import subprocess
import sys

TABLE_FILE = "docs/ARCHITECTURE.md"
LAYERS = ("<!-- layers:begin -->", "<!-- layers:end -->")
SYSTEM = ("<!-- system:begin -->", "<!-- system:end -->")
PUBLIC_HEADER = "include/talvenreader.h"
SOURCE_SUFFIXES = (".h", ".hh", ".hpp", ".hxx", ".c", ".cc", ".cpp", ".cxx", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include(?:_next)?\b\s*(.*)')
NAMED = re.compile(r'([<"])([^>"]+)[>"]')
CONDITION = re.compile(r'^\s*#\s*(?:if|ifdef|ifndef|elif|elifdef|elifndef)\b(.*)')
IDENTIFIER = re.compile(r'[A-Za-z_]\w*')

# The headers of the C++ standard library (C++26 included) and of standard C
# (C23); any file may include these.
STANDARD_HEADERS = frozenset("""
    algorithm any array atomic barrier bit bitset cassert ccomplex cctype cerrno
    cfenv cfloat charconv chrono cinttypes ciso646 climits clocale cmath codecvt
    compare complex concepts condition_variable contracts coroutine csetjmp
    csignal cstdalign cstdarg cstdbool cstddef cstdint cstdio cstdlib cstring
    ctgmath ctime cuchar cwchar cwctype debugging deque exception execution
    expected filesystem flat_map flat_set format forward_list fstream functional
    future generator hazard_pointer hive initializer_list inplace_vector iomanip
    ios iosfwd iostream istream iterator latch limits linalg list locale map
    mdspan memory memory_resource mutex new numbers numeric optional ostream
    print queue random ranges ratio rcu regex scoped_allocator semaphore set
    shared_mutex simd source_location span spanstream sstream stack stacktrace
    stdexcept stdfloat stop_token streambuf string string_view strstream
    syncstream system_error text_encoding thread tuple type_traits typeindex
    typeinfo unordered_map unordered_set utility valarray variant vector version
    assert.h complex.h ctype.h errno.h fenv.h float.h inttypes.h iso646.h
    limits.h locale.h math.h setjmp.h signal.h stdalign.h stdarg.h stdatomic.h
    stdbit.h stdbool.h stdckdint.h stddef.h stdint.h stdio.h stdlib.h
    stdnoreturn.h string.h tgmath.h threads.h time.h uchar.h wchar.h wctype.h
    """.split())

# What names the system, its C library or its compiler for one system: a
# file that asks about these in #if is per-system code.
SYSTEM_MACROS = frozenset("""
    _WIN32 _WIN64 WIN32 WIN64 __WIN32__ __WINDOWS__ _WINDOWS __CYGWIN__
    __CYGWIN32__ __MINGW32__ __MINGW64__ _MSC_VER _MSC_FULL_VER WINAPI_FAMILY
    _WIN32_WINNT WINVER NTDDI_VERSION
    __linux__ __linux linux __gnu_linux__ __ANDROID__
    __APPLE__ __MACH__ TARGET_OS_MAC TARGET_OS_OSX TARGET_OS_IPHONE
    __unix__ __unix unix __FreeBSD__ __NetBSD__ __OpenBSD__ __DragonFly__
    __sun __sun__ __HAIKU__ _AIX __hpux __QNX__ __EMSCRIPTEN__
    __GLIBC__ __GLIBC_MINOR__ __GNU_LIBRARY__ __UCLIBC__ __BIONIC__
    _POSIX_VERSION _POSIX_C_SOURCE _XOPEN_SOURCE _GNU_SOURCE __has_include
    _M_IX86 _M_X64 _M_AMD64 _M_ARM _M_ARM64 _M_IA64 __i386__ __i386 i386
    __x86_64__ __x86_64 __amd64__ __amd64 __aarch64__ __arm__ __arm64__
    __powerpc__ __ppc64__ __riscv __mips__ __s390x__ __ILP32__ __LP64__ _LP64
    __SIZEOF_POINTER__ __SIZEOF_LONG__ __BYTE_ORDER__ _WIN32_WCE
    """.split())

# A macro of ours (CMake defines none today) that stands for a system or a
# machine counts as one of SYSTEM_MACROS: any macro with one of these words
# between its underscores (TALVEN_ON_WINDOWS, HAVE_LINUX_HIDRAW, BUILD_X86).
SYSTEM_WORDS = frozenset("""
    WIN WIN32 WIN64 WINDOWS MINGW MINGW32 MINGW64 MSVC CYGWIN LINUX GLIBC ANDROID
    POSIX UNIX APPLE MACOS OSX DARWIN BSD FREEBSD NETBSD OPENBSD
    X86 X64 X86_64 I386 I686 IX86 AMD64 ARM ARM64 AARCH64
    """.split())

# Settings that a per-system file gives a system's headers before it includes
# them; they name a system but do not ask which one it is.
HEADER_SETTINGS = frozenset({"WIN32_LEAN_AND_MEAN", "VC_EXTRALEAN", "NOMINMAX"})


def is_system_macro(name):
    if name in HEADER_SETTINGS:
        return False
    return name in SYSTEM_MACROS or any(
        word in SYSTEM_WORDS for word in name.upper().strip("_").split("_"))

ANYTHING = "anything"
# The header's result numbers: the library and the driver name them in one
# file only, where their typed results become those numbers.
RESULT_NUMBER = re.compile(r"\bTALVEN_(?:SW|CLOSE|STATUS|READER)_\w+")
RESULT_HOME = "api/result_codes.h"
RESULT_FOLDERS = ("api", "factory", "reader", "transport", "filecard", "platform", "pcsc",
                  "trace", "crypto", "sync")
# The library and the PC/SC driver, which links the same code.
LIBRARY_FOLDERS = RESULT_FOLDERS
# The library's per-system folders: the only ones that call the system. The
# rest of the library is portable and reaches the system through the seam.
SYSTEM_FOLDERS = ("platform/linux", "platform/posix", "platform/windows", "trace/posix",
                  "trace/windows")
SEAM = "platform"
# The classes of the backends, which only platform/ names; the rest of the
# library takes the platform in force (platform::CurrentPlatform()).
BACKEND_CLASSES = ("SystemPlatform",)
# Portable code that reads the clock itself: the trace stamps its lines and
# times its events without the seam, so that tracing a platform call does not
# call the platform again.
CLOCK_READERS = ("trace",)
# What portable code of the library leaves to the platform seam: name pattern,
# what it is, and the folders allowed it anyway.
SYSTEM_SERVICES = (
    (re.compile(r"\bfilesystem\s*::|\bstd\s*::\s*filesystem\b"), "std::filesystem", ()),
    (re.compile(r"\bsleep_(?:for|until)\b"), "std::this_thread::sleep_for/sleep_until", ()),
    (re.compile(r"\b(?:system|steady|high_resolution|utc|tai|gps|file)_clock\b"),
     "a std::chrono clock", CLOCK_READERS),
)
PORTABLE_HEADERS = {"filesystem": "std::filesystem"}


class TableError(Exception):
    pass


class Row:
    """What the rows that name one folder, file or pattern give it, added up."""

    def __init__(self):
        self.anything = False  # layers: anything of ours; system: any header
        self.names = set()  # layers: what of ours; system: headers beyond the standard
        self.standard = False  # system: the standard headers (unless only ...)
        self.any_test = False  # system: any system in #if
        self.tests = set()  # system: the macros it may ask about in #if


def table_rows(text, markers, width):
    """(line number, cells) of each row of the marked table but its heading."""
    begin, end = markers
    if begin not in text or end not in text:
        raise TableError(f"no {begin} ... {end} table")
    first = text[:text.index(begin)].count("\n") + 1
    body = text.split(begin, 1)[1].split(end, 1)[0]
    rows = []
    for number, line in enumerate(body.splitlines(), first):
        line = line.strip()
        if not line.startswith("|"):
            continue
        cells = [part.strip() for part in line.strip("|").split("|")]
        if len(cells) != width:
            raise TableError(f"{TABLE_FILE}:{number}: wants {width} cells: {line}")
        if set(cells[0]) <= set("-: ") or cells[0].lower() == "folder":
            continue  # the heading and its rule
        rows.append((number, cells))
    if not rows:
        raise TableError(f"the {begin} table has no rows")
    return rows


def cell(text, number, keywords):
    """(keyword or None, names) of a cell: names in code, a reason in parentheses."""
    while True:
        bare = re.sub(r"\([^()]*\)", " ", text)
        if bare == text:
            break
        text = bare
    names = [name.strip().strip("/") for name in re.findall(r"`([^`]+)`", text)]
    words = " ".join(re.sub(r"`[^`]*`", " ", text).replace(",", " ").split()).lower()
    words = {"\u2014": "-"}.get(words, words)
    if words and words not in keywords:
        raise TableError(f"{TABLE_FILE}:{number}: '{words}' is not one of "
                         f"{', '.join(keywords)}, nor a name in `code`")
    if not names and words in ("", "only"):
        raise TableError(f"{TABLE_FILE}:{number}: a cell names nothing: {text}")
    if names and words not in ("", "only"):
        raise TableError(f"{TABLE_FILE}:{number}: '{words}' with names: {text}")
    return words or None, names


def parse_tables(text):
    """({key: Row} of the layer table, {key: Row} of the system table)."""
    layers = {}
    for number, cells in table_rows(text, LAYERS, 2):
        _, keys = cell(cells[0], number, ())
        keyword, names = cell(cells[1], number, (ANYTHING, "nothing else", "-"))
        for key in keys:
            row = layers.setdefault(key, Row())
            row.anything |= keyword == ANYTHING
            row.names.update(names)
    system = {}
    for number, cells in table_rows(text, SYSTEM, 3):
        _, keys = cell(cells[0], number, ())
        keyword, headers = cell(cells[1], number, (ANYTHING, "only", "-"))
        asks, tests = cell(cells[2], number, (ANYTHING, "-"))
        for name in tests:
            if not is_system_macro(name):
                raise TableError(f"{TABLE_FILE}:{number}: {name} is not a system macro "
                                 "that the check knows (SYSTEM_MACROS in check-layers.py)")
        for key in keys:
            row = system.setdefault(key, Row())
            row.anything |= keyword == ANYTHING
            row.standard |= keyword != "only"
            row.names.update(headers)
            row.any_test |= asks == ANYTHING
            row.tests.update(tests)
    return layers, system


def is_pattern(key):
    return "*" in key


def names_file(key, path, folders):
    """How specifically `key` names `path`: None, or a rank; higher is more specific."""
    if key == path:
        return (2, 0)
    if is_pattern(key):
        if os.path.dirname(key) == os.path.dirname(path) and fnmatch.fnmatchcase(path, key):
            return (1, 0)
        return None
    if key in folders and path.startswith(key + "/"):
        return (0, key.count("/"))
    return None


def governing(rows, path, folders):
    """The key of the most specific row that names `path` (None when none does)."""
    ranked = sorted(((rank, key) for key in rows
                     if (rank := names_file(key, path, folders)) is not None), reverse=True)
    if len(ranked) > 1 and ranked[0][0] == ranked[1][0]:
        raise TableError(f"{TABLE_FILE}: {ranked[0][1]} and {ranked[1][1]} both name {path}")
    return ranked[0][1] if ranked else None


def layer_of(layers, path, folders):
    """The folder row whose layer `path` is in: the deepest that holds it."""
    holders = [key for key in layers if key in folders and path.startswith(key + "/")]
    return max(holders, key=lambda key: key.count("/")) if holders else None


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


def stale(root, layers, system, files, folders):
    """What the tables name that is not there, or that a cell cannot mean."""
    problems = []
    for table, named in (("layer", set(layers).union(*(row.names for row in layers.values()))),
                         ("system", set(system))):
        for name in sorted(named):
            there = (any(names_file(name, path, folders) for path in files) if is_pattern(name)
                     else os.path.exists(os.path.join(root, name)))
            if not there:
                problems.append(f"{TABLE_FILE}: the {table} table names {name}, "
                                "which is not there")
    for folder in SYSTEM_FOLDERS + CLOCK_READERS + (SEAM,):
        top = folder.split("/", 1)[0]  # a tree without the library has none of them
        there = os.path.isdir(os.path.join(root, folder))
        if os.path.isdir(os.path.join(root, top)) and not there:
            problems.append(f"check-layers.py names the folder {folder}, which is not there")
    for key, row in sorted(layers.items()):
        for name in sorted(row.names):
            if name in folders and name not in layers:
                problems.append(f"{TABLE_FILE}: the row of {key} names the folder {name}, "
                                "which has no row of its own")
    return problems


def includes_allowed(layers, key, folders, target):
    """Whether a file under the layer row `key` may include `target`."""
    row = layers[key]
    if row.anything:
        return True
    if key in folders:  # a folder's row: its own layer and the public header too
        if target == PUBLIC_HEADER or layer_of(layers, target, folders) == key:
            return True
    for name in row.names:
        if name in folders:
            if layer_of(layers, target, folders) == name:
                return True
        elif names_file(name, target, folders):
            return True
    return False


def may_include(layers, key, folders):
    row = layers[key]
    names = ", ".join(sorted(row.names))
    if key in folders:
        return names or "nothing else of ours"
    return names or "nothing of ours"


def header_allowed(row, header):
    if row is None:
        return header in STANDARD_HEADERS
    if row.anything or (row.standard and header in STANDARD_HEADERS):
        return True
    return any(fnmatch.fnmatchcase(header, name) for name in row.names)


def headers_rule(who, row):
    if row is None or (row.standard and not row.names):
        return f"{who} may include the standard C and C++ headers only"
    listed = ", ".join(f"<{name}>" for name in sorted(row.names))
    if not row.standard:
        return f"{who} may include only {listed}"
    return f"{who} may include the standard C and C++ headers and {listed}"


def directive(lines, index):
    """The directive at lines[index] with its continuation lines, without comments."""
    text = lines[index]
    while text.rstrip().endswith("\\") and index + 1 < len(lines):
        index += 1
        text = text.rstrip()[:-1] + " " + lines[index]
    text = re.sub(r"/\*.*?\*/", " ", text)
    text = re.sub(r'"(?:\\.|[^"\\])*"' + r"|'(?:\\.|[^'\\])*'", " ", text)
    return text.split("//", 1)[0]


def in_folder(path, folder):
    return path.startswith(folder + "/")


def is_portable(path):
    """Whether `path` is the library's portable code (not a per-system folder's)."""
    return (path.split("/", 1)[0] in LIBRARY_FOLDERS
            and not any(in_folder(path, folder) for folder in SYSTEM_FOLDERS))


def portable_rule(path, what):
    return (f"{what} in portable code: {path.split('/', 1)[0]} reaches the system through "
            f"the platform seam (platform::CurrentPlatform()); only "
            f"{', '.join(SYSTEM_FOLDERS)} call it ({TABLE_FILE}, Layers)")


def code_only(lines):
    """The lines with comments and string and character literals blanked."""
    blanked, in_comment = [], False
    token = re.compile(r'/\*|\*/|//|"(?:\\.|[^"\\])*"|\'(?:\\.|[^\'\\])*\'')
    for line in lines:
        out, at = [], 0
        for found in token.finditer(line):
            if found.start() < at:
                continue
            text = found.group(0)
            if in_comment:
                if text == "*/":
                    in_comment, at = False, found.end()
                continue
            out.append(line[at:found.start()])
            at = found.end()
            if text == "//":
                at = len(line)
                break
            if text == "/*":
                in_comment = True
        if not in_comment:
            out.append(line[at:])
        blanked.append(" ".join(out))
    return blanked


def portable_code(path, lines):
    """What the library's portable code takes from the system past the seam."""
    library = path.split("/", 1)[0] in LIBRARY_FOLDERS
    if not library:
        return []
    portable = is_portable(path)
    problems = []
    for index, line in enumerate(code_only(lines)):
        where = f"{path}:{index + 1}"
        if not in_folder(path, SEAM):
            for name in BACKEND_CLASSES:
                if re.search(rf"\b{name}\b", line):
                    problems.append(f"{where}: names {name}, a platform backend's class: only "
                                    f"{SEAM}/ names it; the library takes "
                                    f"platform::CurrentPlatform() ({TABLE_FILE}, Layers)")
        if not portable:
            continue
        for pattern, what, allowed in SYSTEM_SERVICES:
            if pattern.search(line) and not any(in_folder(path, f) for f in allowed):
                problems.append(f"{where}: uses {portable_rule(path, what)}")
    return problems


def check_file(root, path, layers, system, folders, tops):
    problems = []
    key = governing(layers, path, folders)
    if key is None:
        top = path.split("/", 1)[0] if "/" in path else "the top folder"
        return [f"{path}: {top} has no row in the layer table ({TABLE_FILE})"]
    own = governing(system, path, folders)
    sys_row = system[own] if own else None
    sys_who = own or layer_of(layers, path, folders) or key
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
        lines = source.read().splitlines()
    numbers_checked = path != RESULT_HOME and path.split("/", 1)[0] in RESULT_FOLDERS
    problems += portable_code(path, lines)
    for index, line in enumerate(lines):
        where = f"{path}:{index + 1}"
        number = RESULT_NUMBER.search(line) if numbers_checked else None
        if number:
            problems.append(f"{where}: names {number.group(0)}: only {RESULT_HOME} turns "
                            f"results into the header's numbers ({TABLE_FILE})")
        included = INCLUDE.match(line)
        if included:
            found = NAMED.match(included.group(1).strip())
            if not found:
                if not (layers[key].anything and sys_row and sys_row.anything):
                    spelled = included.group(1).split("//", 1)[0].strip()
                    problems.append(f"{where}: includes by macro {spelled}, which the check "
                                    f"cannot follow: {key} may include only what it spells "
                                    f"out ({TABLE_FILE}, layer table)")
                continue
            target = resolve(root, path, found.group(1), found.group(2), tops)
            if target is None:
                header = os.path.normpath(found.group(2))
                if header in PORTABLE_HEADERS and is_portable(path):
                    rule = portable_rule(path, PORTABLE_HEADERS[header])
                    problems.append(f"{where}: includes <{header}>: {rule}")
                elif not header_allowed(sys_row, header):
                    rule = headers_rule(sys_who, sys_row)
                    problems.append(f"{where}: includes <{header}>: {rule} "
                                    f"({TABLE_FILE}, system table)")
            elif not includes_allowed(layers, key, folders, target):
                note = ""
                layer = layer_of(layers, target, folders)
                if layer and any(layer.startswith(name + "/")
                                 for name in layers[key].names | {key}):
                    note = f"; {layer} is a layer of its own"
                problems.append(f"{where}: includes {target}: {key} may include "
                                f"{may_include(layers, key, folders)}{note} "
                                f"({TABLE_FILE}, layer table)")
            continue
        if CONDITION.match(line) and not (sys_row and sys_row.any_test):
            asked = sorted({name for name in IDENTIFIER.findall(directive(lines, index))
                            if is_system_macro(name)} - (sys_row.tests if sys_row else set()))
            for name in asked:
                allowed = ", ".join(sorted(sys_row.tests)) if sys_row and sys_row.tests else ""
                rule = (f"{sys_who} may ask only about {allowed}" if allowed
                        else f"{sys_who} may ask about no system; what differs per system "
                        "lives in a per-system folder")
                problems.append(f"{where}: asks about {name} in #if: {rule} "
                                f"({TABLE_FILE}, system table)")
    return problems


def check(root):
    with open(os.path.join(root, TABLE_FILE), encoding="utf-8") as table:
        layers, system = parse_tables(table.read())
    files = source_files(root)
    named = set(layers) | set(system) | set().union(*(row.names for row in layers.values()))
    folders = {name for name in named if os.path.isdir(os.path.join(root, name))}
    problems = stale(root, layers, system, files, folders)
    tops = top_folders(root)
    for path in files:
        problems += check_file(root, path, layers, system, folders, tops)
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
        print(f"layers: {len(problems)} against the tables in {TABLE_FILE}")
        return 1
    print(f"layers OK: {count} files")
    return 0


if __name__ == "__main__":
    sys.exit(main())
