#!/usr/bin/env bash
# list_bench.sh [QUILLBARK_ZIP]
#
# Listing speed and memory: quillbark-zip l against unzip -l, 7zz l and
# python3 -m zipfile -l on one archive of 200,000 small stored entries in three
# levels of folders. Runs alternate between tools; each figure is the median
# of RUNS runs (default 7). Output goes to /dev/null for every tool. Reports
# wall time, the ratio to unzip -l, and peak resident memory of each process
# (through /usr/bin/time when it is installed).
#
# Goals: quillbark-zip l at most 0.7x the time of unzip -l, peak memory at most 32 MB.
#
# Environment: ENTRIES (200000), RUNS (7), BENCH_DIR (/tmp/quillbark-bench).
# The archive is generated once with Python's zipfile and kept in BENCH_DIR.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
tool=${1:-}
if [ -z "$tool" ]; then
  for candidate in "$repo/build/release/bin/quillbark-zip" "$repo/build/engine/bin/quillbark-zip"; do
    if [ -x "$candidate" ]; then tool=$candidate; break; fi
  done
fi
if [ -z "$tool" ] || [ ! -x "$tool" ]; then
  echo "quillbark-zip not found; build it or pass its path" >&2
  exit 2
fi
ENTRIES=${ENTRIES:-200000}
RUNS=${RUNS:-7}
BENCH_DIR=${BENCH_DIR:-/tmp/quillbark-bench}
mkdir -p "$BENCH_DIR"
archive="$BENCH_DIR/list-$ENTRIES.zip"

if [ ! -s "$archive" ]; then
  echo "generating $archive ($ENTRIES entries)..." >&2
  python3 - "$archive" "$ENTRIES" <<'PY'
import random, sys, zipfile
path, count = sys.argv[1], int(sys.argv[2])
rng = random.Random(20240601)
tmp = path + ".part"
with zipfile.ZipFile(tmp, "w", zipfile.ZIP_STORED) as z:
    for i in range(count):
        name = "level%02d/sub%03d/leaf%03d/file%06d.txt" % (i % 7, i % 113, i % 997, i)
        info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 12, 0, 0))
        info.external_attr = 0o100644 << 16
        z.writestr(info, bytes(rng.getrandbits(8) for _ in range(i % 24)))
import os
os.replace(tmp, path)
PY
fi

python3 - "$archive" "$RUNS" "$tool" <<'PY'
import os, shutil, statistics, subprocess, sys, time
archive, runs, tool = sys.argv[1], int(sys.argv[2]), sys.argv[3]
commands = [
    ("quillbark-zip l", [tool, "l", archive]),
    ("unzip -l", ["unzip", "-l", archive]),
    ("7zz l", ["7zz", "l", archive]),
    ("python3 -m zipfile -l", [sys.executable, "-m", "zipfile", "-l", archive]),
]
commands = [(n, c) for n, c in commands if shutil.which(c[0]) or os.path.exists(c[0])]

def once(cmd):
    start = time.perf_counter()
    p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(p.pid, 0)
    elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("failed: " + " ".join(cmd))
    return elapsed, usage.ru_maxrss / 1024.0  # ru_maxrss is in KiB on Linux

def peak_rss_mb(cmd):
    # Measured through GNU time: a child forked from this Python process would
    # count the parent's pages it started with.
    gnu_time = "/usr/bin/time"
    if not os.access(gnu_time, os.X_OK):
        return once(cmd)[1]
    r = subprocess.run([gnu_time, "-f", "%M"] + cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    return int(r.stderr.strip().splitlines()[-1]) / 1024.0

for _, cmd in commands:  # warm the page cache
    once(cmd)
times = {n: [] for n, _ in commands}
rss = {n: 0.0 for n, _ in commands}
for _ in range(runs):
    for name, cmd in commands:
        times[name].append(once(cmd)[0])
for name, cmd in commands:
    rss[name] = peak_rss_mb(cmd)

size_mb = os.path.getsize(archive) / 1e6
print(f"archive: {archive} ({size_mb:.1f} MB), median of {runs} runs, output to /dev/null")
base = statistics.median(times["unzip -l"]) if "unzip -l" in times else None
print(f"{'command':24} {'median s':>9} {'vs unzip':>9} {'peak RSS MB':>12}")
for name, _ in commands:
    med = statistics.median(times[name])
    ratio = f"{med / base:.2f}x" if base else "-"
    print(f"{name:24} {med:9.3f} {ratio:>9} {rss[name]:12.1f}")
ours = statistics.median(times["quillbark-zip l"])
if base:
    ok_time = ours <= 0.7 * base
    print(f"goal time  <= 0.70x unzip -l: {'met' if ok_time else 'NOT met'} ({ours / base:.2f}x)")
ok_mem = rss["quillbark-zip l"] <= 32.0
print(f"goal memory <= 32 MB:        {'met' if ok_mem else 'NOT met'} ({rss['quillbark-zip l']:.1f} MB)")
PY
