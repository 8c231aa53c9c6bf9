#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
# Makes a release of the version in project() of CMakeLists.txt, from a clean
# checkout at its tag v<version> (it refuses anything else):
#   talvenreader-<version>.tar.gz            the source, reproducible: the same
#                                            commit gives the same bytes
#   talvenreader_<version>.orig.tar.gz       the same bytes, under Debian's name
#   TalvenReader-<version>-win32.zip         scripts/package-windows.sh, and
#   TalvenReader-<version>-win64.zip         the same for the 64-bit DLL
#   the Debian packages                      dpkg-buildpackage, in a copy
#   SHA256SUMS                               of all of the above
# The Windows zips and the Debian packages are built from the tarball, so the
# tarball is proven to build.
#   scripts/release.sh [OUT_DIR]             the whole release (default: build/release)
#   scripts/release.sh --tarball OUT_DIR     the source tarballs of HEAD alone, no checks
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

tarball_only=false
if [[ ${1:-} == --tarball ]]; then
  tarball_only=true
  shift
  [[ $# -eq 1 ]] || { echo "usage: release.sh --tarball OUT_DIR" >&2; exit 2; }
fi
out=$(mkdir -p "${1:-$root/build/release}" && cd "${1:-$root/build/release}" && pwd)

version=$(sed -n 's/^project(TalvenReader VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[[ -n $version ]] || { echo "release.sh: no version in project() of CMakeLists.txt" >&2; exit 1; }
name=talvenreader-$version

refuse() {
  echo "release.sh: $*; not releasing" >&2
  exit 1
}

# The source tarball: git archive of HEAD (every file's time is the commit's,
# the mode bits fixed whatever the user's tar.umask), compressed without a
# name or a time in the gzip header.
make_tarball() {
  git -c tar.umask=0022 archive --format=tar --prefix="$name/" HEAD | gzip -n -9 >"$out/$name.tar.gz"
  cp "$out/$name.tar.gz" "$out/talvenreader_$version.orig.tar.gz"
}

if $tarball_only; then
  make_tarball
  echo "$out/$name.tar.gz"
  exit 0
fi

[[ -z $(git status --porcelain --untracked-files=normal) ]] ||
  refuse "the checkout has changes or files git does not track (git status)"
tag=$(git describe --exact-match --tags HEAD 2>/dev/null) || refuse "HEAD has no tag (want v$version)"
[[ $tag == "v$version" ]] || refuse "HEAD is tagged $tag, but project() says $version (want v$version)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== source tarball"
make_tarball
artefacts=("$name.tar.gz" "talvenreader_$version.orig.tar.gz")

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

# The Windows zips, 32-bit and 64-bit DLL, each built from the tarball.
for bits in 32 64; do
  toolchain=$([[ $bits == 32 ]] && echo mingw-i686 || echo mingw-x86_64)
  echo "== Windows zip (${bits}-bit DLL), built from the tarball"
  mkdir "$work/win$bits"
  tar -xzf "$out/$name.tar.gz" -C "$work/win$bits"
  cmake -S "$work/win$bits/$name" -B "$work/win$bits/build" "${generator[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$work/win$bits/$name/cmake/$toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DTALVEN_TESTS=OFF -DTALVEN_BENCH=OFF >/dev/null
  cmake --build "$work/win$bits/build" -j "$(nproc)" >/dev/null
  zip=$("$work/win$bits/$name/scripts/package-windows.sh" "$work/win$bits/build" "$out")
  artefacts+=("$(basename "$zip")")
done

echo "== Debian packages, built from the tarball"
mkdir "$work/deb"
tar -xzf "$out/$name.tar.gz" -C "$work/deb"
cp "$out/talvenreader_$version.orig.tar.gz" "$work/deb/"
(cd "$work/deb/$name" && dpkg-buildpackage -us -uc) >"$work/deb.log" 2>&1 || {
  tail -n 40 "$work/deb.log" >&2
  refuse "dpkg-buildpackage failed"
}
for file in "$work"/deb/*; do
  [[ -f $file && $file != *.orig.tar.gz ]] || continue
  cp "$file" "$out/"
  artefacts+=("$(basename "$file")")
done

echo "== SHA256SUMS"
(cd "$out" && sha256sum "${artefacts[@]}" >SHA256SUMS)
cat "$out/SHA256SUMS"
