#!/usr/bin/env bash
# The benchmark: what KRO-SCAN costs beyond the tools it runs, and how that
# cost grows. Installs what the measurements need and the machine lacks
# (strace, valgrind, clamd and clamdscan), builds in Release into
# build-bench, makes every input in a temporary directory, runs the seven
# measurements one after another and prints the figures, their ratios and
# the machine. Measurement 7 (peak memory on large uploads) writes inputs
# of up to a gigabyte at a time and needs about 5 GB free in TMPDIR. clamd runs only during the scanner measurements, on a socket
# or port of the temporary directory's, and is stopped at the end (the
# program's own per-upload clamd goes with each upload).
#
# Measurement 3 (caller output) holds the line to no more than 0.1 writing
# system calls per caller byte; on the 15-core AMD EPYC (23 GiB) of
# docs/benchmarks.md it measured 0.0213 (149 writes for 6,979 bytes).
#
# Usage: scripts/bench.sh [--runs N] [--only 1234567] [--no-callgrind] [--no-strace] [--keep]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build-bench"
keep=0
args=()
while [ $# -gt 0 ]; do
    case "$1" in
    --keep) keep=1 ;;
    --runs | --only) args+=("$1" "$2"); shift ;;
    *) args+=("$1") ;;
    esac
    shift
done

"$root/scripts/install-deps.sh"
wanted=(strace valgrind clamav-daemon clamdscan)
missing=()
for package in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=()
    if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
    echo "Installing: ${missing[*]}"
    "${sudo_cmd[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

# Release, at -O2: the flags the program ships with, without -O3's false
# alarms under -Werror.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" \
    -DKROSCAN_BENCH=ON >/dev/null
cmake --build "$build" --target kro-bench kro-scan kro-tool -j"$(nproc)" >/dev/null

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kro-bench-XXXXXX")
cleanup() {
    # A clamd of ours left by an interrupted run: stopped by its own pid.
    for pid_file in "$scratch/scanner/clamd.pid" "$scratch/tcp/clamd.pid"; do
        if [ -f "$pid_file" ]; then
            kill "$(cat "$pid_file")" 2>/dev/null || true
        fi
    done
    if [ "$keep" -eq 0 ]; then
        rm -rf "$scratch"
    else
        echo "Inputs kept in $scratch"
    fi
}
trap cleanup EXIT

echo "== Machine"
echo "  nproc: $(nproc)"
echo "  CPU: $(grep -m1 '^model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
echo "  memory: $(free -h | awk '/^Mem:/ {print $2}')"
echo "  kernel: $(uname -r)"
if perf stat -e instructions true 2>&1 | grep -q "not supported"; then
    echo "  hardware counters: not available here (perf stat -e instructions); own time is the"
    echo "  scheduler's run time of the process, own instructions come from callgrind"
fi

"$build/bench/kro-bench" --program "$build/kro-scan" --tools "$build/tools" \
    --signatures "$root/tools/signatures/kro-test.hdb" --scratch "$scratch" "${args[@]}"
