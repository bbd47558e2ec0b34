#!/usr/bin/env bash
# A first backup of the bench tree (20,000 files, about 1 GiB) and a run with no change, by
# the tools that also encrypt and verify, all on loopback and pinned to the same cores:
#   vellmora-phone -> vellmora --headless (TLS, SHA-256 of every file on both sides, every
#     file durable before the phone hears it is stored);
#   rsync -a over ssh to a private sshd on 127.0.0.1 (aes256-gcm, rsync's whole-file checksum);
#   Syncthing, send-only -> receive-only (TLS, block hashes; discovery, relays, NAT off).
# Wall time (Syncthing's from its start, which its first scan is part of) and the CPU of both
# sides (client and server processes with their children), then
# the ratios against rsync over ssh and Syncthing, and each side's peak memory.
# Usage: bench/peers_bench.sh [build dir]   (FILES, SCALE_MIB, CORES=0-2 override)
# bench/wifi_link_bench.sh runs it between two network namespaces: PC_NS and PHONE_NS name
# them, PC_ADDR and PHONE_ADDR are the two ends' addresses (else all on 127.0.0.1).
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
bash "$HERE/../scripts/setup-deps.sh" bench
BUILD=$(cd "${1:-build}" && pwd)
FILES=${FILES:-20000}
SCALE_MIB=${SCALE_MIB:-1024}
CORES=${CORES:-0-2}
PC="$BUILD/bin/vellmora"
PHONE="$BUILD/bin/vellmora-phone"
[ -x "$PC" ] && [ -x "$PHONE" ] || { echo "build the targets vellmora and vellmora-phone first" >&2; exit 1; }
for tool in rsync ssh sshd ssh-keygen syncthing curl; do
  command -v "$tool" >/dev/null || { echo "$tool is needed (bash scripts/setup-deps.sh bench)" >&2; exit 1; }
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/peers-bench.XXXXXX")
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT
PIN=(taskset -c "$CORES")
PC_ADDR=${PC_ADDR:-127.0.0.1}
PHONE_ADDR=${PHONE_ADDR:-127.0.0.1}
ON_PC=(); ON_PHONE=()
[ -n "${PC_NS:-}" ] && ON_PC=(ip netns exec "$PC_NS")
[ -n "${PHONE_NS:-}" ] && ON_PHONE=(ip netns exec "$PHONE_NS")
source "$HERE/bench_common.sh"
# CPU seconds of a process and of its children that it has waited for.
cpu_of() { awk -v t="$(getconf CLK_TCK)" '{print ($14 + $15 + $16 + $17) / t}' "/proc/$1/stat"; }
# The same for a process and every descendant still running (Syncthing runs as two).
cpu_tree() {
  local total child
  total=$(cpu_of "$1")
  for child in $(pgrep -P "$1"); do
    total=$(python3 -c "print($total + $(cpu_tree "$child"))")
  done
  echo "$total"
}
# Peak resident memory of a running process, in MiB.
peak_of() { awk '/VmHWM/ {printf "%.0f", $2 / 1024}' "/proc/$1/status"; }
# Runs a client command timed: prints "wall cpu" (CPU of the command and its children).
timed() {
  local t0 t1 out
  out="$WORK/time.$$"
  t0=$(now)
  /usr/bin/time -f "%U %S" -o "$out" "$@" >/dev/null 2>>"$WORK/client.err" \
    || { echo "failed ($?): $*" >&2; tail -5 "$WORK/client.err" >&2; }
  t1=$(now)
  python3 -c "import sys; u, s = open('$out').read().split()[-2:]; print(f'{$t1 - $t0:.2f} {float(u) + float(s):.2f}')"
}
# A bounded wait for a condition (a command), polling every 50 ms up to SECONDS_LIMIT.
wait_for() {
  local limit=$1; shift
  local until=$(( $(date +%s) + limit ))
  until "$@"; do
    [ "$(date +%s)" -lt "$until" ] || { echo "timed out waiting for: $*" >&2; return 1; }
    sleep 0.05
  done
}

python3 "$HERE/bench_tree.py" "$WORK/storage/DCIM" "$FILES" "$SCALE_MIB"
TREE="$WORK/storage/DCIM"
TREE_FILES=$(find "$TREE" -type f | wc -l)
echo "Tree: $TREE_FILES files, $(du -sh "$TREE" | cut -f1); cores $CORES; load $(cut -d' ' -f1 /proc/loadavg)"
sync

# --- vellmora ----------------------------------------------------------------------------
PORT=$(free_port)
mkdir -p "$WORK/pc" "$WORK/phone"
printf '{"backupFolder":"%s","autostart":false}' "$WORK/backup" >"$WORK/pc/settings.json"
VELLMORA_DATA_DIR="$WORK/pc" "${ON_PC[@]}" "${PIN[@]}" "$PC" --headless --port "$PORT" >"$WORK/pc.out" 2>&1 &
PC_PID=$!
PIDS+=("$PC_PID")
wait_for 30 grep -q 'vellmoraplus://' "$WORK/pc.out"
LINK=$(pairing_link "$WORK/pc.out" "$PC_ADDR")
"${ON_PHONE[@]}" "$PHONE" --support "$WORK/phone" --storage "$WORK/storage" --name Banco pair "$LINK" >/dev/null
c0=$(cpu_of "$PC_PID")
read -r V_WALL V_CLIENT < <(timed "${ON_PHONE[@]}" "${PIN[@]}" "$PHONE" --support "$WORK/phone" backup --kind data)
c1=$(cpu_of "$PC_PID")
read -r V_AGAIN _ < <(timed "${ON_PHONE[@]}" "${PIN[@]}" "$PHONE" --support "$WORK/phone" backup --kind data)
V_SERVER=$(python3 -c "print(f'{$c1 - $c0:.2f}')")
V_PEAK=$(peak_of "$PC_PID")
STORED=$(find "$WORK/backup" -type f -name 'f*.bin' | wc -l)
[ "$STORED" -eq "$TREE_FILES" ] || echo "warning: the PC stored $STORED of $TREE_FILES files" >&2
kill "$PC_PID"; wait "$PC_PID" 2>/dev/null || true

# --- rsync over ssh ------------------------------------------------------------------------
SSH_PORT=$(free_port)
mkdir -p "$WORK/ssh" /run/sshd
ssh-keygen -q -t ed25519 -N '' -f "$WORK/ssh/host"
ssh-keygen -q -t ed25519 -N '' -f "$WORK/ssh/client"
cp "$WORK/ssh/client.pub" "$WORK/ssh/authorized_keys"
cat >"$WORK/ssh/sshd_config" <<EOF
Port $SSH_PORT
ListenAddress $PC_ADDR
HostKey $WORK/ssh/host
AuthorizedKeysFile $WORK/ssh/authorized_keys
PidFile $WORK/ssh/sshd.pid
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
PermitRootLogin yes
Ciphers aes256-gcm@openssh.com
EOF
"${ON_PC[@]}" "${PIN[@]}" "$(command -v sshd)" -D -e -f "$WORK/ssh/sshd_config" 2>"$WORK/sshd.log" &
SSHD_PID=$!
PIDS+=("$SSHD_PID")
SSH="ssh -p $SSH_PORT -i $WORK/ssh/client -c aes256-gcm@openssh.com -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR -o Compression=no"
ssh_ready() { "${ON_PHONE[@]}" $SSH "$PC_ADDR" true 2>/dev/null; }
wait_for 10 ssh_ready
no_session() { ! pgrep -P "$SSHD_PID" >"$WORK/sessions"; }
wait_for 10 no_session
c0=$(cpu_of "$SSHD_PID")
read -r R_WALL R_CLIENT < <(timed "${ON_PHONE[@]}" "${PIN[@]}" rsync -a -e "$SSH" "$TREE/" "$PC_ADDR:$WORK/rsync/")
wait_for 10 no_session
c1=$(cpu_of "$SSHD_PID")
read -r R_AGAIN _ < <(timed "${ON_PHONE[@]}" "${PIN[@]}" rsync -a -e "$SSH" "$TREE/" "$PC_ADDR:$WORK/rsync/")
R_SERVER=$(python3 -c "print(f'{$c1 - $c0:.2f}')")
kill "$SSHD_PID"; wait "$SSHD_PID" 2>/dev/null || true

# --- Syncthing, send-only -> receive-only ----------------------------------------------------
API_KEY=bench-$RANDOM$RANDOM
for side in send receive; do
  syncthing generate --home="$WORK/st-$side" >/dev/null 2>&1
done
SEND_ID=$(syncthing --home="$WORK/st-send" --device-id 2>/dev/null)
RECEIVE_ID=$(syncthing --home="$WORK/st-receive" --device-id 2>/dev/null)
SEND_PORT=$(free_port); RECEIVE_PORT=$(free_port); SEND_GUI=$(free_port); RECEIVE_GUI=$(free_port)
mkdir -p "$WORK/syncthing"
python3 - "$WORK" "$TREE" "$API_KEY" "$SEND_ID" "$RECEIVE_ID" "$SEND_PORT" "$RECEIVE_PORT" "$SEND_GUI" "$RECEIVE_GUI" \
  "$PHONE_ADDR" "$PC_ADDR" <<'PY'
import sys, xml.etree.ElementTree as ET
work, tree, key, send_id, receive_id, send_port, receive_port, send_gui, receive_gui, send_addr, receive_addr = sys.argv[1:]
sides = {
    "send": (send_id, receive_id, send_addr, send_port, f"{receive_addr}:{receive_port}", send_gui, "sendonly", tree),
    "receive": (receive_id, send_id, receive_addr, receive_port, f"{send_addr}:{send_port}", receive_gui, "receiveonly",
                work + "/syncthing"),
}
for side, (me, peer, address, port, peer_address, gui, kind, path) in sides.items():
    file = f"{work}/st-{side}/config.xml"
    root = ET.parse(file).getroot()
    for f in root.findall("folder"):
        root.remove(f)
    for d in root.findall("device"):
        root.remove(d)
    folder = ET.SubElement(root, "folder", id="bench", label="bench", path=path, type=kind,
                           rescanIntervalS="86400", fsWatcherEnabled="false", ignorePerms="false", autoNormalize="true")
    for device in (me, peer):
        ET.SubElement(folder, "device", id=device)
    for device, reached in ((me, "dynamic"), (peer, f"tcp://{peer_address}")):
        d = ET.SubElement(root, "device", id=device, name=device[:7], compression="never", introducer="false")
        ET.SubElement(d, "address").text = reached
    g = root.find("gui")
    g.set("enabled", "true"); g.set("tls", "false")
    g.find("address").text = f"127.0.0.1:{gui}"
    (g.find("apikey") if g.find("apikey") is not None else ET.SubElement(g, "apikey")).text = key
    o = root.find("options")
    settings = {"listenAddress": f"tcp://{address}:{port}", "globalAnnounceEnabled": "false",
                "localAnnounceEnabled": "false", "relaysEnabled": "false", "natEnabled": "false",
                "startBrowser": "false", "urAccepted": "-1", "autoUpgradeIntervalH": "0",
                "crashReportingEnabled": "false"}
    for name, value in settings.items():
        for old in o.findall(name):
            o.remove(old)
        ET.SubElement(o, name).text = value
    ET.ElementTree(root).write(file)
PY
# The REST API of each side's instance (rest_send PATH [curl options]).
rest_send() { "${ON_PHONE[@]}" curl -s --max-time 5 -H "X-API-Key: $API_KEY" "http://127.0.0.1:$SEND_GUI/rest/$1" "${@:2}"; }
rest_receive() { "${ON_PC[@]}" curl -s --max-time 5 -H "X-API-Key: $API_KEY" "http://127.0.0.1:$RECEIVE_GUI/rest/$1"; }
start_syncthing() {
  local on=("${ON_PHONE[@]}")
  [ "$1" = receive ] && on=("${ON_PC[@]}")
  STNORESTART=1 STNOUPGRADE=1 "${on[@]}" "${PIN[@]}" syncthing serve --home="$WORK/st-$1" --no-browser --no-restart \
    --gui-address="127.0.0.1:$2" >"$WORK/st-$1.log" 2>&1 &
  echo "$!"
}
# The receiver holds every file and needs nothing more.
synced() {
  rest_receive "db/status?folder=bench" | python3 -c "
import json, sys
s = json.load(sys.stdin)
sys.exit(0 if s.get('localFiles') == $TREE_FILES and s.get('needFiles') == 0 and s.get('state') == 'idle' else 1)" 2>/dev/null
}
t0=$(now)
ST_SEND=$(start_syncthing send "$SEND_GUI")
ST_RECEIVE=$(start_syncthing receive "$RECEIVE_GUI")
PIDS+=("$ST_SEND" "$ST_RECEIVE")
wait_for 1800 synced
t1=$(now)
S_WALL=$(elapsed "$t0" "$t1")
S_CLIENT=$(cpu_tree "$ST_SEND"); S_SERVER=$(cpu_tree "$ST_RECEIVE")
# No change: a rescan of the sender, until it is idle again and the receiver still in sync.
scanned() {
  rest_send "db/status?folder=bench" | python3 -c "
import json, sys
s = json.load(sys.stdin)
sys.exit(0 if s.get('state') == 'idle' else 1)" 2>/dev/null
}
t0=$(now)
rest_send "db/scan?folder=bench" -X POST >/dev/null
wait_for 600 scanned
wait_for 600 synced
t1=$(now)
S_AGAIN=$(elapsed "$t0" "$t1")

echo
python3 - <<PY
rows = [
    ("vellmora-phone -> vellmora --headless", $V_WALL, $V_CLIENT, $V_SERVER, $V_AGAIN),
    ("rsync -a over ssh, aes256-gcm", $R_WALL, $R_CLIENT, $R_SERVER, $R_AGAIN),
    ("Syncthing, send-only -> receive-only", $S_WALL, $S_CLIENT, $S_SERVER, $S_AGAIN),
]
print(f"{'':40} {'wall s':>8} {'CPU client':>11} {'CPU server':>11} {'no change s':>12}")
for name, wall, client, server, again in rows:
    print(f"{name:40} {wall:8.2f} {client:11.2f} {server:11.2f} {again:12.2f}")
v, r, s = rows
print()
print(f"first backup / rsync over ssh: wall {v[1] / r[1]:.2f}x, CPU {(v[2] + v[3]) / (r[2] + r[3]):.2f}x (target <= 1.0x)")
print(f"first backup / Syncthing: wall {v[1] / s[1]:.2f}x (target <= 0.15x)")
print(f"no change / rsync over ssh: {v[4] / r[4]:.2f}x (target <= 0.5x)")
print(f"phone side CPU / rsync+ssh sender CPU: {v[2] / r[2]:.2f}x (target <= 1.0x)")
print(f"peak memory of vellmora --headless: $V_PEAK MiB")
PY
echo "load at the end: $(cut -d' ' -f1 /proc/loadavg)"
