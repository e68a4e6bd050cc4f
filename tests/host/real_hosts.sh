#!/usr/bin/env bash
# The built LV2 bundle in Debian's real hosts: lilv lists it as a host sees it, and jalv plays a
# tone through it on JACK's dummy backend, once at the defaults and once with Output Gain set from
# the command line, which must lower the output by the 12 dB asked for.
set -euo pipefail
bundle_dir="$1"
uri="$2"
# lilv reads only these folders: no copy installed in ~/.lv2 or the system folders can stand in.
export LV2_PATH="$bundle_dir"

fail() { echo "FAIL: $*"; exit 1; }

lv2ls | grep -qx "$uri" || fail "lv2ls does not list $uri"

info=$(lv2info "$uri")
grep -q "Name: *Lumbrane" <<<"$info" || fail "lv2info shows no name Lumbrane"
grep -q "Author: *Quillfern" <<<"$info" || fail "lv2info shows no author Quillfern"
[[ $(grep -c "lv2core#AudioPort" <<<"$info") -eq 4 ]] || fail "expected two audio inputs and two outputs"

work=$(mktemp -d)
export JACK_DEFAULT_SERVER="lumbrane_test_$$"
jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
jack_pid=$!
# Clients first, then the server, which is waited for: a server that does not end cleanly keeps
# its slot in JACK's shared registry, and a few such slots stop any further server from starting.
cleanup() {   # nothing in here may fail: under set -e that would end it before the server
    pkill -INT -f "jalv -x -n lumbrane_$$" || true
    if [[ -n "${hold:-}" ]]; then pkill -f "sleep $hold" || true; fi
    if [[ -n "${tone_pid:-}" ]]; then kill "$tone_pid" 2>/dev/null || true; wait "$tone_pid" 2>/dev/null || true; fi
    kill "$jack_pid" 2>/dev/null || true
    wait "$jack_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 600); do jack_lsp >/dev/null 2>&1 && break; sleep 0.1; done
jack_lsp >/dev/null 2>&1 || { cat "$work/jackd.log"; fail "JACK's dummy server did not start"; }
jack_metro -n tone -b 240 -f 1000 -A 0.25 -D 200 >/dev/null 2>&1 &
tone_pid=$!

# The framework opens an X display in any host, ":0.0" when none is named, and an X server that
# goes away takes its clients with it: jalv here gets one no server can be on, so that the short-
# lived servers of the tests running beside this one cannot end it in mid-take.
export DISPLAY=:65000
hold="90.$$"   # a length of its own, so that ending it ends no other sleep
take() {   # take <seconds> <file>: the tone and the plug-in's output, side by side
    jack_rec -f "$2" -d "$1" tone:240_bpm "lumbrane_$$:audio_out_1" >/dev/null 2>&1
}
levels() {   # the tone's level and the output's, in dB
    /usr/bin/python3 -c '
import sys
import numpy as np
import scipy.io.wavfile as wav
_, y = wav.read(sys.argv[1])
y = y.astype(np.float64) / (32768.0 if y.dtype.kind == "i" else 1.0)
print(" ".join("%.2f" % (10.0 * np.log10(np.mean(c ** 2) + 1e-30)) for c in y.T))' "$1"
}

# Runs jalv with these options, plays the tone through it and sets `db` to the output's level over
# two seconds. jalv reads commands from its standard input and ends at its end, so it is held open.
# A busy machine can keep a new JACK client from running for a while after its ports appear, so
# the measured take waits for the first one-second take in which the plug-in's output sounds.
level() {
    local log="$work/jalv.log" out="$work/out.wav" tone out_db waited=0
    ( exec >/dev/null 2>&1; sleep "$hold" | timeout -s INT 90 jalv -x -n "lumbrane_$$" "$@" "$uri" >"$log" 2>&1 ) &
    local jalv_pid=$! started=$SECONDS
    # Wide margins: a loaded machine can be slow to bring jalv up, and a timeout that ends it in
    # mid-take would read as a silent plug-in.
    for _ in $(seq 300); do
        jack_lsp | grep -q "lumbrane_$$:audio_out_1" && break
        sleep 0.2
    done
    jack_lsp | grep -q "lumbrane_$$:audio_out_1" || { cat "$log"; fail "jalv did not start the plug-in"; }
    echo "jalv's ports appeared after $((SECONDS - started)) s"
    jack_connect tone:240_bpm "lumbrane_$$:audio_in_1"
    jack_connect tone:240_bpm "lumbrane_$$:audio_in_2"
    while :; do
        take 1 "$out"
        read -r tone out_db < <(levels "$out")
        awk -v o="$out_db" 'BEGIN { exit !(o > -100) }' && break
        waited=$((waited + 1))
        if ((waited == 10)); then
            cat "$log" "$work/jackd.log"
            fail "the plug-in's output stayed silent for 10 s under jalv (tone at $tone dB)"
        fi
    done
    take 2 "$out"
    read -r tone db < <(levels "$out")
    pkill -INT -f "jalv -x -n lumbrane_$$" || true
    pkill -f "sleep $hold" || true
    wait "$jalv_pid" || true
    cat "$log"
    echo "tone at $tone dB, output at $db dB, after $waited silent one-second takes"
    grep -q "Plugin: *$uri" "$log" || fail "jalv did not instantiate the plug-in"
    grep -q "Sample rate: *48000" "$log" || fail "jalv did not run it at 48 kHz"
}

# Console jalv passes -c settings of a plug-in's patch properties on only through its UI path,
# which -s -U with a URI no UI has opens without showing anything.
level
plain=$db
level -s -U urn:none -c lumbrane_Output_20Gain=-12
lowered=$db
echo "jalv output: $plain dB at the defaults, $lowered dB with Output Gain -12 dB"
awk -v a="$plain" -v b="$lowered" 'BEGIN { exit !(a > -40 && a - b > 11.5 && a - b < 12.5) }' \
    || fail "Output Gain -12 set through jalv moved the output by $(awk -v a="$plain" -v b="$lowered" 'BEGIN { print a - b }') dB"
echo "real hosts: ok"
