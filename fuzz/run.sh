#!/usr/bin/env bash
# Builds the fuzz targets and runs each for a bounded time from its checked-in
# seeds (and the inputs of past crashes, kept in fuzz/regressions/<target>).
# New inputs go to a temporary folder, never into the repository; the input of
# a failure is kept in fuzz/regressions/<target>.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}

cmake --workflow --preset fuzz >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for name in pack unpack paths writer lz4_unpack; do
    target=build/fuzz/fuzz/fuzz_$name
    mkdir -p "$work/$name"
    seeds=(fuzz/corpus/$name)
    [ -d fuzz/regressions/$name ] && seeds+=(fuzz/regressions/$name)
    echo "fuzz_$name: ${seconds}s"
    "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$work/$name-" "$work/$name" "${seeds[@]}" 2>"$work/$name.log" || {
        tail -n 60 "$work/$name.log"
        # The input that made it fail goes where every later run replays it
        # (CONTRIBUTING.md, Fuzzing), so that it outlives the temporary folder.
        mkdir -p "fuzz/regressions/$name"
        kept=()
        for artifact in "$work/$name-"*; do
            [ -f "$artifact" ] || continue
            cp "$artifact" "fuzz/regressions/$name/${artifact#"$work/$name-"}"
            kept+=("fuzz/regressions/$name/${artifact#"$work/$name-"}")
        done
        echo "fuzz_$name failed; its input is kept in ${kept[*]:-(none written)}"
        exit 1
    }
    grep -E "stat::number_of_executed_units|cov:" "$work/$name.log" | tail -n 2
done
