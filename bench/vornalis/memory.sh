#!/usr/bin/env bash
# Resident memory of a headless session running VORNALIS with 50 memos in the list.
# Usage: bench/vornalis/memory.sh [BUILD_DIR]   (default build/release)
# Prints the resident set size of the w16 process once the program is up and idle, in MiB,
# beside the goal of 20 MiB; exits 1 when the goal is missed.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build/release}
w16=$build/bin/w16
[ -x "$w16" ] || { echo "memory.sh: no $w16; build first" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/root/WINDOWS" "$work/run"
chmod 700 "$work/run"
export XDG_RUNTIME_DIR=$work/run
{
  printf '[MemoText]\r\n'
  for i in $(seq 0 49); do printf 'Memo%d=%02d/%02d memo number %d of the benchmark\r\n' "$i" 12 $((i % 28 + 1)) "$i"; done
} > "$work/root/WINDOWS/MEMO.INI"

session=memory-bench-$$
"$w16" run --headless --clock virtual --screen 1024x768 --root "$work/root" --session "$session" \
  VORNALIS >"$work/w16.log" 2>&1 &
pid=$!
for _ in $(seq 1 2000); do
  "$w16" ctl --session "$session" idle >/dev/null 2>&1 && break
  kill -0 "$pid" 2>/dev/null || { cat "$work/w16.log" >&2; echo "memory.sh: w16 ended early" >&2; exit 2; }
  sleep 0.01
done
"$w16" ctl --session "$session" screenshot "$work/shot.png" >/dev/null
rss_kib=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")
hwm_kib=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")
"$w16" ctl --session "$session" end >/dev/null 2>&1 || true
wait "$pid" || true
awk -v rss="$rss_kib" -v hwm="$hwm_kib" 'BEGIN {
  printf "VORNALIS headless, 50 memos, 1024x768: resident %.1f MiB (peak %.1f MiB), goal < 20 MiB\n",
         rss / 1024, hwm / 1024
  exit (rss / 1024 < 20) ? 0 : 1
}'
