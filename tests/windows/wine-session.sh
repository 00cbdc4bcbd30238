# Sourced by the Windows tests: a Wine prefix of our own and a virtual display.
#   wine_session_start PREFIX    starts Xvfb, sets DISPLAY and WINEPREFIX, initialises the prefix
#   wine_prefix_start PREFIX     sets WINEPREFIX and initialises the prefix on the current display
#   wine_session_stop            stops what wine_session_start started
# Wine runs quietly, without its Mono and Gecko installers, and with no audio driver, so that the
# standalone program finds no sound device and nothing depends on the machine's audio.

wine_session_start() {
    mkdir -p "$1"

    local display_file="$1/.display"
    rm -f "$display_file"
    Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
    wine_session_xvfb=$!
    local waited=0
    while [ ! -s "$display_file" ] && [ "$waited" -lt 100 ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    if [ ! -s "$display_file" ]; then
        echo "Xvfb did not start" >&2
        return 1
    fi
    export DISPLAY=":$(head -n1 "$display_file")"
    wine_prefix_start "$1"
}

# wine_prefix_start PREFIX: sets WINEPREFIX and the quiet settings above and initialises the prefix
# (on the display that is set already).
wine_prefix_start() {
    export WINEPREFIX="$1"
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv,winepulse.drv,wineoss.drv="
    export WINEARCH=win64
    mkdir -p "$WINEPREFIX"
    # The first start of a prefix sets it up (about half a minute); later ones are quick.
    wine wineboot --init >/dev/null 2>&1
    wineserver --wait
}

wine_session_stop() {
    wineserver --kill >/dev/null 2>&1 || true
    if [ -n "${wine_session_xvfb:-}" ]; then
        kill "$wine_session_xvfb" 2>/dev/null || true
        wait "$wine_session_xvfb" 2>/dev/null || true
        wine_session_xvfb=
    fi
}

# wine_user_folder VARIABLE: the Linux path of a Windows folder variable such as APPDATA.
wine_user_folder() {
    local windows_path
    windows_path="$(wine cmd /c echo "%$1%" 2>/dev/null | tr -d '\r')"
    winepath -u "$windows_path" 2>/dev/null
}
