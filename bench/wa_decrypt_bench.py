#!/usr/bin/env python3
"""Decrypting a crypt15 backup: `vellmora-tool wa-decrypt` against the pipeline
`openssl enc -d -aes-256-ctr | zlib inflate` on the same file, in the same run.

Builds a SQLite database of the chosen size, compresses it with zlib, encrypts it as a crypt15
file (AES-256 in GCM's counter mode, 16-byte IV, 32-byte trailer; the IV is chosen so that the
32-bit counter does not wrap, which plain CTR mode would not follow), then times both readers
and reports the ratio and the tool's peak resident memory.

    python3 bench/wa_decrypt_bench.py [--size-mb 500] [--tool build/bin/vellmora-tool] [--rounds 2]
"""
import argparse
import hashlib
import hmac
import os
import random
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time
import zlib

GOAL_RATIO = 1.25
GOAL_RSS_MIB = 64
CHUNK = 1 << 20


def backup_key(root):
    prk = hmac.new(b"\0" * 32, root, hashlib.sha256).digest()
    return hmac.new(prk, b"backup encryption\x01", hashlib.sha256).digest()


def aes_block(key, block):
    out = subprocess.run(["openssl", "enc", "-aes-256-ecb", "-nopad", "-K", key.hex()],
                         input=block, capture_output=True, check=True).stdout
    return out[:16]


def gf_mul(x, y):
    r = 0xE1 << 120
    z, v = 0, y
    for i in range(127, -1, -1):
        if (x >> i) & 1:
            z ^= v
        v = (v >> 1) ^ r if v & 1 else v >> 1
    return z


def first_counter(key, iv):
    h = int.from_bytes(aes_block(key, b"\0" * 16), "big")
    x = gf_mul(int.from_bytes(iv, "big"), h)
    x = gf_mul(x ^ (len(iv) * 8), h)
    j0 = x.to_bytes(16, "big")
    low = (int.from_bytes(j0[12:], "big") + 1) & 0xFFFFFFFF
    return j0[:12] + low.to_bytes(4, "big")


def make_database(path, size):
    rng = random.Random(1)
    words = ["ciao", "domani", "grazie", "va bene", "foto", "ok", "arrivo", "casa", "lavoro", "stasera",
             "messaggio", "chiamami", "perfetto", "a dopo", "buongiorno", "quando", "dove", "sì", "no"]
    db = sqlite3.connect(path)
    db.executescript("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
                     "CREATE TABLE message (_id INTEGER PRIMARY KEY, chat_row_id INTEGER, from_me INTEGER,"
                     " timestamp INTEGER, text_data TEXT, key_id TEXT);")
    next_id, ts = 1, 1_600_000_000_000
    while os.path.getsize(path) < size:
        rows = []
        for _ in range(20000):
            text = " ".join(rng.choices(words, k=rng.randint(3, 40))) + " %d" % rng.getrandbits(40)
            rows.append((next_id, rng.randint(1, 300), rng.getrandbits(1), ts, text, os.urandom(10).hex()))
            next_id += 1
            ts += rng.randint(1, 60_000)
        db.executemany("INSERT INTO message VALUES (?,?,?,?,?,?)", rows)
        db.commit()
    db.close()


def make_crypt15(db_path, out_path, work, root):
    payload = os.path.join(work, "payload.z")
    comp = zlib.compressobj()
    with open(db_path, "rb") as src, open(payload, "wb") as dst:
        while chunk := src.read(CHUNK):
            dst.write(comp.compress(chunk))
        dst.write(comp.flush())
    key = backup_key(root)
    blocks = (os.path.getsize(payload) + 15) // 16
    while True:  # no 32-bit wrap: openssl's CTR mode carries into the upper 96 bits
        iv = os.urandom(16)
        counter = first_counter(key, iv)
        if int.from_bytes(counter[12:], "big") + blocks < 1 << 32:
            break
    enc = os.path.join(work, "payload.enc")
    subprocess.run(["openssl", "enc", "-aes-256-ctr", "-K", key.hex(), "-iv", counter.hex(), "-in", payload,
                    "-out", enc], check=True)
    header = b"\x08\x01" + b"\x12\x12" + b"\x0a\x10" + iv  # nested message holding the IV
    with open(out_path, "wb") as dst, open(enc, "rb") as src:
        dst.write(bytes([len(header), 1]) + header)
        shutil.copyfileobj(src, dst, CHUNK)
        dst.write(os.urandom(32))  # tag and trailer, never checked
    data_offset = 2 + len(header)
    payload_len = os.path.getsize(enc)
    os.remove(payload)
    os.remove(enc)
    return key, counter, data_offset, payload_len


def run_tool(tool, key_file, crypt15, out):
    start = time.perf_counter()
    proc = subprocess.run(["/usr/bin/time", "-f", "%M", tool, "wa-decrypt", "--key-file", key_file, crypt15, out],
                          capture_output=True, text=True)
    elapsed = time.perf_counter() - start
    if proc.returncode != 0:
        sys.exit("vellmora-tool failed: " + proc.stderr)
    rss_kib = int(proc.stderr.strip().splitlines()[-1])
    return elapsed, rss_kib / 1024


def run_pipeline(key, counter, offset, length, crypt15, out):
    inflate = ("import sys, zlib\n"
               "d = zlib.decompressobj()\n"
               "with open(sys.argv[1], 'wb') as f:\n"
               "    while c := sys.stdin.buffer.read(1 << 20):\n"
               "        f.write(d.decompress(c))\n"
               "    f.write(d.flush())\n")
    cmd = (f"tail -c +{offset + 1} '{crypt15}' | head -c {length} | "
           f"openssl enc -d -aes-256-ctr -K {key.hex()} -iv {counter.hex()} | "
           f"python3 -c \"$INFLATE\" '{out}'")
    start = time.perf_counter()
    subprocess.run(["bash", "-c", "set -o pipefail; " + cmd], check=True, env=dict(os.environ, INFLATE=inflate))
    return time.perf_counter() - start


def digest(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        while chunk := f.read(CHUNK):
            h.update(chunk)
    return h.hexdigest()


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--size-mb", type=int, default=500)
    ap.add_argument("--tool", default=os.path.join(here, "..", "build", "bin", "vellmora-tool"))
    ap.add_argument("--rounds", type=int, default=2)
    ap.add_argument("--workdir", default=None, help="folder for the generated files (default: a temporary one)")
    args = ap.parse_args()

    work = tempfile.mkdtemp(prefix="wa_bench_", dir=args.workdir)
    try:
        db = os.path.join(work, "msgstore.db")
        crypt15 = os.path.join(work, "msgstore.db.crypt15")
        print(f"building a {args.size_mb} MB database and its crypt15 file in {work} ...", flush=True)
        make_database(db, args.size_mb * 1_000_000)
        root = os.urandom(32)
        key, counter, offset, length = make_crypt15(db, crypt15, work, root)
        key_file = os.path.join(work, "key.txt")
        with open(key_file, "w") as f:
            f.write(root.hex() + "\n")
        expected = digest(db)
        os.remove(db)
        print(f"database {args.size_mb} MB, crypt15 file "
              f"{os.path.getsize(crypt15) / 1e6:.1f} MB", flush=True)

        tool_times, pipe_times, rss = [], [], 0.0
        for r in range(args.rounds):
            out_pipe = os.path.join(work, "pipeline.db")
            out_tool = os.path.join(work, "tool.db")
            pipe_times.append(run_pipeline(key, counter, offset, length, crypt15, out_pipe))
            t, m = run_tool(args.tool, key_file, crypt15, out_tool)
            tool_times.append(t)
            rss = max(rss, m)
            if digest(out_tool) != expected or digest(out_pipe) != expected:
                sys.exit("outputs differ from the database")
            print(f"round {r + 1}: pipeline {pipe_times[-1]:.2f} s, vellmora-tool {t:.2f} s, peak RSS {m:.1f} MiB",
                  flush=True)
            os.remove(out_pipe)
            os.remove(out_tool)

        best_tool, best_pipe = min(tool_times), min(pipe_times)
        ratio = best_tool / best_pipe
        print(f"openssl enc | zlib inflate : {best_pipe:.2f} s (best of {args.rounds})")
        print(f"vellmora-tool wa-decrypt   : {best_tool:.2f} s (best of {args.rounds})")
        print(f"ratio tool/pipeline        : {ratio:.2f}  (goal <= {GOAL_RATIO})")
        print(f"tool peak RSS              : {rss:.1f} MiB  (goal < {GOAL_RSS_MIB} MiB)")
        return 0 if ratio <= GOAL_RATIO and rss < GOAL_RSS_MIB else 1
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
