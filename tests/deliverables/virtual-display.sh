# Shared by the tests that start the standalone program on a virtual display; sourced, not run.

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
