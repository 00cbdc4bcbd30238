# Shared by the tests that start the standalone program on a virtual display; sourced, not run.
# The settings readers read the framework's settings file named by the caller's $settings.

# require_tools HINT TOOL...: a missing tool fails the test at once, naming what installs it.
require_tools() {
    local hint="$1"
    shift
    local tool
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "FAIL $tool is missing ($hint)"
            exit 1
        fi
    done
}

# run_on_virtual_display SCRIPT ARGS...: runs the calling script again on a virtual display of its
# own, whatever display the caller has; returns when it already runs there.
run_on_virtual_display() {
    if [ -z "${LOWKRAFT_ON_VIRTUAL_DISPLAY:-}" ]; then
        export LOWKRAFT_ON_VIRTUAL_DISPLAY=1
        # -noreset: the display keeps its atoms when the last program leaves it.
        exec xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" "$@"
    fi
}

# poll SECONDS COMMAND...: runs COMMAND every 0.2 s until it succeeds or SECONDS have passed on the
# clock, however long each try takes (a command that waits on a stalled server, say).
poll() {
    local until=$((SECONDS + $1))
    shift
    while [ $SECONDS -lt $until ]; do
        "$@" && return 0
        sleep 0.2
    done
    "$@"
}

# process_ended PID: the process is gone.
process_ended() { ! kill -0 "$1" 2>/dev/null; }

# end_process PID: asks the process to end and, where it does not within 10 s (a thread stuck in a
# call to a stalled audio server, say), kills it.
end_process() {
    kill "$1" 2>/dev/null
    poll 10 process_ended "$1" || kill -KILL "$1" 2>/dev/null
    wait "$1" 2>/dev/null
}

failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
pass() { echo "ok   $*"; }

# keep_artefacts_after_failure FOLDER PATTERN...: after a failure the files of FOLDER that match go
# where the caller asked (CTest: the build folder), so that a red run can be looked at.
keep_artefacts_after_failure() {
    local folder="$1"
    shift
    if [ "$failures" -ne 0 ] && [ -n "${LOWKRAFT_TEST_ARTEFACTS:-}" ]; then
        mkdir -p "$LOWKRAFT_TEST_ARTEFACTS"
        local pattern
        for pattern in "$@"; do
            cp "$folder"/$pattern "$LOWKRAFT_TEST_ARTEFACTS/" 2>/dev/null
        done
        echo "pictures and logs: $LOWKRAFT_TEST_ARTEFACTS"
    fi
}

# stored_state: the processor's state block in the settings file, as XML text. The framework writes
# it as "filterState" in its own base-64 form: "<bytes>." then 6 bits per character, least
# significant first, characters ".A-Za-z0-9+" standing for 0 to 63; the block wraps the XML.
stored_state() {
    sed -n 's/.*<VALUE name="filterState" val="\([^"]*\)".*/\1/p' "$settings" | awk '
        BEGIN { alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+" }
        {
            dot = index($0, "."); size = substr($0, 1, dot - 1) + 0; text = substr($0, dot + 1)
            bits = 0; value = 0; count = 0
            for (i = 1; i <= length(text) && count < size; i++) {
                v = index(alphabet, substr(text, i, 1)) - 1
                if (v < 0) continue
                value += v * (2 ^ bits); bits += 6
                while (bits >= 8 && count < size) {
                    byte = value % 256; value = int(value / 256); bits -= 8; count++
                    if (byte >= 32 && byte < 127) printf "%c", byte
                }
            }
            printf "\n"
        }' | grep -o '<Lowkraft.*</Lowkraft>'
}

# stored_setting NAME: a value of the settings file.
stored_setting() { sed -n "s/.*<VALUE name=\"$1\" val=\"\([^\"]*\)\".*/\1/p" "$settings"; }
