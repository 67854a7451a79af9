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
# Goals: extraction at most 0.50x bsdtar -xf, testing at most 0.40x
# bsdtar -xOf, peak memory at most 32 MB.
#
# Environment: MIXED_SCALE (0.15; 1.0 is the full 335 MB workload), RUNS (3),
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

python3 - "$archive" "$RUNS" "$tool" "$BENCH_DIR" <<'PY'
import os, shutil, statistics, subprocess, sys, time
archive, runs, tool, bench = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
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

def table(title, commands, reference, fresh):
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
shutil.rmtree(out, ignore_errors=True)
PY
