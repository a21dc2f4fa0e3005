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
    mkdir -p "$tree"/{tv/tvision,radio,cards/port/sim,cards/rtlsdr,settings,ui,app}
    echo '#include <vector>' >"$tree/tv/tvision/objects.h"
    printf '#include "tvision/objects.h"\n' >"$tree/tv/objects.cpp"
    echo '#pragma once' >"$tree/radio/radiocard.h"
    echo '#include <radio/radiocard.h>' >"$tree/cards/port/sim/simbus.h"
    echo '#include <radio/radiocard.h>' >"$tree/cards/rtlsdr/receiver.h"
    echo '#include <tvision/objects.h>' >"$tree/settings/settings.h"
    printf '#include "settings.h"\n' >"$tree/settings/settings.cpp"
    printf '#include <radio/radiocard.h>\n  #  include <settings/settings.h>\n' >"$tree/ui/tunerapp.h"
    echo '#pragma once' >"$tree/app/tunerrun.h"
    printf '#include "tunerrun.h"\n#include <ui/tunerapp.h>\n#include <cards/port/sim/simbus.h>\n' \
        >"$tree/app/tunerrun.cpp"
    cat >"$tree/targets.txt" <<TARGETS
target tv tv
target radio radio
target cards/port portcards radio
target cards/port hardware portcards
target cards/port portsim portcards
target cards/rtlsdr sdr radio
target settings settings tv
target ui ui tv radio settings
target app core ui settings sdr tv
target app fmtuner-sim core portsim sdr tv
include $tree
include $tree/tv
TARGETS
}

# Each fault: a description, the edit that plants it, a text the check's report must hold.
faults=(
    "radio includes tv|echo '#include <tvision/objects.h>' >>radio/radiocard.h|radio/radiocard.h:2"
    "radio includes a card|echo '#include <cards/rtlsdr/receiver.h>' >>radio/radiocard.h|radio/radiocard.h:2"
    "settings includes ui|echo '#include <ui/tunerapp.h>' >>settings/settings.h|settings/settings.h:2"
    "settings source includes the run|echo '#include \"../app/tunerrun.cpp\"' >>settings/settings.cpp|settings/settings.cpp:2"
    "tv includes ui by a relative path|echo '#include \"../ui/tunerapp.h\"' >>tv/objects.cpp|tv/objects.cpp:2"
    "a kind of card includes another|echo '#include <cards/rtlsdr/receiver.h>' >>cards/port/sim/simbus.h|cards/port/sim/simbus.h:2"
    "a kind of card links another|sed -i 's/^target cards.port portsim .*/& sdr/' targets.txt|target portsim (cards/port) links sdr"
    "a simulated card includes the program|echo '#include <app/tunerrun.h>' >>cards/port/sim/simbus.h|cards/port/sim/simbus.h:2"
    "a card includes ui|echo '#include <ui/tunerapp.h>' >>cards/rtlsdr/receiver.h|cards/rtlsdr/receiver.h:2"
    "ui includes a card|echo '#include <cards/rtlsdr/receiver.h>' >>ui/tunerapp.h|ui/tunerapp.h:3"
    "ui links app|sed -i 's/^target ui ui .*/& core/' targets.txt|target ui (ui) links core"
    "settings links ui|sed -i 's/^target settings settings .*/& ui/' targets.txt|target settings (settings) links ui"
    "radio links a card|sed -i 's/^target radio radio.*/& portsim/' targets.txt|target radio (radio) links portsim"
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
