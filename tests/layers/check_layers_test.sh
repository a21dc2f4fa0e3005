#!/usr/bin/env bash
# The layer check against small source trees: a tree that keeps the layers passes, and each
# planted fault of a table makes it fail with a line that names the fault.
#   check_layers_test.sh CHECK_LAYERS_SH
set -u
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# A tree in the shape of the program: each layer includes from the ones below it.
makeTree() {
    local tree=$1
    mkdir -p "$tree"/{tv/tvision,cards,sim,sdr,ui,core}
    echo '#include <vector>' >"$tree/tv/tvision/objects.h"
    printf '#include "tvision/objects.h"\n' >"$tree/tv/objects.cpp"
    echo '#pragma once' >"$tree/cards/radiocard.h"
    echo '#include <cards/radiocard.h>' >"$tree/sim/simbus.h"
    echo '#include <cards/radiocard.h>' >"$tree/sdr/receiver.h"
    echo '#include <tvision/objects.h>' >"$tree/core/settings.h"
    printf '#include "settings.h"\n' >"$tree/core/settings.cpp"
    printf '#include <cards/radiocard.h>\n  #  include <core/settings.h>\n' >"$tree/ui/tunerapp.h"
    printf '#include "settings.h"\n#include <ui/tunerapp.h>\n#include <sim/simbus.h>\n' \
        >"$tree/core/tunerrun.cpp"
    cat >"$tree/targets.txt" <<TARGETS
target tv tv
target cards cards
target cards hardware cards
target sim sim cards
target sdr sdr cards
target core settings tv
target ui ui tv cards settings
target core core ui settings cards tv
target core fmtuner-sim core sim cards tv
include $tree
include $tree/tv
TARGETS
}

# Each fault: a description, the edit that plants it, a text the check's report must hold.
faults=(
    "cards includes tv|echo '#include <tvision/objects.h>' >>cards/radiocard.h|cards/radiocard.h:2"
    "settings includes ui|echo '#include <ui/tunerapp.h>' >>core/settings.h|core/settings.h:2"
    "settings source includes the run|echo '#include \"tunerrun.cpp\"' >>core/settings.cpp|core/settings.cpp:2"
    "tv includes ui by a relative path|echo '#include \"../ui/tunerapp.h\"' >>tv/objects.cpp|tv/objects.cpp:2"
    "sim includes core|echo '#include <core/settings.h>' >>sim/simbus.h|sim/simbus.h:2"
    "sdr includes ui|echo '#include <ui/tunerapp.h>' >>sdr/receiver.h|sdr/receiver.h:2"
    "ui includes sdr|echo '#include <sdr/receiver.h>' >>ui/tunerapp.h|ui/tunerapp.h:3"
    "ui links core|sed -i 's/^target ui ui .*/& core/' targets.txt|target ui (ui) links core"
    "settings links ui|sed -i 's/^target core settings .*/& ui/' targets.txt|target settings (settings) links ui"
    "cards links sim|sed -i 's/^target cards hardware .*/& sim/' targets.txt|target hardware (cards) links sim"
    "a target outside every layer|echo 'target audio audio' >>targets.txt|target audio of folder audio"
)

makeTree "$work/good"
if ! out=$("$check" "$work/good" "$work/good/targets.txt"); then
    echo "FAIL: a tree that keeps the layers was refused:"
    echo "$out"
    failures=$((failures + 1))
fi

for entry in "${faults[@]}"; do
    IFS='|' read -r what edit expected <<<"$entry"
    tree="$work/$(echo "$what" | tr -c 'a-z0-9\n' '_')"
    makeTree "$tree"
    (cd "$tree" && eval "$edit")
    out=$("$check" "$tree" "$tree/targets.txt")
    status=$?
    if [[ $status -ne 1 || $out != *"$expected"* ]]; then
        echo "FAIL: $what: status $status, report:"
        echo "$out"
        failures=$((failures + 1))
    fi
done

if ((failures > 0)); then
    echo "$failures case(s) failed"
    exit 1
fi
echo "all ${#faults[@]} planted faults found"
