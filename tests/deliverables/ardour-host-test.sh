#!/usr/bin/env bash
# Lowkraft in a real third-party host: Debian's Ardour 7, without a display.
#   ardour-host-test.sh LOWKRAFT_VST3_BUNDLE [--in-place]
# 1. Ardour's VST3 scanner indexes the bundle, found where a DAW looks for it: a copy in ~/.vst3 of
#    a temporary HOME, or with --in-place the bundle where it is (an installed one, in a system
#    folder that Ardour searches such as /usr/lib/vst3); the index must name the effect, its maker,
#    category, version, class identifier and 2 in / 2 out.
# 2. A headless session (ardour-session.lua, two runs of Ardour's Lua session tool) plays the dummy
#    backend's sine through the plug-in, saves, and is reopened in a second run.
# 3. The plug-in's state block, as Ardour stored it in the session file, holds the processor's
#    parameter tree and current preset, and is the same after the round trip.
set -uo pipefail

bundle="${1:?usage: ardour-host-test.sh LOWKRAFT_VST3_BUNDLE [--in-place]}"
in_place=false
[ "${2:-}" = "--in-place" ] && in_place=true
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ardour_lib=/usr/lib/ardour7
scanner="$ardour_lib/ardour-vst3-scanner"
session_tool="$(command -v ardour7-lua || true)"

if [ ! -x "$scanner" ] || [ -z "$session_tool" ]; then
    echo "Ardour 7 is not installed (Debian package ardour; scripts/install-deps installs it)"
    # A developer's machine may lack it and skip; CI must run it.
    if [ "${CI:-}" = "true" ]; then exit 1; fi
    exit 77
fi

failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
pass() { echo "ok   $*"; }

work="$(mktemp -d)"
cleanup() {
    # After a failure the logs and the session go where the caller asked (CTest: the build folder).
    if [ "$failures" -ne 0 ] && [ -n "${LOWKRAFT_TEST_ARTEFACTS:-}" ]; then
        rm -rf "$LOWKRAFT_TEST_ARTEFACTS"
        mkdir -p "$LOWKRAFT_TEST_ARTEFACTS"
        cp -R "$work"/*.log "$work/session" "$LOWKRAFT_TEST_ARTEFACTS/" 2>/dev/null
        echo "logs and session: $LOWKRAFT_TEST_ARTEFACTS"
    fi
    rm -rf "$work"
}
trap cleanup EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
mkdir -p "$HOME/.vst3"
if $in_place; then
    scanned="$bundle"
else
    scanned="$HOME/.vst3/Lowkraft.vst3"
    cp -R "$bundle" "$scanned"
    # Ardour trusts its index only if it is newer than the module; the index records whole seconds,
    # so a bundle copied within the same second as the scan would count as changed since.
    find "$HOME/.vst3" -exec touch -d "@$(($(date +%s) - 2))" {} +
fi

# ---- 1. the scan ---------------------------------------------------------------------------------
echo "== scanning $scanned"
LD_LIBRARY_PATH="$ardour_lib" timeout 120 "$scanner" -f "$scanned" > "$work/scan.log" 2>&1 \
    || fail "the scanner exits cleanly (see below)"
index_file="$(find "$XDG_CACHE_HOME/ardour7/vst" -name '*.v3i' 2>/dev/null | head -n 1)"
if [ -z "$index_file" ]; then
    fail "the scanner wrote an index"
    cat "$work/scan.log"
else
    cat "$index_file"
    info="$(grep -o '<VST3Info [^>]*>' "$index_file")"
    if [ "$(grep -c '<VST3Info ' "$index_file")" = 1 ]; then pass "one plug-in in the bundle"; else fail "one plug-in in the bundle"; fi
    # Class identifier: the framework's two words, then the codes Qlfn and Lwkf as big-endian text.
    for attribute in 'uid="ABCDEF019182FAEB516C666E4C776B66"' 'name="Lowkraft"' 'vendor="Quillfen Audio"' \
                     'category="Fx"' 'version="0.9.1"' 'n_inputs="2"' 'n_outputs="2"' \
                     'n_aux_inputs="0"' 'n_aux_outputs="0"' 'n_midi_inputs="0"' 'n_midi_outputs="0"'; do
        case "$info" in
            *" $attribute"*) pass "index: $attribute" ;;
            *) fail "index: $attribute" ;;
        esac
    done
fi

# ---- 2. the session --------------------------------------------------------------------------------
session_dir="$work/session"
run_phase() {
    echo "== session: $1"
    # "--" keeps the tool from reading the script's arguments as its own options.
    timeout 300 "$session_tool" -- "$here/ardour-session.lua" "$session_dir" "$1" > "$work/$1.log" 2>&1
    local status=$?
    grep -v -e '^plugin ' "$work/$1.log"
    if [ $status -ne 0 ]; then fail "the session tool exits cleanly in the $1 run (status $status)"; fi
    if grep -q '^ardour-session: passed$' "$work/$1.log"; then pass "$1 run"; else fail "$1 run"; fi
}
run_phase create
run_phase reopen

# ---- 3. the state block in the session file --------------------------------------------------------
# Ardour keeps the plug-in's state as base64 in the session file; the processor's part of it is the
# framework's wrapped XML, which holds the document as plain text.
state_xml() {
    grep -o '<chunk>[^<]*</chunk>' "$1" | head -n 1 | sed -e 's/<chunk>//' -e 's#</chunk>##' \
        | base64 -d 2>/dev/null | tr -d '\000' | grep -ao '<Lowkraft.*</Lowkraft>'
}
saved="$(state_xml "$session_dir/lowkraft.ardour")"
reopened="$(state_xml "$session_dir/reopened.ardour")"
echo "== state saved: $saved"
[ -n "$saved" ] && pass "the session file holds the processor's state block" \
    || fail "the session file holds the processor's state block"
case "$saved" in *'currentPreset="'*) pass "the state names the current preset" ;; *) fail "the state names the current preset" ;; esac
for id in sub body bite movement monoLows follow drive killTrench mix output; do
    case "$saved" in *"<PARAM id=\"$id\" value="*) ;; *) fail "the state holds parameter $id" ;; esac
done
case "$saved" in *'<PARAM id="sub" value="0.8'*) pass "the state holds Depth 0.8" ;; *) fail "the state holds Depth 0.8" ;; esac
case "$saved" in *'<PARAM id="output" value="6.0"'*) pass "the state holds Output +6 dB" ;; *) fail "the state holds Output +6 dB" ;; esac
[ -n "$saved" ] && [ "$saved" = "$reopened" ] && pass "the state block is the same after closing and reopening" \
    || fail "the state block is the same after closing and reopening (reopened: $reopened)"

if [ $failures -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all checks passed"
