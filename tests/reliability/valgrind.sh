#!/bin/sh
# valgrind.sh W16 [LOG]: runs VORNALIS in a headless session under valgrind's memcheck for a short
# scripted run (memos added, changed and deleted, the display mode cycled, the strip moved, the
# desktop drawn, a save, the end), then reports the invalid accesses and the memory lost.
# Exits 0 when memcheck found no error and nothing definitely lost, 77 when valgrind is missing.
#
#   tests/reliability/valgrind.sh build/rel/bin/w16
set -u
w16=$1
log=${2:-${TMPDIR:-/tmp}/w16-valgrind.$$.log}
command -v valgrind >/dev/null 2>&1 || { echo "valgrind is not installed"; exit 77; }
dir=$(mktemp -d "${TMPDIR:-/tmp}/w16vg.XXXXXX") || exit 1
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/root/WINDOWS" "$dir/run"
chmod 700 "$dir/run"
export XDG_RUNTIME_DIR="$dir/run"
printf '[MemoText]\r\nMemo0=Alpha\r\nMemo1=Bravo\r\nMemo2=Charlie\r\n' >"$dir/root/WINDOWS/MEMO.INI"

supp=$(dirname "$0")/valgrind.supp
valgrind --tool=memcheck --suppressions="$supp" --leak-check=full --errors-for-leak-kinds=definite --error-exitcode=99 \
    --log-file="$log" "$w16" run --headless --clock virtual --root "$dir/root" --session vg \
    VORNALIS >"$dir/w16.out" 2>&1 &
pid=$!

ctl() { "$w16" ctl --session vg "$@" >/dev/null; }
# Under valgrind the start takes a while: wait for the session to answer (bounded).
tries=0
until ctl idle 2>/dev/null; do
    tries=$((tries + 1))
    if [ $tries -gt 600 ] || ! kill -0 $pid 2>/dev/null; then
        echo "the session did not start under valgrind"; cat "$dir/w16.out"; exit 1
    fi
    sleep 0.1
done

steps=0
step() { ctl "$@" && steps=$((steps + 1)) || echo "step failed: $*"; }
step click 16 16
step type "a memo under memcheck"
step key Return
step click 25 44 --double
step key End
step type " changed"
step key Return
step click 48 16
step click 48 16
step click 80 16
step send desktop 0x0453 0 0
step send desktop 0x0455 0 12345
step screenshot "$dir/shot.png"
step click 25 64 --double
step key Escape
step end
wait $pid
rc=$?
echo "$steps steps; valgrind exit $rc; log $log"
grep -E "ERROR SUMMARY|definitely lost|indirectly lost|possibly lost|Invalid" "$log"
[ $rc -eq 0 ] || { echo "memcheck found errors (or the session failed)"; exit 1; }
