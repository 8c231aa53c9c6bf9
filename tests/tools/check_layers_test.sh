#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
# The layering check (scripts/check-layers.py): green on this tree; on a copy
# of it with one breach of each kind planted (an include or #if against the
# tables, a result macro, a system service or backend class in portable code,
# in every kind of C and C++ file), each refused by file, line and rule, and
# what it lets through let through; on a small planted tree, the reading of
# the tables themselves.
#   check_layers_test.sh
set -u
root=$(realpath "$(dirname "$0")/../..")
check="$root/scripts/check-layers.py"
source "$(dirname "$0")/expect.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

expect 0 '^layers OK: [0-9]+ files$' python3 "$check" --root "$root"

# A copy of this tree (the files the check reads), with each line below put
# first in its file (a new file where there is none): file | line | the
# refusal that follows "file:1: ". The copy is a git work tree with nothing
# committed, so that the check reads it as it reads a checkout: every file
# that git does not ignore.
mkdir "$work/tree"
{ git -C "$root" ls-files -co --exclude-standard 2>/dev/null ||
    (cd "$root" && find . -mindepth 1 \( -name '.*' -o -name 'build*' \) -prune -o -type f -print); } |
  tar -C "$root" --ignore-failed-read -cf - -T - | tar -C "$work/tree" -xf -
git -C "$work/tree" init -q
planted=$(cat <<'EOF'
transport/hid_reader.cpp|#include "platform/linux/hid_state.h"|includes platform/linux/hid_state.h: transport may include platform, reader, sync, trace; platform/linux is a layer of its own (docs/ARCHITECTURE.md, layer table)
platform/current_platform.cpp|#include "platform/linux/system_state.h"|includes platform/linux/system_state.h: platform may include trace; platform/linux is a layer of its own
reader/command_layer.cpp|#include <termios.h>|includes <termios.h>: reader may include the standard C and C++ headers only (docs/ARCHITECTURE.md, system table)
tools/talven/talven.cpp|#include <unistd.h>|includes <unistd.h>: tools/talven may include the standard C and C++ headers only
tools/talven/command_apdu.cpp|#include "sim/simulated_card_reader.h"|includes sim/simulated_card_reader.h: tools/talven may include nothing else of ours
tools/sim/port_link.cpp|#include "tools/talven/reader_session.h"|includes tools/talven/reader_session.h: tools/sim may include sim, sync, tools/talven/arguments.h,
reader/reader_models.h|#include "platform/platform.h"|includes platform/platform.h: reader/reader_models.h may include reader/hid_models.inc, reader/reader_models.h, reader/usb_ids.h (
reader/hid_models.inc|#include "reader/status_words.h"|includes reader/status_words.h: reader/hid_models.inc may include reader/hid_models.inc,
reader/usb_ids.h|#include <vector>|includes <vector>: reader/usb_ids.h may include only <array>, <cstddef>,
platform/linux/hid.cpp|#include "platform/windows/hid_state.h"|includes platform/windows/hid_state.h: platform/linux may include platform, platform/posix, sync, trace; platform/windows is a layer of its own
platform/windows/serial.cpp|#include "platform/posix/posix_support.h"|includes platform/posix/posix_support.h: platform/windows may include platform, sync, trace; platform/posix is a layer of its own
platform/posix/files.cpp|#include <windows.h>|includes <windows.h>: platform/posix may include the standard C and C++ headers and <fcntl.h>, <sys/stat.h>, <sys/types.h>, <unistd.h>
trace/windows/output.cpp|#include "platform/windows/windows_support.h"|includes platform/windows/windows_support.h: trace may include sync
factory/create_reader.cpp|#include READER_HEADER  // which one|includes by macro READER_HEADER, which the check cannot follow: factory may include only what it spells out (docs/ARCHITECTURE.md, layer table)
reader/reader.cpp|#if defined(_WIN32)|asks about _WIN32 in #if: reader may ask about no system; what differs per system lives in a per-system folder (docs/ARCHITECTURE.md, system table)
api/entry_points.cpp|#ifdef __linux__|asks about __linux__ in #if: api may ask about no system;
pcsc/reader_slot.cpp|#  elif _MSC_VER >= 1900 /* not __APPLE__ */|asks about _MSC_VER in #if: pcsc may ask about no system;
filecard/card_image.cpp|#if 1 \\\n    && defined(__MINGW32__)|asks about __MINGW32__ in #if: filecard may ask about no system;
include/talvenreader.h|#ifndef __APPLE__|asks about __APPLE__ in #if: include may ask only about _WIN32
api/reader_manager.cpp|  return TALVEN_CLOSE_FAILED;|names TALVEN_CLOSE_FAILED: only api/result_codes.h turns results into the header's numbers
platform/posix/time.cpp|#include <sys/epoll.h>|includes <sys/epoll.h>: platform/posix may include the standard C and C++ headers and <fcntl.h>, <sys/stat.h>, <sys/types.h>, <unistd.h> (docs/ARCHITECTURE.md, system table)
tools/talven/serial_ports_posix.cpp|#include <sys/epoll.h>|includes <sys/epoll.h>: tools/talven/*_posix.cpp may include the standard C and C++ headers and <fcntl.h>, <sys/file.h>, <sys/stat.h>, <unistd.h>
transport/line_reader.cpp|#include <filesystem>|includes <filesystem>: std::filesystem in portable code: transport reaches the system through the platform seam (platform::CurrentPlatform()); only platform/linux, platform/posix, platform/windows, trace/posix, trace/windows call it (docs/ARCHITECTURE.md, Layers)
transport/serial_reader.cpp|  if (std::filesystem::exists(name)) return;|uses std::filesystem in portable code: transport reaches the system through the platform seam
reader/status_words.h|  std::this_thread::sleep_for(std::chrono::milliseconds(5));|uses std::this_thread::sleep_for/sleep_until in portable code: reader reaches
filecard/card_name.cpp|  const auto now = std::chrono::steady_clock::now();|uses a std::chrono clock in portable code: filecard reaches the system through the platform seam
platform/caller_error.h|  auto later = std::chrono::system_clock::now() + delay;|uses a std::chrono clock in portable code: platform reaches the system
reader/reader.h|  static platform::SystemPlatform direct;|names SystemPlatform, a platform backend's class: only platform/ names it; the library takes platform::CurrentPlatform() (docs/ARCHITECTURE.md, Layers)
transport/hid_framing.cpp|#if defined(_M_IX86) && TALVEN_FRAME_CHECKS|asks about _M_IX86 in #if: transport may ask about no system;
transport/line_state.cpp|#ifdef TALVEN_ON_WINDOWS|asks about TALVEN_ON_WINDOWS in #if: transport may ask about no system;
factory/create_reader.h|#elif HAVE_LINUX_HIDRAW > 0|asks about HAVE_LINUX_HIDRAW in #if: factory may ask about no system;
reader/scratch.cc|#include <termios.h>|includes <termios.h>: reader may include the standard C and C++ headers only
reader/scratch.hh|#include "api/reader_list.h"|includes api/reader_list.h: reader may include platform, trace
pcsc/scratch.cxx|#include <sys/epoll.h>|includes <sys/epoll.h>: pcsc may include the standard C and C++ headers and <ifdhandler.h>, <reader.h>
EOF
)
# Lines the check lets through: the clock where the trace reads it, a system
# or a clock named in a comment or a string, and a file git ignores.
echo '/reader/ignored.cpp' >>"$work/tree/.gitignore"
allowed=$(cat <<'EOF'
trace/trace_line.cpp|  const auto stamp = std::chrono::steady_clock::now();
reader/answer.h|  // no steady_clock, no std::filesystem, no SystemPlatform here
api/reader_list.cpp|  const char* why = "sleep_for(1) on std::filesystem::path";
reader/ignored.cpp|#include <sys/epoll.h>
EOF
)
while IFS='|' read -r file line _; do
  { printf '%b\n' "$line"; [[ ! -f "$work/tree/$file" ]] || cat "$work/tree/$file"; } >"$work/planted" &&
    mv "$work/planted" "$work/tree/$file"
done <<<"$planted"$'\n'"$allowed"
output=$(python3 "$check" --root "$work/tree" 2>&1)
status=$?
checks=$((checks + 1))
[[ $status -eq 1 ]] || fail "the planted tree: exit status $status, wanted 1: $output"
while IFS='|' read -r file line refusal; do
  checks=$((checks + 1))
  grep -qF -- "$file:1: $refusal" <<<"$output" ||
    fail "$file: '$line' is not refused as '$refusal'"
done <<<"$planted"
checks=$((checks + 1))
grep -qF -- '__APPLE__' <<<"$(grep 'pcsc/reader_slot' <<<"$output")" &&
  fail "a system named in a comment is refused: $output"
while IFS='|' read -r file line; do
  checks=$((checks + 1))
  grep -qF -- "$file:" <<<"$output" &&
    fail "$file: '$line' is refused: $(grep -F "$file:" <<<"$output")"
done <<<"$allowed"
checks=$((checks + 1))
[[ $(grep -c ':[0-9]*: ' <<<"$output") -eq $(wc -l <<<"$planted") ]] ||
  fail "the planted tree: $(wc -l <<<"$planted") lines planted, other refusals too: $output"
rm -rf "$work/tree"

# The reading of the tables, on a small tree: low <- high; high/one.h alone
# may take other/x.h, and nothing else; low takes sys/* headers; tests take
# anything.
mkdir -p "$work/docs" "$work/include" "$work/low" "$work/high" "$work/other" "$work/tests"
cat >"$work/docs/ARCHITECTURE.md" <<'EOF'
## Layers
<!-- layers:begin -->
| folder | may include |
|---|---|
| `include`, `low`, `other` | nothing else |
| `high` | `low` (a reason) |
| `high/one.h` | `other/x.h` |
| `tests` | anything |
<!-- layers:end -->

<!-- system:begin -->
| folder | may include from outside ours | may ask about in `#if` |
|---|---|---|
| `low` | `sys/*` | — |
| `tests` | anything | anything |
<!-- system:end -->
EOF
touch "$work/include/talvenreader.h" "$work/other/x.h" "$work/other/y.h"
printf '#include <vector>\n#include "low/a.h"\n#include "talvenreader.h"\n' >"$work/high/b.h"
printf '#include "other/x.h"\n' >"$work/high/one.h"
printf '#include "low/a.h"\n#include "high/b.h"\n#include "other/y.h"\n#include X\n' \
  >"$work/tests/t.cpp"
printf '#include <sys/stat.h>\n#include "a.h"\n' >"$work/low/a.h"
expect 0 '^layers OK: 7 files$' python3 "$check" --root "$work"

# Up the layers, through a relative path, in angle brackets, in an .inc file,
# the file-level row's neighbour and its own folder, and a folder the table
# does not know.
printf '// low\n#include "high/b.h"\n' >"$work/low/up.h"
printf '#include "../high/b.h"\n' >"$work/low/relative.cpp"
printf '#include <high/b.h>\n' >"$work/low/angle.inc"
printf '#include "other/x.h"\n' >"$work/high/two.h"
printf '#include "high/b.h"\n' >>"$work/high/one.h"
mkdir "$work/new" && touch "$work/new/n.c"
table='\(docs/ARCHITECTURE\.md, layer table\)'
expect 1 "low/up\.h:2: includes high/b\.h: low may include nothing else of ours $table" \
  python3 "$check" --root "$work"
expect 1 'low/relative\.cpp:1: includes high/b\.h' python3 "$check" --root "$work"
expect 1 'low/angle\.inc:1: includes high/b\.h' python3 "$check" --root "$work"
expect 1 "high/two\.h:1: includes other/x\.h: high may include low $table" \
  python3 "$check" --root "$work"
expect 1 "high/one\.h:2: includes high/b\.h: high/one\.h may include other/x\.h $table" \
  python3 "$check" --root "$work"
expect 1 'new/n\.c: new has no row in the layer table' python3 "$check" --root "$work"
expect 1 '^layers: 6 against the tables' python3 "$check" --root "$work"

# A table that names what is not there is stale; so is a folder named in a
# cell without a row of its own; a file without the tables is no check.
sed -i 's/`other`/`others`/' "$work/docs/ARCHITECTURE.md"
expect 1 'the layer table names others, which is not there' python3 "$check" --root "$work"
sed -i 's/(a reason)/`new`/' "$work/docs/ARCHITECTURE.md"
expect 1 'the row of high names the folder new, which has no row of its own' \
  python3 "$check" --root "$work"
sed -i 's/`sys\/\*`/sys/' "$work/docs/ARCHITECTURE.md"
expect 2 "'sys' is not one of anything, only, -, nor a name in \`code\`" \
  python3 "$check" --root "$work"
printf '## Layers\n' >"$work/docs/ARCHITECTURE.md"
expect 2 'no <!-- layers:begin --> \.\.\. <!-- layers:end --> table' python3 "$check" --root "$work"

finish
