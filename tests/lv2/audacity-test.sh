#!/usr/bin/env bash
# Audacity, which loads LV2 but no VST3, applies the Lowkraft LV2 effect headlessly, and its export
# must equal the render tool's output sample for sample.
#   audacity-test.sh BUNDLE_DIR RENDER_TOOL CLOSE_WINDOW_TOOL
# Audacity runs on a virtual display with a temporary HOME: its ~/.audacity-data/audacity.cfg
# (the file Debian's build reads) enables mod-script-pipe, skips the first-run dialogs and exports
# WAV as 32-bit float; LV2_PATH holds the built bundle. The script then drives Audacity through
# the pipe: import, select all, the effect by its scripting command, export, exit.
# Audacity also scans the system's LV2 folders whatever LV2_PATH says, and when it finds plug-ins
# it cannot load (as some of other makers' are) it opens a modal dialog at start, "Incompatible
# plugin(s) found", and answers no command until someone closes it. The script closes it as a
# window manager would (CLOSE_WINDOW_TOOL sends WM_DELETE_WINDOW) whenever it appears. So that this
# is tried on every machine, LV2_PATH also holds a plug-in that Audacity cannot load.
# Audacity is driven over one session of both pipes, opened once the main window is up: its script
# pipe closes both pipes after a command sent early in its start, and opening them again can wait
# for ever.
# Exit codes: 0 equal, 1 failed, 77 no Audacity.
set -uo pipefail

usage="usage: audacity-test.sh BUNDLE_DIR RENDER_TOOL CLOSE_WINDOW_TOOL"
bundle="$(cd "${1:?$usage}" && pwd)"
render="$(realpath "${2:?$usage}")"
close_window="$(realpath "${3:?$usage}")"

if ! command -v audacity >/dev/null; then
    echo "SKIP Audacity is not installed (Debian: audacity)"
    exit 77
fi
module="$(ls /usr/lib/audacity/modules/mod-script-pipe.so /usr/lib/*/audacity/modules/mod-script-pipe.so 2>/dev/null | head -1)"
if [ -z "$module" ]; then
    echo "FAIL mod-script-pipe.so is missing from Audacity's modules folder"
    exit 1
fi

# Audacity's script pipes have fixed names in /tmp, one pair per user, so that two runs at once (or
# another Audacity of the same user) would answer each other's commands. Where the system allows
# it, the test runs in mount and network namespaces of its own: a /tmp of its own, its own
# abstract sockets for the virtual display's, its own loopback for Audacity's plug-in checker, and
# system LV2 folders that hold the LV2 specifications only, so that no other maker's plug-in is
# scanned. Elsewhere it waits for any other Audacity to end, and Audacity scans what is installed.
if [ "${LOWKRAFT_AUDACITY_PRIVATE:-}" = 1 ]; then
    mount -t tmpfs -o mode=1777 tmpfs /tmp && ip link set lo up \
        || { echo "FAIL cannot set up the test's own /tmp and loopback"; exit 1; }
    for folder in /usr/lib/lv2 /usr/local/lib/lv2 /usr/lib/*/lv2 /usr/lib64/lv2 /usr/local/lib64/lv2; do
        [ -d "$folder" ] || continue
        specifications="$(mktemp -d)"
        for manifest in "$folder"/*.lv2/manifest.ttl; do
            if [ -f "$manifest" ] && ! grep -qE 'lv2:Plugin\b|lv2core#Plugin>' "$manifest"; then
                cp -r "$(dirname "$manifest")" "$specifications/"
            fi
        done
        mount -t tmpfs tmpfs "$folder" && cp -r "$specifications/." "$folder/" \
            || { echo "FAIL cannot hide the plug-ins in $folder"; exit 1; }
    done
else
    case "$bundle:$render:$close_window" in
        /tmp/* | *:/tmp/*) ;; # the arguments would vanish behind a /tmp of the test's own
        *)
            for namespaces in "--mount --net" "--user --map-root-user --mount --net"; do
                # shellcheck disable=SC2086 # separate options
                if unshare $namespaces --propagation private true 2>/dev/null; then
                    exec unshare $namespaces --propagation private env LOWKRAFT_AUDACITY_PRIVATE=1 \
                        bash "${BASH_SOURCE[0]}" "$bundle" "$render" "$close_window"
                fi
            done
            ;;
    esac
    echo "note: no namespaces of the test's own; another Audacity of this user must not run meanwhile"
fi

work="$(mktemp -d)"
audacity_pid="" watcher_pid=""
to_pipe="" from_pipe=""
cleanup() {
    [ -n "$watcher_pid" ] && kill "$watcher_pid" 2>/dev/null
    # Audacity and its virtual display run in a process group of their own.
    # It is gone before the script ends, so that a run right after this one finds no Audacity.
    if [ -n "$audacity_pid" ] && kill -- "-$audacity_pid" 2>/dev/null; then
        for _ in $(seq 1 40); do
            pgrep -g "$audacity_pid" >/dev/null || break
            sleep 0.25
        done
        kill -KILL -- "-$audacity_pid" 2>/dev/null
    fi
    rm -rf "$work"
    rm -f "$to_pipe" "$from_pipe"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
export LV2_PATH="$work/bundles" LANG=C.UTF-8
mkdir -p "$HOME/.audacity-data" "$LV2_PATH" "$work/run" "$work/temp"
cp -r "$bundle" "$LV2_PATH/"
# A plug-in whose library is missing: Audacity lists it, fails to load it and opens its dialog.
mkdir -p "$LV2_PATH/Unloadable.lv2"
cat > "$LV2_PATH/Unloadable.lv2/manifest.ttl" <<'TTL'
@prefix doap: <http://usefulinc.com/ns/doap#> .
@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .

<urn:lowkraft-test:unloadable>
    a lv2:Plugin , lv2:AmplifierPlugin ;
    lv2:binary <missing.so> ;
    doap:name "Unloadable test plug-in" ;
    lv2:port [
        a lv2:AudioPort , lv2:InputPort ; lv2:index 0 ; lv2:symbol "in" ; lv2:name "In"
    ] , [
        a lv2:AudioPort , lv2:OutputPort ; lv2:index 1 ; lv2:symbol "out" ; lv2:name "Out"
    ] .
TTL
# Audacity also searches a folder named lv2 in its working folder, and lilv crashes on that
# relative path when such a folder exists: it runs in an empty folder.
cd "$work/run"

# The module counts as enabled only with its path and modification time on record. WAV exports as
# 32-bit float (libsndfile's subtype 6 for the WAV header 0x10000). Preferences of this version
# (older or missing ones are reset, and the first-run dialogs with them), no welcome dialog, no
# update check, and a temporary folder of its own, so that no crash-recovery dialog from another
# run appears.
cat > "$HOME/.audacity-data/audacity.cfg" <<CFG
PrefsVersion=1.1.1r1
[Version]
Major=3
Minor=2
Micro=4
[Directories]
TempDir=$work/temp
[GUI]
ShowSplashScreen=0
[Update]
DefaultUpdatesChecking=0
UpdateNoticeShown=1
[Module]
mod-script-pipe=1
[ModulePath]
mod-script-pipe=$module
[ModuleDateTime]
mod-script-pipe=$(date -r "$module" +%Y-%m-%dT%H:%M:%S)
[FileFormats/ExportFormat_SF1_Type]
WAV_10000=6
[FileFormats]
ExportFormat_SF1=65536
CFG

# The input: the render tool's demo riff, dry. The expected output: the render tool's default run.
"$render" --demo --set mix=0 "$work/in.wav" >/dev/null || { echo "FAIL the render tool makes the input"; exit 1; }
"$render" "$work/in.wav" "$work/expected.wav" >/dev/null || { echo "FAIL the render tool renders"; exit 1; }

# The pipes have fixed names per user; ones left by an Audacity that no longer runs are removed.
to_pipe="/tmp/audacity_script_pipe.to.$(id -u)"
from_pipe="/tmp/audacity_script_pipe.from.$(id -u)"
if [ "${LOWKRAFT_AUDACITY_PRIVATE:-}" != 1 ]; then
    for _ in $(seq 1 60); do
        pgrep -u "$(id -u)" -x audacity >/dev/null || break
        sleep 0.5
    done
    if pgrep -u "$(id -u)" -x audacity >/dev/null; then
        echo "FAIL another Audacity of this user is running and would answer on the script pipe"
        exit 1
    fi
fi
rm -f "$to_pipe" "$from_pipe"

setsid xvfb-run -a -s "-screen 0 1280x1024x24" audacity >"$work/audacity.log" 2>&1 &
audacity_pid=$!

# The script module starts its pipe server twice while Audacity starts: the second start removes
# and makes the pipes again while the first server, the one that keeps running, already waits on
# the first pair. Each pair is kept by a hard link as soon as it appears, and the pair whose command
# pipe has a reader is the one to talk to. The main window is up once a window is named Audacity.
pairs=0 last="" display_env="" steady=0
for _ in $(seq 1 2400); do
    steady=$((steady + 1))
    if [ -p "$to_pipe" ] && [ -p "$from_pipe" ]; then
        current="$(stat -c %i "$to_pipe" "$from_pipe" 2>/dev/null | tr '\n' ' ')"
        if [ "$current" != "$last" ] && ln "$to_pipe" "$work/to.$pairs" 2>/dev/null; then
            if ln "$from_pipe" "$work/from.$pairs" 2>/dev/null; then
                pairs=$((pairs + 1)) last="$current" steady=0
            else
                rm -f "$work/to.$pairs"
            fi
        fi
    fi
    if [ -z "$display_env" ] && audacity_process="$(pgrep -n -g "$audacity_pid" -x audacity)"; then
        display_env="$(tr '\0' '\n' < "/proc/$audacity_process/environ" | grep -E '^(DISPLAY|XAUTHORITY)=')"
        # From now on, for the rest of the session, the dialog about plug-ins that Audacity could
        # not load is closed whenever it appears (at start, before or after the main window).
        (
            while sleep 0.25; do
                for window in $(env $display_env xdotool search --onlyvisible --name '^New Plugins$' 2>/dev/null); do
                    env $display_env "$close_window" "$window" && echo "closed Audacity's dialog about plug-ins it could not load"
                done
            done
        ) >> "$work/dialogs.log" 2>&1 &
        watcher_pid=$!
    fi
    # Ready once the main window is up, no dialog of its start (the plug-in search, the one about
    # plug-ins it could not load) shows, and no new pair of pipes has appeared for 5 s: with many
    # plug-ins to check, the second pair appears only after the main window.
    if [ -n "$display_env" ] && [ $pairs -gt 0 ] && [ $steady -ge 100 ] &&
            env $display_env xdotool search --name '^Audacity$' >/dev/null 2>&1 &&
            ! env $display_env xdotool search --onlyvisible --name '^(New Plugins|Searching for plugins)$' >/dev/null 2>&1; then
        break
    fi
    sleep 0.05
done
if [ $pairs -eq 0 ]; then
    echo "FAIL Audacity opened no script pipe within two minutes"
    tail -20 "$work/audacity.log"
    exit 1
fi
sleep 3

python3 - "$work" $pairs "$from_pipe" <<'PY'
import os, select, signal, sys, time

work, pairs, from_path = sys.argv[1], int(sys.argv[2]), sys.argv[3]

def give_up(*_):
    sys.exit("FAIL Audacity's reply pipe did not open within a minute")

# Opening a pipe to write without waiting fails unless some process has it open to read: that is
# the pair the running server waits on. Once it has its command pipe, it opens the reply pipe by
# name, the newest one. Both pipes are opened once and stay open for the whole
# session, since Audacity closes its ends when ours close and opening them again can wait for ever.
to_fd = None
for pair in range(pairs):
    try:
        to_fd = os.open(f"{work}/to.{pair}", os.O_WRONLY | os.O_NONBLOCK)
        break
    except OSError:
        pass
if to_fd is None:
    sys.exit(f"FAIL no script pipe of Audacity's ({pairs} pairs seen) has a reader")
os.set_blocking(to_fd, True)
signal.signal(signal.SIGALRM, give_up)
signal.alarm(60)
from_fd = os.open(from_path, os.O_RDONLY)
signal.alarm(0)
pending = b""

def read_line(deadline):
    """One line of the reply, or None when the pipe closed or the deadline passed."""
    global pending
    while b"\n" not in pending:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([from_fd], [], [], left)[0]:
            return None
        chunk = os.read(from_fd, 65536)
        if not chunk:
            return None
        pending += chunk
    line, pending = pending.split(b"\n", 1)
    return line.decode("utf-8", "replace")

def send(command, seconds=120):
    """One command and its reply: the output lines, then "BatchCommand finished: ..." and an
    empty line."""
    os.write(to_fd, (command + "\n").encode())
    deadline = time.monotonic() + seconds
    lines = []
    while True:
        line = read_line(deadline)
        if line is None:
            print(f"> {command}\n{chr(10).join(lines)}\n(no complete reply)")
            sys.exit(f"FAIL Audacity gave no complete reply to {command!r}")
        lines.append(line)
        if line.startswith("BatchCommand finished"):
            read_line(deadline)
            break
    reply = "\n".join(lines).strip("\n")
    print(f"> {command}\n{reply}" if len(reply) < 2000 else f"> {command}\n...{reply[-200:]}")
    return reply

commands = send("GetInfo: Type=Commands Format=Brief")
if "Lowkraft" not in commands:
    sys.exit("FAIL Audacity lists no Lowkraft effect among its commands")
for command in (f'Import2: Filename="{work}/in.wav"', "SelectAll:", "Lowkraft:",
                f'Export2: Filename="{work}/audacity.wav" NumChannels=2'):
    if not send(command).endswith("BatchCommand finished: OK"):
        sys.exit(f"FAIL Audacity could not run {command!r}")
os.write(to_fd, b"Exit:\n")
PY
status=$?
sort "$work/dialogs.log" 2>/dev/null | uniq -c | sed 's/^ */note /'
[ $status -eq 0 ] || tail -20 "$work/audacity.log"
for _ in $(seq 1 60); do
    kill -0 "$audacity_pid" 2>/dev/null || break
    sleep 0.5
done
[ $status -eq 0 ] || exit 1

python3 - "$work/expected.wav" "$work/audacity.wav" <<'PY'
import sys, struct

def read(path):
    data = open(path, "rb").read()
    at, channels, fmt, bits = 12, 0, 0, 0
    while at + 8 <= len(data):
        tag, size = data[at:at + 4], struct.unpack_from("<I", data, at + 4)[0]
        if tag == b"fmt ":
            fmt, channels = struct.unpack_from("<HH", data, at + 8)
            bits = struct.unpack_from("<H", data, at + 22)[0]
        elif tag == b"data":
            if fmt not in (3, 0xFFFE) or bits != 32:
                sys.exit(f"FAIL {path} is not 32-bit float (format {fmt}, {bits} bits)")
            return channels, data[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)
    sys.exit(f"FAIL {path} has no audio")

expected, actual = read(sys.argv[1]), read(sys.argv[2])
if expected[0] != actual[0] or len(expected[1]) != len(actual[1]):
    sys.exit(f"FAIL Audacity's export has {actual[0]} channels and {len(actual[1])} bytes, "
             f"the render tool's {expected[0]} and {len(expected[1])}")
if expected[1] != actual[1]:
    count = len(expected[1]) // 4
    a, b = struct.unpack(f"<{count}f", expected[1]), struct.unpack(f"<{count}f", actual[1])
    first = next(i for i in range(count) if a[i] != b[i])
    worst = max(abs(x - y) for x, y in zip(a, b))
    sys.exit(f"FAIL Audacity's export differs from sample {first // expected[0]} on (largest difference {worst:g})")
print(f"ok   Audacity's export equals the render tool's output ({len(expected[1]) // 4 // expected[0]} frames, "
      f"{expected[0]} channels)")
PY
