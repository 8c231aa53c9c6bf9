#!/usr/bin/env bash
# The layering check (scripts/check-layers.py): green on this tree, and on a
# small planted tree it names each include against the table by file and line.
#   check_layers_test.sh
set -u
root=$(realpath "$(dirname "$0")/../..")
check="$root/scripts/check-layers.py"
source "$(dirname "$0")/expect.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

expect 0 '^layers OK: [0-9]+ files$' python3 "$check" --root "$root"

# low <- high; high/one.h alone may take other/x.h; tests take anything.
mkdir -p "$work/docs" "$work/include" "$work/low" "$work/high" "$work/other" "$work/tests"
cat >"$work/docs/ARCHITECTURE.md" <<'EOF'
## Layers
<!-- layers:begin -->
| folder | may include |
|---|---|
| `include`, `low`, `other` | nothing else |
| `high` | `low` |
| `high/one.h` | `other/x.h` |
| `tests` | anything |
<!-- layers:end -->
EOF
touch "$work/include/talvenreader.h" "$work/other/x.h" "$work/other/y.h"
printf '#include <vector>\n#include "low/a.h"\n#include "talvenreader.h"\n' >"$work/high/b.h"
printf '#include "other/x.h"\n' >"$work/high/one.h"
printf '#include "low/a.h"\n#include "high/b.h"\n#include "other/y.h"\n' >"$work/tests/t.cpp"
printf '#include <sys/stat.h>\n#include "a.h"\n' >"$work/low/a.h"
expect 0 '^layers OK: 7 files$' python3 "$check" --root "$work"

# Up the layers, through a relative path, in angle brackets, in an .inc file,
# the file-level row's neighbour, and a folder the table does not know.
printf '// low\n#include "high/b.h"\n' >"$work/low/up.h"
printf '#include "../high/b.h"\n' >"$work/low/relative.cpp"
printf '#include <high/b.h>\n' >"$work/low/angle.inc"
printf '#include "other/x.h"\n' >"$work/high/two.h"
mkdir "$work/new" && touch "$work/new/n.c"
table='\(docs/ARCHITECTURE\.md\)'
expect 1 "low/up\.h:2: includes high/b\.h: low may include nothing else of ours $table" \
  python3 "$check" --root "$work"
expect 1 'low/relative\.cpp:1: includes high/b\.h' python3 "$check" --root "$work"
expect 1 'low/angle\.inc:1: includes high/b\.h' python3 "$check" --root "$work"
expect 1 "high/two\.h:1: includes other/x\.h: high may include low $table" \
  python3 "$check" --root "$work"
expect 1 'new/n\.c: new has no row in the layer table' python3 "$check" --root "$work"
expect 1 '^layers: 5 against the table' python3 "$check" --root "$work"

# A table that names what is not there is stale; a file without the table is no check.
sed -i 's/`other`/`others`/' "$work/docs/ARCHITECTURE.md"
expect 1 'the layer table names others, which is not there' python3 "$check" --root "$work"
printf '## Layers\n' >"$work/docs/ARCHITECTURE.md"
expect 2 'no <!-- layers:begin --> \.\.\. <!-- layers:end --> table' python3 "$check" --root "$work"

finish
