#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
"""Reads the version resource (VERSIONINFO) of built Windows files with
pefile and holds it to project()'s version: the fixed file and product
versions, and the strings that Explorer shows.
  version_resource_test.py VERSION FILE..."""
import os
import sys

try:
    import pefile
except ImportError:
    print("SKIPPED: pefile is not installed (Debian: python3-pefile)")
    sys.exit(77)


def resource(path):
    """The fixed part as (file version, product version) tuples, and the strings."""
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(
        directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    if not hasattr(pe, "VS_FIXEDFILEINFO"):
        return None, {}
    fixed = pe.VS_FIXEDFILEINFO[0]

    def parts(ms, ls):
        return (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)

    versions = (parts(fixed.FileVersionMS, fixed.FileVersionLS),
                parts(fixed.ProductVersionMS, fixed.ProductVersionLS))
    strings = {}
    for info in getattr(pe, "FileInfo", []):
        for entry in info:
            for table in getattr(entry, "StringTable", []):
                for key, value in table.entries.items():
                    strings[key.decode()] = value.decode()
    return versions, strings


def main():
    version, files = sys.argv[1], sys.argv[2:]
    numbers = tuple(int(part) for part in version.split(".")) + (0,)
    failures = []
    for path in files:
        name = os.path.basename(path)
        versions, strings = resource(path)
        if versions is None:
            failures.append(f"{name}: no version resource")
            continue
        want = {
            "FileVersion": version,
            "ProductVersion": version,
            "ProductName": "TalvenReader",
            "OriginalFilename": name,
            "CompanyName": "The TalvenReader developers",
            "LegalCopyright": "Copyright 2026 The TalvenReader developers",
            "License": "BSD-3-Clause",
        }
        for key, value in want.items():
            if strings.get(key) != value:
                failures.append(f"{name}: {key} is {strings.get(key)!r}, not {value!r}")
        for what, got in zip(("fixed file version", "fixed product version"), versions):
            if got != numbers:
                failures.append(f"{name}: {what} is {got}, not {numbers}")
        print(f"{name}: {strings.get('FileVersion')} {strings.get('LegalCopyright')}")
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
