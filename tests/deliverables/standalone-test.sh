#!/usr/bin/env bash
# The standalone program as a person starts it, on a virtual display with a temporary HOME:
#   standalone-test.sh PROGRAM CLOSE_WINDOW    the whole check (CTest); CLOSE_WINDOW is the
#                                              close-window tool built next to the tests
#   standalone-test.sh PROGRAM --screenshot FILE   only start, photograph the window, stop
# First start: the window "Lowkraft" appears with the 1280 x 720 editor inside, under the notice
# that the audio input is muted; its picture is not blank. Three clicks on the preset bar's ">"
# load "Factory/04 Wreck the Trawl"; the window is closed the way a window manager closes it (the
# WM_DELETE_WINDOW message), and the framework's settings file ~/.config/Lowkraft.settings then
# holds that preset and its values as "filterState", and the muted input. Second start: the editor
# shows the same picture as before closing, and closing again stores the same preset and values.
#
# No window manager runs: with one (openbox) the framework's window came up now and then a few
# pixels too small under load, and the framework then fitted the editor into it (1275 x
# 717); the check here is of the window as the program itself sizes it.
set -uo pipefail

program="${1:?usage: standalone-test.sh PROGRAM CLOSE_WINDOW | PROGRAM --screenshot FILE}"
mode="test"
screenshot_file=""
close_window=""
if [ "${2:-}" = "--screenshot" ]; then
    mode="screenshot"
    screenshot_file="$(realpath -m "${3:?--screenshot needs a file}")"
else
    close_window="${2:?usage: standalone-test.sh PROGRAM CLOSE_WINDOW}"
fi

source "$(dirname "${BASH_SOURCE[0]}")/standalone-session.sh"
require_tools "scripts/install-deps installs it" xvfb-run xdotool import compare identify convert
run_on_virtual_display "$0" "$@"

work="$(mktemp -d)"
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    keep_artefacts_after_failure "$work" "*.png" "*.log"
    rm -rf "$work"
}
trap cleanup EXIT
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
mkdir -p "$HOME"
settings="$HOME/.config/Lowkraft.settings"

# The framework's window around the editor: a 4-pixel border, a 26-pixel title bar with the
# "Options" button and, while the input is muted, a 30-pixel notice above the editor.
editor_width=1280 editor_height=720
border=4 title_bar=26 mute_notice=30
editor_left=$border editor_top=$((border + title_bar + mute_notice))

# Only the close message is taken over from a window manager, and the program must be able to
# receive it: the display gets the protocol atoms a window manager would have created.
[ "$mode" = "test" ] && "$close_window" --prepare

window=""
find_window() { window="$(xdotool search --onlyvisible --name '^Lowkraft$' 2>/dev/null | head -n 1)"; [ -n "$window" ]; }

start_program() {
    "$program" > "$work/program-$1.log" 2>&1 &
    app_pid=$!
    if ! poll 60 find_window; then
        fail "run $1: the window titled \"Lowkraft\" appears"
        cat "$work/program-$1.log"
        return 1
    fi
    pass "run $1: the window titled \"Lowkraft\" appears"
    # Keep the pointer away from every control, so that no hover state shows in a picture.
    xdotool mousemove 1900 1060
}

# picture NAME: the window's contents; waits until the editor has painted (not one flat colour).
picture() {
    local file="$work/$1.png"
    painted() {
        import -window "$window" "$file" 2>/dev/null \
            && [ "$(identify -format '%k' "$file" 2>/dev/null || echo 0)" -gt 1000 ]
    }
    poll 30 painted
    # Once painted, the editor needs a moment for its first timer refresh: take the picture when
    # two in a row agree.
    local previous="$work/$1-previous.png"
    for _ in $(seq 20); do
        cp "$file" "$previous"
        sleep 0.3
        import -window "$window" "$file" 2>/dev/null
        [ "$(compare -metric AE "$file" "$previous" null: 2>&1)" = "0" ] && break
    done
}

editor_part() { # editor_part PICTURE OUT: the editor's area of a window picture
    convert "$1" -crop "${editor_width}x${editor_height}+${editor_left}+${editor_top}" +repage "$2"
}

close_program() {
    # As a window manager closes a window: the WM_DELETE_WINDOW message.
    "$close_window" "$window" || fail "run $1: the close message is sent"
    if poll 30 process_ended "$app_pid"; then
        wait "$app_pid"
        local status=$?
        app_pid=""
        if [ $status -eq 0 ]; then pass "run $1: the program ends when its window is closed"; else fail "run $1: the program ends cleanly (status $status)"; fi
    else
        fail "run $1: the program ends when its window is closed"
        kill "$app_pid" 2>/dev/null
        app_pid=""
    fi
}


# check_stored_preset RUN: the settings file holds "Factory/04 Wreck the Trawl" and its values.
check_stored_preset() {
    local state
    state="$(stored_state)"
    echo "     filterState: $state"
    case "$state" in
        *'currentPreset="Factory/04 Wreck the Trawl"'*) pass "run $1: the stored state names Factory/04 Wreck the Trawl" ;;
        *) fail "run $1: the stored state names Factory/04 Wreck the Trawl" ;;
    esac
    case "$state" in
        *'<Options tracking="precise"/>'*) pass "run $1: the stored state names Precise tracking, as a factory preset gives it" ;;
        *) fail "run $1: the stored state names Precise tracking, as a factory preset gives it" ;;
    esac
    # That preset's values: sub body bite movement monoLows follow drive killTrench mix output.
    local expected="sub=0.58 body=0.72 bite=0.72 movement=0.60 monoLows=1 follow=1 drive=1 killTrench=1 mix=0.82 output=-4.0"
    local pair id want got before=$failures
    for pair in $expected; do
        id="${pair%%=*}" want="${pair#*=}"
        got="$(echo "$state" | grep -o "<PARAM id=\"$id\" value=\"[^\"]*\"" | sed 's/.*value="//; s/"$//')"
        if [ -n "$got" ] && awk -v a="$got" -v b="$want" 'BEGIN { d = a - b; exit !(d < 1e-4 && d > -1e-4) }'; then
            :
        else
            fail "run $1: stored $id is $want (${got:-missing})"
        fi
    done
    [ $failures -eq $before ] && pass "run $1: the stored values are that preset's"
}

# ---- only a picture, for scripts/run -----------------------------------------------------------------
if [ "$mode" = "screenshot" ]; then
    start_program 1 || exit 1
    picture window
    mkdir -p "$(dirname "$screenshot_file")"
    cp "$work/window.png" "$screenshot_file"
    kill "$app_pid"
    wait "$app_pid" 2>/dev/null
    app_pid=""
    echo "wrote $screenshot_file"
    exit $(( failures > 0 ))
fi

# ---- first start ----------------------------------------------------------------------------------
[ ! -e "$settings" ] && pass "no settings file before the first start" || fail "no settings file before the first start"
start_program 1 || exit 1
picture start-1
geometry="$(identify -format '%wx%h' "$work/start-1.png")"
expected_geometry="$((editor_width + 2 * border))x$((editor_top + editor_height + border))"
if [ "$geometry" = "$expected_geometry" ]; then
    pass "run 1: the window holds the 1280 x 720 editor below the muted-input notice ($geometry)"
else
    fail "run 1: the window holds the 1280 x 720 editor below the muted-input notice ($geometry, expected $expected_geometry)"
fi
editor_part "$work/start-1.png" "$work/editor-start-1.png"
colours="$(identify -format '%k' "$work/editor-start-1.png")"
spread="$(convert "$work/editor-start-1.png" -colorspace Gray -format '%[fx:standard_deviation]' info:)"
if [ "$colours" -gt 5000 ] && awk -v s="$spread" 'BEGIN { exit !(s > 0.05) }'; then
    pass "run 1: the editor is painted ($colours colours, grey spread $spread)"
else
    fail "run 1: the editor is painted ($colours colours, grey spread $spread)"
fi

# The preset bar's ">" button, centred at (919, 45) of the 1280 x 720 editor: three steps from
# "01 Deep Foundation" lead to "04 Wreck the Trawl".
for _ in 1 2 3; do
    xdotool mousemove --window "$window" $((editor_left + 919)) $((editor_top + 45)) click 1
    sleep 0.3
done
xdotool mousemove 1900 1060
picture loaded-1
editor_part "$work/loaded-1.png" "$work/editor-loaded-1.png"
changed="$(compare -metric AE "$work/editor-start-1.png" "$work/editor-loaded-1.png" null: 2>&1)"
if [ "${changed%% *}" -gt 1000 ] 2>/dev/null; then pass "run 1: the editor changes with the preset ($changed pixels)"; else fail "run 1: the editor changes with the preset ($changed pixels)"; fi
close_program 1

if [ -f "$settings" ]; then pass "run 1: closing wrote ~/.config/Lowkraft.settings"; else fail "run 1: closing wrote ~/.config/Lowkraft.settings"; fi
[ "$(stored_setting shouldMuteInput)" = "1" ] && pass "run 1: the settings keep the audio input muted" \
    || fail "run 1: the settings keep the audio input muted ($(stored_setting shouldMuteInput))"
check_stored_preset 1
first_state="$(stored_state)"

# ---- second start ---------------------------------------------------------------------------------
start_program 2 || exit 1
picture start-2
editor_part "$work/start-2.png" "$work/editor-start-2.png"
differing="$(compare -metric AE -fuzz 1% "$work/editor-loaded-1.png" "$work/editor-start-2.png" null: 2>&1)"
if [ "${differing%% *}" -lt 50 ] 2>/dev/null; then
    pass "run 2: the editor shows what it showed when closed ($differing pixels differ)"
else
    fail "run 2: the editor shows what it showed when closed ($differing pixels differ)"
fi
close_program 2
check_stored_preset 2
[ -n "$first_state" ] && [ "$(stored_state)" = "$first_state" ] && pass "run 2: the state stored at the second close equals the first" \
    || fail "run 2: the state stored at the second close equals the first"

if [ $failures -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all checks passed"
