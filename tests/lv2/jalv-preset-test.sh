#!/usr/bin/env bash
# jalv, a console LV2 host, applies every factory preset to both plug-ins by its URI, with its
# command "preset URI": the controls it then shows must be the preset's values as presets.ttl
# gives them.
#   jalv-preset-test.sh BUNDLE_DIR
# jalv runs in a JACK graph: the test starts a JACK server of its own with the dummy driver, under
# the first of a few fixed names that no running server has (as the JACK test does), and jalv sees
# a copy of the bundle and no other plug-in.
# Exit codes: 0 passed, 1 failed, 77 no jalv or no JACK server (a failure under CI).
set -uo pipefail

bundle="$(cd "${1:?usage: jalv-preset-test.sh BUNDLE_DIR}" && pwd)"
for tool in jalv jackd jack_lsp; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP $tool is missing (Debian: jalv, jackd2; scripts/install-deps installs them)"
        [ "${CI:-}" = "true" ] && exit 1
        exit 77
    fi
done

work="$(mktemp -d)"
server_pid=""
cleanup() {
    if [ -n "$server_pid" ]; then
        kill "$server_pid" 2>/dev/null
        for _ in $(seq 1 40); do kill -0 "$server_pid" 2>/dev/null || break; sleep 0.25; done
        kill -KILL "$server_pid" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

export LV2_PATH="$work/lv2" HOME="$work/home" LANG=C.UTF-8
mkdir -p "$LV2_PATH" "$HOME"
cp -r "$bundle" "$LV2_PATH/"

server_answers() { timeout 5 jack_lsp system:playback_1 >/dev/null 2>&1; }
for n in 1 2 3 4; do
    export JACK_DEFAULT_SERVER="lowkraft-jalv-$n"
    server_answers && continue # another run's server
    jackd --sync --name "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 >> "$work/jackd.log" 2>&1 &
    server_pid=$!
    for _ in $(seq 1 80); do
        { ! kill -0 "$server_pid" 2>/dev/null || server_answers; } && break
        sleep 0.25
    done
    kill -0 "$server_pid" 2>/dev/null && server_answers && break
    kill "$server_pid" 2>/dev/null
    wait "$server_pid" 2>/dev/null
    server_pid=""
done
if [ -z "$server_pid" ]; then
    echo "FAIL no JACK server of the test's own would start"
    tail -20 "$work/jackd.log"
    exit 1
fi

python3 - "$LV2_PATH/$(basename "$bundle")/presets.ttl" <<'PY'
import os, re, select, subprocess, sys, time

text = open(sys.argv[1]).read()
presets = {}
for uri, body in re.findall(r"<(urn:[^>]+)>\s+a pset:Preset ;(.*?)\]\s*\.", text, re.S):
    presets[uri] = {s: float(v) for s, v in re.findall(r'lv2:symbol "(\w+)" ;\s*pset:value (-?[0-9.]+)', body)}
if len(presets) < 2 or any(len(values) != 11 for values in presets.values()):
    sys.exit(f"FAIL presets.ttl holds no factory presets of eleven values each: {presets}")

failures = 0
for plugin in ("urn:quillfen:lowkraft", "urn:quillfen:lowkraft:mono"):
    # jalv writes to a pipe in blocks unless told otherwise.
    jalv = subprocess.Popen(["stdbuf", "-o0", "jalv", "-n", "lowkraft-jalv-test", plugin], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)

    def command(*lines):
        """Sends the commands, then "monitors", whose output line outputLevel marks the end of
        their output; returns the last value jalv printed for each control."""
        jalv.stdin.write(("\n".join(lines + ("monitors",)) + "\n").encode())
        jalv.stdin.flush()
        deadline = time.monotonic() + 30
        output = b""
        while b"outputLevel = " not in output:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([jalv.stdout], [], [], left)[0]:
                sys.exit(f"FAIL jalv ({plugin}) did not answer {lines} within 30 s:\n{output.decode(errors='replace')}")
            chunk = os.read(jalv.stdout.fileno(), 65536)
            if not chunk:
                sys.exit(f"FAIL jalv ({plugin}) ended:\n{output.decode(errors='replace')}")
            output += chunk
        return {s: float(v) for s, v in re.findall(r"(\w+) = (-?[0-9.]+)", output.decode(errors="replace"))}

    for uri, expected in presets.items():
        # Depth 3 % first, which no factory preset has, so that a preset left unapplied shows.
        before = command("sub = 3", "controls")
        if before.get("sub") != 3.0 or expected["sub"] == 3.0:
            sys.exit(f"FAIL jalv ({plugin}) did not set Depth 3 % before {uri}: {before}")
        shown = command(f"preset {uri}", "controls")
        wrong = {s: (shown.get(s), v) for s, v in expected.items() if shown.get(s) is None or abs(shown[s] - v) > 1e-4}
        if wrong:
            failures += 1
            print(f"FAIL {plugin}: preset {uri} leaves (shown, preset's) {wrong}")
        else:
            print(f"ok   {plugin}: preset {uri} applies its eleven values")
    jalv.stdin.close()
    try:
        jalv.wait(timeout=30)
    except subprocess.TimeoutExpired:
        jalv.kill()
        sys.exit(f"FAIL jalv ({plugin}) did not end when its input ended")
sys.exit(1 if failures else 0)
PY
