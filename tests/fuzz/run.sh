#!/bin/sh
# run.sh build SRC BUILD            builds the fuzz targets with clang
# run.sh run SRC BUILD TARGET SEEDS...  runs one target for a few seconds on a fresh corpus
# Exits 77 (skipped) when clang or libFuzzer is not there.
set -u
mode=$1 src=$2 build=$3
command -v clang++ >/dev/null 2>&1 || { echo "clang++ is not installed: no fuzzing"; exit 77; }
if [ "$mode" = build ]; then
    cmake -S "$src" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        >"$build.log" 2>&1 && cmake --build "$build" -j 2 >>"$build.log" 2>&1 && exit 0
    if grep -q "fuzzer" "$build.log" && ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
        echo "libFuzzer is not installed: no fuzzing"; exit 77
    fi
    cat "$build.log"; exit 1
fi
target=$4
shift 4
[ -x "$build/$target" ] || { echo "$target was not built"; exit 77; }
corpus="$build/corpus-$target"
rm -rf "$corpus" && mkdir -p "$corpus"
exec "$build/$target" -max_total_time=5 -timeout=10 -rss_limit_mb=2048 "$corpus" "$@"
