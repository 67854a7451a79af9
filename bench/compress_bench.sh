#!/usr/bin/env bash
# compress_bench.sh [QUILLBARK_ZIP]
#
# Compression speed, size and memory: quillbark-zip a against Info-ZIP zip,
# bsdtar --format zip and 7zz -tzip, on the workloads of
# /work/shared/bench/make-bench-corpus.sh (or bench corpus at CORPUS_SCRIPT).
# Each figure is the median of RUNS runs (default 3), tools alternating; every
# run writes a fresh archive to BENCH_DIR. Reports wall time, the ratio to the
# reference peer of each row, archive size (and its ratio), and peak resident
# memory (through /usr/bin/time when it is installed).
#
# Goals (each as a ratio to the peer in the same run):
#   mixed, level 6:   <= 0.30x zip -6 time, archive <= zip's
#   mixed, level 1:   <= 0.25x zip -1 time, archive <= 101% of zip's
#   mixed, level 9:   archive <= 100.5% of 7zz -mx=9's, time <= 1.2x zip -9
#   many-small, 6:    <= 0.60x zip -6
#   one-big, 6:       <= 0.50x bsdtar
#   peak memory <= 64 MB everywhere
#
# Environment: RUNS (3), BENCH_DIR (/tmp/quillbark-bench), WORKLOADS
# ("mixed many-small one-big"), and the corpus knobs MIXED_SCALE, SMALL_FILES,
# ONE_BIG_MB (for a quick run: MIXED_SCALE=0.15 SMALL_FILES=5000 ONE_BIG_MB=128).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
tool=${1:-}
if [ -z "$tool" ]; then
  for candidate in "$repo/build/release/bin/quillbark-zip" "$repo/build/write/bin/quillbark-zip" "$repo/build/engine/bin/quillbark-zip"; do
    if [ -x "$candidate" ]; then tool=$candidate; break; fi
  done
fi
if [ -z "$tool" ] || [ ! -x "$tool" ]; then
  echo "quillbark-zip not found; build it or pass its path" >&2
  exit 2
fi
RUNS=${RUNS:-3}
BENCH_DIR=${BENCH_DIR:-/tmp/quillbark-bench}
WORKLOADS=${WORKLOADS:-mixed many-small one-big}
CORPUS_SCRIPT=${CORPUS_SCRIPT:-/work/shared/bench/make-bench-corpus.sh}
corpus="$BENCH_DIR/corpus-${MIXED_SCALE:-1.0}-${SMALL_FILES:-100000}-${ONE_BIG_MB:-1024}"
mkdir -p "$BENCH_DIR"
for w in $WORKLOADS; do
  if [ ! -d "$corpus/$w" ]; then
    echo "generating $corpus/$w..." >&2
    bash "$CORPUS_SCRIPT" "$corpus" "$w" >&2
  fi
done

python3 - "$corpus" "$RUNS" "$tool" "$BENCH_DIR" $WORKLOADS <<'PY'
import os, shutil, statistics, subprocess, sys, time
corpus, runs, tool, bench = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
workloads = sys.argv[5:]
out = os.path.join(bench, "out.zip")

def ours(level):
    return [tool, "a", "-q", "-r", "-l", str(level), out, "."]

rows = {
    # workload: [(level, reference peer, [(name, argv)])]
    "mixed": [
        (6, "zip -6", [("quillbark-zip -l 6", ours(6)), ("zip -6", ["zip", "-q", "-r", "-X", "-6", out, "."]),
                       ("bsdtar level 6", ["bsdtar", "--format", "zip", "--options", "zip:compression-level=6", "-cf", out, "."]),
                       ("7zz -mx=5", ["7zz", "a", "-bd", "-bso0", "-tzip", "-mx=5", out, "."])]),
        (1, "zip -1", [("quillbark-zip -l 1", ours(1)), ("zip -1", ["zip", "-q", "-r", "-X", "-1", out, "."])]),
        (9, "zip -9", [("quillbark-zip -l 9", ours(9)), ("zip -9", ["zip", "-q", "-r", "-X", "-9", out, "."]),
                       ("7zz -mx=9", ["7zz", "a", "-bd", "-bso0", "-tzip", "-mx=9", out, "."])]),
    ],
    "many-small": [
        (6, "zip -6", [("quillbark-zip -l 6", ours(6)), ("zip -6", ["zip", "-q", "-r", "-X", "-6", out, "."])]),
    ],
    "one-big": [
        (6, "bsdtar level 6", [("quillbark-zip -l 6", ours(6)),
                               ("bsdtar level 6", ["bsdtar", "--format", "zip", "--options", "zip:compression-level=6", "-cf", out, "."]),
                               ("zip -6", ["zip", "-q", "-r", "-X", "-6", out, "."])]),
    ],
}

def once(cmd, cwd):
    if os.path.exists(out):
        os.unlink(out)
    start = time.perf_counter()
    p = subprocess.Popen(cmd, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, _ = os.wait4(p.pid, 0)
    elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("failed: " + " ".join(cmd))
    return elapsed, os.path.getsize(out)

def peak_rss_mb(cmd, cwd):
    gnu_time = "/usr/bin/time"
    if not os.access(gnu_time, os.X_OK):
        return float("nan")
    if os.path.exists(out):
        os.unlink(out)
    r = subprocess.run([gnu_time, "-f", "%M"] + cmd, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    return int(r.stderr.strip().splitlines()[-1]) / 1024.0

print(f"corpus: {corpus}; median of {runs} runs; {os.cpu_count()} cores")
for w in workloads:
    cwd = os.path.join(corpus, w)
    total = sum(os.path.getsize(os.path.join(dp, f)) for dp, _, fs in os.walk(cwd) for f in fs)
    for level, reference, commands in rows[w]:
        commands = [(n, c) for n, c in commands if c[0] == tool or shutil.which(c[0])]
        times = {n: [] for n, _ in commands}
        sizes = {}
        for _ in range(runs):
            for name, cmd in commands:
                t, s = once(cmd, cwd)
                times[name].append(t)
                sizes[name] = s
        rss = {name: peak_rss_mb(cmd, cwd) for name, cmd in commands}
        base_t = statistics.median(times[reference]) if reference in times else None
        base_s = sizes.get(reference)
        print(f"\n{w} ({total / 1e6:.0f} MB), level {level}; ratios to {reference}")
        print(f"| {'command':22} | {'median s':>8} | {'time':>6} | {'archive MB':>10} | {'size':>7} | {'peak MB':>7} |")
        print(f"|{'-' * 24}|{'-' * 10}:|{'-' * 7}:|{'-' * 11}:|{'-' * 8}:|{'-' * 8}:|")
        for name, _ in commands:
            med = statistics.median(times[name])
            tr = f"{med / base_t:.2f}x" if base_t else "-"
            sr = f"{sizes[name] / base_s * 100:.1f}%" if base_s else "-"
            print(f"| {name:22} | {med:8.2f} | {tr:>6} | {sizes[name] / 1e6:10.2f} | {sr:>7} | {rss[name]:7.1f} |")
if os.path.exists(out):
    os.unlink(out)
PY
