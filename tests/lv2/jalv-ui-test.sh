#!/usr/bin/env bash
# The LV2 UI in jalv.gtk3, which embeds X11 UIs in its GTK window through suil, on a virtual
# display with a JACK server of the test's own (the dummy driver):
#   - the UI opens inside jalv's window at the editor's size (1280 x 720) and shows the preset label;
#   - started with Depth at 90 % and Drive on, the Depth knob and the Drive switch look otherwise
#     than at the defaults, and the Weight knob alike;
#   - a drag on the Depth knob turns it, and so do Tab (until the focus rings it) and Up; LISTEN
#     is said to the plug-in when clicked;
#   - the plug-in sends the display's samples and the levels while the UI is open;
#   - jalv's generic controls (-g) still work, and with them the plug-in sends nothing at all.
#   jalv-ui-test.sh BUNDLE_DIR
# Exit codes: 0 passed, 1 failed, 77 a tool is missing.
set -uo pipefail

bundle="$(cd "${1:?usage: jalv-ui-test.sh BUNDLE_DIR}" && pwd)"
for tool in jalv.gtk3 jackd jack_lsp xvfb-run xwininfo xdotool import compare; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP $tool is missing (scripts/install-deps installs jalv, jackd2, xvfb, x11-utils, xdotool and imagemagick)"
        exit 77
    fi
done
if [ -z "${LOWKRAFT_ON_VIRTUAL_DISPLAY:-}" ]; then
    exec "$(dirname "$0")/../editor/on-virtual-display.sh" "$0" "$@"
fi

work="$(mktemp -d)"
server_pid="" jalv_pid=""
cleanup() {
    [ -n "$jalv_pid" ] && kill "$jalv_pid" 2>/dev/null && wait "$jalv_pid" 2>/dev/null
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
export LV2_PATH="$work/bundles"
mkdir -p "$HOME" "$LV2_PATH"
cp -r "$bundle" "$LV2_PATH/"
export JACK_DEFAULT_SERVER="lowkraft-ui-$$-$RANDOM"
export JACK_NO_START_SERVER=1 JACK_NO_AUDIO_RESERVATION=1

failures=0
pass() { echo "PASS $*"; }
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
poll() {
    local limit=$(($1 * 5)) i
    shift
    for ((i = 0; i < limit; i++)); do
        "$@" && return 0
        sleep 0.2
    done
    return 1
}

jackd --no-realtime --name "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 > "$work/jackd.log" 2>&1 &
server_pid=$!
if ! poll 20 jack_lsp system:playback_1 >/dev/null 2>&1; then
    echo "FAIL the JACK server did not start"
    cat "$work/jackd.log"
    exit 1
fi

# ui_window TOP: the 1280 x 720 window inside jalv's window TOP, as "ID X Y" (absolute).
ui_window() {
    xwininfo -tree -id "$1" 2>/dev/null | awk '$0 ~ / 1280x720\+/ { split ($NF, at, "+"); print $1, at[2], at[3]; exit }'
}
top_window=""
find_top() { top_window="$(xdotool search --onlyvisible --name '^Lowkraft$' 2>/dev/null | head -n 1)"; [ -n "$top_window" ]; }
ui=""
find_ui() { ui="$(ui_window "$top_window")"; [ -n "$ui" ]; }

# start_jalv NAME ARGS...: jalv.gtk3 dumping what goes between plug-in and UI into NAME.log.
start_jalv() {
    local name="$1"
    shift
    jalv.gtk3 -d "$@" urn:quillfen:lowkraft > "$work/$name.log" 2>&1 &
    jalv_pid=$!
    top_window="" ui=""
    poll 30 find_top
}
# stop_jalv: jalv quits as on its window's close, and must end well.
stop_jalv() {
    kill -INT "$jalv_pid"
    local status=0
    if poll 20 bash -c "! kill -0 $jalv_pid 2>/dev/null"; then
        wait "$jalv_pid"
        status=$?
    else
        kill -KILL "$jalv_pid"
        status=124
    fi
    jalv_pid=""
    return $status
}
# crop NAME X Y W H: that part of the UI (its own coordinates) into NAME.png.
crop() {
    read -r id ux uy <<< "$ui"
    import -window root -crop "${4}x${5}+$((ux + $2))+$((uy + $3))" +repage "$work/$1.png"
}
# apart A B: how many pixels of two crops differ by more than 2 % (a level here and there is not a change).
apart() { compare -metric AE -fuzz 2% "$work/$1.png" "$work/$2.png" null: 2>&1 | cut -d' ' -f1; }

# The editor's layout at 1280 x 720 (EditorLayout): the Depth and Weight knobs, the Drive switch,
# the centres of LISTEN and of the preset label.
depth="48 467 182 182" weight="270 467 182 182" drive="1051 473 55 126"
depth_centre_x=139 depth_centre_y=558 listen_x=984 listen_y=171 label_x=691 label_y=45
depth_ringed="40 459 198 198" display_x=640 display_y=316

# ---- the UI at the defaults: embedded, painted, a drag turns Depth, LISTEN reaches the plug-in --
if ! start_jalv defaults; then
    fail "jalv.gtk3 opened no window"
    cat "$work/defaults.log"
    exit 1
fi
if poll 30 find_ui; then
    pass "the UI opens inside jalv.gtk3's window at 1280 x 720 ($ui)"
else
    fail "no 1280 x 720 UI window inside jalv.gtk3's window"
    xwininfo -root -tree
    exit 1
fi
xdotool mousemove 1900 1060
sleep 2
crop defaults-depth $depth
crop defaults-weight $weight
crop defaults-drive $drive
crop label $label_x $label_y 1 1
label="$(convert "$work/label.png" -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:)"
read -r red green blue <<< "$label"
if [ "$red" -gt 200 ] && [ "$green" -gt 120 ] && [ "$blue" -lt 110 ]; then
    pass "the UI is painted: the preset label is amber ($label)"
else
    fail "the preset label's pixel is $label, not amber"
fi

read -r id ux uy <<< "$ui"
xdotool mousemove $((ux + depth_centre_x)) $((uy + depth_centre_y)) mousedown 1
for step in 1 2 3 4 5 6; do
    xdotool mousemove $((ux + depth_centre_x)) $((uy + depth_centre_y - 8 * step))
    sleep 0.1
done
xdotool mouseup 1 mousemove 1900 1060
sleep 1
crop dragged-depth $depth
if [ "$(apart defaults-depth dragged-depth)" -gt 200 ]; then
    pass "a drag on the Depth knob turns it"
else
    fail "the Depth knob looks the same after a drag ($(apart defaults-depth dragged-depth) pixels apart)"
fi

# The keyboard: a click on the mass display gives the window the focus (and no control), Tab walks
# the focus until it rings the Depth knob, Up turns it.
xdotool mousemove $((ux + display_x)) $((uy + display_y)) click 1 mousemove 1900 1060
sleep 0.5
crop unfocused $depth_ringed
focused=""
for _ in $(seq 1 30); do
    xdotool key Tab
    sleep 0.2
    crop tabbed $depth_ringed
    if [ "$(apart unfocused tabbed)" -gt 50 ]; then
        focused=yes
        break
    fi
done
if [ -n "$focused" ]; then
    crop focused-depth $depth
    for _ in 1 2 3 4 5; do xdotool key Up; sleep 0.05; done
    sleep 1
    crop keyed-depth $depth
    if [ "$(apart focused-depth keyed-depth)" -gt 100 ]; then
        pass "Tab reaches the Depth knob and Up turns it"
    else
        fail "the Depth knob looks the same after Up ($(apart focused-depth keyed-depth) pixels apart)"
    fi
else
    fail "Tab never brought the focus to the Depth knob"
fi

xdotool mousemove $((ux + listen_x)) $((uy + listen_y)) click 1 mousemove 1900 1060
sleep 1
stop_jalv
status=$?
[ $status -eq 0 ] && pass "jalv.gtk3 quits cleanly with the UI open" || fail "jalv.gtk3 ended with status $status"

log="$work/defaults.log"
# What the UI said, one message a line (grep -q would end the pipe early).
grep -A3 'UI => Plugin' "$log" > "$work/from-ui.txt"
if grep -q 'listening> true' "$work/from-ui.txt"; then
    pass "LISTEN, clicked, is said to the plug-in"
else
    fail "no LISTEN message from the UI"
fi
if grep -q 'lowkraft:inputSamples' "$log" && grep -q 'lowkraft:levelValues' "$log"; then
    pass "the plug-in sends the display's samples and the levels to the open UI ($(grep -c 'lowkraft:inputSamples' "$log") sample messages)"
else
    fail "no display samples or levels reached the UI"
fi

# ---- started with Depth 90 % and Drive on: the UI shows the ports' values ----------------------
if start_jalv values -c sub=90 -c drive=1 && poll 30 find_ui; then
    xdotool mousemove 1900 1060
    sleep 2
    crop values-depth $depth
    crop values-weight $weight
    crop values-drive $drive
    stop_jalv
    depth_apart="$(apart defaults-depth values-depth)" drive_apart="$(apart defaults-drive values-drive)"
    weight_apart="$(apart defaults-weight values-weight)"
    if [ "$depth_apart" -gt 200 ] && [ "$drive_apart" -gt 100 ] && [ "$weight_apart" -lt 20 ]; then
        pass "the UI shows the ports' values: Depth and Drive as set, Weight as before ($depth_apart, $drive_apart, $weight_apart pixels apart)"
    else
        fail "Depth $depth_apart, Drive $drive_apart, Weight $weight_apart pixels apart from the defaults"
    fi
else
    fail "jalv.gtk3 did not open the UI with -c"
fi

# ---- the generic controls: no UI of ours, nothing sent ------------------------------------------
if start_jalv generic -g; then
    sleep 3
    if [ -z "$(ui_window "$top_window")" ]; then
        pass "jalv.gtk3 -g shows its generic controls, without our UI"
    else
        fail "jalv.gtk3 -g shows a 1280 x 720 window"
    fi
    stop_jalv || fail "jalv.gtk3 -g did not quit cleanly"
    if grep -q 'lowkraft:' "$work/generic.log"; then
        fail "with the generic controls the plug-in and the UI exchanged messages"
    else
        pass "with the generic controls nothing is sent to or from a UI"
    fi
else
    fail "jalv.gtk3 -g opened no window"
fi

[ $failures -eq 0 ]
