#!/usr/bin/env bash
# The layer check: every source file includes only headers of its own layer or of one below
# it, and every library or program links only targets of its own layer or below.
#   check_layers.sh SOURCE_DIR TARGETS_FILE
# TARGETS_FILE holds lines "target FOLDER NAME LINKED..." and "include DIR", as CMake writes
# them (tests/layers/CMakeLists.txt). Each fault is one line on standard output; the status
# is 1 when there is any.
set -u

# The layers, lowest first, each with the layers it may use. This table is the one place where
# the order is written down: base (the C-locale text rules, code page 866) stands on nothing and
# serves every layer; tv (the library), sound (the sound outputs and the capture) and radio (the
# card interface and list, the port operations, RADIO's grammar) stand on nothing else of ours;
# each kind of card, a folder of cards/, stands on radio and sound and knows no other kind; cards/ itself only gathers them; the
# settings file stands on tv's collections; the user interface on tv, radio and the settings;
# the program (app/: the entry point and its kinds, the tuner run, the backends) on everything.
layers=(base tv sound radio cards/port cards/v4l2 cards/rtlsdr cards settings ui app)
declare -A mayUse=(
    [base]=""
    [tv]="base"
    [sound]="base"
    [radio]="base"
    [cards/port]="base radio"
    [cards/v4l2]="base radio sound"
    [cards/rtlsdr]="base radio sound"
    [cards]="base radio sound cards/port cards/v4l2 cards/rtlsdr"
    [settings]="base tv"
    [ui]="base tv radio settings"
    [app]="base tv sound radio cards/port cards/v4l2 cards/rtlsdr cards settings ui"
)

# The layer of a file, by the longest layer folder its path under SOURCE_DIR lies in; empty for
# files outside the layers (tests, benchmarks), which may use everything.
layerOfFile() {
    local path=$1 layer found=""
    [[ $path == */* ]] || return 0
    for layer in "${layers[@]}"; do
        if [[ $path == "$layer"/* && ${#layer} -gt ${#found} ]]; then
            found=$layer
        fi
    done
    [[ -n $found ]] && echo "$found"
    return 0
}

# The layer of a target, by the folder whose CMakeLists.txt defines it.
layerOfTarget() {
    layerOfFile "$1/"
}

allowed() {
    local from=$1 to=$2 layer
    [[ $from == "$to" ]] && return 0
    for layer in ${mayUse[$from]}; do
        [[ $layer == "$to" ]] && return 0
    done
    return 1
}

if [[ $# -ne 2 || ! -d $1 || ! -f $2 ]]; then
    echo "usage: $0 SOURCE_DIR TARGETS_FILE" >&2
    exit 2
fi
root=$(cd "$1" && pwd -P)
targetsFile=$2
faults=0
fault() {
    echo "$*"
    faults=$((faults + 1))
}

for layer in "${layers[@]}"; do
    [[ -v mayUse[$layer] ]] || fault "layer $layer has no entry in the table of uses"
done

# Targets: the layer of each, then what each links.
declare -A targetLayer
includeDirs=("$root")
while read -r kind folder name _; do
    case $kind in
    target)
        targetLayer[$name]=$(layerOfTarget "$folder" "$name")
        [[ -n ${targetLayer[$name]} ]] ||
            fault "target $name of folder $folder belongs to no layer; add the folder to $0"
        ;;
    include) includeDirs+=("$folder") ;;
    esac
done <"$targetsFile"
while read -r kind folder name links; do
    [[ $kind == target && -n ${targetLayer[$name]} ]] || continue
    for link in $links; do
        to=${targetLayer[$link]-}
        [[ -z $to ]] && continue
        allowed "${targetLayer[$name]}" "$to" ||
            fault "target $name (${targetLayer[$name]}) links $link ($to), a layer above it"
    done
done <"$targetsFile"

# Includes: each is resolved as the compiler would (beside the file for a quoted name, then
# along the include directories); headers outside the source tree are not ours.
resolve() {
    local file=$1 quote=$2 name=$3 dir
    if [[ $quote == '"' && -f $(dirname "$file")/$name ]]; then
        realpath -m --relative-to="$root" "$(dirname "$file")/$name"
        return
    fi
    for dir in "${includeDirs[@]}"; do
        if [[ -f $dir/$name ]]; then
            realpath -m --relative-to="$root" "$dir/$name"
            return
        fi
    done
}

# The top folders of the layers, each once.
folders=()
for layer in "${layers[@]}"; do
    top=${layer%%/*}
    [[ -d $root/$top && " ${folders[*]} " != *" $top "* ]] && folders+=("$top")
done
includePattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*([<"])([^>"]+)[>"]'
while IFS= read -r -d '' file; do
    relative=${file#"$root"/}
    from=$(layerOfFile "$relative")
    [[ -n $from ]] || continue
    number=0
    while IFS= read -r line || [[ -n $line ]]; do
        number=$((number + 1))
        [[ $line =~ $includePattern ]] || continue
        quote=${BASH_REMATCH[1]} name=${BASH_REMATCH[2]}
        target=$(resolve "$file" "$quote" "$name")
        [[ -n $target ]] || continue
        to=$(layerOfFile "$target")
        if [[ -n $to ]] && ! allowed "$from" "$to"; then
            fault "$relative:$number: $from includes $target ($to), a layer above it"
        fi
    done <"$file"
done < <(cd "$root" && find "${folders[@]}" -type f \
    \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' -o -name '*.inc' \) \
    -printf "$root/%p\0" | sort -z)

if ((faults > 0)); then
    echo "$faults layer fault(s)"
    exit 1
fi
