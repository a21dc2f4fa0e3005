#!/usr/bin/env bash
# The unit stage of make test on CTest trees of a few shell tests: its one line counts and
# names the tests as they went, and what it gives make test to show (DETAILS) is the output of
# the tests that failed and CTest's list of them, nothing of the tests that passed or were
# skipped; a run that passes gives nothing to show.
#   run_tests_test.sh RUN_TESTS_SH
set -u
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Each test: a name and what it does.
tree() {
  local dir=$work/$1
  shift
  mkdir -p "$dir"
  : >"$dir/CTestTestfile.cmake"
  while [ $# -gt 0 ]; do
    echo "add_test($1 sh -c \"$2\")" >>"$dir/CTestTestfile.cmake"
    shift 2
  done
  echo 'set_tests_properties(skips PROPERTIES SKIP_RETURN_CODE 77)' >>"$dir/CTestTestfile.cmake"
}
passes='echo PASSED-OUTPUT' skips='echo SKIPPED-OUTPUT; exit 77'
tree failing passes "$passes" skips "$skips" \
  fails 'echo FAILED-OUTPUT-1; echo FAILED-OUTPUT-2; exit 1' \
  crashes 'echo CRASHED-OUTPUT; kill -SEGV \$\$'
tree passing passes "$passes" skips "$skips" also 'true'

# Each case: the tree, the status, the line, what the details must hold, what they must not.
cases=(
  "failing|fail|unit: FAILED, 2 of 4 tests: fails crashes|FAILED-OUTPUT-1 FAILED-OUTPUT-2 CRASHED-OUTPUT fails crashes|PASSED-OUTPUT SKIPPED-OUTPUT Start"
  "passing|pass|unit: all 2 tests passed, 1 skipped||"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name expected line held absent <<<"$c"
  : >"$work/summary"
  rm -f "$work/details"
  SUMMARY=$work/summary DETAILS=$work/details "$script" unit "$work/$name" 2 >"$work/out" 2>&1
  status=$?
  if [ "$expected" = pass ]; then
    [ $status -eq 0 ] || fail "$name: status $status"
  else
    [ $status -ne 0 ] || fail "$name: status 0"
  fi
  [ "$(cat "$work/summary")" = "$line" ] || fail "$name: the line is '$(cat "$work/summary")'"
  [ "$(tail -1 "$work/out")" = "$line" ] || fail "$name: the output ends with '$(tail -1 "$work/out")'"
  if [ -z "$held" ]; then
    [ -s "$work/details" ] && fail "$name: details of a run that passed: $(cat "$work/details")"
  else
    for word in $held; do
      grep -q -- "$word" "$work/details" || fail "$name: the details lack $word"
    done
    for word in $absent; do
      grep -q -- "$word" "$work/details" && fail "$name: the details hold $word"
    done
  fi
done

[ "$failures" -eq 0 ] && echo "run-tests.sh: all checks passed"
exit $((failures > 0))
