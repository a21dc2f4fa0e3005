#!/usr/bin/env bash
# make install's and make uninstall's scripts on a built tree, into a temporary DESTDIR with
# a blank in its name: the install puts the programs and the manual pages under PREFIX, the
# uninstall takes away exactly those and the folders the install made once they are empty,
# and leaves every file and folder that was there before; make uninstall itself builds
# nothing and says so plainly when nothing was installed.
#   install_test.sh SOURCE_DIR BUILD_DIR
set -u
source=$1 build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset MAKEFLAGS MFLAGS MAKELEVEL
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

dest="$work/dest dir"
prefix=/opt/fm
root=$dest$prefix
installed=(bin/fmtuner bin/fmtuner-sim share/man/man1/fmtuner.1 share/man/man1/fmtuner-sim.1)
# Already there: the prefix with a file of its own in share/, and an empty bin/.
mkdir -p "$root/share" "$root/bin"
echo keep >"$root/share/other.txt"

if ! DESTDIR=$dest "$source/scripts/install.sh" "$build" "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  fail "the install failed"
fi
for f in "${installed[@]}"; do
  [ -e "$root/$f" ] || fail "the install left out $f"
done
[ -x "$root/bin/fmtuner-sim" ] || fail "fmtuner-sim is not executable once installed"
grep -q "setcap cap_sys_rawio+ep $prefix/bin/fmtuner" "$root/share/man/man1/fmtuner.1" ||
  fail "the installed manual page does not name $prefix/bin/fmtuner"
# A second install over the first changes nothing of what the uninstall will take away.
DESTDIR=$dest "$source/scripts/install.sh" "$build" "$prefix" >/dev/null 2>&1 ||
  fail "installing a second time failed"

# The uninstall runs through the Makefile on a release build that holds nothing but the two
# lists of the install: were it to build, it would have to make a build tree there.
records="$work/release build"
mkdir -p "$records"
cp "$build/install_manifest.txt" "$build/install_folders.txt" "$records/"
if ! DESTDIR=$dest make -C "$source" uninstall RELEASE_BUILD="$records" >"$work/uninstall.log" 2>&1; then
  cat "$work/uninstall.log"
  fail "make uninstall failed"
fi
[ "$(ls -A "$records" | sort | tr '\n' ' ')" = "install_folders.txt install_manifest.txt " ] ||
  fail "make uninstall made something in the release build: $(ls -A "$records")"
for f in "${installed[@]}"; do
  [ -e "$root/$f" ] && fail "the uninstall left $f"
  grep -qxF -- "-- Removed: $root/$f" "$work/uninstall.log" || fail "the uninstall did not say it removed $f"
done
[ -d "$root/share/man" ] && fail "the uninstall left the folder share/man that the install made"
[ -f "$root/share/other.txt" ] || fail "the uninstall removed a file the install did not put there"
[ -d "$root/bin" ] || fail "the uninstall removed bin/, which was there before the install"

# Once more: nothing left to remove, and nothing said about it.
DESTDIR=$dest make -C "$source" uninstall RELEASE_BUILD="$records" >"$work/again.log" 2>&1 ||
  fail "a second make uninstall failed: $(cat "$work/again.log")"
grep -q Removed "$work/again.log" && fail "a second make uninstall removed: $(cat "$work/again.log")"

# Nothing installed from a build: a message that says so, and the failing status.
mkdir -p "$work/empty"
if make -C "$source" uninstall RELEASE_BUILD="$work/empty" >"$work/none.log" 2>&1; then
  fail "make uninstall without an install succeeded"
fi
grep -q "nothing was installed from $work/empty" "$work/none.log" ||
  fail "make uninstall without an install said: $(cat "$work/none.log")"

[ "$failures" -eq 0 ] && echo "install and uninstall: all checks passed"
exit $((failures > 0))
