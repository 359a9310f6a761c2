#!/usr/bin/env bash
# install-missing with stand-ins for dpkg-query and apt-get first on PATH: it
# asks for nothing when every package is there, prints one line and keeps
# apt-get's flood in the log when it installs, and shows the log's end and
# apt-get's exit code when that fails.
set -uo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/bin"
cat >"$scratch/bin/dpkg-query" <<'STUB'
#!/bin/sh
for p in $FAKE_INSTALLED; do
  [ "$p" = "$3" ] && { printf 'install ok installed'; exit 0; }
done
exit 1
STUB
cat >"$scratch/bin/apt-get" <<'STUB'
#!/bin/sh
echo "$*" >>"$FAKE_CALLS"
[ "$1" = update ] && exit 0
for n in $(seq 300); do echo "Unpacking line $n"; done
[ -z "$FAKE_FAIL" ] && exit 0
echo "E: the last word of apt-get"
exit 100
STUB
chmod +x "$scratch/bin/dpkg-query" "$scratch/bin/apt-get"

failures=0
fail() {
  echo "FAILED: $1"
  failures=$((failures + 1))
}
run() {   # run INSTALLED FAIL: sets out, err, rc
  rm -f "$scratch/calls" "$scratch/logs/apt.log"
  out=$(FAKE_INSTALLED=$1 FAKE_FAIL=$2 FAKE_CALLS="$scratch/calls" PATH="$scratch/bin:$PATH" \
    bash "$top/scripts/install-missing" "$scratch/logs/apt.log" alpha beta 2>"$scratch/err")
  rc=$?
  err=$(cat "$scratch/err")
}

run "alpha beta" ""
[ "$rc" -eq 0 ] || fail "all present: exit $rc"
[ -z "$out$err" ] || fail "all present: said \"$out$err\""
[ ! -e "$scratch/calls" ] || fail "all present: apt-get was called: $(cat "$scratch/calls")"

run "alpha" ""
[ "$rc" -eq 0 ] || fail "installing: exit $rc"
[ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || fail "installing: more than one line: $(printf "%s" "$out" | head -3)"
[[ $out == *"installing beta"*"$scratch/logs/apt.log"* ]] || fail "installing: the line names neither package nor log: $out"
[ -z "$err" ] || fail "installing: said on standard error: $err"
grep -q "Unpacking line 300" "$scratch/logs/apt.log" || fail "installing: apt-get's output is not in the log"
grep -qx "install -y -qq beta" "$scratch/calls" || fail "installing: apt-get was not asked for beta alone: $(cat "$scratch/calls")"

run "" "yes"
[ "$rc" -eq 100 ] || fail "failing: exit $rc, wanted apt-get's 100"
[ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || fail "failing: more than one line on standard output: $(printf "%s" "$out" | head -3)"
[[ $err == *"failed"*"E: the last word of apt-get"* ]] || fail "failing: the log's end is not shown: $err"
[[ $err != *"Unpacking line 1"$'\n'* ]] || fail "failing: the whole log is shown, not its end"

[ "$failures" -eq 0 ] || exit 1
echo "install-missing: all cases hold"
