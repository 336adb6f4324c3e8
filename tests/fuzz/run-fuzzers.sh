#!/usr/bin/env bash
# Coverage-guided fuzzing of the fuzz entries with libFuzzer, one target after another.
#
#   tests/fuzz/run-fuzzers.sh [seconds-per-target] [target...]
#
# Defaults: 60 seconds each, all targets (cursor ini version_document minisign_key
# minisign_signature midi riff). Builds build-fuzz/ with clang and -DDROVIX_FUZZ=ON, which needs the
# compiler's libFuzzer runtime: on Debian 12 the packages clang-14 and libclang-rt-14-dev.
# The normal build and test run need neither, so scripts/install-deps.sh leaves them out;
# install them by hand before fuzzing.
#
# Each target runs niced on a copy of its committed corpus in build-fuzz/fuzz-runs/<target>/:
#   corpus/   the corpus as it grew
#   crashes/  inputs that crashed, tripped a sanitizer, leaked or hung (crash-*, leak-*, timeout-*)
#   new/      grown inputs that reach code the committed corpus does not, minimised by
#             libFuzzer's merge: the candidates to review and copy into tests/fuzz/corpus/<target>/
#   log       libFuzzer's output
# The script ends with one line per target (runs, cov, ft, crashes) and fails if any crashed.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$ROOT/build-fuzz
SECONDS_EACH=${1:-60}
shift || true
TARGETS=("$@")
[ ${#TARGETS[@]} -gt 0 ] || TARGETS=(cursor ini version_document minisign_key minisign_signature midi riff)

CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -G Ninja -DDROVIX_FUZZ=ON >/dev/null
ninja -C "$BUILD" -j2 "${TARGETS[@]/#/fuzz_}"

# The settings entry writes its file on every run; a memory-backed folder keeps that cheap.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

summary=()
failed=0
for t in "${TARGETS[@]}"; do
    bin=$BUILD/tests/fuzz/fuzz_$t
    seeds=$ROOT/tests/fuzz/corpus/$t
    work=$BUILD/fuzz-runs/$t
    rm -rf "$work"
    mkdir -p "$work/corpus" "$work/crashes" "$work/merged" "$work/new"
    cp "$seeds"/* "$work/corpus/"
    echo "== $t: $SECONDS_EACH s"
    set +e
    # libpng reports every damaged PNG on stderr itself; millions of those lines say nothing.
    nice -n 19 "$bin" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$work/crashes/" "$work/corpus" 2>&1 |
        grep -avE '^(qt\.gui\.imageio: )?libpng ' >"$work/log"
    rc=${PIPESTATUS[0]}
    set -e
    tail -n 3 "$work/log" | grep -v '^$' || true

    # Keep only what reaches code the committed corpus does not (edges, not hit counts,
    # so the candidates stay few).
    cp "$seeds"/* "$work/merged/"
    nice -n 19 "$bin" -merge=1 -use_counters=0 -timeout=10 "$work/merged" "$work/corpus" \
        >"$work/merge.log" 2>&1 || true
    for f in "$work/merged"/*; do
        [ -e "$seeds/$(basename "$f")" ] || mv "$f" "$work/new/"
    done

    runs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$work/log" | tail -n 1)
    [ -n "$runs" ] || runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -n 1)
    cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$work/log" | tail -n 1 || true)
    crashes=$(find "$work/crashes" -type f | wc -l)
    new=$(find "$work/new" -type f | wc -l)
    summary+=("$(printf '%-20s runs %-10s %-22s crashes %s  new inputs %s  (exit %s)' \
        "$t" "${runs:-?}" "${cov:-cov: ?}" "$crashes" "$new" "$rc")")
    if [ "$rc" -ne 0 ] || [ "$crashes" -ne 0 ]; then failed=1; fi
done

echo
printf '%s\n' "${summary[@]}"
exit $failed
