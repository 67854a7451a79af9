#!/usr/bin/env bash
# extract_bench.sh [QUILLBARK_ZIP]
#
# Extraction and testing speed: quillbark-zip x and t against bsdtar -xf,
# 7zz x and unzip (extract), and bsdtar -xOf, 7zz t and unzip -t (test), on
# the "mixed" workload of /work/shared/bench/make-bench-corpus.sh zipped by
# zip -6. Runs alternate between tools; each figure is the median of RUNS
# runs (default 3), each extraction into a fresh folder. Reports wall time,
# the ratio to bsdtar, and peak resident memory (through /usr/bin/time when
# it is installed).
#
# A second table extracts the "many-small" workload (SMALL_FILES files of up
# to 4 KiB, zipped the same way) against a plain cp -r of the same tree.
#
# Goals: extraction at most 0.50x bsdtar -xf, testing at most 0.40x
# bsdtar -xOf, many small files at most 1.25x cp -r, peak memory at most 32 MB.
#
# Environment: MIXED_SCALE (0.15; 1.0 is the full 335 MB workload),
# SMALL_FILES (20000; 100000 is the full workload, 0 skips it), RUNS (3),
# BENCH_DIR (/tmp/quillbark-bench), CORPUS_SCRIPT (the corpus generator).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
tool=${1:-}
if [ -z "$tool" ]; then
  for candidate in "$repo/build/release/bin/quillbark-zip" "$repo/build/engine/bin/quillbark-zip" "$repo/build/extract/bin/quillbark-zip"; do
    if [ -x "$candidate" ]; then tool=$candidate; break; fi
  done
fi
if [ -z "$tool" ] || [ ! -x "$tool" ]; then
  echo "quillbark-zip not found; build it or pass its path" >&2
  exit 2
fi
MIXED_SCALE=${MIXED_SCALE:-0.15}
SMALL_FILES=${SMALL_FILES:-20000}
RUNS=${RUNS:-3}
BENCH_DIR=${BENCH_DIR:-/tmp/quillbark-bench}
CORPUS_SCRIPT=${CORPUS_SCRIPT:-/work/shared/bench/make-bench-corpus.sh}
corpus="$BENCH_DIR/extract-corpus-$MIXED_SCALE"
archive="$BENCH_DIR/extract-mixed-$MIXED_SCALE.zip"
mkdir -p "$BENCH_DIR"

if [ ! -d "$corpus/mixed" ]; then
  echo "generating the corpus (MIXED_SCALE=$MIXED_SCALE)..." >&2
  MIXED_SCALE=$MIXED_SCALE bash "$CORPUS_SCRIPT" "$corpus" mixed >&2
fi
if [ ! -s "$archive" ]; then
  echo "zipping it with zip -6..." >&2
  (cd "$corpus/mixed" && zip -q -r -6 "$archive.part" .)
  mv "$archive.part" "$archive"
fi

small_corpus="$BENCH_DIR/extract-small-$SMALL_FILES"
small_archive="$BENCH_DIR/extract-small-$SMALL_FILES.zip"
if [ "$SMALL_FILES" != 0 ]; then
  if [ ! -d "$small_corpus/many-small" ]; then
    echo "generating $SMALL_FILES small files..." >&2
    SMALL_FILES=$SMALL_FILES bash "$CORPUS_SCRIPT" "$small_corpus" many-small >&2
  fi
  if [ ! -s "$small_archive" ]; then
    (cd "$small_corpus/many-small" && zip -q -r -6 "$small_archive.part" .)
    mv "$small_archive.part" "$small_archive"
  fi
fi

python3 - "$archive" "$RUNS" "$tool" "$BENCH_DIR" "$SMALL_FILES" "$small_corpus/many-small" "$small_archive" <<'PY'
import os, shutil, statistics, subprocess, sys, time
archive, runs, tool, bench = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
small_files, small_tree, small_archive = int(sys.argv[5]), sys.argv[6], sys.argv[7]
out = os.path.join(bench, "extract-out")
have_time = os.path.exists("/usr/bin/time")

extract = [
    ("quillbark-zip x", lambda d: [tool, "x", "-o", d, archive]),
    ("bsdtar -xf", lambda d: ["bsdtar", "-xf", archive, "-C", d]),
    ("7zz x", lambda d: ["7zz", "x", "-bd", "-y", "-o" + d, archive]),
    ("unzip", lambda d: ["unzip", "-q", "-o", archive, "-d", d]),
]
test = [
    ("quillbark-zip t", lambda d: [tool, "t", archive]),
    ("bsdtar -xOf", lambda d: ["bsdtar", "-xOf", archive]),
    ("7zz t", lambda d: ["7zz", "t", "-bd", archive]),
    ("unzip -t", lambda d: ["unzip", "-tq", archive]),
]

def once(argv, fresh):
    if fresh:
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
    cmd = (["/usr/bin/time", "-f", "%M"] if have_time else []) + argv
    start = time.perf_counter()
    p = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    elapsed = time.perf_counter() - start
    if p.returncode != 0:
        sys.exit("failed: %s\n%s" % (" ".join(argv), p.stderr[-2000:]))
    peak = None
    if have_time:
        try:
            peak = int(p.stderr.strip().splitlines()[-1]) / 1024
        except (ValueError, IndexError):
            pass
    return elapsed, peak

def table(title, commands, reference, fresh, archive=archive):
    times = {name: [] for name, _ in commands}
    peaks = {name: 0.0 for name, _ in commands}
    for _ in range(runs):
        for name, make in commands:
            t, m = once(make(out), fresh)
            times[name].append(t)
            if m:
                peaks[name] = max(peaks[name], m)
    ref = statistics.median(times[reference])
    print("%s (median of %d, %s)" % (title, runs, os.path.basename(archive)))
    print("  %-18s %9s %9s %10s" % ("tool", "seconds", "ratio", "peak MB"))
    for name, _ in commands:
        med = statistics.median(times[name])
        print("  %-18s %9.3f %8.2fx %10s" % (name, med, med / ref, "%.1f" % peaks[name] if peaks[name] else "-"))

size = os.path.getsize(archive)
print("archive: %s, %.1f MB" % (archive, size / 1e6))
table("extract", extract, "bsdtar -xf", True)
table("test", test, "bsdtar -xOf", False)
if small_files:
    small = [
        ("quillbark-zip x", lambda d: [tool, "x", "-o", d, small_archive]),
        ("cp -r", lambda d: ["cp", "-r", small_tree, os.path.join(d, "copy")]),
        ("bsdtar -xf", lambda d: ["bsdtar", "-xf", small_archive, "-C", d]),
        ("7zz x", lambda d: ["7zz", "x", "-bd", "-y", "-o" + d, small_archive]),
        ("unzip", lambda d: ["unzip", "-q", "-o", small_archive, "-d", d]),
    ]
    table("many small files, %d" % small_files, small, "cp -r", True, small_archive)
shutil.rmtree(out, ignore_errors=True)
PY
