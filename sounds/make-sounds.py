#!/usr/bin/env python3
"""Makes the drill's sample sounds in the folder of this script.

good.wav  a short two-note chime (right answer)
bad.wav   a low buzz (wrong answer)
End.mid   a short cheerful tune (all cells solved)

Standard library only; the output is the same bytes on every run.
"""

import math
import os
import struct
import wave

RATE = 22050
HERE = os.path.dirname(os.path.abspath(__file__))


def write_wav(name, samples):
    """Writes samples in -1..1 as 16-bit mono PCM."""
    frames = b"".join(
        struct.pack("<h", max(-32767, min(32767, round(s * 32767)))) for s in samples
    )
    with wave.open(os.path.join(HERE, name), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(frames)


def envelope(t, length, attack, decay):
    """Soft attack, exponential decay, and a short fade so the note ends at zero."""
    fade = 0.01
    a = min(1.0, t / attack)
    d = math.exp(-t / decay)
    f = min(1.0, (length - t) / fade)
    return a * d * max(0.0, f)


def chime(freq, length):
    """A bell-like note: the fundamental with a little of its octave."""
    out = []
    for i in range(int(RATE * length)):
        t = i / RATE
        tone = math.sin(2 * math.pi * freq * t) + 0.3 * math.sin(4 * math.pi * freq * t)
        out.append(0.45 * envelope(t, length, 0.005, 0.12) * tone / 1.3)
    return out


def good():
    # G5 then C6, the second starting while the first still rings.
    first = chime(783.99, 0.22)
    second = chime(1046.50, 0.24)
    start = int(RATE * 0.11)
    out = first + [0.0] * (start + len(second) - len(first))
    for i, s in enumerate(second):
        out[start + i] += s
    return out


def bad():
    # A square-ish buzz sliding from 140 Hz to 115 Hz, built from its odd
    # harmonics so it stays free of aliasing.
    length = 0.4
    out = []
    phase = 0.0
    for i in range(int(RATE * length)):
        t = i / RATE
        freq = 140 - 25 * t / length
        phase += 2 * math.pi * freq / RATE
        wave_ = sum(math.sin(k * phase) / k for k in range(1, 16, 2))
        out.append(0.35 * envelope(t, length, 0.004, 0.35) * wave_)
    return out


def varlen(n):
    """A MIDI variable-length quantity."""
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


def end_tune():
    ppq = 480
    e, q, h = ppq // 2, ppq, ppq * 2
    # (notes sounding together, length in ticks)
    melody = [
        ([67], e), ([72], e), ([76], e), ([79], e),
        ([84], q), ([79], e), ([84], e),
        ([81], e), ([77], e), ([81], e), ([84], e),
        ([83], e), ([79], e), ([83], e), ([86], e),
        ([72, 76, 79, 84], h + q),
    ]
    events = []  # (delta ticks, bytes)
    events.append((0, b"\xff\x51\x03" + (400000).to_bytes(3, "big")))  # 150 per minute
    events.append((0, b"\xff\x58\x04\x02\x02\x18\x08"))  # 2/4 time
    events.append((0, bytes([0xC0, 11])))  # vibraphone
    for notes, length in melody:
        velocity = 96 if len(notes) == 1 else 72  # the closing chord a little softer
        for n in notes:
            events.append((0, bytes([0x90, n, velocity])))
        held = length - 20  # a small gap between notes
        for j, n in enumerate(notes):
            events.append((held if j == 0 else 0, bytes([0x80, n, 64])))
        events.append((20, b""))  # the gap, carried into the next event's delta
    track = b""
    pending = 0
    for delta, data in events:
        pending += delta
        if data:
            track += varlen(pending) + data
            pending = 0
    track += varlen(pending) + b"\xff\x2f\x00"
    header = b"MThd" + struct.pack(">IHHH", 6, 0, 1, ppq)
    return header + b"MTrk" + struct.pack(">I", len(track)) + track


def main():
    write_wav("good.wav", good())
    write_wav("bad.wav", bad())
    with open(os.path.join(HERE, "End.mid"), "wb") as f:
        f.write(end_tune())


if __name__ == "__main__":
    main()
