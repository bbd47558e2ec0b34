#!/usr/bin/env python3
"""Writes a phone folder for the duplicate-finder benchmark.

Mix (about 20,000 files, about 3 GiB at --scale 1): files of unique size, pairs of one
size with different content, sets of one size that differ only in their last byte,
groups of identical copies, and large files of each of these kinds. Repeatable: the
content depends only on --seed.
"""
import argparse
import os
import random

FOLDERS = ["DCIM/Camera", "DCIM/Screenshots", "Pictures/Edited", "Download", "Documents/Work",
           "Movies", "Music", "Recordings", "WhatsApp Images", "Telegram/Media"]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("root")
    ap.add_argument("--scale", type=float, default=1.0, help="multiplies the file counts")
    ap.add_argument("--seed", type=int, default=7)
    args = ap.parse_args()
    rnd = random.Random(args.seed)
    pool = rnd.randbytes(96 * 1024 * 1024)
    used_sizes = set()
    counter = [0]
    written = [0, 0]

    def fresh_size(lo, hi):
        while True:
            s = rnd.randint(lo, hi)
            if s not in used_sizes:
                used_sizes.add(s)
                return s

    def body(size):
        # A distinct file: its own 16-byte id, then a slice of the pool at a random place.
        counter[0] += 1
        head = counter[0].to_bytes(16, "little")
        start = rnd.randint(0, len(pool) - 1)
        rest = size - len(head)
        chunks, pos = [], start
        while rest > 0:
            n = min(rest, len(pool) - pos)
            chunks.append(pool[pos:pos + n])
            rest -= n
            pos = 0
        return (head + b"".join(chunks))[:size]

    def put(content):
        counter[0] += 1
        folder = FOLDERS[counter[0] % len(FOLDERS)]
        sub = "%s/set%03d" % (folder, (counter[0] // 200) % 1000)
        os.makedirs(os.path.join(args.root, sub), exist_ok=True)
        path = os.path.join(args.root, sub, "f%06d.bin" % counter[0])
        with open(path, "wb") as f:
            f.write(content)
        written[0] += 1
        written[1] += len(content)

    n = lambda k: max(1, int(k * args.scale))
    KB, MB = 1024, 1024 * 1024
    for _ in range(n(12000)):                       # unique sizes: never read
        put(body(fresh_size(1 * KB, 200 * KB)))
    for _ in range(n(2000)):                        # same size, different from the first bytes
        s = fresh_size(1 * KB, 200 * KB)
        put(body(s)); put(body(s))
    for _ in range(n(250)):                         # same size, only the last byte differs
        b = bytearray(body(fresh_size(20 * KB, 400 * KB)))
        for i in range(4):
            b[-1] = i
            put(bytes(b))
    for _ in range(n(1000)):                        # identical copies, 2 to 4
        b = body(fresh_size(1 * KB, 300 * KB))
        for _ in range(rnd.choice([2, 2, 3, 4])):
            put(b)
    for _ in range(n(10)):                          # large: identical pairs
        b = body(fresh_size(8 * MB, 40 * MB))
        put(b); put(b)
    for _ in range(n(10)):                          # large: same size, different content
        s = fresh_size(8 * MB, 40 * MB)
        put(body(s)); put(body(s))
    for _ in range(n(5)):                           # large: only the last byte differs
        b = bytearray(body(fresh_size(8 * MB, 40 * MB)))
        put(bytes(b)); b[-1] ^= 0xFF; put(bytes(b))
    for _ in range(n(10)):                          # large: unique sizes
        put(body(fresh_size(8 * MB, 40 * MB)))
    print("%d files, %.2f GiB" % (written[0], written[1] / 1024 ** 3))


if __name__ == "__main__":
    main()
