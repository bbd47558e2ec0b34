#!/usr/bin/env bash
# Upload benchmark on loopback HTTPS, each case measured once against nginx in the same run:
#  (a) one large file (default 1 GiB) in backup mode through the real prepare-upload/upload
#      sequence, beside curl -T streaming the same file to nginx (WebDAV PUT: body written to a
#      temporary file, then renamed), with the receiver's peak RSS;
#  (b) 2,000 files of 50 KB in one backup session over one keep-alive connection, beside 2,000
#      keep-alive PUTs to nginx; then the same offer again with everything present (prepare only).
#  Both again with verification on (the phone's header, the PC's digest while it writes, the
#  confirmation that stores the file): the rates and their ratio to the unverified ones.
#  Every stored file is durable before it is answered (the work file synced before its
#  rename, the folder after it, the verified file's index line synced before the rename):
#  the rates include those syncs. The store is under /tmp: run on the disk to be measured.
# Usage: bench/upload_bench.sh [build dir]   (SIZE_MIB, FILES, FILE_KB override the sizes)
set -euo pipefail
# The reference programs come from the benchmark group of the dependency lists.
bash "$(dirname "$0")/../scripts/setup-deps.sh" bench
BUILD=${1:-build}
SERVER="$BUILD/bin/upload_bench_server"
SIZE_MIB=${SIZE_MIB:-1024}
FILES=${FILES:-2000}
FILE_KB=${FILE_KB:-50}
FINGERPRINT=BENCHPHONE
TOKEN=bench-token
[ -x "$SERVER" ] || { echo "configure with -DVELLMORA_BUILD_BENCH=ON and build the target upload_bench_server first" >&2; exit 1; }
command -v nginx >/dev/null || { echo "nginx is needed (bash scripts/setup-deps.sh bench)" >&2; exit 1; }

WORK=$(mktemp -d /tmp/vellmora-upload-bench.XXXXXX)
SERVER_PID=""
cleanup() {
  [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null || true
  [ -f "$WORK/nginx.pid" ] && kill "$(cat "$WORK/nginx.pid")" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
now() { date +%s.%N; }

# --- nginx: same loopback, TLS with a 2048-bit RSA certificate, one worker -------------------
NGX_PORT=$(free_port)
mkdir -p "$WORK/ngx-root" "$WORK/ngx-tmp"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$WORK/ngx.key" -out "$WORK/ngx.crt" -days 2 -subj /CN=bench 2>/dev/null
cat > "$WORK/nginx.conf" <<CONF
user root;
worker_processes 1;
pid $WORK/nginx.pid;
error_log $WORK/nginx-error.log;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $WORK/ngx-tmp;
  keepalive_requests 100000;
  server {
    listen 127.0.0.1:$NGX_PORT ssl;
    ssl_certificate $WORK/ngx.crt;
    ssl_certificate_key $WORK/ngx.key;
    client_max_body_size 0;
    client_body_in_file_only on;
    root $WORK/ngx-root;
    location / { dav_methods PUT; create_full_put_path on; }
  }
}
CONF
nginx -c "$WORK/nginx.conf" -p "$WORK"

# --- the receiver ------------------------------------------------------------------------------
"$SERVER" --folder "$WORK/vm" --port 0 --fingerprint "$FINGERPRINT" --token "$TOKEN" > "$WORK/server.log" 2>&1 &
SERVER_PID=$!
for _ in $(seq 200); do
  PORT=$(sed -n 's/.*Ricevitore in ascolto sulla porta \([0-9]*\).*/\1/p' "$WORK/server.log" | head -1)
  [ -n "$PORT" ] && break
  sleep 0.1
done
[ -n "${PORT:-}" ] || { cat "$WORK/server.log"; exit 1; }
BASE="https://127.0.0.1:$PORT/api/localsend/v2"

# prepare_body FILE_LIST_JSON BODY: the prepare-upload body for {"id": {"fileName":..., "size":...}}
prepare_body() {
  python3 - "$1" "$FINGERPRINT" "$TOKEN" > "$2" <<'PY'
import json, sys
files = json.load(open(sys.argv[1]))
print(json.dumps({"info": {"alias": "Bench", "version": "2.1", "deviceModel": "bench", "deviceType": "mobile",
                           "fingerprint": sys.argv[2], "port": 53317, "protocol": "https", "download": False},
                  "vellmora": {"token": sys.argv[3], "mode": "backup"}, "files": files}))
PY
}
# post_prepare BODY ANSWER: posts it, prints the request's time in seconds
post_prepare() {
  curl -sk -H 'Content-Type: application/json' --data-binary @"$1" -o "$2" -w '%{time_total}' "$BASE/prepare-upload"
}
prepare() { prepare_body "$1" "$WORK/prepare.json"; post_prepare "$WORK/prepare.json" "$2" > /dev/null; }
cpu_seconds() { awk '{printf "%.2f", ($14 + $15) / 100}' "/proc/$1/stat"; }
NGX_WORKER=$(pgrep -P "$(cat "$WORK/nginx.pid")" | head -1)
rss_peak_kib() { awk '/VmHWM/ {print $2}' "/proc/$SERVER_PID/status"; }
ratio() { python3 -c "print(f'{$1/$2:.2f}')"; }

# --- (a) one large file ------------------------------------------------------------------------
echo "Preparing a ${SIZE_MIB} MiB file..."
head -c "$((SIZE_MIB * 1024 * 1024))" /dev/urandom > "$WORK/big.bin"
BYTES=$(stat -c %s "$WORK/big.bin")
echo "{\"big\": {\"fileName\": \"Movies/big.bin\", \"size\": $BYTES}}" > "$WORK/big-list.json"
prepare "$WORK/big-list.json" "$WORK/big-answer.json"
read -r SESSION FILE_TOKEN < <(python3 -c 'import json,sys; a=json.load(open(sys.argv[1])); print(a["sessionId"], a["files"]["big"])' "$WORK/big-answer.json")

C0_NGX=$(cpu_seconds "$NGX_WORKER"); C0_VM=$(cpu_seconds "$SERVER_PID")
T_NGX=$(curl -sk -o /dev/null -H 'Expect:' -w '%{time_total}' -T "$WORK/big.bin" "https://127.0.0.1:$NGX_PORT/big.bin")
T_VM=$(curl -sk -o "$WORK/big-upload.json" -H 'Expect:' -w '%{time_total}' -X POST -T "$WORK/big.bin" \
  "$BASE/upload?sessionId=$SESSION&fileId=big&token=$FILE_TOKEN")
cmp -s "$WORK/big.bin" "$WORK/vm/backup/Bench/Movies/big.bin" || { echo "stored file differs: $(cat "$WORK/big-upload.json")"; exit 1; }
cmp -s "$WORK/big.bin" "$WORK/ngx-root/big.bin" || { echo "nginx file differs"; exit 1; }
C1_NGX=$(cpu_seconds "$NGX_WORKER"); C1_VM=$(cpu_seconds "$SERVER_PID")

# The same file verified: the phone's digest is taken outside the timing (it reads the file anyway).
echo "{\"bigv\": {\"fileName\": \"Movies/big-v.bin\", \"size\": $BYTES}}" > "$WORK/bigv-list.json"
prepare "$WORK/bigv-list.json" "$WORK/bigv-answer.json"
read -r SESSION_V TOKEN_V < <(python3 -c 'import json,sys; a=json.load(open(sys.argv[1])); print(a["sessionId"], a["files"]["bigv"])' "$WORK/bigv-answer.json")
DIGEST=$(xxhsum -H2 "$WORK/big.bin" | cut -d' ' -f1)
START=$(now)
curl -sk -o /dev/null -D "$WORK/bigv-head.txt" -H 'Expect:' -H 'X-Vellmora-Verify: xxh3-128' -X POST -T "$WORK/big.bin" \
  "$BASE/upload?sessionId=$SESSION_V&fileId=bigv&token=$TOKEN_V"
CONFIRMED=$(curl -sk -o /dev/null -w '%{http_code}' -X POST --data-binary '' \
  "$BASE/upload?sessionId=$SESSION_V&fileId=bigv&token=$TOKEN_V&xxh3=$DIGEST")
T_VMV=$(python3 -c "print($(now)-$START)")
grep -qi "x-vellmora-xxh3: $DIGEST" "$WORK/bigv-head.txt" && [ "$CONFIRMED" = 200 ] || { echo "verification failed"; exit 1; }
cmp -s "$WORK/big.bin" "$WORK/vm/backup/Bench/Movies/big-v.bin" || { echo "verified file differs"; exit 1; }
rm -f "$WORK/vm/backup/Bench/Movies/big-v.bin"
VM_MIBS=$(python3 -c "print(f'{$BYTES/1048576/$T_VM:.1f}')")
NGX_MIBS=$(python3 -c "print(f'{$BYTES/1048576/$T_NGX:.1f}')")
RSS_A=$(rss_peak_kib)
rm -f "$WORK/big.bin" "$WORK/vm/backup/Bench/Movies/big.bin" "$WORK/ngx-root/big.bin"
echo "(a) ${SIZE_MIB} MiB upload: receiver ${VM_MIBS} MiB/s (${T_VM} s), nginx ${NGX_MIBS} MiB/s (${T_NGX} s)," \
     "ratio $(ratio "$VM_MIBS" "$NGX_MIBS") (target >= 0.95); receiver peak RSS $((RSS_A / 1024)) MiB (target < 64)"
VMV_MIBS=$(python3 -c "print(f'{$BYTES/1048576/$T_VMV:.1f}')")
echo "(a) verified: receiver ${VMV_MIBS} MiB/s (${T_VMV} s), ratio to unverified $(ratio "$VMV_MIBS" "$VM_MIBS")" \
     "(digest cost; target >= 0.9), ratio to nginx $(ratio "$VMV_MIBS" "$NGX_MIBS") (target >= 0.95)"
echo "    server CPU time for the upload: receiver $(python3 -c "print(f'{$C1_VM-$C0_VM:.2f}')") s," \
     "nginx worker $(python3 -c "print(f'{$C1_NGX-$C0_NGX:.2f}')") s; load average $(cut -d' ' -f1 /proc/loadavg)"

# --- (b) many small files in one session ---------------------------------------------------------
echo "Preparing $FILES files of $FILE_KB KB..."
python3 - "$WORK/small" "$FILES" "$FILE_KB" "$WORK/small-list.json" <<'PY'
import json, os, sys
folder, count, kb, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
os.makedirs(folder)
files = {}
for i in range(count):
    name = f"f{i:05d}.jpg"
    with open(os.path.join(folder, name), "wb") as f:
        f.write(os.urandom(kb * 1000))
    files[f"id{i}"] = {"fileName": f"DCIM/Camera/{name}", "size": kb * 1000,
                       "metadata": {"modified": "2025-03-04T20:07:00Z", "original": f"/storage/emulated/0/DCIM/Camera/{name}"}}
json.dump(files, open(out, "w"))
PY
prepare_body "$WORK/small-list.json" "$WORK/small-body.json"
T_PREP=$(post_prepare "$WORK/small-body.json" "$WORK/small-answer.json")
python3 - "$WORK/small-answer.json" "$WORK/small" "$BASE" "https://127.0.0.1:$NGX_PORT" "$WORK" <<'PY'
import json, sys
answer, folder, base, ngx, work = json.load(open(sys.argv[1])), sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5]
with open(f"{work}/vm.curl", "w") as vm, open(f"{work}/ngx.curl", "w") as ng:
    for config in (vm, ng):
        config.write('header = "Expect:"\nsilent\ninsecure\n')
    vm.write('request = "POST"\n')
    for file_id, token in answer["files"].items():
        name = f"f{int(file_id[2:]):05d}.jpg"
        vm.write(f'upload-file = "{folder}/{name}"\nurl = "{base}/upload?sessionId={answer["sessionId"]}&fileId={file_id}&token={token}"\noutput = "/dev/null"\n')
        ng.write(f'upload-file = "{folder}/{name}"\nurl = "{ngx}/small/{name}"\noutput = "/dev/null"\n')
PY
C0_NGX=$(cpu_seconds "$NGX_WORKER"); C0_VM=$(cpu_seconds "$SERVER_PID")
START=$(now); curl -K "$WORK/ngx.curl" -w '%{http_code}\n' > "$WORK/ngx-codes.txt"; T_NGX_SMALL=$(python3 -c "print($(now)-$START)")
START=$(now); curl -K "$WORK/vm.curl" -w '%{http_code}\n' > "$WORK/vm-codes.txt"; T_VM_SMALL=$(python3 -c "print($(now)-$START)")
C1_NGX=$(cpu_seconds "$NGX_WORKER"); C1_VM=$(cpu_seconds "$SERVER_PID")
VM_OK=$(grep -c '^200$' "$WORK/vm-codes.txt" || true)
NGX_OK=$(grep -c '^201$' "$WORK/ngx-codes.txt" || true)
VM_FPS=$(python3 -c "print(f'{$VM_OK/$T_VM_SMALL:.0f}')")
NGX_FPS=$(python3 -c "print(f'{$NGX_OK/$T_NGX_SMALL:.0f}')")
RSS_B=$(rss_peak_kib)
echo "(b) $FILES x $FILE_KB KB, one keep-alive connection: receiver $VM_FPS files/s ($VM_OK stored), nginx $NGX_FPS files/s" \
     "($NGX_OK stored), ratio $(ratio "$VM_FPS" "$NGX_FPS") (target >= 0.9); first prepare-upload ${T_PREP} s (request alone)"
echo "    server CPU time for the uploads: receiver $(python3 -c "print(f'{$C1_VM-$C0_VM:.2f}')") s," \
     "nginx worker $(python3 -c "print(f'{$C1_NGX-$C0_NGX:.2f}')") s; load average $(cut -d' ' -f1 /proc/loadavg)"

T_AGAIN=$(post_prepare "$WORK/small-body.json" "$WORK/again-answer.json")
WANTED=$(python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))["files"]))' "$WORK/again-answer.json")
python3 - "$WORK/small-list.json" "$WORK" <<'PY'
import json, sys
files = list(json.load(open(sys.argv[1])).items())
for n in range(0, len(files), 300):
    json.dump(dict(files[n:n + 300]), open(f"{sys.argv[2]}/batch{n // 300:03d}.json", "w"))
PY
for batch in "$WORK"/batch*.json; do prepare_body "$batch" "$batch.body"; done
T_BATCHES=0
for body in "$WORK"/batch*.json.body; do
  T_BATCHES=$(python3 -c "print(f'{$T_BATCHES + $(post_prepare "$body" "$WORK/batch-answer.json"):.3f}')")
done
echo "(b) same offer again, everything present: one prepare-upload of $FILES files ${T_AGAIN} s ($WANTED requested);" \
     "in batches of 300 ${T_BATCHES} s (requests alone, each on a new connection); receiver peak RSS $((RSS_B / 1024)) MiB"

# --- (b) verified: the same files under another folder, each upload followed by its confirmation --
python3 - "$WORK/small-list.json" "$WORK/verified-list.json" <<'PY'
import json, sys
files = json.load(open(sys.argv[1]))
for entry in files.values():
    entry["fileName"] = entry["fileName"].replace("DCIM/Camera/", "DCIM/Verified/")
    entry["metadata"]["original"] = entry["metadata"]["original"].replace("DCIM/Camera/", "DCIM/Verified/")
json.dump(files, open(sys.argv[2], "w"))
PY
prepare_body "$WORK/verified-list.json" "$WORK/verified-body.json"
post_prepare "$WORK/verified-body.json" "$WORK/verified-answer.json" > /dev/null
python3 - "$WORK/verified-answer.json" "$WORK/small" "$BASE" "$WORK/vmv.curl" <<'PY'
import json, subprocess, sys
answer, folder, base = json.load(open(sys.argv[1])), sys.argv[2], sys.argv[3]
with open(sys.argv[4], "w") as vm:
    vm.write('header = "Expect:"\nsilent\ninsecure\nrequest = "POST"\n')
    first = True
    for file_id, token in answer["files"].items():
        name = f"f{int(file_id[2:]):05d}.jpg"
        digest = subprocess.run(["xxhsum", "-H2", f"{folder}/{name}"], capture_output=True, text=True, check=True).stdout.split()[0]
        target = f'{base}/upload?sessionId={answer["sessionId"]}&fileId={file_id}&token={token}'
        if not first:
            vm.write('next\nheader = "Expect:"\nsilent\ninsecure\nrequest = "POST"\n')
        first = False
        vm.write(f'upload-file = "{folder}/{name}"\nheader = "X-Vellmora-Verify: xxh3-128"\nurl = "{target}"\noutput = "/dev/null"\n')
        vm.write(f'next\nheader = "Expect:"\nsilent\ninsecure\nrequest = "POST"\ndata-binary = ""\nurl = "{target}&xxh3={digest}"\noutput = "/dev/null"\n')
PY
START=$(now); curl -K "$WORK/vmv.curl" > /dev/null; T_VMV_SMALL=$(python3 -c "print($(now)-$START)")
# Options after "next" start afresh, so only stored files tell how many went through.
STORED_V=$(find "$WORK/vm/backup/Bench/DCIM/Verified" -name '*.jpg' | wc -l)
VMV_FPS=$(python3 -c "print(f'{$STORED_V/$T_VMV_SMALL:.0f}')")
echo "(b) verified: receiver $VMV_FPS files/s ($STORED_V stored), ratio to unverified $(ratio "$VMV_FPS" "$VM_FPS")," \
     "ratio to nginx $(ratio "$VMV_FPS" "$NGX_FPS") (target >= 0.5; curl opens a new connection after each 'next')"
