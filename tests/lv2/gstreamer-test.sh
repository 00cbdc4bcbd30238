#!/usr/bin/env bash
# GStreamer's LV2 elements wrap both plug-ins (the stereo one only through its stereo port groups),
# and a pipeline through each gives the render tool's output for the same settings sample for
# sample.
#   gstreamer-test.sh BUNDLE_DIR RENDER_TOOL
# GStreamer runs with a HOME and a plug-in registry of the test's own and sees a copy of the bundle
# and no other LV2 plug-in. Its elements take a switch's default as off whatever the port says,
# so the pipelines set every switch.
# Exit codes: 0 passed, 1 failed, 77 no GStreamer or no LV2 element (a failure under CI).
set -uo pipefail

bundle="$(cd "${1:?usage: gstreamer-test.sh BUNDLE_DIR RENDER_TOOL}" && pwd)"
render="$(realpath "${2:?usage: gstreamer-test.sh BUNDLE_DIR RENDER_TOOL}")"
skip() {
    echo "SKIP $* (Debian: gstreamer1.0-tools, gstreamer1.0-plugins-good and -bad; scripts/install-deps installs them)"
    [ "${CI:-}" = "true" ] && exit 1
    exit 77
}
command -v gst-inspect-1.0 >/dev/null && command -v gst-launch-1.0 >/dev/null || skip "GStreamer's tools are missing"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CACHE_HOME="$work/home/.cache" GST_REGISTRY="$work/registry.bin" \
    LV2_PATH="$work/lv2" LANG=C.UTF-8
mkdir -p "$HOME" "$LV2_PATH"
cp -r "$bundle" "$LV2_PATH/"

failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

elements="$(gst-inspect-1.0 lv2 2>&1)" || skip "GStreamer has no LV2 element"
echo "$elements" | grep -i lowkraft
for element in "urn-quillfen-lowkraft: Lowkraft" "urn-quillfen-lowkraft-mono: Lowkraft Mono"; do
    if grep -qx "  $element" <<<"$elements"; then echo "ok   GStreamer wraps $element"; else fail "GStreamer wraps $element"; fi
done

# The input: the render tool's demo riff, dry, and its left channel alone for the mono plug-in.
"$render" --demo --set mix=0 "$work/stereo.wav" >/dev/null || { echo "FAIL the render tool makes the input"; exit 1; }
python3 - "$work/stereo.wav" "$work/mono.wav" <<'PY' || exit 1
import struct, sys
data = open(sys.argv[1], "rb").read()
at = 12
while data[at:at + 4] != b"data":
    at += 8 + struct.unpack_from("<I", data, at + 4)[0]
frames = data[at + 8:at + 8 + struct.unpack_from("<I", data, at + 4)[0]]
left = b"".join(frames[i:i + 4] for i in range(0, len(frames), 8))
fmt = struct.pack("<HHIIHH", 3, 1, 48000, 48000 * 4, 4, 32)
body = b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(left)) + left
open(sys.argv[2], "wb").write(b"RIFF" + struct.pack("<I", 4 + len(body)) + b"WAVE" + body)
PY

# The same settings both ways: Depth 80 %, Drive on, the precise tracker, the other switches as by
# default.
gst_settings="sub=80 drive=true tracking=1 monoLows=true follow=true killTrench=false"
render_settings=(--set sub=0.8 --set drive=1 --tracking precise --set monoLows=1 --set follow=1 --set killTrench=0)
for variant in stereo:urn-quillfen-lowkraft mono:urn-quillfen-lowkraft-mono; do
    input="$work/${variant%%:*}.wav" element="${variant#*:}"
    "$render" "${render_settings[@]}" "$input" "$work/expected.wav" >/dev/null || { fail "the render tool renders $input"; continue; }
    # shellcheck disable=SC2086 # the settings are separate properties
    if ! timeout 120 gst-launch-1.0 -q filesrc location="$input" ! wavparse ! "$element" $gst_settings \
            ! wavenc ! filesink location="$work/gstreamer.wav" > "$work/gst.log" 2>&1; then
        fail "a pipeline runs through $element"
        cat "$work/gst.log"
        continue
    fi
    if python3 - "$work/expected.wav" "$work/gstreamer.wav" <<'PY'; then echo "ok   $element equals the render tool sample for sample"; else fail "$element equals the render tool"; fi
import struct, sys

def read(path):
    data = open(path, "rb").read()
    at, channels = 12, 0
    while at + 8 <= len(data):
        tag, size = data[at:at + 4], struct.unpack_from("<I", data, at + 4)[0]
        if tag == b"fmt ":
            fmt, channels = struct.unpack_from("<HH", data, at + 8)
            if fmt != 3 or struct.unpack_from("<H", data, at + 22)[0] != 32:
                sys.exit(f"{path} is not 32-bit float")
        elif tag == b"data":
            return channels, data[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)
    sys.exit(f"{path} has no audio")

expected, actual = read(sys.argv[1]), read(sys.argv[2])
if expected[0] != actual[0] or len(expected[1]) != len(actual[1]):
    sys.exit(f"GStreamer gave {actual[0]} channels and {len(actual[1])} bytes, the render tool {expected[0]} and {len(expected[1])}")
if expected[1] != actual[1]:
    count = len(expected[1]) // 4
    a, b = struct.unpack(f"<{count}f", expected[1]), struct.unpack(f"<{count}f", actual[1])
    first = next(i for i in range(count) if a[i] != b[i])
    sys.exit(f"they differ from frame {first // expected[0]} on (largest difference {max(abs(x - y) for x, y in zip(a, b)):g})")
PY
done

[ $failures -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"
