#!/usr/bin/env bash
# Runs every libFuzzer target of a build for a bounded time, starting from the seed corpus in
# tests/fuzz/corpus/<target>. Any crash, sanitizer report, leak or hang fails the run; the input
# that caused it is kept in the work folder and named in the output.
#   tools/fuzz.sh BUILD_DIR [SECONDS_IN_ALL]
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$(cd "${1:?usage: tools/fuzz.sh BUILD_DIR [SECONDS_IN_ALL]}" && pwd)"
total="${2:-60}"

targets=()
for f in "$build_dir"/tests/fuzz/quorvel-fuzz-*; do
    [ -x "$f" ] && targets+=("$f")
done
if [ "${#targets[@]}" -eq 0 ]; then
    echo "no fuzz targets in $build_dir/tests/fuzz" >&2
    exit 1
fi

per_target=$(( total / ${#targets[@]} ))
[ "$per_target" -ge 1 ] || per_target=1
work="$build_dir/fuzz-work"
mkdir -p "$work"

failed=0
passed=0
for target in "${targets[@]}"; do
    name="${target##*/quorvel-fuzz-}"
    seeds="$here/tests/fuzz/corpus/$name"
    # New inputs go to a scratch corpus; the seeds in the repository are only read.
    corpus="$work/corpus-$name"
    mkdir -p "$corpus"
    log="$work/$name.log"
    echo "fuzzing $name for ${per_target}s"
    if (cd "$work" && "$target" -max_total_time="$per_target" -timeout=10 -rss_limit_mb=2048 \
            -print_final_stats=1 -artifact_prefix="$work/$name-" "$corpus" "$seeds") >"$log" 2>&1; then
        passed=$((passed + 1))
        grep -E "^stat::number_of_executed_units|^Done" "$log" | tr '\n' ' '; echo
    else
        failed=$((failed + 1))
        echo "FUZZ FAILURE in $name:" >&2
        grep -E "ERROR|SUMMARY|fuzz check failed|Test unit written|==[0-9]+==" "$log" | head -20 >&2 || true
        tail -40 "$log" >&2
    fi
done

echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
