#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when one is missing.
set -euo pipefail
packages=(cmake g++ make pkg-config libncursesw5-dev libgtest-dev libgmock-dev libbenchmark-dev
          tmux clang libclang-rt-14-dev librtlsdr-dev libliquid-dev libasound2-dev libfftw3-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
else
  sudo apt-get update -qq && sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi
