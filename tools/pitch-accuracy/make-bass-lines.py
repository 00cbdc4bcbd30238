#!/usr/bin/env python3
"""Renders the material of the pitch accuracy measurement: bass lines played by sampled basses.

Writes, into the output folder, one WAV file (48 kHz, float) per sample set, instrument and line,
its notes (start and end in seconds and the MIDI note, with a fraction where the playback is
detuned, one per line) and a manifest that lowkraft-pitch-accuracy reads. The lines are made here
from a fixed seed, so every run makes the same material; the audio is not kept in the repository.

Besides plain lines (roots, walking, octaves, held) there are lines whose notes ring on for 200 to
500 ms under the next one (overlap; a note stops ringing where its key is struck again), lines
without gaps (legato), and lines played 15 cents sharp or flat through the pitch bend. Where notes
overlap, a note is measured until the next one starts.
Each note's row also tells how long its sample takes to start sounding.

    tools/pitch-accuracy/make-bass-lines.py [--short] OUTPUT_FOLDER

--short makes only a few four-beat lines, for the quick check among the tests.

Needs fluidsynth and the two General MIDI sample sets that scripts/install-deps installs.
"""

import math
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


def midi_file(program, notes, tempo_bpm, bend_cents=0):
    """A type-0 MIDI file of (start_beat, length_beats, note, velocity) on channel 0, played with a
    pitch bend of so many cents (the synthesiser's bend range is two semitones)."""
    events = []
    for index, (start, length, note, velocity) in enumerate(notes):
        # A note that rings on ends where its key is struck again: the synthesiser releases a key's
        # voices at its note-off, so the earlier note's late note-off would cut the later one short.
        restruck = next((later for later, _, other, _ in notes[index + 1:] if other == note and later > start), None)
        if restruck is not None:
            length = min(length, restruck - start)
        events.append((round(start * TICKS_PER_BEAT), 1, bytes([0x90, note, velocity])))
        events.append((round((start + length) * TICKS_PER_BEAT), 0, bytes([0x80, note, 0])))
    events.sort(key=lambda e: (e[0], e[1]))
    track = bytearray()
    track += variable_length(0) + b"\xff\x51\x03" + round(60e6 / tempo_bpm).to_bytes(3, "big")
    track += variable_length(0) + bytes([0xC0, program])
    if bend_cents:
        bend = 8192 + round(8192 * bend_cents / 200)
        track += variable_length(0) + bytes([0xE0, bend & 0x7F, bend >> 7])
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


def make_line(rng, style, beats=16.0, tempo=120):
    """(start_beat, length_beats, note, velocity) for a number of beats in one of the styles."""
    root = rng.choice([28, 29, 31, 33, 34, 36, 38, 40])
    scale = scale_notes(root, rng.random() < 0.5)
    notes = []
    beat = 0.0
    previous = root
    while beat < beats:
        if style in ("overlap", "legato"):  # stepwise and leaping eighths and quarters
            length = rng.choice([0.5, 1.0, 1.0])
            index = scale.index(previous) if previous in scale else 0
            index = max(0, min(len(scale) - 1, index + rng.choice([-3, -2, -1, 1, 2, 3])))
            note = scale[index]
        elif style == "roots":  # root and fifth in quarters and eighths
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
        if style == "overlap":  # rings on under the next note
            sounding = length + rng.uniform(0.2, 0.5) * tempo / 60.0
        elif style == "legato":
            sounding = length
        else:
            sounding = length * (0.95 if style != "held" else 0.85)
        notes.append((beat, sounding, note, rng.randint(80, 118)))
        previous = note
        beat += length
    return notes


def synthesise(sound_font, midi_path, wav_path):
    """Plays a MIDI file with a sample set into a float WAV file, without reverb or chorus."""
    subprocess.run(["fluidsynth", "-ni", "-q", "-g", "0.6", "-R", "0", "-C", "0", "-r", str(SAMPLE_RATE), "-O", "float",
                    "-T", "wav", "-F", wav_path, sound_font, midi_path],
                   check=True, stdout=subprocess.DEVNULL)


def read_left_channel(path):
    """The first channel of a float WAV file as fluidsynth writes it."""
    with open(path, "rb") as f:
        data = f.read()
    at = 12
    while at + 8 <= len(data):
        chunk, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        if chunk == b"data":
            samples = data[at + 8:at + 8 + size]
            return struct.unpack(f"<{len(samples) // 4}f", samples)[0::2]
        at += 8 + size + (size & 1)
    raise ValueError(f"no audio in {path}")


_sounding_delays = {}


def sounding_delays(sound_font, program, folder):
    """Seconds from each note's note-on until its sample sounds: until the note played alone, low-
    passed at 300 Hz, first reaches a tenth of its largest level (in 2 ms steps). Some samples
    start with a quiet lead-in of up to 50 ms; the time a tracker takes to follow a note is
    also measured from here. One note a second, all in one rendering per instrument."""
    key = (sound_font, program)
    if key not in _sounding_delays:
        stem = "sounding-delays"
        notes = [(2.0 * i, 1.0, note, 100) for i, note in enumerate(range(LOWEST_NOTE, HIGHEST_NOTE + 1))]
        midi_path = os.path.join(folder, stem + ".mid")
        wav_path = os.path.join(folder, stem + ".wav")
        with open(midi_path, "wb") as f:
            f.write(midi_file(program, notes, 120))
        synthesise(sound_font, midi_path, wav_path)
        samples = read_left_channel(wav_path)
        os.remove(midi_path)
        os.remove(wav_path)
        coefficient = math.exp(-2.0 * math.pi * 300.0 / SAMPLE_RATE)
        step = SAMPLE_RATE // 500
        delays = {}
        for start_beat, _, note, _ in notes:
            first = round(start_beat * 0.5 * SAMPLE_RATE)
            low, levels = 0.0, []
            for block in range(first, first + SAMPLE_RATE // 2, step):
                power = 0.0
                for x in samples[block:block + step]:
                    low = coefficient * low + (1.0 - coefficient) * x
                    power += low * low
                levels.append(power)
            loudest = max(levels)
            reached = next(i for i, level in enumerate(levels) if level >= 0.01 * loudest)
            delays[note] = reached * step / SAMPLE_RATE
        _sounding_delays[key] = delays
    return _sounding_delays[key]


def render(sound_font, program, notes, tempo, folder, stem, bend_cents=0):
    """Renders one line and writes its notes; a note that rings on under the next one is measured
    until the next one starts. Each note's row ends with the seconds its sample takes to sound."""
    midi_path = os.path.join(folder, stem + ".mid")
    with open(midi_path, "wb") as f:
        f.write(midi_file(program, notes, tempo, bend_cents))
    synthesise(sound_font, midi_path, os.path.join(folder, stem + ".wav"))
    seconds_per_beat = 60.0 / tempo
    pitch = (lambda note: f"{note + bend_cents / 100:.2f}") if bend_cents else str
    delays = sounding_delays(sound_font, program, folder)
    with open(os.path.join(folder, stem + ".notes"), "w") as f:
        for index, (start, length, note, _) in enumerate(notes):
            end = start + length
            if index + 1 < len(notes):
                end = min(end, notes[index + 1][0])
            f.write(f"{start * seconds_per_beat:.6f} {end * seconds_per_beat:.6f} {pitch(note)} {delays[note]:.3f}\n")


def main():
    arguments = sys.argv[1:]
    short = "--short" in arguments
    arguments = [a for a in arguments if a != "--short"]
    if len(arguments) != 1:
        sys.exit(__doc__)
    folder = arguments[0]
    os.makedirs(folder, exist_ok=True)
    for sound_font in SAMPLE_SETS.values():
        if not os.path.exists(sound_font):
            sys.exit(f"missing sample set {sound_font} (scripts/install-deps installs it)")
    manifest = []

    if short:
        # A few four-beat lines where a tracker most easily goes wrong: overlapping notes, a
        # line played sharp, and a weak-fundamental acoustic bass.
        rng = random.Random(20261215)
        for set_name, instrument, style, bend in (("fluid", "finger", "overlap", 0), ("timgm", "pick", "legato", 0),
                                                  ("fluid", "fretless", "walking", 15),
                                                  ("timgm", "acoustic", "roots", 0)):
            tempo = 100
            stem = f"{set_name}-{instrument}-{style}" + ("-sharp" if bend else "")
            render(SAMPLE_SETS[set_name], INSTRUMENTS[instrument], make_line(rng, style, 8.0, tempo), tempo, folder,
                   stem, bend)
            manifest.append(f"{set_name} {instrument} {stem}.wav {stem}.notes")
        with open(os.path.join(folder, "manifest.txt"), "w") as f:
            f.write("\n".join(manifest) + "\n")
        print(f"{len(manifest)} files in {folder}")
        return

    rng = random.Random(20261214)
    for set_name, sound_font in SAMPLE_SETS.items():
        for instrument, program in INSTRUMENTS.items():
            for style in ("roots", "walking", "octaves", "held"):
                tempo = rng.choice([90, 100, 110, 120])
                stem = f"{set_name}-{instrument}-{style}"
                render(sound_font, program, make_line(rng, style, 16.0, tempo), tempo, folder, stem)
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
        synthesise(sound_font, midi_path, os.path.join(folder, stem + ".wav"))
        with open(os.path.join(folder, stem + ".notes"), "w") as f:
            for start, length, note, _ in chords:
                f.write(f"{start * 0.5:.6f} {(start + length) * 0.5:.6f} {note}\n")
        manifest.append(f"{set_name} chords {stem}.wav {stem}.notes")

    # Overlapping and legato lines, and lines played 15 cents sharp and flat (from a seed of their
    # own, so that the lines above stay as they were).
    rng = random.Random(20261215)
    for set_name, sound_font in SAMPLE_SETS.items():
        for instrument, program in INSTRUMENTS.items():
            for style, bend in (("overlap", 0), ("legato", 0), ("roots", 15), ("walking", -15)):
                tempo = rng.choice([90, 100, 110, 120])
                stem = f"{set_name}-{instrument}-{style}" + {0: "", 15: "-sharp", -15: "-flat"}[bend]
                render(sound_font, program, make_line(rng, style, 16.0, tempo), tempo, folder, stem, bend)
                manifest.append(f"{set_name} {instrument} {stem}.wav {stem}.notes")

    with open(os.path.join(folder, "manifest.txt"), "w") as f:
        f.write("\n".join(manifest) + "\n")
    print(f"{len(manifest)} files in {folder}")


if __name__ == "__main__":
    main()
