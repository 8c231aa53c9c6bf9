#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
# scripts/release.sh in a clone of the checkout (with the release script of
# the working tree): it refuses a checkout that is not clean or not at the tag
# v<version>, and its source tarball is the same bytes on every run, whatever
# the clock, the user's tar.umask or the gzip header would bring. The whole
# release (Windows and Debian builds) is not run here.
#   release_test.sh SOURCE_DIR VERSION
set -u
source_dir=$1 version=$2
source "$(dirname "$0")/expect.sh"
git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1 ||
  { echo "SKIPPED: $source_dir is not a git checkout"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
repo=$work/repo
export GIT_AUTHOR_NAME=test GIT_AUTHOR_EMAIL=test@example.org
export GIT_COMMITTER_NAME=test GIT_COMMITTER_EMAIL=test@example.org
git clone -q "$source_dir" "$repo" || { fail "git clone failed"; finish; exit 1; }
cp "$source_dir/scripts/release.sh" "$repo/scripts/release.sh"
git -C "$repo" add scripts/release.sh
git -C "$repo" commit -qm "the release script under test" >/dev/null
release=$repo/scripts/release.sh

# The refusals, each from a state of the clone: how to make it | what is said.
while IFS='|' read -r setup pattern; do
  (cd "$repo" && eval "$setup")
  expect 1 "$pattern" "$release" "$work/refused"
  git -C "$repo" reset -q --hard
  git -C "$repo" clean -qfd
  git -C "$repo" tag -l | xargs -r git -C "$repo" tag -d >/dev/null
done <<CASES
true|HEAD has no tag \\(want v$version\\)
git tag v0.0.1|HEAD is tagged v0.0.1, but project\\(\\) says $version
git tag v$version && echo more >>README.md|has changes or files git does not track
git tag v$version && touch stray-file|has changes or files git does not track
CASES
[[ ! -e $work/refused || -z $(ls -A "$work/refused") ]] || fail "a refused release wrote files"

# The tarball, twice: the second time a year later, with another tar.umask.
git -C "$repo" tag "v$version"
name=talvenreader-$version
"$release" --tarball "$work/one" >/dev/null || fail "release.sh --tarball failed"
git -C "$repo" config tar.umask 0
later=()
command -v faketime >/dev/null && later=(faketime -f +365d)
"${later[@]}" "$release" --tarball "$work/two" >/dev/null || fail "release.sh --tarball failed (2)"
cmp -s "$work/one/$name.tar.gz" "$work/two/$name.tar.gz" ||
  fail "two runs made different tarballs${later:+ (the second under faketime)}"
cmp -s "$work/one/$name.tar.gz" "$work/one/talvenreader_$version.orig.tar.gz" ||
  fail "the .orig.tar.gz is not the same bytes as $name.tar.gz"

# What it holds: every file git tracks, below talvenreader-<version>/, each
# with the commit's time; and a gzip header without a name or a time.
git -C "$repo" ls-files >"$work/tracked"
python3 - "$work/one/$name.tar.gz" "$name" "$(git -C "$repo" log -1 --format=%ct)" \
  "$work/tracked" <<'PYTHON' || fail "the tarball's contents (above)"
import sys, tarfile
path, name, commit_time, tracked_list = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
with open(path, "rb") as raw:
    header = raw.read(10)
problems = []
if header[3] & 0x08 or header[4:8] != b"\0\0\0\0":
    problems.append("the gzip header holds a file name or a time")
with tarfile.open(path) as tar:
    members = tar.getmembers()
files = {m.name for m in members if not m.isdir()}
with open(tracked_list) as listing:
    tracked = {f"{name}/{line}" for line in listing.read().splitlines() if line}
if files != tracked:
    problems.append(f"not as git tracks: extra {sorted(files - tracked)[:5]}, "
                    f"missing {sorted(tracked - files)[:5]}")
times = {m.mtime for m in members}
if times != {commit_time}:
    problems.append(f"times {sorted(times)[:3]}, not the commit's {commit_time}")
for problem in problems:
    print("FAIL:", problem)
sys.exit(1 if problems else 0)
PYTHON
finish
