#!/usr/bin/env bash
# make install: installs a build under PREFIX (and DESTDIR, for a package) with cmake --install,
# which writes down every file it puts there in BUILD/install_manifest.txt, under PREFIX and
# without DESTDIR. Beside it goes BUILD/install_folders.txt, with DESTDIR: the folders this
# install makes that were not there before (and those an earlier install made that are still
# there), so that make uninstall can take away the ones left empty without taking any folder
# that was there already.
# Usage: install.sh BUILD_DIR PREFIX
set -euo pipefail
build=$1 prefix=$2
folders=$build/install_folders.txt
destdir=${DESTDIR:-}

# Which folders the install needs, learnt from installing the same build into an empty one.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage cmake --install "$build" --prefix "$prefix" >/dev/null
made=$(mktemp)
trap 'rm -rf "$stage" "$made"' EXIT
(cd "$stage" && find . -mindepth 1 -type d) | while IFS= read -r folder; do
  if [ ! -d "$destdir${folder#.}" ]; then echo "$destdir${folder#.}"; fi
done >"$made"
if [ -f "$folders" ]; then
  while IFS= read -r folder; do
    if [ -d "$folder" ]; then echo "$folder"; fi
  done <"$folders" >>"$made"
fi
LC_ALL=C sort -u "$made" >"$folders"

cmake --install "$build" --prefix "$prefix"
