#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a few seconds, from its seed corpus, and ends with
# one line on how they went. Usage: run-fuzzers.sh BUILD_DIR SECONDS; with SUMMARY set, it also
# appends that line to the file SUMMARY names, and with DETAILS set it writes to the file
# DETAILS names the output of each target that found a fault.
set -uo pipefail
build=$1 seconds=$2
shopt -s nullglob
targets=()
for target in "$build"/tests/fuzz/fuzz_*; do [ -x "$target" ] && targets+=("$target"); done
failed=()
[ -n "${DETAILS:-}" ] && : >"$DETAILS"
for target in "${targets[@]}"; do
  name=$(basename "$target")
  seeds="tests/fuzz/corpus/${name#fuzz_}"
  work=$(mktemp -d)
  [ -d "$seeds" ] && cp -r "$seeds"/. "$work"/
  echo "fuzzing $name for ${seconds}s"
  # An input that makes the target fail is kept in the build directory.
  if ! "$target" -max_total_time="$seconds" -print_final_stats=0 -artifact_prefix="$build/$name-" \
    "$work" >"$work.log" 2>&1; then
    {
      cat "$work.log"
      echo "the failing input: $(ls -t "$build/$name-"* 2>/dev/null | head -1)"
    } | tee -a "${DETAILS:-/dev/null}"
    failed+=("$name")
  fi
  rm -rf "$work" "$work.log"
done
status=0
if [ ${#targets[@]} -eq 0 ]; then
  line="fuzz: FAILED, no fuzz targets in $build/tests/fuzz"
  status=1
elif [ ${#failed[@]} -eq 0 ]; then
  line="fuzz: all ${#targets[@]} targets ran ${seconds} s each without a fault"
else
  line="fuzz: FAILED, ${#failed[@]} of ${#targets[@]} targets found a fault: ${failed[*]}"
  status=1
fi
echo "$line"
[ -n "${SUMMARY:-}" ] && echo "$line" >>"$SUMMARY"
exit $status
