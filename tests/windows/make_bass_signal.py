#!/usr/bin/python3
"""Writes the fixed bass test signal: 3 s of a plucked bass line, stereo, 48 kHz, 32-bit float WAV.

    tests/windows/make_bass_signal.py OUTPUT.wav

Four notes (E1, A1, G1, D1), each a band-limited sawtooth with a fast attack and an exponential
decay; the right channel is detuned by a few cents so that the two channels differ.
"""
import math
import struct
import sys

SAMPLE_RATE = 48000
NOTE_SECONDS = 0.75
NOTES_HZ = [41.20, 55.00, 49.00, 36.71]
HARMONICS = 12          # the highest lands below 700 Hz: the signal is all bass
PEAK = 0.5              # -6 dBFS
ATTACK_SECONDS = 0.004
DECAY_PER_SECOND = 3.0  # the envelope falls by e^-3 per second
RIGHT_DETUNE = 1.003    # about 5 cents


def sawtooth(frequency_hz, t):
    return sum(math.sin(2.0 * math.pi * k * frequency_hz * t) / k for k in range(1, HARMONICS + 1)) * (2.0 / math.pi)


def main():
    frames = []
    for note, frequency_hz in enumerate(NOTES_HZ):
        for i in range(int(NOTE_SECONDS * SAMPLE_RATE)):
            t = i / SAMPLE_RATE
            envelope = min(1.0, t / ATTACK_SECONDS) * math.exp(-DECAY_PER_SECOND * t)
            left = PEAK * envelope * sawtooth(frequency_hz, t)
            right = PEAK * envelope * sawtooth(frequency_hz * RIGHT_DETUNE, t)
            frames.append(struct.pack("<ff", left, right))

    data = b"".join(frames)
    channels, bytes_per_sample, float_format = 2, 4, 3
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, float_format, channels, SAMPLE_RATE,
                                    SAMPLE_RATE * channels * bytes_per_sample, channels * bytes_per_sample,
                                    8 * bytes_per_sample)
    header += b"data" + struct.pack("<I", len(data))
    with open(sys.argv[1], "wb") as out:
        out.write(header + data)


if __name__ == "__main__":
    main()
