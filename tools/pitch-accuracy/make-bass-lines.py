#!/usr/bin/env python3
"""Renders the material of the pitch accuracy measurement: bass lines played by sampled basses.

Writes, into the output folder, one WAV file (48 kHz, float) per sample set, instrument and line,
its notes (start and end in seconds and the MIDI note, one per line) and a manifest that
lowkraft-pitch-accuracy reads. The lines are made here from a fixed seed, so every run makes the
same material; the audio is not kept in the repository.

    tools/pitch-accuracy/make-bass-lines.py OUTPUT_FOLDER

Needs fluidsynth and the two General MIDI sample sets that scripts/install-deps installs.
"""

import os
import random
import struct
import subprocess
import sys

SAMPLE_RATE = 48000
SAMPLE_SETS = {
    "fluid": "/usr/share/sounds/sf2/FluidR3_GM.sf2",
    "timgm": "/usr/share/sounds/sf2/TimGM6mb.sf2",
}
# General MIDI programs (counted from 0).
INSTRUMENTS = {
    "acoustic": 32,
    "finger": 33,
    "pick": 34,
    "fretless": 35,
    "synth": 38,
}
LOWEST_NOTE, HIGHEST_NOTE = 28, 55  # E1 to G3: the fundamentals stay below 220 Hz
TICKS_PER_BEAT = 480


def variable_length(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, 0x80 | (value & 0x7F))
        value >>= 7
    return bytes(out)


def midi_file(program, notes, tempo_bpm):
    """A type-0 MIDI file of (start_beat, length_beats, note, velocity) on channel 0."""
    events = []
    for start, length, note, velocity in notes:
        events.append((round(start * TICKS_PER_BEAT), 1, bytes([0x90, note, velocity])))
        events.append((round((start + length) * TICKS_PER_BEAT), 0, bytes([0x80, note, 0])))
    events.sort(key=lambda e: (e[0], e[1]))
    track = bytearray()
    track += variable_length(0) + b"\xff\x51\x03" + round(60e6 / tempo_bpm).to_bytes(3, "big")
    track += variable_length(0) + bytes([0xC0, program])
    now = 0
    for tick, _, data in events:
        track += variable_length(tick - now) + data
        now = tick
    track += variable_length(TICKS_PER_BEAT) + b"\xff\x2f\x00"
    header = b"MThd" + struct.pack(">IHHH", 6, 0, 1, TICKS_PER_BEAT)
    return header + b"MTrk" + struct.pack(">I", len(track)) + bytes(track)


def scale_notes(root, minor):
    steps = [0, 2, 3, 5, 7, 8, 10] if minor else [0, 2, 4, 5, 7, 9, 11]
    notes = []
    for octave in range(-1, 3):
        for step in steps:
            note = root + 12 * octave + step
            if LOWEST_NOTE <= note <= HIGHEST_NOTE:
                notes.append(note)
    return notes


def make_line(rng, style):
    """(start_beat, length_beats, note, velocity) for 16 beats in one of four styles."""
    root = rng.choice([28, 29, 31, 33, 34, 36, 38, 40])
    scale = scale_notes(root, rng.random() < 0.5)
    notes = []
    beat = 0.0
    previous = root
    while beat < 16.0:
        if style == "roots":  # root and fifth in quarters and eighths
            length = rng.choice([1.0, 1.0, 0.5])
            note = rng.choice([root, root, root + 7, root + 12 if root + 12 <= HIGHEST_NOTE else root])
        elif style == "walking":  # stepwise quarters
            length = 1.0
            index = scale.index(previous) if previous in scale else 0
            index = max(0, min(len(scale) - 1, index + rng.choice([-2, -1, 1, 1, 2])))
            note = scale[index]
        elif style == "octaves":  # octave jumps in eighths
            length = 0.5
            note = root if int(beat * 2) % 2 == 0 else min(root + 12, HIGHEST_NOTE)
            if rng.random() < 0.15:
                root = rng.choice([28, 31, 33, 36, 38, 40])
        else:  # "held": long notes with rests between
            length = rng.choice([2.0, 3.0, 4.0])
            note = rng.choice(scale)
        legato = 0.95 if style != "held" else 0.85
        notes.append((beat, length * legato, note, rng.randint(80, 118)))
        previous = note
        beat += length
    return notes


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(20261214)
    manifest = []
    for set_name, sound_font in SAMPLE_SETS.items():
        if not os.path.exists(sound_font):
            sys.exit(f"missing sample set {sound_font} (scripts/install-deps installs it)")
        for instrument, program in INSTRUMENTS.items():
            for style in ("roots", "walking", "octaves", "held"):
                tempo = rng.choice([90, 100, 110, 120])
                notes = make_line(rng, style)
                stem = f"{set_name}-{instrument}-{style}"
                midi_path = os.path.join(folder, stem + ".mid")
                wav_path = os.path.join(folder, stem + ".wav")
                with open(midi_path, "wb") as f:
                    f.write(midi_file(program, notes, tempo))
                subprocess.run(["fluidsynth", "-ni", "-q", "-g", "0.6", "-R", "0", "-C", "0",
                                "-r", str(SAMPLE_RATE), "-O", "float", "-T", "wav", "-F", wav_path,
                                sound_font, midi_path], check=True, stdout=subprocess.DEVNULL)
                seconds_per_beat = 60.0 / tempo
                with open(os.path.join(folder, stem + ".notes"), "w") as f:
                    for start, length, note, _ in notes:
                        f.write(f"{start * seconds_per_beat:.6f} {(start + length) * seconds_per_beat:.6f} {note}\n")
                manifest.append(f"{set_name} {instrument} {stem}.wav {stem}.notes")

    # Two-note chords for the robustness check: root with fifth, fourth, major third, octave.
    for set_name, sound_font in SAMPLE_SETS.items():
        chords = []
        beat = 0.0
        for root in (33, 36, 40, 43):
            for interval in (7, 5, 4, 12):
                chords.append((beat, 3.5, root, 100))
                chords.append((beat, 3.5, root + interval, 100))
                beat += 4.0
        stem = f"{set_name}-chords"
        midi_path = os.path.join(folder, stem + ".mid")
        with open(midi_path, "wb") as f:
            f.write(midi_file(INSTRUMENTS["finger"], chords, 120))
        subprocess.run(["fluidsynth", "-ni", "-q", "-g", "0.6", "-R", "0", "-C", "0", "-r", str(SAMPLE_RATE),
                        "-O", "float", "-T", "wav", "-F", os.path.join(folder, stem + ".wav"), sound_font, midi_path],
                       check=True, stdout=subprocess.DEVNULL)
        with open(os.path.join(folder, stem + ".notes"), "w") as f:
            for start, length, note, _ in chords:
                f.write(f"{start * 0.5:.6f} {(start + length) * 0.5:.6f} {note}\n")
        manifest.append(f"{set_name} chords {stem}.wav {stem}.notes")

    with open(os.path.join(folder, "manifest.txt"), "w") as f:
        f.write("\n".join(manifest) + "\n")
    print(f"{len(manifest)} files in {folder}")


if __name__ == "__main__":
    main()
