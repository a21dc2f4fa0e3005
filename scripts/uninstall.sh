#!/usr/bin/env bash
# make uninstall: removes every file that the last make install from this build wrote down in
# BUILD/install_manifest.txt, then the folders that install made (BUILD/install_folders.txt)
# where they are left empty, deepest first. The manifest holds the paths under PREFIX, and
# DESTDIR, when set, goes before them as it did for the install; the folders are written down
# with the DESTDIR they were made in. It builds nothing and needs only the two lists.
# Usage: uninstall.sh BUILD_DIR
set -uo pipefail
build=$1
manifest=$build/install_manifest.txt
folders=$build/install_folders.txt
if [ ! -f "$manifest" ]; then
  echo "make uninstall: $manifest is not there: nothing was installed from $build" \
    "(make install writes it)" >&2
  exit 1
fi
destdir=${DESTDIR:-}
status=0
# CMake ends the manifest's last line without a line end.
while IFS= read -r line || [ -n "$line" ]; do
  [ -n "$line" ] || continue
  file=$destdir$line
  if [ -d "$file" ] && [ ! -L "$file" ]; then
    echo "make uninstall: $file is a folder now, not what was installed: left alone" >&2
    status=1
  elif [ -e "$file" ] || [ -L "$file" ]; then
    if rm -f -- "$file"; then echo "-- Removed: $file"; else status=1; fi
  fi
done <"$manifest"
if [ -f "$folders" ]; then
  # In reverse order a folder comes before the one that holds it.
  LC_ALL=C sort -r "$folders" | while IFS= read -r folder; do
    [ -n "$folder" ] && [ -d "$folder" ] && rmdir -- "$folder" 2>/dev/null &&
      echo "-- Removed: $folder/"
  done
fi
exit $status
