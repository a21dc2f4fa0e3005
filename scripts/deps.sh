#!/usr/bin/env bash
# Installs the Debian packages that one make target needs, those that are missing, and says
# which. Usage: deps.sh run|build|test|bench|install
set -euo pipefail

# The packages, by what needs them. A new library of the program goes into `program`; a new
# tool of the tests into the group of the stage that runs it.
program=(cmake g++ make pkg-config libncursesw5-dev libacl1-dev # the tuner itself
         librtlsdr-dev libliquid-dev libasound2-dev libfftw3-dev) # and its SDR card
unit=(libgtest-dev libgmock-dev                      # the GoogleTest programs
      locales)                                       # and the charmaps of their 8-bit locales
terminal=(tmux)                                      # end-to-end tests and benchmarks
fuzz=(clang libclang-rt-dev)                         # the libFuzzer targets
format=(clang-format)                                # the format check of make test
bench=(libbenchmark-dev strace perl)                 # Google Benchmark; wake-ups, signal storms

target=${1:-build}
case $target in
run | install) packages=("${program[@]}") ;;
build) packages=("${program[@]}" "${unit[@]}") ;;
test) packages=("${program[@]}" "${unit[@]}" "${terminal[@]}" "${fuzz[@]}" "${format[@]}") ;;
bench) packages=("${program[@]}" "${bench[@]}" "${terminal[@]}") ;;
*)
  echo "deps.sh: no such target: $target (run, build, test, bench or install)" >&2
  exit 2
  ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "make $target needs the Debian packages ${packages[*]}"
echo "installing the missing ones: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
  "${missing[@]}"
