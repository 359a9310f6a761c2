#!/usr/bin/env bash
# The layer check passes the tree as it is and fails each kind of wrong include
# planted in a copy of it: one against the order, a host header outside the
# folders that stand on the host, a folder the order does not name, an include
# without its folder.
set -uo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
check="$top/scripts/check-layers"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failures=0
expect() {   # expect WANTED-RC MESSAGE-PART DESCRIPTION
  local output rc
  output=$("$check" "$scratch/tree" 2>&1)
  rc=$?
  if [ "$rc" -ne "$1" ] || [[ $output != *"$2"* ]]; then
    echo "FAILED: $3: exit $rc, wanted $1 with \"$2\"; said:"
    echo "$output"
    failures=$((failures + 1))
  fi
}
fresh() {
  rm -rf "$scratch/tree"
  mkdir -p "$scratch/tree"
  cp -r "$top/src" "$top/CMakeLists.txt" "$scratch/tree/"
}

fresh
expect 0 "" "the tree as it is"

fresh
echo '#include "editing/adding.h"' >>"$scratch/tree/src/menus/catalogue.cpp"
expect 1 'src/menus/catalogue.cpp:' "menus/ including editing/"

fresh
sed -i '1a #include "shell/launch_batch.h"' "$scratch/tree/src/state/shared_state.h"
expect 1 'state/ includes "shell/launch_batch.h" from shell/' "a header including upward"

fresh
echo '#include <unistd.h>' >>"$scratch/tree/src/console/screen.cpp"
expect 1 '<unistd.h> is a host header' "a host header in console/"

fresh
echo '#include <sys/stat.h>' >>"$scratch/tree/src/starter/batch_runner.cpp"
expect 1 '<sys/stat.h> is a host header' "a host header in starter/"

fresh
echo '#include <unistd.h>' >>"$scratch/tree/src/machine/machine_video.cpp"
echo '#include <sys/stat.h>' >>"$scratch/tree/src/dos/runtime.cpp"
echo '#include <termios.h>' >>"$scratch/tree/src/hosts/host_files.cpp"
echo '#include "machine/text.h"' >>"$scratch/tree/src/shell/launch_batch.cpp"
expect 0 "" "host headers in machine/, dos/ and hosts/ and a downward include"

fresh
mkdir "$scratch/tree/src/helpers"
echo '#include "machine/text.h"' >"$scratch/tree/src/helpers/helper.cpp"
expect 1 'src/helpers/: a folder that the order' "a folder outside the order"

fresh
echo '#include "text.h"' >>"$scratch/tree/src/input/input_field.cpp"
expect 1 '"text.h" names no folder' "an include without its folder"

fresh
sed -i 's/^set(qbkLayers .*)$/set(qbkLayers machine)/' "$scratch/tree/CMakeLists.txt"
expect 1 'a folder that the order' "an order that leaves folders out"

[ "$failures" -eq 0 ] || exit 1
echo "check-layers test passed"
