#!/usr/bin/env python3
# The benchmarks' phone tree: FILES files of mixed sizes (most of a few KiB, some of a few
# hundred KiB, a few of several MiB) scaled to SCALE_MIB in all, 500 to a folder, from one
# fixed seed so that every run and every tool gets the same bytes.
#   bench_tree.py ROOT FILES SCALE_MIB
import os, random, sys

root, files, scale = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]) * 1024 * 1024
random.seed(7)
block = os.urandom(4 * 1024 * 1024)
sizes = []
for i in range(files):
    r = random.random()
    sizes.append(random.randint(1, 40) * 1024 if r < 0.9 else random.randint(100, 500) * 1024 if r < 0.995 else random.randint(4, 16) * 1024 * 1024)
factor = scale / sum(sizes)
for i, size in enumerate(sizes):
    size = max(1, int(size * factor))
    folder = os.path.join(root, f"d{i // 500:03d}")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, f"f{i:05d}.bin"), "wb") as f:
        offset = (i * 4099) % len(block)
        while size > 0:
            chunk = block[offset:offset + size]
            f.write(chunk)
            size -= len(chunk)
            offset = 0
