#!/usr/bin/env bash
# Audacity, which loads LV2 but no VST3, applies the Lowkraft LV2 effect headlessly, and its export
# must equal the render tool's output sample for sample.
#   audacity-test.sh BUNDLE_DIR RENDER_TOOL
# Audacity runs on a virtual display with a temporary HOME: its ~/.audacity-data/audacity.cfg
# (the file Debian's build reads) enables mod-script-pipe, skips the first-run dialogs and exports
# WAV as 32-bit float; LV2_PATH holds the built bundle only. The script then drives Audacity through
# the pipe: import, select all, the effect by its scripting command, export, exit.
# A script a person runs, not a CTest test: Audacity starts slowly under a virtual display, and
# its script pipe answers commands sent early in its start with nothing and closes both pipes, after
# which opening them again can wait for ever; the run is not reliable enough for every test run.
# Exit codes: 0 equal, 1 failed, 77 no Audacity.
set -uo pipefail

bundle="$(cd "${1:?usage: audacity-test.sh BUNDLE_DIR RENDER_TOOL}" && pwd)"
render="$(realpath "${2:?usage: audacity-test.sh BUNDLE_DIR RENDER_TOOL}")"

if ! command -v audacity >/dev/null; then
    echo "SKIP Audacity is not installed (Debian: audacity)"
    exit 77
fi
module="$(ls /usr/lib/audacity/modules/mod-script-pipe.so /usr/lib/*/audacity/modules/mod-script-pipe.so 2>/dev/null | head -1)"
if [ -z "$module" ]; then
    echo "FAIL mod-script-pipe.so is missing from Audacity's modules folder"
    exit 1
fi

work="$(mktemp -d)"
audacity_pid=""
to_pipe="" from_pipe=""
cleanup() {
    # Audacity and its virtual display run in a process group of their own.
    [ -n "$audacity_pid" ] && kill -- "-$audacity_pid" 2>/dev/null
    rm -rf "$work"
    rm -f "$to_pipe" "$from_pipe"
}
trap cleanup EXIT
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
export LV2_PATH="$work/bundles" LANG=C.UTF-8
mkdir -p "$HOME/.audacity-data" "$LV2_PATH" "$work/run" "$work/temp"
cp -r "$bundle" "$LV2_PATH/"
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
if pgrep -u "$(id -u)" -x audacity >/dev/null; then
    echo "FAIL another Audacity of this user is running and would answer on the script pipe"
    exit 1
fi
rm -f "$to_pipe" "$from_pipe"

setsid xvfb-run -a -s "-screen 0 1280x1024x24" audacity >"$work/audacity.log" 2>&1 &
audacity_pid=$!
for _ in $(seq 1 240); do
    [ -p "$to_pipe" ] && [ -p "$from_pipe" ] && break
    sleep 0.5
done
if [ ! -p "$to_pipe" ]; then
    echo "FAIL Audacity opened no script pipe within two minutes"
    tail -20 "$work/audacity.log"
    exit 1
fi

# Commands are sent once the main window is up: one sent earlier gets no answer.
audacity_process="$(pgrep -n -u "$(id -u)" -x audacity)"
display_env="$(tr '\0' '\n' < "/proc/$audacity_process/environ" | grep -E '^(DISPLAY|XAUTHORITY)=')"
for _ in $(seq 1 120); do
    env $display_env xdotool search --name '^Audacity$' >/dev/null 2>&1 && break
    sleep 0.5
done
sleep 3

python3 - "$to_pipe" "$from_pipe" "$work" <<'PY'
import sys, time

to_path, from_path, work = sys.argv[1:4]
to_pipe = from_pipe = None

def send(command):
    """One command and its reply: an empty line, the output, "BatchCommand finished: ...", and
    an empty line again. Audacity opens its end of the reply pipe only once it has read the
    command."""
    global to_pipe, from_pipe
    if to_pipe is None:
        to_pipe = open(to_path, "w")
    to_pipe.write(command + "\n")
    to_pipe.flush()
    if from_pipe is None:
        from_pipe = open(from_path, "r")
    lines = []
    while True:
        line = from_pipe.readline()
        if line == "":
            break
        lines.append(line.rstrip("\n"))
        if line.startswith("BatchCommand finished"):
            from_pipe.readline()
            break
    reply = "\n".join(lines)
    print(f"> {command}\n{reply}")
    return reply

# A command that arrives while Audacity is still starting gets no answer, and the pipes close:
# open them again and ask until it answers.
for attempt in range(60):
    try:
        commands = send("GetInfo: Type=Commands Format=Brief")
    except BrokenPipeError:
        commands = ""
    if "BatchCommand finished" in commands:
        break
    for pipe in (to_pipe, from_pipe):
        try:
            pipe and pipe.close()
        except BrokenPipeError:
            pass
    to_pipe = from_pipe = None
    time.sleep(2)
if "Lowkraft" not in commands:
    sys.exit("FAIL Audacity lists no Lowkraft effect among its commands")
results = [send(f'Import2: Filename="{work}/in.wav"'), send("SelectAll:"), send("Lowkraft:"),
           send(f'Export2: Filename="{work}/audacity.wav" NumChannels=2')]
if not all(reply.endswith("BatchCommand finished: OK") for reply in results):
    sys.exit("FAIL a scripting command failed")
send("Exit:")
PY
status=$?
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
