#!/usr/bin/env bash
# vellmora-phone backing up a tree of 20,000 files of mixed sizes (about 1 GiB) to
# vellmora --headless on loopback, beside rsync -a of the same tree to a fresh folder:
# first copy and no-change run of each, with the ratios. Every copied file is verified (the
# phone's digest while it reads, the PC's while it writes): the rates are with verification on,
# and with every file durable on the PC's disk before the phone hears it is stored (synced
# work file, folder and index line); rsync -a syncs nothing.
# Usage: bench/phone_backup_bench.sh [build dir]   (FILES, SCALE_MIB override the tree)
set -euo pipefail
# The reference programs come from the benchmark group of the dependency lists.
bash "$(dirname "$0")/../scripts/setup-deps.sh" bench
BUILD=${1:-build}
FILES=${FILES:-20000}
SCALE_MIB=${SCALE_MIB:-1024}
PC="$BUILD/bin/vellmora"
PHONE="$BUILD/bin/vellmora-phone"
[ -x "$PC" ] && [ -x "$PHONE" ] || { echo "build the targets vellmora and vellmora-phone first" >&2; exit 1; }
command -v rsync >/dev/null || { echo "rsync is needed (bash scripts/setup-deps.sh bench)" >&2; exit 1; }

WORK=$(mktemp -d /tmp/vellmora-phone-bench.XXXXXX)
PC_PID=""
cleanup() {
  [ -n "$PC_PID" ] && kill "$PC_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
source "$(dirname "$0")/bench_common.sh"

# --- the tree: many small files, some medium, a few large ------------------------------
python3 "$(dirname "$0")/bench_tree.py" "$WORK/storage/DCIM" "$FILES" "$SCALE_MIB"
echo "Albero: $(find "$WORK/storage" -type f | wc -l) file, $(du -sh "$WORK/storage" | cut -f1)"

# --- the PC ------------------------------------------------------------------------------
PORT=$(free_port)
mkdir -p "$WORK/pc" "$WORK/phone"
echo it > "$WORK/pc/language.txt"
printf '{"backupFolder":"%s","autostart":false}' "$WORK/backup" > "$WORK/pc/settings.json"
VELLMORA_DATA_DIR="$WORK/pc" "$PC" --headless --port "$PORT" > "$WORK/pc.out" 2>&1 &
PC_PID=$!
for _ in $(seq 1 300); do grep -q 'vellmoraplus://' "$WORK/pc.out" && break; sleep 0.1; done
LINK=$(pairing_link "$WORK/pc.out" 127.0.0.1)
"$PHONE" --support "$WORK/phone" --storage "$WORK/storage" --name Banco pair "$LINK" > /dev/null

run_phone() { "$PHONE" --support "$WORK/phone" backup --kind data > "$WORK/phone.out" 2>/dev/null; tail -1 "$WORK/phone.out"; }
sync
t0=$(now); run_phone; t1=$(now)
t2=$(now); run_phone; t3=$(now)
sync
t4=$(now); rsync -a "$WORK/storage/" "$WORK/rsync/"; t5=$(now)
t6=$(now); rsync -a "$WORK/storage/" "$WORK/rsync/"; t7=$(now)

FIRST=$(elapsed "$t0" "$t1"); AGAIN=$(elapsed "$t2" "$t3")
TREE_BYTES=$(du -sb "$WORK/storage" | cut -f1)
TREE_FILES=$(find "$WORK/storage" -type f | wc -l)
VERIFIED=$(grep -rhoa 'copiati [0-9]* file, [0-9]* già presenti, [0-9]* errori, [0-9]* verificati' "$WORK/phone" "$WORK/pc.out" 2>/dev/null | head -1 || true)
RFIRST=$(elapsed "$t4" "$t5"); RAGAIN=$(elapsed "$t6" "$t7")
echo
printf '%-34s %8s s\n' "vellmora-phone, primo backup" "$FIRST" "rsync -a, prima copia" "$RFIRST" \
  "vellmora-phone, nessuna modifica" "$AGAIN" "rsync -a, nessuna modifica" "$RAGAIN"
python3 -c "
f, a, rf, ra = $FIRST, $AGAIN, $RFIRST, $RAGAIN
print(f'primo backup / rsync: {f / rf:.2f}x (obiettivo <= 1.5x)')
print(f'nessuna modifica / rsync: {a / ra:.2f}x (obiettivo <= 2x)')
print(f'primo backup con verifica: {$TREE_BYTES / 1048576 / f:.1f} MiB/s, {$TREE_FILES / f:.0f} file/s')"
echo "riepilogo del telefono (primo backup): ${VERIFIED:-non trovato}; carico medio $(cut -d' ' -f1 /proc/loadavg)"
