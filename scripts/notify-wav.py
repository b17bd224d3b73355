#!/usr/bin/env python3
"""Writes the calendar's alert sound: a soft two-note chime, 0.7 s, 22050 Hz,
16-bit mono PCM. Made from code so that the build can ship it.

    notify-wav.py OUTPUT.wav
"""
import math
import struct
import sys
import wave

RATE = 22050
LENGTH = 0.7          # seconds
PEAK = 0.6            # of full scale, so that the chime never clips
ATTACK = 0.005        # seconds to full loudness: no click at the start
DECAY = 0.16          # time constant of the ring-out, seconds
FADE = 0.03           # the last samples go smoothly to silence

# (start in seconds, fundamental in Hz): A5, then E6 a fifth above.
NOTES = [(0.0, 880.0), (0.14, 1318.51)]
# Partials of a struck bar: the fundamental, a quieter octave and twelfth.
PARTIALS = [(1.0, 1.0), (2.0, 0.28), (3.0, 0.08)]


def sample(t):
    value = 0.0
    for start, freq in NOTES:
        age = t - start
        if age < 0:
            continue
        envelope = min(1.0, age / ATTACK) * math.exp(-age / DECAY)
        for ratio, level in PARTIALS:
            value += level * envelope * math.sin(2 * math.pi * freq * ratio * age)
    remaining = LENGTH - t
    if remaining < FADE:
        value *= max(0.0, remaining / FADE)
    return value


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    count = int(RATE * LENGTH)
    raw = [sample(i / RATE) for i in range(count)]
    scale = PEAK / max(abs(v) for v in raw)
    frames = b"".join(struct.pack("<h", round(v * scale * 32767)) for v in raw)
    with wave.open(sys.argv[1], "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(frames)


if __name__ == "__main__":
    main()
