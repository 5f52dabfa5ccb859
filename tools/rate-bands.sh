#!/usr/bin/env bash
# Renders pink noise through impulse responses (IR MIX 100 %, MIX 0 %, automatic level off) at
# several sample rates and prints each render's octave-band levels against the first rate's.
#
#   bash tools/rate-bands.sh [BUILD_DIR] [RESPONSE]...
#
# BUILD_DIR defaults to build. A RESPONSE is a factory response's name, an audio file's path, or
# "impulse" or "burst": a user file at 44.1 kHz whose peak is its first sample (a single impulse,
# or a 5 ms decaying noise burst; see quorvel-bands). By default "Block Inside" and
# "St Nicolaes Church". QUORVEL_RATES overrides the rates (the first is the reference; default
# "48000 44100 96000 192000"; "44100 48000 96000 192000" compares a 44.1 kHz response with its own
# rate).
set -euo pipefail

build_dir=${1:-build}
shift || true
responses=("$@")
[[ ${#responses[@]} -gt 0 ]] || responses=("Block Inside" "St Nicolaes Church")
read -r -a rates <<< "${QUORVEL_RATES:-48000 44100 96000 192000}"

render="$build_dir/tools/quorvel-render"
bands="$build_dir/tools/quorvel-bands"
for tool in "$render" "$bands"; do
    [[ -x $tool ]] || { echo "rate-bands: $tool is missing; build the tools first" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The state names the response in XML: the five characters XML reserves are written as entities.
xml_escape() {
    local text=$1
    text=${text//&/&amp;}
    text=${text//</&lt;}
    text=${text//>/&gt;}
    text=${text//\"/&quot;}
    printf '%s' "${text//\'/&apos;}"
}

"$bands" pink "$work/pink.wav" --rate 48000 --seconds 12
for response in "${responses[@]}"; do
    echo "== $response"
    case $response in
        impulse | burst)
            "$bands" "$response" "$work/$response.wav"
            ref="file:$work/$response.wav" ;;
        *)
            if [[ -f $response ]]; then
                ref="file:$(realpath "$response")"
            else
                ref="factory:$response"
            fi ;;
    esac
    printf '<QUORVEL irRef="%s"/>\n' "$(xml_escape "$ref")" > "$work/state.xml"
    outputs=()
    for rate in "${rates[@]}"; do
        out="$work/out-$rate.wav"
        "$render" "$work/pink.wav" "$out" --rate "$rate" --state "$work/state.xml" --set iron=on \
            --set "irmix=100 %" --set "mix=0 %" --set autolevel=off --tail 0 > /dev/null
        outputs+=("$out")
    done
    # The first seconds hold the reverb's build-up.
    "$bands" --skip 4 "${outputs[@]}"
done
