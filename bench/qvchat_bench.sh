#!/usr/bin/env bash
# Protected chat export and open over MEDIA_MIB of media (default 1024), side by side with
# the same bytes through "openssl enc -aes-256-ctr" plus "openssl dgst -sha256 -hmac".
# Prints times, ratios (key derivation taken out, shown apart) and peak RSS.
# Usage: bench/qvchat_bench.sh [BUILD_DIR]   (needs the qvchat_bench target built)
set -euo pipefail
BUILD_DIR=${1:-build}
BENCH="$BUILD_DIR/bin/qvchat_bench"
MEDIA_MIB=${MEDIA_MIB:-1024}
FILES=4
[ -x "$BENCH" ] || { echo "configure with -DVELLMORA_BUILD_BENCH=ON and build the qvchat_bench target first" >&2; exit 2; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
PASSWORD='Gatto#Blu-2024'

media=()
for i in $(seq 1 $FILES); do
  head -c $((MEDIA_MIB * 1048576 / FILES)) /dev/urandom > "$WORK/media$i.bin"
  media+=("$WORK/media$i.bin")
done
cat "${media[@]}" > "$WORK/all.bin"

now() { date +%s.%N; }
KEY=$(head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n')
IV=$(head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n')
MACKEY=$(head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n')

# Reference: encrypt, then MAC the ciphertext (what an export does), and the reverse
# order for an open (MAC check over the ciphertext, then decrypt).
sync
t0=$(now)
openssl enc -aes-256-ctr -K "$KEY" -iv "$IV" -nosalt -in "$WORK/all.bin" -out "$WORK/all.enc"
openssl dgst -sha256 -mac HMAC -macopt "hexkey:$MACKEY" "$WORK/all.enc" > /dev/null
t1=$(now)
openssl dgst -sha256 -mac HMAC -macopt "hexkey:$MACKEY" "$WORK/all.enc" > /dev/null
openssl enc -d -aes-256-ctr -K "$KEY" -iv "$IV" -nosalt -in "$WORK/all.enc" -out "$WORK/all.dec"
t2=$(now)
ref_export=$(echo "$t1 - $t0" | bc -l)
ref_open=$(echo "$t2 - $t1" | bc -l)
rm -f "$WORK/all.enc" "$WORK/all.dec" "$WORK/all.bin"

sync
read -r exp_total kdf exp_rss < <("$BENCH" export "$WORK/chat.qvchat" "$PASSWORD" "${media[@]}")
sync
read -r open_total _ open_rss < <("$BENCH" open "$WORK/chat.qvchat" "$PASSWORD" "$WORK/out")

exp_net=$(echo "$exp_total - $kdf" | bc -l)
open_net=$(echo "$open_total - $kdf" | bc -l)
printf 'media: %d MiB in %d files\n' "$MEDIA_MIB" "$FILES"
printf 'key derivation (PBKDF2-HMAC-SHA256, 210000 rounds): %.3f s\n' "$kdf"
printf '%-8s %10s %12s %14s %8s %14s\n' step vellmora "minus kdf" "openssl pipe" ratio "peak RSS"
printf '%-8s %9.3fs %11.3fs %13.3fs %7.2fx %10d KiB\n' export "$exp_total" "$exp_net" "$ref_export" \
  "$(echo "$exp_net / $ref_export" | bc -l)" "$exp_rss"
printf '%-8s %9.3fs %11.3fs %13.3fs %7.2fx %10d KiB\n' open "$open_total" "$open_net" "$ref_open" \
  "$(echo "$open_net / $ref_open" | bc -l)" "$open_rss"
