#!/usr/bin/env bash
# What reading a large MEMO.INI costs in memory: the peak resident set of a headless session that
# starts VORNALIS on a 50 MB MEMO.INI, above the peak of the same session on an empty MEMO.INI
# (the anchor, measured in the same run), as a multiple of the file's size. Files of lines of
# 96 bytes (keys with values), and of 2 bytes (short lines that are no keys, keys of no name,
# section heads of no name); goals: 4 x for 96-byte lines, 16 x for 2-byte lines.
# Usage: bench/kernel/profile_memory.sh [BUILD_DIR] [MEGABYTES]   (default build/release, 50)
# Exits 1 when a goal is missed.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build/release}
mb=${2:-50}
w16=$build/bin/w16
[ -x "$w16" ] || { echo "profile_memory.sh: no $w16; build first" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/run"
chmod 700 "$work/run"
export XDG_RUNTIME_DIR=$work/run
size=$((mb * 1000 * 1000))

# Writes a MEMO.INI of three memos followed by one line repeated up to the size.
make_ini() {  # FILE LINE
  {
    printf '[MemoText]\r\nMemo0=Alpha\r\nMemo1=Bravo\r\nMemo2=Charlie\r\n[Filler]\r\n'
    if [ -n "$2" ]; then
      python3 -c 'import sys; l=sys.argv[1].encode().decode("unicode_escape").encode("latin-1"); n=int(sys.argv[2]); sys.stdout.buffer.write(l * (n // len(l)))' "$2" "$size"
    fi
  } > "$1"
}

# The peak resident set of a session on a MEMO.INI, in KiB, once VORNALIS is up and idle.
peak_kib() {  # MEMO.INI
  local root=$work/root-$RANDOM
  mkdir -p "$root/WINDOWS"
  cp "$1" "$root/WINDOWS/MEMO.INI"
  local session=profile-memory-$$-$RANDOM
  "$w16" run --headless --clock virtual --screen 640x480 --root "$root" --session "$session" \
    VORNALIS >"$work/w16.log" 2>&1 &
  local pid=$!
  for _ in $(seq 1 6000); do
    "$w16" ctl --session "$session" idle >/dev/null 2>&1 && break
    kill -0 "$pid" 2>/dev/null || { cat "$work/w16.log" >&2; echo "w16 ended early" >&2; exit 2; }
    sleep 0.01
  done
  awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status"
  "$w16" ctl --session "$session" end >/dev/null 2>&1 || true
  wait "$pid" || true
  rm -rf "$root"
}

make_ini "$work/empty.ini" ""
anchor=$(peak_kib "$work/empty.ini")
awk -v a="$anchor" 'BEGIN { printf "anchor: a session on an empty MEMO.INI peaks at %.1f MiB\n", a / 1024 }'
failed=0
for row in "96:Key=$(printf 'v%.0s' $(seq 1 90))\\r\\n:4" "2:x\\n:16" "2:=\\n:16" "2:[\\n:16"; do
  IFS=: read -r bytes line goal <<<"$row"
  make_ini "$work/big.ini" "$line"
  file=$(stat -c %s "$work/big.ini")
  peak=$(peak_kib "$work/big.ini")
  awk -v peak="$peak" -v anchor="$anchor" -v file="$file" -v goal="$goal" -v bytes="$bytes" \
      -v line="${line//\\/\\\\}" 'BEGIN {
    ratio = (peak - anchor) * 1024 / file
    printf "%3s-byte lines \"%s\", %d MB: peak %.1f MiB, %.2f x the file above the anchor (goal %s x) %s\n",
           bytes, substr(line, 1, 12), file / 1000000, peak / 1024, ratio, goal,
           (ratio > goal) ? "MISSED" : "ok"
    exit (ratio > goal) ? 1 : 0
  }' || failed=1
done
exit $failed
