#!/usr/bin/env bash
# Makes the Debian package with cpack, unpacks it into a temporary folder
# (dpkg-deb -x, no installing) and runs the tools from there: the packaged
# talven finds the packaged library through its RUNPATH. Checks the files the
# package must hold and that it names its dependencies.
#   deb_package_test.sh BUILD_DIR
set -u
build=$1
source "$(dirname "$0")/expect.sh"
for tool in cpack dpkg-deb dpkg-shlibdeps file; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed (dpkg-dev, file)"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 || {
  fail "cpack failed"
  cat "$work/cpack.log"
  finish
  exit
}
deb=$(find "$work/out" -maxdepth 1 -name '*.deb' -print -quit)
[[ -n $deb ]] || { fail "cpack made no .deb"; finish; exit; }
echo "package: ${deb##*/}"

info=$(dpkg-deb --info "$deb")
grep -q '^ Depends: .*libc6' <<<"$info" || fail "dpkg-deb --info names no dependencies: $info"
grep -q '^ Package: talvenreader$' <<<"$info" || fail "package name: $info"

root=$work/root
dpkg-deb -x "$deb" "$root"
lib=$(find "$root" -name 'libTalvenReader.so.*.*.*' -print -quit)
[[ -n $lib ]] || fail "no libTalvenReader.so.X.Y.Z in the package"
for file in usr/include/talvenreader.h usr/bin/talven usr/bin/talven-sim; do
  [[ -f $root/$file ]] || fail "not in the package: $file"
done
[[ -n $(find "$root" -name TalvenReaderConfig.cmake) ]] || fail "no CMake package file"
[[ -n $(find "$root" -name talvenreader.pc) ]] || fail "no pkg-config file"
[[ -L $(dirname "$lib")/libTalvenReader.so.1 ]] || fail "no SONAME link libTalvenReader.so.1"
# The man pages, where the build made them.
if [[ -f $build/man/talven.1 ]]; then
  for page in talven.1 talven-sim.1; do
    [[ -f $root/usr/share/man/man1/$page ]] || fail "not in the package: usr/share/man/man1/$page"
  done
fi
# Plug and play: the udev rules, and where the driver is built, its USB bundle
# in pcscd's driver folder.
[[ -f $root/usr/lib/udev/rules.d/60-talvenreader.rules ]] ||
  fail "not in the package: usr/lib/udev/rules.d/60-talvenreader.rules"
if [[ -f $build/pcsc/libifd-talven.so ]]; then
  drivers=$root$(pkg-config --variable=usbdropdir libpcsclite 2>/dev/null || echo /usr/lib/pcsc/drivers)
  for file in serial/libifd-talven.so ifd-talven.bundle/Contents/Info.plist \
    ifd-talven.bundle/Contents/Linux/libifd-talven.so; do
    [[ -f $drivers/$file ]] || fail "not in the package: ${drivers#"$root"}/$file"
  done
fi

unset LD_LIBRARY_PATH
expect 0 '^85E813540F0AB405' "$root/usr/bin/talven" des encrypt 133457799BBCDFF1 0123456789ABCDEF
expect 0 '"COM1" +undetermined \(500\)' "$root/usr/bin/talven" status COM1
# The library it loaded is the packaged one.
if command -v ldd >/dev/null; then
  ldd "$root/usr/bin/talven" | grep -q "$root/.*libTalvenReader.so.1" ||
    fail "talven does not load the packaged library: $(ldd "$root/usr/bin/talven")"
fi
finish
