#!/bin/sh
# on-virtual-display.sh PROGRAM ARGS...: runs PROGRAM on a virtual display of its own. A bare
# display has no window manager, so the window-manager atoms that the framework looks up (but does
# not create) are made first; -noreset keeps them when the making client leaves.
set -e
if [ -z "${LOWKRAFT_ON_VIRTUAL_DISPLAY:-}" ]; then
    export LOWKRAFT_ON_VIRTUAL_DISPLAY=1
    exec xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" "$0" "$@"
fi
for atom in WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW _NET_WM_PING WM_CHANGE_STATE WM_STATE _NET_WM_STATE \
    _NET_WM_STATE_HIDDEN _NET_ACTIVE_WINDOW _NET_WM_USER_TIME _NET_WM_PID _NET_WM_WINDOW_TYPE; do
    xprop -root -f "$atom" 8s -set "$atom" "" >/dev/null
done
exec "$@"
