#!/usr/bin/env bash
# Live audio through the standalone program in a JACK graph, as a Linux musician runs it:
#   jack-test.sh PROGRAM RENDER JACK_LOOP CLOSE_WINDOW FIND_LEAD_IN
# PROGRAM is the standalone program, RENDER the render tool, JACK_LOOP the test's own JACK client
# (jack-loop.cpp), CLOSE_WINDOW the close-window tool and FIND_LEAD_IN find-lead-in.cpp.
#
# A JACK server of the test's own (the dummy driver: 48 kHz, 256-frame periods, no sound card) runs
# under a name of its own. The program starts on a virtual display with a settings file that
# selects JACK, takes its input from the test's client and plays to the system playback ports, with
# the input not muted. The test's client plays a bass line into the program's inputs and records its
# outputs:
#   - with Depth and Movement at 0 (nothing then depends on how long the program ran before the
#     signal), the recording, aligned on its first sound, equals the render tool's output for the
#     same signal and state sample for sample (the render tool works in 512-frame blocks);
#   - at the default settings the sub oscillator's and the LFO's phases run on through the silence
#     before the signal, and the output depends on them: the same signal rendered after different
#     lengths of silence differs by up to about 1 dB per 100 ms window. So the reference is the render
#     tool's output for what the program really received: the silence it processed since its audio
#     started (whole periods, found from the recording's first frames) and then the signal. The level
#     of every 100 ms window is within 0.1 dB of it, and in fact every sample equals it;
#   - a picture of the editor taken while it plays shows the meters and the mass display's input and
#     added curves, which a picture taken before the signal does not.
# The program's ports carry its name and the framework connects its outputs to the system playback
# ports. JACK missing is a failure, not a skip: scripts/install-deps installs it. A run that fails
# while the server stalls (its dummy driver, on a busy machine, has been seen to stand still for
# 100 s) is reported and done once more on a new server; every wait is bounded by the clock.
set -uo pipefail

program="${1:?usage: jack-test.sh PROGRAM RENDER JACK_LOOP CLOSE_WINDOW FIND_LEAD_IN}"
render="${2:?usage: jack-test.sh PROGRAM RENDER JACK_LOOP CLOSE_WINDOW FIND_LEAD_IN}"
loop="${3:?usage: jack-test.sh PROGRAM RENDER JACK_LOOP CLOSE_WINDOW FIND_LEAD_IN}"
close_window="${4:?usage: jack-test.sh PROGRAM RENDER JACK_LOOP CLOSE_WINDOW FIND_LEAD_IN}"
find_lead_in="${5:?usage: jack-test.sh PROGRAM RENDER JACK_LOOP CLOSE_WINDOW FIND_LEAD_IN}"

source "$(dirname "${BASH_SOURCE[0]}")/standalone-session.sh"
require_tools "scripts/install-deps installs jackd2, xvfb, xdotool and imagemagick" \
    jackd jack_lsp xvfb-run xdotool import compare identify convert
run_on_virtual_display "$0" "$@"

work="$(mktemp -d)"
app_pid="" loop_pid="" server_pid=""
# end_run_processes: the test's client and the program of a run that did not finish.
end_run_processes() {
    [ -n "$loop_pid" ] && kill "$loop_pid" 2>/dev/null
    [ -n "$app_pid" ] && end_process "$app_pid"
    loop_pid="" app_pid=""
}
stop_server() {
    [ -n "$server_pid" ] && end_process "$server_pid"
    server_pid=""
}
cleanup() {
    end_run_processes
    stop_server
    keep_artefacts_after_failure "$work" "*.png" "*.log" "*.wav"
    rm -rf "$work"
}
trap cleanup EXIT
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
mkdir -p "$HOME/.config"
settings="$HOME/.config/Lowkraft.settings"

# Every JACK client here (the program included) talks to the test's server only and never starts one.
export JACK_NO_START_SERVER=1 JACK_NO_AUDIO_RESERVATION=1
period=256
client="lowkraft-loop"

# jack_ports ARGS...: jack_lsp, given up after 5 s: a stalled server does not answer.
jack_ports() { timeout 5 jack_lsp "$@"; }

# ---- the server --------------------------------------------------------------------------------------
# Synchronous mode: each cycle waits for the whole graph, so that a busy machine delays the dummy
# driver's cycles instead of dropping a client's block. Real-time scheduling where the user may have
# it (the server carries on without it otherwise): on a busy machine, and with the program built
# with sanitizers, a graph without it falls behind until the server gives up on the program.
# start_server: a server under the first of a few names of the test's own that no running server
# has; every JACK client started after it (the program included) talks to it only and never starts
# one. A few fixed names, not a new one for every run: JACK keeps a slot in its shared registry for
# each server name, and a server that was killed (a CTest timeout, say) keeps its slot until a server
# of the same name starts. With a new name every run, eight such kills would leave no slot for any
# JACK server on the machine ("Too many servers already active").
server_answers_or_ended() { ! kill -0 "$server_pid" 2>/dev/null || jack_ports system:playback_1 >/dev/null 2>&1; }
start_server() {
    local n
    for n in 1 2 3 4; do
        export JACK_DEFAULT_SERVER="lowkraft-test-$n"
        jack_ports >/dev/null 2>&1 && continue # another run's server
        jackd --realtime --sync --timeout 5000 --name "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p "$period" \
            >> "$work/jackd.log" 2>&1 &
        server_pid=$!
        poll 20 server_answers_or_ended && kill -0 "$server_pid" 2>/dev/null && return 0
        stop_server
    done
    return 1
}

# server_stalled LOG-OFFSET: since the server's log had LOG-OFFSET bytes, its driver missed a cycle by
# more than a second or stopped, or the server has ended or no longer answers. Where the test stopped
# a program that did not end to take its backtrace, only what the server logged before counts.
program_stopped_at_log_offset=""
server_stalled() {
    local until="${program_stopped_at_log_offset:-$(stat -c %s "$work/jackd.log")}"
    head -c "$until" "$work/jackd.log" | tail -c +"$(($1 + 1))" \
        | grep -E -q 'XRun = [0-9]{7,} usec|Driver is not running' && return 0
    [ -z "$program_stopped_at_log_offset" ] && { ! kill -0 "$server_pid" 2>/dev/null || ! jack_ports >/dev/null 2>&1; }
}

if start_server; then
    pass "a JACK server \"$JACK_DEFAULT_SERVER\" runs with the dummy driver at 48 kHz, $period-frame periods"
else
    fail "the JACK server starts"
    cat "$work/jackd.log"
    exit 1
fi

# ---- the signal and the reference renders -------------------------------------------------------------
"$loop" signal "$work/signal.wav" || { fail "the test signal is written"; exit 1; }
"$loop" state "$work/still.state" sub=0 movement=0 || { fail "the state file is written"; exit 1; }
"$render" --state "$work/still.state" "$work/signal.wav" "$work/reference-still.wav" > "$work/render.log" 2>&1 \
    && "$render" "$work/signal.wav" "$work/reference-default.wav" >> "$work/render.log" 2>&1 \
    || { fail "the render tool renders the signal"; cat "$work/render.log"; exit 1; }

# ---- one run of the program --------------------------------------------------------------------------
"$close_window" --prepare
window=""
find_window() { window="$(xdotool search --onlyvisible --name '^Lowkraft$' 2>/dev/null | head -n 1)"; [ -n "$window" ]; }

# The framework's window around the editor: 4-pixel border and 26-pixel title bar; no notice, since
# the input is not muted.
editor_left=4 editor_top=30
editor_part() { convert "$1" -crop "1280x720+${editor_left}+${editor_top}" +repage "$2"; }

# start_run NAME [STATE-FILE] [LEAD-IN]: the test's client first (the program looks for its input
# device when it starts), then the program with a settings file that selects that client as input.
start_run() {
    local name="$1" state="${2:-}" lead_in="${3:-1}"
    timeout -k 10 240 "$loop" play "$client" Lowkraft "$work/signal.wav" "$work/recording-$name.wav" 60 "$lead_in" \
        > "$work/loop-$name.log" 2>&1 &
    loop_pid=$!
    if ! poll 20 jack_ports "$client:out_1" >/dev/null 2>&1; then
        fail "$name: the test's client joins the server"
        cat "$work/loop-$name.log"
        return 1
    fi
    "$loop" settings "$settings" "$client" system $state
    "$program" > "$work/program-$name.log" 2>&1 &
    app_pid=$!
    if ! poll 60 find_window; then
        fail "$name: the program's window appears"
        cat "$work/program-$name.log"
        return 1
    fi
    xdotool mousemove 1900 1060
    pass "$name: the program's window appears"
}

# finish_run NAME: waits for the client's recording, then closes the program as a window manager does.
finish_run() {
    local name="$1"
    if wait "$loop_pid"; then
        pass "$name: the signal went through the program and came back"
    else
        fail "$name: the signal went through the program and came back"
    fi
    loop_pid=""
    sed 's/^/     /' "$work/loop-$name.log"
    "$close_window" "$window" || fail "$name: the close message reaches the program's window $window"
    # The framework can read the close message off the display while it waits for its last paint to
    # finish and then handle it only with the next event that reaches the program, which on a desktop
    # is the pointer moving on. So where the program is still there after 10 s, the pointer moves over
    # its window; the program ending only then is reported.
    local asked=$SECONDS moved=""
    if ! poll 10 process_ended "$app_pid"; then
        xdotool mousemove --window "$window" 300 300 mousemove --window "$window" 310 310
        moved=", once the pointer moved over its window"
    fi
    if [ -z "$moved" ] || poll 50 process_ended "$app_pid"; then
        wait "$app_pid"
        local status=$?
        [ $status -eq 0 ] && pass "$name: the program ends when its window is closed ($((SECONDS - asked)) s$moved)" \
            || fail "$name: the program ends cleanly (status $status)"
    else
        fail "$name: the program ends when its window is closed"
        # Where it hangs, for the log. The debugger stops the program, and with it the server's
        # synchronous graph: what the server logs from here on is not a stall of its own.
        program_stopped_at_log_offset="$(stat -c %s "$work/jackd.log")"
        command -v gdb >/dev/null && timeout 60 gdb -p "$app_pid" -batch -ex 'thread apply all bt' > "$work/program-$name-threads.log" 2>&1
        end_process "$app_pid"
    fi
    app_pid=""
}

# ---- run 1: Depth and Movement at 0, sample for sample ----------------------------------------------
run_still() {
    start_run still "$work/still.state" || return
    ports="$(jack_ports 2>/dev/null | grep '^Lowkraft:' | tr '\n' ' ')"
    [ "$ports" = "Lowkraft:in_1 Lowkraft:in_2 Lowkraft:out_1 Lowkraft:out_2 " ] \
        && pass "still: the program's ports carry its name: $ports" \
        || fail "still: the program's ports are Lowkraft:in_1/2 and Lowkraft:out_1/2 (${ports:-none})"
    finish_run still
    for c in 1 2; do
        grep -q "^connections of Lowkraft:out_$c: .*system:playback_$c" "$work/loop-still.log" \
            && pass "still: the framework connected Lowkraft:out_$c to system:playback_$c" \
            || fail "still: the framework connected Lowkraft:out_$c to system:playback_$c"
    done
    grep -q '^before the signal the program sent back a peak of 0$' "$work/loop-still.log" \
        && pass "still: silence in, silence out before the signal" \
        || fail "still: silence in, silence out before the signal"
    if "$loop" compare-samples "$work/reference-still.wav" "$work/recording-still.wav" > "$work/compare-still.log" 2>&1; then
        pass "still: the recording equals the render tool's output sample for sample"
    else
        fail "still: the recording equals the render tool's output sample for sample"
    fi
    sed 's/^/     /' "$work/compare-still.log"
}

# ---- run 2: the default settings, levels and pictures -----------------------------------------------
# Pixel areas of the 1280 x 720 editor: the two meters, and the mass display's plot without its
# bottom rows (where the input line lies while there is no signal).
input_meter="106x302+28+144" output_meter="106x302+1146+144" plot="852x205+214+190"

# count_pixels PICTURE KIND: pixels of the plot that show the input curve (cyan) or the added curve
# (amber). ImageMagick lists each pixel as "x,y: (r,g,b)  #rrggbb  ...".
count_pixels() {
    convert "$1" -crop "$plot" +repage -depth 8 txt:- | awk -v kind="$2" -F'[(),]' '
        NR > 1 {
            r = $3 + 0; g = $4 + 0; b = $5 + 0
            if (kind == "cyan" && b > 140 && g > 110 && b - r > 70) n++
            if (kind == "amber" && r > 140 && g > 70 && r - b > 70) n++
        }
        END { print n + 0 }'
}

run_default() {
    start_run default "" 6 || return
    # Before the signal: the program runs, its input is silent, its editor has painted.
    poll 30 grep -q '^connected' "$work/loop-default.log"
    painted() { import -window "$window" "$work/before.png" 2>/dev/null && [ "$(identify -format '%k' "$work/before.png" 2>/dev/null || echo 0)" -gt 5000 ]; }
    poll 5 painted || fail "default: the editor has painted before the signal"
    grep -q '^playing' "$work/loop-default.log" && fail "default: the picture before the signal was taken in time"
    poll 30 grep -q '^playing' "$work/loop-default.log"
    # While it plays, the meters; then the first picture that shows both curves of the mass
    # display. The display reads its sample ring on the editor's timer; where drawing is slow
    # (sanitizer builds) the ring stays full and the display shows the signal only seconds later.
    playing_at=$SECONDS
    sleep 1
    import -window "$window" "$work/playing.png" 2>/dev/null
    editor_part "$work/playing.png" "$work/editor-playing.png"
    cyan_playing=0 amber_playing=0
    while [ $((SECONDS - playing_at)) -lt 30 ]; do
        import -window "$window" "$work/mass.png" 2>/dev/null
        mass_at=$((SECONDS - playing_at))
        editor_part "$work/mass.png" "$work/editor-mass.png"
        cyan_playing="$(count_pixels "$work/editor-mass.png" cyan)"
        amber_playing="$(count_pixels "$work/editor-mass.png" amber)"
        [ "$cyan_playing" -gt 150 ] && [ "$amber_playing" -gt 150 ] && break
        sleep 0.3
    done
    finish_run default
    editor_part "$work/before.png" "$work/editor-before.png"
    cyan_before="$(count_pixels "$work/editor-before.png" cyan)"
    amber_before="$(count_pixels "$work/editor-before.png" amber)"

    for meter in input_meter output_meter; do
        convert "$work/editor-before.png" -crop "${!meter}" +repage "$work/$meter-before.png"
        convert "$work/editor-playing.png" -crop "${!meter}" +repage "$work/$meter-playing.png"
        moved="$(compare -metric AE -fuzz 8% "$work/$meter-before.png" "$work/$meter-playing.png" null: 2>&1)"
        [ "${moved%% *}" -gt 1500 ] 2>/dev/null \
            && pass "default: the ${meter%_meter} meter moves ($moved pixels changed)" \
            || fail "default: the ${meter%_meter} meter moves ($moved pixels changed)"
    done
    for kind in cyan amber; do
        before_name="${kind}_before" playing_name="${kind}_playing"
        before="${!before_name}" playing="${!playing_name}"
        curve=$([ $kind = cyan ] && echo input || echo added)
        [ "$playing" -gt $((before + 150)) ] \
            && pass "default: the mass display shows the $curve curve ($kind pixels: $before before, $playing ${mass_at} s into the signal)" \
            || fail "default: the mass display shows the $curve curve ($kind pixels: $before before, $playing ${mass_at} s into the signal)"
    done

    if "$find_lead_in" "$work/signal.wav" "$work/recording-default.wav" "$period" 120 "$work/signal-as-received.wav" \
        > "$work/lead-in.log" 2>&1; then
        pass "default: the recording starts as the engine's output after $(sed -n 's/^lead-in: //p' "$work/lead-in.log") of silence"
        "$render" "$work/signal-as-received.wav" "$work/reference-as-received.wav" >> "$work/render.log" 2>&1 \
            || fail "default: the render tool renders the signal as the program received it"
        if "$loop" compare-levels "$work/reference-as-received.wav" "$work/recording-default.wav" 100 0.1 \
            > "$work/compare-default.log" 2>&1; then
            pass "default: every 100 ms window's level is within 0.1 dB of the render tool's"
        else
            fail "default: every 100 ms window's level is within 0.1 dB of the render tool's"
        fi
        if "$loop" compare-samples "$work/reference-as-received.wav" "$work/recording-default.wav" >> "$work/compare-default.log" 2>&1; then
            pass "default: the recording equals the render tool's output sample for sample"
        else
            fail "default: the recording equals the render tool's output sample for sample"
        fi
        sed 's/^/     /' "$work/compare-default.log"
    else
        fail "default: the recording starts as the engine's output after some whole periods of silence"
        sed 's/^/     /' "$work/lead-in.log"
    fi
    # For the record: how far the levels are from a render that starts with the signal.
    "$loop" compare-levels "$work/reference-default.wav" "$work/recording-default.wav" 100 0.1 2>&1 | tail -n 1 \
        | sed 's/^/     without the silence in front: /'
    [ -n "${LOWKRAFT_JACK_PICTURE:-}" ] && cp "$work/mass.png" "$LOWKRAFT_JACK_PICTURE"
}

# ---- the runs ---------------------------------------------------------------------------------------
# run_again_after_stall NAME RUN: RUN once; where it failed and the server stalled meanwhile (its dummy
# driver, on a busy machine, has stood still for 100 s), the stall is reported and RUN is done again on
# a new server. A failure without a stall stands.
run_again_after_stall() {
    local name="$1" run="$2" failures_before=$failures log_offset
    log_offset="$(stat -c %s "$work/jackd.log")"
    program_stopped_at_log_offset=""
    "$run"
    [ $failures -gt $failures_before ] && server_stalled "$log_offset" || return 0
    echo "note $name: the JACK server stalled during this run, so its failures above do not count and it runs again on a new server:"
    tail -c +"$((log_offset + 1))" "$work/jackd.log" | grep -E 'XRun|not running|error' | tail -n 5 | sed 's/^/     /'
    end_run_processes
    stop_server
    failures=$failures_before
    if start_server; then
        "$run"
    else
        fail "$name: the JACK server starts again"
    fi
}
run_again_after_stall still run_still
run_again_after_stall default run_default

if [ $failures -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all checks passed"
