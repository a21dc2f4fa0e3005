#!/usr/bin/env bash
# The format check of make test: every C++ source of the tree (tracked, or new and not
# ignored) is as clang-format writes it with the repository's .clang-format.
# Usage: check-format.sh; with SUMMARY set, it also appends its one line to that file, and with
# DETAILS set it writes clang-format's report of what differs to the file DETAILS names.
set -uo pipefail
cd "$(dirname "$0")/.."
mapfile -t sources < <(git ls-files -co --exclude-standard -- '*.cpp' '*.h' |
  while read -r f; do [ -f "$f" ] && echo "$f"; done)
report=$(clang-format --dry-run -Werror "${sources[@]}" 2>&1)
status=$?
mapfile -t unformatted < <(sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*-Wclang-format-violations.*/\1/p' \
  <<<"$report" | sort -u)
if [ $status -eq 0 ]; then
  line="format: all ${#sources[@]} sources as clang-format writes them"
else
  head -60 <<<"$report" | tee "${DETAILS:-/dev/null}"
  line="format: FAILED, ${#unformatted[@]} of ${#sources[@]} sources differ (clang-format -i ${unformatted[*]})"
fi
echo "$line"
[ -n "${SUMMARY:-}" ] && echo "$line" >>"$SUMMARY"
exit $status
