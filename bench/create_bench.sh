#!/usr/bin/env bash
# create_bench.sh [WINDOW_CREATE_BENCH]
#
# Creating an archive through the window against quillbark-zip a, and the Add
# files dialog on large folders, with window_create_bench (built with
# -DQB_BUILD_BENCH=ON; the quillbark-zip next to it is the one timed).
#
#   create: the New command (Add files dialog, every top-level item of the
#           workload selected, "Create", Save dialog answered, level "Normal",
#           the new archive listed) against `quillbark-zip a -q -r -l 6` on the
#           same items from the same folder; medians of alternating runs.
#   list:   the Add files dialog listing a folder of FLAT_FILES files, against
#           `ls -la` of the same folder.
#   expand: the dialog's Add button on the many-small tree: its folder selected,
#           then every folder inside it selected.
#
# Goals (ratios to the tool in the same run; times on the same machine):
#   create, mixed and many-small:  window <= 1.15x quillbark-zip a
#   list of a 100,000-file folder: < 0.5 s
#
# Environment: BENCH_DIR (/tmp/quillbark-bench), WORKLOADS ("many-small mixed"),
# RUNS_SMALL (5, many-small), RUNS_MIXED (3, mixed), LIST_RUNS (5), EXPAND_RUNS
# (3), FLAT_FILES (100000, the folder made for the listing), BREAKDOWN (1: also
# time the engine alone in the bench's process, see window_create_bench), and the corpus
# knobs MIXED_SCALE and SMALL_FILES (a quick run: MIXED_SCALE=0.15 SMALL_FILES=5000).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
bench=${1:-}
if [ -z "$bench" ]; then
  for candidate in "$repo/build/bench/bin/window_create_bench" "$repo/build/release/bin/window_create_bench"; do
    if [ -x "$candidate" ]; then bench=$candidate; break; fi
  done
fi
if [ -z "$bench" ] || [ ! -x "$bench" ]; then
  echo "window_create_bench not found; configure with -DQB_BUILD_BENCH=ON, build, or pass its path" >&2
  exit 2
fi
tool="$(dirname "$bench")/quillbark-zip"
if [ ! -x "$tool" ]; then
  echo "quillbark-zip not found next to $bench" >&2
  exit 2
fi
BENCH_DIR=${BENCH_DIR:-/tmp/quillbark-bench}
WORKLOADS=${WORKLOADS:-many-small mixed}
RUNS_SMALL=${RUNS_SMALL:-5}
RUNS_MIXED=${RUNS_MIXED:-3}
LIST_RUNS=${LIST_RUNS:-5}
EXPAND_RUNS=${EXPAND_RUNS:-3}
FLAT_FILES=${FLAT_FILES:-100000}
CORPUS_SCRIPT=${CORPUS_SCRIPT:-/work/shared/bench/make-bench-corpus.sh}
corpus="$BENCH_DIR/corpus-${MIXED_SCALE:-1.0}-${SMALL_FILES:-100000}-${ONE_BIG_MB:-1024}"
mkdir -p "$BENCH_DIR"
for w in $WORKLOADS many-small; do
  if [ ! -d "$corpus/$w" ]; then
    echo "generating $corpus/$w..." >&2
    bash "$CORPUS_SCRIPT" "$corpus" "$w" >&2
  fi
done

# One folder holding FLAT_FILES small files directly (the corpus has none),
# with modification times spread over five years, as a real folder has them.
flat="$BENCH_DIR/flat-$FLAT_FILES"
if [ ! -f "$flat/.complete" ]; then
  echo "generating $flat..." >&2
  rm -rf "$flat"
  python3 - "$flat" "$FLAT_FILES" <<'PY'
import os, sys
folder, count = sys.argv[1], int(sys.argv[2])
os.makedirs(folder)
base, span = 1546300800, 5 * 365 * 86400  # from 2019-01-01
for i in range(count):
    path = os.path.join(folder, f"file-{i:06d}.txt")
    with open(path, "w") as f:
        f.write(f"{i}\n" * (i % 7))
    t = base + (i * 7919 * 613) % span
    os.utime(path, (t, t))
open(os.path.join(folder, ".complete"), "w").close()
PY
fi

out="$BENCH_DIR/create-out"
log="$BENCH_DIR/create-bench.log"
: > "$log"
echo "$(nproc) cores; load before: $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$log"

declare -A create
for w in $WORKLOADS; do
  runs=$RUNS_SMALL
  [ "$w" = mixed ] && runs=$RUNS_MIXED
  echo "== create: $w ($runs runs each)" | tee -a "$log"
  extra=()
  [ "${BREAKDOWN:-0}" = 1 ] && extra=(--breakdown)
  "$bench" --create "$corpus/$w" "$out" --runs "$runs" --tool "$tool" "${extra[@]}" 2>&1 | grep -v -e propagateSizeHints -e XDG_RUNTIME_DIR | tee -a "$log"
  create[$w]=$(grep '^RESULT create' "$log" | tail -1)
done
echo "== list: $flat" | tee -a "$log"
"$bench" --list-folder "$flat" "$LIST_RUNS" 2>&1 | grep -v -e propagateSizeHints -e XDG_RUNTIME_DIR | tee -a "$log"
list=$(grep '^RESULT list' "$log" | tail -1)
echo "== expand: $corpus/many-small, the one folder selected" | tee -a "$log"
"$bench" --expand "$corpus" many-small "$EXPAND_RUNS" 2>&1 | grep -v -e propagateSizeHints -e XDG_RUNTIME_DIR | tee -a "$log"
expand=$(grep '^RESULT expand' "$log" | tail -1)
echo "== expand: every folder in $corpus/many-small selected" | tee -a "$log"
"$bench" --expand "$corpus/many-small" '*' "$EXPAND_RUNS" 2>&1 | grep -v -e propagateSizeHints -e XDG_RUNTIME_DIR | tee -a "$log"
expandAll=$(grep '^RESULT expand' "$log" | tail -1)
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$log"
rm -rf "$out"

field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<< "$2"; }
echo
echo "| measure | window | peer | ratio | processor-time ratio | goal |"
echo "|---|---:|---:|---:|---:|---|"
for w in $WORKLOADS; do
  r=${create[$w]}
  awk -v w="$w" -v a="$(field window_ms "$r")" -v b="$(field tool_ms "$r")" -v q="$(field ratio "$r")" \
    -v c="$(field cpu_ratio "$r")" \
    'BEGIN { printf "| create, %s | %.2f s | quillbark-zip a %.2f s | %.2fx | %.2fx | <= 1.15x |\n", w, a / 1000, b / 1000, q, c }'
done
awk -v n="$(field rows "$list")" -v a="$(field prepare_ms "$list")" -v b="$(field ls_ms "$list")" \
  'BEGIN { printf "| Add files dialog lists %s rows | %.0f ms | ls -la %.0f ms | %.2fx | | < 500 ms |\n", n, a, b, a / b }'
printf '| Add button expands many-small (%s files), its folder selected | %.0f ms | | | | (longest stall %s ms) |\n' \
  "$(field files "$expand")" "$(field expand_ms "$expand")" "$(field stall_ms "$expand")"
printf '| the same, its %s subfolders selected | %.0f ms | | | | (longest stall %s ms) |\n' \
  "$(ls -d "$corpus"/many-small/*/ | wc -l)" "$(field expand_ms "$expandAll")" "$(field stall_ms "$expandAll")"
echo
echo "full output: $log"
