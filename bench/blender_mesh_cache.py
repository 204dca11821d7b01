# The peer's cost of playing a point cache: Blender's Mesh Cache modifier on a
# grid of about POINTS points, playing a PC2 file of 6 samples between
# samples (frames 1.25 + k, linear), the modifier's own cost taken as the time
# per frame with the modifier on the file minus the time with the modifier on
# a file that does not exist (which leaves the rest of the frame's work).
#
#   blender -b --factory-startup --python bench/blender_mesh_cache.py -- SIDE [FRAMES] [DIR]
#
# SIDE is the grid's points per side (100: 10 000 points, 316: 99 856,
# 1000: 1 000 000). Prints one line: points, ms per frame on, off, and their
# difference, each the median of FRAMES frames (default 41).
import os
import statistics
import struct
import sys
import time

import bpy

args = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
side = int(args[0]) if args else 100
frames = int(args[1]) if len(args) > 1 else 41
folder = args[2] if len(args) > 2 else "/tmp"

bpy.ops.wm.read_factory_settings(use_empty=True)
bpy.ops.mesh.primitive_grid_add(x_subdivisions=side, y_subdivisions=side, size=2)
obj = bpy.context.active_object
points = len(obj.data.vertices)

# A PC2 file of 6 samples from frame 1, one sample per frame.
path = os.path.join(folder, "mesh_cache_%d.pc2" % points)
samples = 6
with open(path, "wb") as f:
    f.write(struct.pack("<12siiffi", b"POINTCACHE2\0", 1, points, 1.0, 1.0, samples))
    base = [c for v in obj.data.vertices for c in v.co]
    for s in range(samples):
        f.write(struct.pack("<%df" % len(base), *[c + 0.01 * s for c in base]))

mod = obj.modifiers.new("cache", "MESH_CACHE")
mod.cache_format = "PC2"
mod.interpolation = "LINEAR"
mod.frame_start = 1.0
scene = bpy.context.scene
scene.render.fps = 25


def per_frame(filepath):
    mod.filepath = filepath
    times = []
    for k in range(frames + 1):
        frame = 1 + (k % 4)
        start = time.perf_counter()
        scene.frame_set(frame, subframe=0.25)
        obj.evaluated_get(bpy.context.evaluated_depsgraph_get()).data.vertices[0].co
        times.append(time.perf_counter() - start)
    return statistics.median(times[1:]) * 1e3


on, off = [], []
for _ in range(3):  # in turns, so that a load that comes and goes falls on both
    on.append(per_frame(path))
    off.append(per_frame(path + ".missing"))
on_ms, off_ms = statistics.median(on), statistics.median(off)
print("mesh_cache points %d on_ms %.4f off_ms %.4f modifier_ms %.4f" %
      (points, on_ms, off_ms, on_ms - off_ms))
