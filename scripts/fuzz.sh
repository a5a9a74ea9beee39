#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) in build-fuzz, replays every saved crash of
# fuzz/regressions/<target>/, then runs the targets side by side, each for
# the same bounded time from its seed corpus in fuzz/corpus/<target>/, at
# most as many at once as the machine has cores. The seeds are copied into
# a scratch corpus first, so the run never writes into the repository.
# Exits non-zero when any target crashes; its output is shown, the crash
# input kept and its path printed.
#
# FUZZ_SECONDS  seconds of fuzzing per target (default 30; eleven targets side
#               by side, so about half a minute of fuzzing in all on a
#               machine of eleven cores or more)
# FUZZ_JOBS     targets fuzzed at once (default: the number of cores)
# FUZZ_KEEP     directory to keep crash inputs in (default: a new one under
#               /tmp, printed)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-30}
jobs=$(nproc)
at_once=${FUZZ_JOBS:-$jobs}
if ! [[ $at_once =~ ^[1-9][0-9]*$ ]] || [ "$at_once" -gt "$jobs" ]; then
    at_once=$jobs
fi
build=build-fuzz
targets=(fuzz_session_file fuzz_upload_list fuzz_listing_parse fuzz_command_line
    fuzz_command_words fuzz_dos_paths fuzz_arj_headers fuzz_lzh_headers fuzz_zip_end
    fuzz_tool_listings fuzz_json_reader)

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKROSCAN_FUZZ=ON -DKROSCAN_SANITIZE=ON >/dev/null
cmake --build "$build" --target fuzzers -j "$jobs"

# Everything a target writes (its own temporary directory, left behind when
# it crashes) goes below one scratch directory that goes at the end; crash
# inputs go to a directory that stays.
# Both absolute: a fuzzer works in a directory of its own.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kro-fuzz-run-XXXXXX")
scratch=$(cd "$scratch" && pwd)
# Fuzzers still running when the script ends early go with it.
trap 'jobs -pr | xargs -r kill 2>/dev/null; wait; rm -rf "$scratch"' EXIT
keep=${FUZZ_KEEP:-$(mktemp -d "${TMPDIR:-/tmp}/kro-fuzz-crashes-XXXXXX")}
mkdir -p "$keep"
keep=$(cd "$keep" && pwd)

common=(-rss_limit_mb=2048 -timeout=10 -max_len=8192 -print_final_stats=0)
failed=()
start=$(date +%s)

for target in "${targets[@]}"; do
    binary=$PWD/$build/fuzz/$target
    regressions=$PWD/fuzz/regressions/$target
    if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
        echo "== $target: replaying $(ls -A "$regressions" | wc -l) saved crash input(s)"
        for input in "$regressions"/*; do
            if ! TMPDIR=$scratch "$binary" "${common[@]}" "$input" >"$scratch/replay.log" 2>&1; then
                tail -n 40 "$scratch/replay.log"
                echo "!! $target crashes again on $input"
                failed+=("$target: $input")
            fi
        done
    fi
done

# One target's fuzzing, in the background: its output goes to its log, its
# exit status to a file of its own (wait -n cannot tell which job ended).
fuzz_one() {
    local target=$1
    local binary=$PWD/$build/fuzz/$target
    local corpus=$scratch/corpus-$target
    local status=0
    TMPDIR=$scratch "$binary" "${common[@]}" -max_total_time="$seconds" \
        -artifact_prefix="$keep/$target/" "$corpus" >"$scratch/$target.log" 2>&1 || status=$?
    echo "$status" >"$scratch/$target.status"
}

echo "== fuzzing ${#targets[@]} targets for ${seconds}s each, $at_once at once"
running=0
for target in "${targets[@]}"; do
    mkdir -p "$scratch/corpus-$target" "$keep/$target"
    cp fuzz/corpus/"$target"/* "$scratch/corpus-$target"/
    if [ "$running" -ge "$at_once" ]; then
        wait -n || true
        running=$((running - 1))
    fi
    fuzz_one "$target" &
    running=$((running + 1))
done
wait

for target in "${targets[@]}"; do
    status=$(cat "$scratch/$target.status" 2>/dev/null || echo "no status")
    if [ "$status" != 0 ]; then
        echo "== $target failed ($status)"
        tail -n 60 "$scratch/$target.log"
        for crash in "$keep/$target"/*; do
            [ -e "$crash" ] && echo "!! $target crashed; input kept at $crash"
        done
        failed+=("$target")
    else
        echo "== $target: $(grep -E '^Done [0-9]+ runs' "$scratch/$target.log" || echo done)"
    fi
done

echo "fuzzing took $(($(date +%s) - start))s"
if [ ${#failed[@]} -ne 0 ]; then
    echo "fuzzing failed:"
    printf '  %s\n' "${failed[@]}"
    exit 1
fi
rm -rf "$keep"
