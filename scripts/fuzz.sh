#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer, ASan and UBSan, makes their
# seeds, and runs one target or all of them, one after another.
# Usage: scripts/fuzz.sh [TARGET|all] [SECONDS]
#   TARGET   list extract repair remove deflate64 unrar sfx_payload (default: all)
#   SECONDS  how long each target runs (default: 60)
# Each target's corpus grows in build/fuzz/corpus/TARGET; inputs that crashed,
# hung, leaked or ran out of memory land in build/fuzz/findings/TARGET (the run
# goes on after each), the run's log in build/fuzz/logs/TARGET.log and each new
# finding's stack trace in build/fuzz/logs/TARGET-findings/. Once a finding is
# fixed, copy its input to tests/fixtures/fuzz/TARGET/: the normal tests replay it.
set -euo pipefail
cd "$(dirname "$0")/.."

targets=(list extract repair remove deflate64 unrar sfx_payload)
which=${1:-all}
seconds=${2:-60}
if [[ "$which" != all ]]; then
  [[ " ${targets[*]} " == *" $which "* ]] || { echo "unknown target '$which' (one of: ${targets[*]}, all)" >&2; exit 2; }
  targets=("$which")
fi
[[ "$seconds" =~ ^[0-9]+$ ]] || { echo "SECONDS must be a number" >&2; exit 2; }

# clang-14 and its libFuzzer runtime (libclang-rt-14-dev), besides what the engine needs to build.
./scripts/install-deps.sh
if ! command -v clang++-14 >/dev/null || ! ls /usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang-14 libclang-rt-14-dev libfuzzer-14-dev
fi

build=build/fuzz
if [[ ! -f $build/CMakeCache.txt ]]; then
  CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQB_BUILD_FUZZERS=ON -DQB_BUILD_APP=OFF -DQB_BUILD_TESTS=OFF >/dev/null
fi
# At most two compile jobs: the machine is shared.
cmake --build "$build" -j2 --target fuzzers

fuzz/make_seeds.sh "$build/seeds" "$build"

# One scratch folder on a memory file system for every process of the run.
export QB_FUZZ_SCRATCH=${QB_FUZZ_SCRATCH:-/dev/shm/qb-fuzz-run-$$}
[[ -d /dev/shm ]] || QB_FUZZ_SCRATCH=/tmp/qb-fuzz-run-$$
trap 'rm -rf "$QB_FUZZ_SCRATCH"' EXIT

# Leaks count as findings; a sanitizer report ends the run with its stack.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

declare -A status
for target in "${targets[@]}"; do
  corpus=$build/corpus/$target
  findings=$build/findings/$target
  mkdir -p "$corpus" "$findings" "$build/logs"
  touch "$build/logs/$target.log.start"
  echo "== fuzz_$target for ${seconds}s"
  # One worker process at a time (the machine is shared), started again after
  # each crash, hang or out-of-memory, so one finding does not hide the next.
  "$build/fuzz/fuzz_$target" -fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1 \
    -rss_limit_mb=2048 -timeout=10 -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$findings/" "$corpus" "$build/seeds/$target" >"$build/logs/$target.log" 2>&1 || true
  # Workers' logs are not kept in this mode: replay each new finding once for its stack trace.
  new=$(find "$findings" -type f -newer "$build/logs/$target.log.start")
  if [[ -n "$new" ]]; then
    mkdir -p "$build/logs/$target-findings"
    while read -r input; do
      "$build/fuzz/fuzz_$target" -rss_limit_mb=2048 -timeout=10 "$input" \
        >"$build/logs/$target-findings/$(basename "$input").log" 2>&1 || true
    done <<<"$new"
    status[$target]="NEW FINDINGS (stack traces in $build/logs/$target-findings/)"
  else
    status[$target]=ok
  fi
done

echo
printf '%-12s %12s %8s %8s %9s  %s\n' target executions cov ft findings result
failed=0
for target in "${targets[@]}"; do
  log=$build/logs/$target.log
  # The last status line: "#EXECUTIONS: cov: N ft: N ..." in fork mode.
  last=$(grep -E '^#[0-9]+.*cov: [0-9]+ ft: [0-9]+' "$log" | tail -1 || true)
  execs=$(grep -oE '^#[0-9]+' <<<"$last" | tr -d '#' || true)
  cov=$(grep -o 'cov: [0-9]*' <<<"$last" | grep -o '[0-9]*' || true)
  ft=$(grep -o 'ft: [0-9]*' <<<"$last" | grep -o '[0-9]*' || true)
  found=$(find "$build/findings/$target" -type f | wc -l)
  printf '%-12s %12s %8s %8s %9s  %s\n' "$target" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$found" "${status[$target]}"
  [[ ${status[$target]} == ok ]] || failed=1
done
exit $failed
