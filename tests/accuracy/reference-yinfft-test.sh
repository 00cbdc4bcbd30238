#!/usr/bin/env bash
# reference-yinfft-test.sh TOOL REFERENCE FOLDER
# The reference figures on a line of known pitches: harmonic tones from E1 to E3, one of them an
# A2 played 15 cents sharp (just above the sub's fold edge), one 15 cents flat. The reference must
# find the line in tune (a new note's sub within 60 ms of its note-on, median) and the same notes
# a semitone off out of tune, and the accuracy tool must print its figure beside its own. Skipped
# (77) where aubio-tools is not installed.
set -euo pipefail
tool="$1" reference="$2" folder="$3"
if ! command -v aubiopitch >/dev/null; then
    echo "aubiopitch (aubio-tools) is not installed: skipped"
    exit 77
fi
rm -rf "$folder"
mkdir -p "$folder"

python3 - "$folder" <<'EOF'
import math, os, struct, sys, wave
folder = sys.argv[1]
rate = 48000
notes = [28, 33, 45.15, 37.85, 52, 40]  # MIDI notes, a fraction where detuned
samples, in_tune, off = [], [], []
for index, note in enumerate(notes):
    start = len(samples) / rate
    frequency = 440.0 * 2.0 ** ((note - 69) / 12.0)
    length = int(0.6 * rate)
    for i in range(length):
        fade = min(1.0, i / 480, (length - i) / 480)
        x = sum(math.sin(2 * math.pi * k * frequency * i / rate) / k for k in range(1, 9))
        samples.append(0.3 * fade * x)
    samples.extend([0.0] * int(0.1 * rate))
    in_tune.append(f"{start:.6f} {start + 0.6:.6f} {note}")
    if note > 28:  # E1's sub and F1's both sit at the 28 Hz floor
        off.append(f"{start:.6f} {start + 0.6:.6f} {note + 1}")
with wave.open(os.path.join(folder, "tones.wav"), "wb") as f:
    f.setnchannels(2)
    f.setsampwidth(2)
    f.setframerate(rate)
    f.writeframes(b"".join(struct.pack("<hh", round(x * 32767), round(x * 32767)) for x in samples))
os.symlink("tones.wav", os.path.join(folder, "tones-off.wav"))
for name, rows in (("tones", in_tune), ("tones-off", off)):
    with open(os.path.join(folder, name + ".notes"), "w") as f:
        f.write("\n".join(rows) + "\n")
with open(os.path.join(folder, "manifest.txt"), "w") as f:
    f.write("test synth tones.wav tones.notes\ntest synth tones-off.wav tones-off.notes\n")
EOF

"$reference" "$folder/manifest.txt" | tee "$folder/reference.txt"
share_of() { awk -v line="$1" '$1 == line { print $3 }' "$folder/reference.txt"; }
in_tune="$(share_of tones.wav)" off="$(share_of tones-off.wav)"
if ! awk -v a="$in_tune" -v b="$off" 'BEGIN { exit !(a >= 95 && b <= 5) }'; then
    echo "FAIL: the known line in tune on $in_tune % of frames (at least 95 expected)," \
         "a semitone off $off % (at most 5)"
    exit 1
fi

median_time="$(awk '$1 == "tones" && $2 == "yinfft" && /from the sound/ { print $3 }' "$folder/reference.txt")"
if [ -z "$median_time" ] || ! awk -v t="$median_time" 'BEGIN { exit !(t <= 60) }'; then
    echo "FAIL: no time from a new note's note-on to its sub on the known line, or a median over 60 ms" \
         "(${median_time:-none})"
    exit 1
fi

"$tool" "$folder/manifest.txt" --reference "$folder/reference-yinfft.txt" | tee "$folder/tool.txt"
if ! grep -Eq "^tones\.wav .*yinfft +$in_tune %" "$folder/tool.txt"; then
    echo "FAIL: the accuracy tool does not print the reference figure $in_tune % beside its own"
    exit 1
fi
echo "PASS: reference $in_tune % on the known line, $off % a semitone off"
