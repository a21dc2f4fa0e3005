#!/usr/bin/env bash
# make bench: runs every benchmark once and prints one table, each figure beside the limit it
# is held against. A missed goal is marked NO in the table; it never fails the run, which fails
# only when a benchmark could not measure at all. Google Benchmark's own output goes to
# BUILD/bench/bench.log.
# Usage: bench/run.sh BUILD   (a build configured with -DFMTUNER_BENCH=ON)
set -uo pipefail
build=${1:-build-bench}
here=$(cd "$(dirname "$0")" && pwd)
bin="$build/bench"
log="$bin/bench.log"
rows=$(mktemp)
trap 'rm -f "$rows"' EXIT
: >"$log"

buildType=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null)
case "$buildType" in
Release) flags=$(sed -n 's/^CMAKE_CXX_FLAGS_RELEASE:[A-Z]*=//p' "$build/CMakeCache.txt") ;;
RelWithDebInfo) flags=$(sed -n 's/^CMAKE_CXX_FLAGS_RELWITHDEBINFO:[A-Z]*=//p' "$build/CMakeCache.txt") ;;
*) flags="(no optimisation: the figures are not representative)" ;;
esac
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
load=$(cut -d' ' -f1-3 /proc/loadavg)
commit=$(git -C "$here" rev-parse --short HEAD 2>/dev/null || echo unknown)
git -C "$here" diff --quiet HEAD -- 2>/dev/null || commit="$commit with local changes"

failed=()
step() { # name, then the command
  local name=$1
  shift
  echo "=== $name" >>"$log"
  "$@" >>"$log" 2>&1 || failed+=("$name")
}
started=$(date +%s)
step "waits and tunings" "$bin/bench_waits" --rows="$rows"
step "seek and key to screen, AIMSlab" "$bin/bench_tuner" --card=aimslab --rows="$rows"
step "seek, SF16-FMI" "$bin/bench_tuner" --card=sf16fmi --rows="$rows"
for card in rtrack_II aztech; do
  step "key while the indicator tests, $card" "$bin/bench_tuner" --card=$card --rows="$rows"
done
step "V4L2 receiver" "$bin/bench_v4l2" --rows="$rows"
for card in sf16fmi rtrack_II aimslab aztech v4l2; do
  step "band scan, $card" "$bin/bench_scan" --card=$card --rows="$rows"
done
step "SDR receiver" "$bin/bench_sdr" --rows="$rows"
step "terminal" "$here/terminal.sh" "$build/fmtuner-sim" "$rows"
step "left alone, resize storm" "$here/idle.sh" "$build/fmtuner-sim" "$bin/bench_plaindialog" "$rows"
grep -q 'ERROR OCCURRED' "$log" && failed+=("a benchmark reported an error")
seconds=$(($(date +%s) - started))
loadEnd=$(cut -d' ' -f1-3 /proc/loadavg)

echo "fmtuner benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC'), commit $commit"
echo "machine: $(nproc) cores, ${cpu:-unknown CPU}; load average $load at the start, $loadEnd at the end"
echo "build: ${buildType:-unknown} ($flags), g++ $(g++ -dumpfullversion 2>/dev/null)"
echo
sort -s -t $'\t' -k1,1n "$rows" | awk -F '\t' '
  BEGIN {
    n = 0
    split("#\tfigure\tmeasured\theld against\tratio\tgoal\tmet", head, "\t")
    for (i = 1; i <= 7; i++) width[i] = length(head[i])
  }
  {
    ++n
    for (i = 1; i <= 7; i++) {
      cell[n, i] = $i
      if (length($i) > width[i]) width[i] = length($i)
    }
    if ($7 != "yes") ++missed
  }
  function row(get,    i, line) {
    line = "|"
    for (i = 1; i <= 7; i++) line = line sprintf(" %-" width[i] "s |", get[i])
    print line
  }
  END {
    row(head)
    line = "|"
    for (i = 1; i <= 7; i++) { dash = sprintf("%" width[i] + 2 "s", ""); gsub(/ /, "-", dash); line = line dash "|" }
    print line
    for (r = 1; r <= n; r++) {
      for (i = 1; i <= 7; i++) one[i] = cell[r, i]
      row(one)
    }
    print ""
    if (missed) printf "Goals missed: %d (marked NO).\n", missed
    else print "Every goal met."
  }'
echo "Took ${seconds} s; Google Benchmark's output: $log"
if [ ${#failed[@]} -gt 0 ]; then
  printf 'FAILED to measure: %s (see %s)\n' "${failed[*]}" "$log"
  exit 1
fi
