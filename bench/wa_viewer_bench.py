#!/usr/bin/env python3
"""The WhatsApp viewer on a big backup: time from "Apri le chat" (key typed) to the chat
list shown, time to show the biggest chat, and the viewer's peak memory, offscreen; the
decryption alone with `vellmora-tool wa-decrypt` on the same file, in the same run, is the
reference for the opening.

Builds a message database of about the chosen size in WhatsApp's layout (5,000 chats, one of
them with 200,000 messages), encrypts it as a crypt15 file (the generator of
wa_decrypt_bench.py) inside a backup store, then runs the tool and the viewer.

    python3 bench/wa_viewer_bench.py [--size-mb 500] [--bin build/bin]
"""
import argparse
import os
import random
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wa_decrypt_bench import make_crypt15  # noqa: E402

CHATS = 5000
BIG_CHAT_MESSAGES = 200_000
GOAL_RATIO = 1.25
GOAL_BIG_CHAT_S = 1.0
GOAL_RSS_MIB = 300
STAMP = "2025-03-05 14.30"


def make_msgstore(path, size):
    rng = random.Random(7)
    words = ["ciao", "domani", "grazie", "va bene", "foto", "ok", "arrivo", "casa", "lavoro", "stasera",
             "messaggio", "chiamami", "perfetto", "a dopo", "buongiorno", "quando", "dove", "sì", "no"]
    db = sqlite3.connect(path)
    db.executescript("""
PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;
CREATE TABLE jid (_id INTEGER PRIMARY KEY, user TEXT, server TEXT, raw_string TEXT);
CREATE TABLE chat (_id INTEGER PRIMARY KEY, jid_row_id INTEGER, subject TEXT);
CREATE TABLE message (_id INTEGER PRIMARY KEY, chat_row_id INTEGER, from_me INTEGER, key_id TEXT,
                      sender_jid_row_id INTEGER, timestamp INTEGER, message_type INTEGER, text_data TEXT);
CREATE TABLE message_media (message_row_id INTEGER PRIMARY KEY, chat_row_id INTEGER, file_path TEXT);
CREATE INDEX message_chat ON message (chat_row_id, timestamp);
""")
    jids, chats = [], []
    for c in range(1, CHATS + 1):
        group = c % 10 == 0
        user = "1203630%011d" % c if group else "39%010d" % (3000000000 + c)
        server = "g.us" if group else "s.whatsapp.net"
        jids.append((c, user, server, f"{user}@{server}"))
        chats.append((c, c, f"Gruppo {c}" if group else None))
    db.executemany("INSERT INTO jid VALUES (?,?,?,?)", jids)
    db.executemany("INSERT INTO chat VALUES (?,?,?)", chats)
    next_id, ts = 1, 1_600_000_000_000

    def batch(chat_of, n):
        nonlocal next_id, ts
        rows = []
        for _ in range(n):
            text = " ".join(rng.choices(words, k=rng.randint(3, 40))) + " %d" % rng.getrandbits(40)
            rows.append((next_id, chat_of(), rng.getrandbits(1), os.urandom(10).hex(), None, ts, 0, text))
            next_id += 1
            ts += rng.randint(1, 6_000)
        db.executemany("INSERT INTO message VALUES (?,?,?,?,?,?,?,?)", rows)
        db.commit()

    for _ in range(BIG_CHAT_MESSAGES // 20000):
        batch(lambda: 1, 20000)
    batch(lambda: rng.randint(2, CHATS), CHATS)  # every chat has messages
    while os.path.getsize(path) < size:
        batch(lambda: rng.randint(2, CHATS), 20000)
    db.close()


def peak_rss(cmd, env=None):
    start = time.perf_counter()
    proc = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, capture_output=True, text=True, env=env)
    elapsed = time.perf_counter() - start
    if proc.returncode != 0:
        sys.exit(" ".join(cmd[:2]) + " failed: " + proc.stderr + proc.stdout)
    return elapsed, int(proc.stderr.strip().splitlines()[-1]) / 1024, proc.stdout


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--size-mb", type=int, default=500)
    ap.add_argument("--bin", default=os.path.join(here, "..", "build", "bin"))
    ap.add_argument("--rounds", type=int, default=2)
    ap.add_argument("--workdir", default=None)
    args = ap.parse_args()

    work = tempfile.mkdtemp(prefix="wa_viewer_bench_", dir=args.workdir)
    try:
        version = os.path.join(work, "store", "Bench", "Backup WhatsApp", "WhatsApp", STAMP, "Databases")
        os.makedirs(version)
        db = os.path.join(work, "msgstore.db")
        crypt15 = os.path.join(version, "msgstore.db.crypt15")
        print(f"building a {args.size_mb} MB message database and its crypt15 file in {work} ...", flush=True)
        make_msgstore(db, args.size_mb * 1_000_000)
        root = os.urandom(32)
        make_crypt15(db, crypt15, work, root)
        os.remove(db)
        key_file = os.path.join(work, "key.txt")
        with open(key_file, "w") as f:
            f.write(root.hex() + "\n")
        print(f"crypt15 file {os.path.getsize(crypt15) / 1e6:.1f} MB", flush=True)

        tool = os.path.join(args.bin, "vellmora-tool")
        viewer = os.path.join(args.bin, "wa_viewer_bench")
        temp = os.path.join(work, "tmp")
        os.makedirs(temp)
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", TMPDIR=temp)
        tool_times, decrypt_times, open_times, big_times, rss = [], [], [], [], 0.0
        for r in range(args.rounds):
            out = os.path.join(work, "tool.db")
            t, _, _ = peak_rss([tool, "wa-decrypt", "--key-file", key_file, crypt15, out])
            os.remove(out)
            tool_times.append(t)
            _, m, report = peak_rss([viewer, os.path.join(work, "store"), "Bench", key_file], env)
            values = dict(line.split("=", 1) for line in report.split() if "=" in line)
            decrypt_times.append(float(values["decrypted_s"]))
            open_times.append(float(values["open_s"]))
            big_times.append(float(values["big_chat_s"]))
            rss = max(rss, m)
            shutil.rmtree(temp)
            os.makedirs(temp)
            print(f"round {r + 1}: wa-decrypt {t:.2f} s, viewer decrypted {values['decrypted_s']} s, "
                  f"open {open_times[-1]:.2f} s, "
                  f"big chat ({values['big_chat_messages']} messages) {big_times[-1]:.2f} s, peak RSS {m:.0f} MiB",
                  flush=True)
        ratio = min(decrypt_times) / min(tool_times)
        print(f"vellmora-tool wa-decrypt           : {min(tool_times):.2f} s (best of {args.rounds})")
        print(f"viewer, Apri le chat -> decrypted  : {min(decrypt_times):.2f} s (best of {args.rounds})")
        print(f"ratio viewer/tool decryption       : {ratio:.2f}  (goal <= {GOAL_RATIO})")
        print(f"viewer, Apri le chat -> chat list  : {min(open_times):.2f} s (best of {args.rounds})")
        print(f"viewer, biggest chat shown         : {min(big_times):.2f} s  (goal <= {GOAL_BIG_CHAT_S} s)")
        print(f"viewer peak RSS                    : {rss:.0f} MiB  (goal < {GOAL_RSS_MIB} MiB)")
        ok = ratio <= GOAL_RATIO and min(big_times) <= GOAL_BIG_CHAT_S and rss < GOAL_RSS_MIB
        return 0 if ok else 1
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
