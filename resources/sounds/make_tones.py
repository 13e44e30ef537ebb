#!/usr/bin/env python3
"""Makes the alert tones of the notification settings: short 16-bit mono WAV files at 22,050 Hz,
one per tone name the account stores (default.caf -> default.wav). Drawn from sine waves, decays and
seeded noise only, so running it again gives the same files. Usage: make_tones.py [folder]."""
import math
import random
import struct
import sys
import wave
from pathlib import Path

RATE = 22050


def envelope(t, length, attack=0.005, decay=6.0):
    if t < attack:
        return t / attack
    return math.exp(-decay * (t - attack) / length)


def tone(freqs, length, decay=6.0, partials=(1.0,)):
    out = []
    for i in range(int(RATE * length)):
        t = i / RATE
        v = 0.0
        for f in freqs:
            for n, amp in enumerate(partials, start=1):
                v += amp * math.sin(2 * math.pi * f * n * t)
        out.append(v / (len(freqs) * sum(partials)) * envelope(t, length, decay=decay))
    return out


def sweep(f0, f1, length, decay=3.0):
    out, phase = [], 0.0
    for i in range(int(RATE * length)):
        t = i / RATE
        f = f0 + (f1 - f0) * t / length
        phase += 2 * math.pi * f / RATE
        out.append(math.sin(phase) * envelope(t, length, decay=decay))
    return out


def noise(length, decay=8.0, smooth=0.0, seed=1):
    rnd = random.Random(seed)
    out, last = [], 0.0
    for i in range(int(RATE * length)):
        t = i / RATE
        last = smooth * last + (1 - smooth) * rnd.uniform(-1, 1)
        out.append(last * envelope(t, length, attack=0.001, decay=decay))
    return out


def silence(length):
    return [0.0] * int(RATE * length)


def mix(*parts):
    length = max(len(p) for p in parts)
    return [sum(p[i] for p in parts if i < len(p)) / len(parts) for i in range(length)]


TONES = {
    "default": tone([880], 0.15) + tone([1320], 0.25),
    "Lighthouse": sweep(600, 900, 0.6, decay=2.0),
    "Bell": tone([1046], 0.7, decay=5.0, partials=(1.0, 0.5, 0.25)),
    "Horn": tone([440], 0.5, decay=1.5, partials=(1.0, 0.7, 0.5, 0.3)),
    "Accordion": mix(tone([523], 0.5, decay=1.2, partials=(1.0, 0.4)), tone([527], 0.5, decay=1.2, partials=(1.0, 0.4))),
    "Drops": tone([1760], 0.1, decay=10) + tone([1480], 0.1, decay=10) + tone([1175], 0.2, decay=10),
    "Sticks": noise(0.05, decay=30, seed=2) + silence(0.1) + noise(0.05, decay=30, seed=3),
    "boomerang": sweep(500, 1200, 0.25, decay=0.5) + sweep(1200, 500, 0.25, decay=4.0),
    "Crumple": noise(0.4, decay=4.0, smooth=0.6, seed=4),
    "Sonar": mix(tone([1500], 0.8, decay=4.0), silence(0.3) + tone([1500], 0.5, decay=6.0)),
    "Symbol": mix(noise(0.6, decay=6.0, seed=5), tone([2637], 0.6, decay=5.0)),
}


def write(path, samples):
    peak = max(abs(s) for s in samples) or 1.0
    with wave.open(str(path), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<h", int(s / peak * 0.8 * 32767)) for s in samples))


def main():
    folder = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).parent
    for name, samples in TONES.items():
        write(folder / f"{name}.wav", samples)


if __name__ == "__main__":
    main()
