#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) in build-fuzz, replays every saved crash of
# fuzz/regressions/<target>/, then runs each target for a bounded time from
# its seed corpus in fuzz/corpus/<target>/. The seeds are copied into a
# scratch corpus first, so the run never writes into the repository.
# Exits non-zero when any target crashes; the crash input is kept and its
# path printed.
#
# FUZZ_SECONDS  seconds of fuzzing per target (default 30; ten targets, so
#               about five minutes of fuzzing in all)
# FUZZ_KEEP     directory to keep crash inputs in (default: a new one under
#               /tmp, printed)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-30}
jobs=$(nproc)
build=build-fuzz
targets=(fuzz_session_file fuzz_upload_list fuzz_listing_parse fuzz_command_line
    fuzz_command_words fuzz_dos_paths fuzz_arj_headers fuzz_lzh_headers fuzz_zip_end
    fuzz_tool_listings)

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKROSCAN_FUZZ=ON -DKROSCAN_SANITIZE=ON >/dev/null
cmake --build "$build" --target fuzzers -j "$jobs"

# Everything a target writes (its own temporary directory, left behind when
# it crashes) goes below one scratch directory that goes at the end; crash
# inputs go to a directory that stays.
# Both absolute: a fuzzer works in a directory of its own.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kro-fuzz-run-XXXXXX")
scratch=$(cd "$scratch" && pwd)
trap 'rm -rf "$scratch"' EXIT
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

for target in "${targets[@]}"; do
    binary=$PWD/$build/fuzz/$target
    corpus=$scratch/corpus-$target
    mkdir -p "$corpus" "$keep/$target"
    cp fuzz/corpus/"$target"/* "$corpus"/
    echo "== $target: fuzzing for ${seconds}s"
    if ! TMPDIR=$scratch "$binary" "${common[@]}" -max_total_time="$seconds" \
        -artifact_prefix="$keep/$target/" "$corpus" >"$scratch/$target.log" 2>&1; then
        tail -n 60 "$scratch/$target.log"
        for crash in "$keep/$target"/*; do
            [ -e "$crash" ] && echo "!! $target crashed; input kept at $crash"
        done
        failed+=("$target")
    else
        grep -E '^Done [0-9]+ runs' "$scratch/$target.log" || true
    fi
done

echo "fuzzing took $(($(date +%s) - start))s"
if [ ${#failed[@]} -ne 0 ]; then
    echo "fuzzing failed:"
    printf '  %s\n' "${failed[@]}"
    exit 1
fi
rm -rf "$keep"
