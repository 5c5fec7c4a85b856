#!/usr/bin/env bash
# One fuzz target's run, as a test of the instrumented build: libFuzzer for
# FUZZ_SECONDS (8) on the target's own corpus folder below the build, from the
# build folder (where a crashing input is written). On a crash, the end of what the
# target said.
set -u
target=$1 build=$2
name=$(basename "$target")
corpus="$build/corpus/$name" log="$build/$name.log"
mkdir -p "$corpus"
if (cd "$build" && "$target" -max_total_time="${FUZZ_SECONDS:-8}" -rss_limit_mb=2048 -print_final_stats=0 \
      "$corpus" >"$log" 2>&1); then
  echo "fuzz: $name clean"
else
  echo "fuzz: $name FAILED"
  tail -60 "$log"
  exit 1
fi
