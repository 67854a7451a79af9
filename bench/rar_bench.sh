#!/usr/bin/env bash
# rar_bench.sh [LIBUNRAR]
#
# RAR extraction speed of our libunrar.so against libarchive, measured in the
# same run and reported as ratios:
#   1. per process: one extraction per program start, our driver over
#      libunrar.so against bsdtar -xf, over every RAR fixture (the compressed
#      RAR 4 archive and the four-volume RAR 5 set weigh the most);
#   2. in process: REPEAT extractions of the same archives in one process,
#      through libunrar.so against libarchive's own read + write-to-disk loop
#      (what bsdtar does), which shows what our layer adds to libarchive.
# Each figure is the median of RUNS runs; tools alternate within a run.
#
# Goal: at most 1.3x bsdtar -xf.
#
# Environment: RUNS (5), LOOPS (100, extractions per tool and run in figure 1),
# REPEAT (300, figure 2), BENCH_DIR (/tmp/quillbark-rar-bench), FIXTURES.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
lib=${1:-}
if [ -z "$lib" ]; then
  for candidate in "$repo"/build/*/bin/libunrar.so; do
    if [ -f "$candidate" ]; then lib=$candidate; break; fi
  done
fi
if [ -z "$lib" ] || [ ! -f "$lib" ]; then
  echo "libunrar.so not found; build the unrar target or pass its path" >&2
  exit 2
fi
command -v bsdtar >/dev/null || { echo "bsdtar is not installed" >&2; exit 2; }
RUNS=${RUNS:-5}
LOOPS=${LOOPS:-100}
REPEAT=${REPEAT:-300}
BENCH_DIR=${BENCH_DIR:-/tmp/quillbark-rar-bench}
FIXTURES=${FIXTURES:-$repo/tests/fixtures/rar}
mkdir -p "$BENCH_DIR"
driver="$BENCH_DIR/rar_bench_driver"
cc -O2 -I"$repo" "$here/rar_bench_driver.c" -o "$driver" -larchive -ldl

# The archives that extract cleanly (the encrypted and damaged samples fail on purpose).
archives=("$FIXTURES/test_read_format_rar_compress_normal.rar"
          "$FIXTURES/test_read_format_rar_subblock.rar"
          "$FIXTURES/test_read_format_rar5_multiarchive_solid.part01.rar")
for a in "${archives[@]}"; do [ -f "$a" ] || { echo "missing fixture $a" >&2; exit 2; }; done
volumes=("$FIXTURES"/test_read_format_rar5_multiarchive_solid.part0*.rar)

now() { date +%s.%N; }
fresh() { rm -rf "$BENCH_DIR/out"; mkdir -p "$BENCH_DIR/out"; }
median() { sort -g | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }

ours_proc=(); bsdtar_proc=(); ours_loop=(); lib_loop=()
for run in $(seq "$RUNS"); do
  fresh; t0=$(now)
  for i in $(seq "$LOOPS"); do
    for a in "${archives[@]}"; do "$driver" unrar "$lib" "$BENCH_DIR/out" 1 "$a"; done
  done
  ours_proc+=("$(echo "$(now) - $t0" | bc)")

  fresh; t0=$(now)
  for i in $(seq "$LOOPS"); do
    bsdtar -xf "${archives[0]}" -C "$BENCH_DIR/out"
    bsdtar -xf "${archives[1]}" -C "$BENCH_DIR/out"
    cat "${volumes[@]}" | bsdtar -xf - -C "$BENCH_DIR/out"
  done
  bsdtar_proc+=("$(echo "$(now) - $t0" | bc)")

  fresh; t0=$(now)
  "$driver" unrar "$lib" "$BENCH_DIR/out" "$REPEAT" "${archives[@]}"
  ours_loop+=("$(echo "$(now) - $t0" | bc)")

  fresh; t0=$(now)
  "$driver" libarchive - "$BENCH_DIR/out" "$REPEAT" "${archives[@]}"
  lib_loop+=("$(echo "$(now) - $t0" | bc)")
done

op=$(printf '%s\n' "${ours_proc[@]}" | median)
bp=$(printf '%s\n' "${bsdtar_proc[@]}" | median)
ol=$(printf '%s\n' "${ours_loop[@]}" | median)
ll=$(printf '%s\n' "${lib_loop[@]}" | median)
printf 'per process (%s x %s archives): libunrar %.3fs  bsdtar -xf %.3fs  ratio %.2fx\n' "$LOOPS" "${#archives[@]}" "$op" "$bp" "$(echo "$op / $bp" | bc -l)"
printf 'in process  (%s x %s archives): libunrar %.3fs  libarchive %.3fs  ratio %.2fx\n' "$REPEAT" "${#archives[@]}" "$ol" "$ll" "$(echo "$ol / $ll" | bc -l)"
rm -rf "$BENCH_DIR/out"
