#!/usr/bin/env bash
# What a user sees when the standalone program finds no audio device at all:
#   no-audio-test.sh PROGRAM CLOSE_WINDOW
# The program does not link the JACK library (the framework loads it at run time when it is there),
# so it starts on a system without JACK as well.
# No sound card (ALSA reads an empty configuration, so it knows no device whatever the machine has)
# and no JACK server (the name of one that does not run). On a virtual display with a temporary HOME:
#   run 1, first start: the window opens with the editor below the framework's notice that the input
#     is muted; the notice's "Settings..." button opens the audio settings dialog, which closes again;
#     the editor still follows a click (the preset bar's ">"); closing stores that preset.
#   run 2, with the settings file of someone who had chosen JACK (device setup for JACK, input not
#     muted): the window opens with the stored preset and no notice; the editor follows a click;
#     closing keeps the JACK device setup exactly as it was, the input setting, and stores the new
#     preset: nothing in the file is lost because the device could not be opened.
set -uo pipefail

program="${1:?usage: no-audio-test.sh PROGRAM CLOSE_WINDOW}"
close_window="${2:?usage: no-audio-test.sh PROGRAM CLOSE_WINDOW}"

source "$(dirname "${BASH_SOURCE[0]}")/standalone-session.sh"
require_tools "scripts/install-deps installs it" xvfb-run xdotool import compare identify convert xmllint readelf
run_on_virtual_display "$0" "$@"

work="$(mktemp -d)"
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    keep_artefacts_after_failure "$work" "*.png" "*.log" "*.settings"
    rm -rf "$work"
}
trap cleanup EXIT
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
mkdir -p "$HOME/.config"
settings="$HOME/.config/Lowkraft.settings"

# No device of any kind.
: > "$work/no-devices.conf"
export ALSA_CONFIG_PATH="$work/no-devices.conf"
export JACK_DEFAULT_SERVER="lowkraft-absent-$$-$RANDOM" JACK_NO_START_SERVER=1

"$close_window" --prepare
window=""
find_window() { window="$(xdotool search --onlyvisible --name '^Lowkraft$' 2>/dev/null | head -n 1)"; [ -n "$window" ]; }
dialog=""
find_dialog() { dialog="$(xdotool search --onlyvisible --name '^Audio/MIDI Settings$' 2>/dev/null | head -n 1)"; [ -n "$dialog" ]; }

start_program() {
    "$program" > "$work/program-$1.log" 2>&1 &
    app_pid=$!
    if ! poll 60 find_window; then
        fail "run $1: the window titled \"Lowkraft\" appears without an audio device"
        cat "$work/program-$1.log"
        return 1
    fi
    pass "run $1: the window titled \"Lowkraft\" appears without an audio device"
    xdotool mousemove 1900 1060
}

# picture NAME: the window once painted and steady (two pictures in a row agree).
picture() {
    local file="$work/$1.png" previous="$work/$1-previous.png"
    painted() { import -window "$window" "$file" 2>/dev/null && [ "$(identify -format '%k' "$file" 2>/dev/null || echo 0)" -gt 1000 ]; }
    poll 30 painted
    for _ in $(seq 20); do
        cp "$file" "$previous"
        sleep 0.3
        import -window "$window" "$file" 2>/dev/null
        [ "$(compare -metric AE "$file" "$previous" null: 2>&1)" = "0" ] && break
    done
}

# editor_part PICTURE TOP OUT: the 1280 x 720 editor, TOP pixels below the window's top edge.
editor_part() { convert "$1" -crop "1280x720+4+$2" +repage "$3"; }

editor_is_painted() { # editor_is_painted RUN PICTURE
    local colours spread
    colours="$(identify -format '%k' "$2")"
    spread="$(convert "$2" -colorspace Gray -format '%[fx:standard_deviation]' info:)"
    if [ "$colours" -gt 5000 ] && awk -v s="$spread" 'BEGIN { exit !(s > 0.05) }'; then
        pass "run $1: the editor is painted ($colours colours)"
    else
        fail "run $1: the editor is painted ($colours colours, grey spread $spread)"
    fi
}

# next_preset RUN TOP: a click on the preset bar's ">" (centred at 919, 45 of the editor) changes
# the editor: the program still answers its user.
next_preset() {
    picture "before-click-$1"
    xdotool mousemove --window "$window" $((4 + 919)) $(($2 + 45)) click 1
    sleep 0.3
    xdotool mousemove 1900 1060
    picture "after-click-$1"
    local changed
    changed="$(compare -metric AE "$work/before-click-$1.png" "$work/after-click-$1.png" null: 2>&1)"
    [ "${changed%% *}" -gt 1000 ] 2>/dev/null && pass "run $1: the editor follows a click on \">\" ($changed pixels)" \
        || fail "run $1: the editor follows a click on \">\" ($changed pixels)"
}

close_program() {
    "$close_window" "$window" || fail "run $1: the close message is sent"
    if poll 30 process_ended "$app_pid"; then
        wait "$app_pid"
        local status=$?
        app_pid=""
        [ $status -eq 0 ] && pass "run $1: the program ends when its window is closed" \
            || fail "run $1: the program ends cleanly (status $status)"
    else
        fail "run $1: the program ends when its window is closed"
        kill "$app_pid" 2>/dev/null
        app_pid=""
    fi
}

# The preset name inside the stored state.
stored_preset() { stored_state | sed -n 's/.*currentPreset="\([^"]*\)".*/\1/p'; }

# The JACK library is loaded when it is there, never linked: the program starts without it too.
if readelf -d "$program" | grep -q 'NEEDED.*libjack'; then
    fail "the program does not link the JACK library"
else
    pass "the program does not link the JACK library"
fi

# ---- run 1: first start, nothing configured ------------------------------------------------------------
start_program 1 || exit 1
picture start-1
geometry="$(identify -format '%wx%h' "$work/start-1.png")"
[ "$geometry" = "1288x784" ] && pass "run 1: the window holds the editor below the muted-input notice ($geometry)" \
    || fail "run 1: the window holds the editor below the muted-input notice ($geometry, expected 1288x784)"
# The notice: the framework's pale yellow strip (0xfafad2) across the window above the editor.
notice_share="$(convert "$work/start-1.png" -crop 1200x20+10+35 +repage -fill black +opaque '#fafad2' \
    -fill white -opaque '#fafad2' -format '%[fx:mean]' info:)"
awk -v s="$notice_share" 'BEGIN { exit !(s > 0.6) }' && pass "run 1: the notice strip is shown (${notice_share} of it pale yellow)" \
    || fail "run 1: the notice strip is shown (${notice_share} of it pale yellow)"
editor_part "$work/start-1.png" 60 "$work/editor-start-1.png"
editor_is_painted 1 "$work/editor-start-1.png"

# The notice's "Settings..." button, at the strip's right end, opens the audio settings dialog.
xdotool mousemove --window "$window" 1244 45 click 1
xdotool mousemove 1900 1060
if poll 60 find_dialog; then
    pass "run 1: the notice's \"Settings...\" button opens the audio settings dialog"
    sleep 1
    import -window "$dialog" "$work/audio-settings.png" 2>/dev/null
    "$close_window" "$dialog"
    poll 60 bash -c "! xdotool search --onlyvisible --name '^Audio/MIDI Settings\$' >/dev/null 2>&1" \
        && pass "run 1: the audio settings dialog closes again" || fail "run 1: the audio settings dialog closes again"
else
    fail "run 1: the notice's \"Settings...\" button opens the audio settings dialog"
fi
next_preset 1 60
close_program 1

if xmllint --noout "$settings" 2>/dev/null; then pass "run 1: the settings file is well-formed XML"; else fail "run 1: the settings file is well-formed XML"; fi
[ "$(stored_setting shouldMuteInput)" = "1" ] && pass "run 1: the input stays muted" || fail "run 1: the input stays muted"
first_preset="$(stored_preset)"
case "$first_preset" in
    Factory/02*) pass "run 1: the stored state names the preset chosen with \">\" ($first_preset)" ;;
    *) fail "run 1: the stored state names the preset chosen with \">\" (${first_preset:-none})" ;;
esac

# ---- run 2: someone's JACK setup while no JACK server runs --------------------------------------------
jack_setup='<DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system" audioDeviceRate="48000.0" audioDeviceBufferSize="256" audioDeviceInChans="11" audioDeviceOutChans="11"/>'
filter_state="$(stored_setting filterState)"
cat > "$settings" <<EOF
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="audioSetup">
    $jack_setup
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
  <VALUE name="filterState" val="$filter_state"/>
</PROPERTIES>
EOF
cp "$settings" "$work/before-run-2.settings"

start_program 2 || exit 1
picture start-2
geometry="$(identify -format '%wx%h' "$work/start-2.png")"
[ "$geometry" = "1288x754" ] && pass "run 2: the window holds the editor and no notice, the input being unmuted ($geometry)" \
    || fail "run 2: the window holds the editor and no notice, the input being unmuted ($geometry, expected 1288x754)"
editor_part "$work/start-2.png" 30 "$work/editor-start-2.png"
editor_is_painted 2 "$work/editor-start-2.png"
editor_part "$work/after-click-1.png" 60 "$work/editor-closed-1.png"
differing="$(compare -metric AE -fuzz 1% "$work/editor-closed-1.png" "$work/editor-start-2.png" null: 2>&1)"
[ "${differing%% *}" -lt 50 ] 2>/dev/null && pass "run 2: the editor shows the stored preset ($differing pixels differ)" \
    || fail "run 2: the editor shows the stored preset ($differing pixels differ)"
next_preset 2 30
close_program 2

cp "$settings" "$work/after-run-2.settings"
if xmllint --noout "$settings" 2>/dev/null; then pass "run 2: the settings file is well-formed XML"; else fail "run 2: the settings file is well-formed XML"; fi
stored_setup="$(xmllint --xpath '/PROPERTIES/VALUE[@name="audioSetup"]/DEVICESETUP' "$settings" 2>/dev/null)"
expected_setup="$(xmllint --xpath '/PROPERTIES/VALUE[@name="audioSetup"]/DEVICESETUP' "$work/before-run-2.settings" 2>/dev/null)"
[ -n "$stored_setup" ] && [ "$stored_setup" = "$expected_setup" ] \
    && pass "run 2: the JACK device setup is kept as it was: $stored_setup" \
    || fail "run 2: the JACK device setup is kept as it was (${stored_setup:-missing})"
[ "$(stored_setting shouldMuteInput)" = "0" ] && pass "run 2: the input stays unmuted" || fail "run 2: the input stays unmuted"
second_preset="$(stored_preset)"
case "$second_preset" in
    Factory/03*) pass "run 2: the stored state names the next preset ($second_preset)" ;;
    *) fail "run 2: the stored state names the next preset (${second_preset:-none})" ;;
esac

if [ $failures -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all checks passed"
