#!/usr/bin/env bash
# The peers benchmark (bench/peers_bench.sh) over a simulated home Wi-Fi link: a phone and a
# PC in two network namespaces of their own, joined through a VDE switch and a wirefilter
# that delays both directions and limits the bandwidth (this kernel has no netem). For each
# link profile it runs the bench tree and one 1 GiB file through vellmora, rsync over ssh and
# Syncthing, and prints the link's measured round trip and its ceiling (bytes / bandwidth).
# Needs root. Usage: bench/wifi_link_bench.sh [build dir]
#   PROFILES="3:400 8:100" (delay each way in ms : Mbit/s), BIG_MIB=1024 (the one file),
#   FILES, SCALE_MIB, CORES as peers_bench.sh
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:-build}" && pwd)
PROFILES=${PROFILES:-"3:400 8:100"}
[ "$(id -u)" -eq 0 ] || { echo "the link between two network namespaces needs root" >&2; exit 1; }
bash "$HERE/../scripts/setup-deps.sh" bench
for tool in ip vde_switch wirefilter ping; do
  command -v "$tool" >/dev/null || { echo "$tool is needed (bash scripts/setup-deps.sh bench)" >&2; exit 1; }
done

TAG=vb$$
PC_NS=$TAG-pc
PHONE_NS=$TAG-phone
PC_ADDR=10.231.77.2
PHONE_ADDR=10.231.77.1
WORK=$(mktemp -d "${TMPDIR:-/tmp}/wifi-link-bench.XXXXXX")
LINK_PIDS=()
link_down() {
  for pid in "${LINK_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  LINK_PIDS=()
  pkill -f "wirefilter -v $WORK/" 2>/dev/null || true
  for dev in "$TAG-bp" "$TAG-bc" "$TAG-ta" "$TAG-tb" "$TAG-p1" "$TAG-c1"; do ip link del "$dev" 2>/dev/null || true; done
}
cleanup() {
  link_down
  ip netns del "$PC_NS" 2>/dev/null || true
  ip netns del "$PHONE_NS" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

# phone ns [p0] -- [p1] bridge bp [ta] -- vde_switch -- wirefilter -- [tb] bridge bc [c1] -- [c0] PC ns
link_up() {  # link_up DELAY_MS MBIT
  local delay=$1 mbit=$2 sock="$WORK/switch-$1-$2"
  ip netns add "$PHONE_NS" 2>/dev/null || true
  ip netns add "$PC_NS" 2>/dev/null || true
  ip link add "$TAG-p1" type veth peer name p0 netns "$PHONE_NS"
  ip link add "$TAG-c1" type veth peer name c0 netns "$PC_NS"
  ip tuntap add "$TAG-ta" mode tap
  ip tuntap add "$TAG-tb" mode tap
  ip link add "$TAG-bp" type bridge
  ip link add "$TAG-bc" type bridge
  ip link set "$TAG-p1" master "$TAG-bp"; ip link set "$TAG-ta" master "$TAG-bp"
  ip link set "$TAG-c1" master "$TAG-bc"; ip link set "$TAG-tb" master "$TAG-bc"
  for dev in "$TAG-p1" "$TAG-c1" "$TAG-ta" "$TAG-tb" "$TAG-bp" "$TAG-bc"; do ip link set "$dev" up; done
  ip -n "$PHONE_NS" addr add "$PHONE_ADDR/24" dev p0
  ip -n "$PC_NS" addr add "$PC_ADDR/24" dev c0
  for ns in "$PHONE_NS" "$PC_NS"; do
    ip -n "$ns" link set lo up
    ip -n "$ns" link set "$([ "$ns" = "$PC_NS" ] && echo c0 || echo p0)" up
  done
  # Each end knows the other's hardware address: no ARP across the delayed link.
  ip -n "$PHONE_NS" neigh replace "$PC_ADDR" lladdr "$(ip -n "$PC_NS" -br link show c0 | awk '{print $3}')" dev p0
  ip -n "$PC_NS" neigh replace "$PHONE_ADDR" lladdr "$(ip -n "$PHONE_NS" -br link show p0 | awk '{print $3}')" dev c0
  vde_switch --daemon --hub --tap "$TAG-ta" --sock "$sock" --pidfile "$WORK/switch.pid" </dev/null >"$WORK/switch.log" 2>&1
  for _ in $(seq 100); do [ -s "$WORK/switch.pid" ] && [ -e "$sock/ctl" ] && break; sleep 0.05; done
  LINK_PIDS+=("$(cat "$WORK/switch.pid")")
  setsid -f sh -c "sleep infinity | wirefilter -v $sock:tap://$TAG-tb -d $delay -b $((mbit * 1000 * 1000 / 8))" \
    </dev/null >"$WORK/wirefilter.log" 2>&1
  for _ in $(seq 100); do ip netns exec "$PHONE_NS" ping -c1 -W1 "$PC_ADDR" >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "the link between the namespaces does not carry packets" >&2
  return 1
}

for profile in $PROFILES; do
  delay=${profile%%:*}
  mbit=${profile##*:}
  link_up "$delay" "$mbit"
  rtt=$(ip netns exec "$PHONE_NS" ping -c 10 -i 0.2 -q "$PC_ADDR" | awk -F/ '/^rtt/ {print $5}')
  echo
  echo "=== link: $delay ms each way, $mbit Mbit/s; measured round trip ${rtt} ms"
  export PC_NS PHONE_NS PC_ADDR PHONE_ADDR
  FILES=${FILES:-20000} SCALE_MIB=${SCALE_MIB:-1024} bash "$HERE/peers_bench.sh" "$BUILD" 2>&1 \
    | grep -v '^\(20[0-9][0-9]-\|Tree\)' | sed 's/^/tree  /'
  FILES=1 SCALE_MIB=${BIG_MIB:-1024} bash "$HERE/peers_bench.sh" "$BUILD" 2>&1 \
    | grep -v '^\(20[0-9][0-9]-\|Tree\)' | sed 's/^/file  /'
  python3 -c "print(f'link ceiling: {8 * 1.073741824 / ($mbit / 1000):.1f} s a GiB')"
  link_down
done
