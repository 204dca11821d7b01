#!/usr/bin/env python3
"""Compares the frames the demo script played back with the source animation.

    compare_playback.py FOLDER

FOLDER holds <set>_f<frame>.obj files: the source (evaluated in world space,
as recorded) and one set per playback mode. Prints, per mode, the largest
distance between playback and source at whole frames and between them, and
exits non-zero when whole frames are not at float precision.
"""
import math, os, re, sys

folder = sys.argv[1]

def read_obj(path):
    with open(path) as f:
        return [tuple(map(float, l.split()[1:4])) for l in f if l.startswith("v ")]

# Frames are written as <set>_f<frame>.obj.
sets = {}
for name in os.listdir(folder):
    m = re.fullmatch(r"([\w-]+?)_f([-0-9.]+)\.obj", name)
    if m:
        sets.setdefault(m.group(1), {})[float(m.group(2))] = os.path.join(folder, name)

source = {f: read_obj(path) for f, path in sets.pop("source", {}).items()}
if not source:
    sys.exit("demo: no source frames were written")
extent = max(abs(c) for points in source.values() for p in points for c in p)
points = len(next(iter(source.values())))

print(f"{points} points, {len(source)} frames, scene extent {extent:.3g}; largest point distance:")
print(f"  {'mode':<12} {'whole frames':>13} {'between frames':>15}")
failed = False
for mode in ["linear", "cosine", "cubic", "hermite", "bezier", "pts-linear"]:
    played = sets.get(mode)
    if not played:
        sys.exit(f"demo: no frames were played back as {mode}")
    worst = {True: 0.0, False: 0.0}
    for frame, path in played.items():
        a, b = read_obj(path), source[frame]
        if len(a) != len(b):
            sys.exit(f"demo: {path} has {len(a)} points, the source {len(b)}")
        whole = frame.is_integer()
        worst[whole] = max(worst[whole], max(math.dist(p, q) for p, q in zip(a, b)))
    print(f"  {mode:<12} {worst[True]:>13.2e} {worst[False]:>15.2e}")
    # The caches hold 32-bit floats: on a recorded frame playback must match
    # the source to float precision.
    failed |= worst[True] > 1e-6 * extent * 4
print(f"OBJ files of every frame: {folder}/")
if failed:
    sys.exit("demo: playback at whole frames is not at float precision")
