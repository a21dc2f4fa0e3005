#!/usr/bin/env bash
# Runs the CTest tests of one build and ends with one line on how they went.
# Usage: run-tests.sh STAGE BUILD_DIR JOBS; with SUMMARY set, it also appends that line to the
# file SUMMARY names, and with DETAILS set it writes to the file DETAILS names the output of
# each test that failed and CTest's list of them.
set -uo pipefail
stage=$1 build=$2 jobs=$3
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# The log keeps everything; the terminal gets one line per test that ended, not its start too.
(cd "$build" && ctest --output-on-failure -j "$jobs") 2>&1 | tee "$log" |
  { grep -v -E '^ +Start +[0-9]+: ' || true; }
status=${PIPESTATUS[0]}
total=$(sed -n 's/.*tests passed, [0-9]* tests\{0,1\} failed out of \([0-9]*\)$/\1/p' "$log")
failed=$(sed -n 's/.*tests passed, \([0-9]*\) tests\{0,1\} failed out of [0-9]*$/\1/p' "$log")
skipped=$(grep -c '(Skipped)$' "$log")
if [ -z "$total" ]; then
  line="$stage: FAILED, CTest found no tests to run in $build"
  status=1
elif [ "$status" -eq 0 ]; then
  line="$stage: all $((total - skipped)) tests passed"
  [ "$skipped" -gt 0 ] && line+=", $skipped skipped"
else
  names=$(sed -n '/^The following tests FAILED:/,$s/^[[:space:]]*[0-9]* - \([^ ]*\).*/\1/p' "$log" |
    tr '\n' ' ')
  line="$stage: FAILED, $failed of $total tests: ${names% }"
fi
if [ "$status" -ne 0 ] && [ -n "${DETAILS:-}" ]; then
  # A test's output follows the line on which CTest says it failed, up to the next test's
  # line or CTest's closing lines.
  awk '/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / { show = /\*\*\*|Not Run/ && !/\*\*\*Skipped/ }
       /^ +Start +[0-9]+: |^[0-9]+% tests passed|^Errors while running CTest/ { show = 0 }
       /^The following tests FAILED:/ { show = 1 }
       show' "$log" >"$DETAILS"
fi
echo "$line"
[ -n "${SUMMARY:-}" ] && echo "$line" >>"$SUMMARY"
exit "$status"
