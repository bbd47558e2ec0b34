#!/usr/bin/env bash
# Requests per second of GET /api/localsend/v2/info over HTTPS keep-alive, measured with wrk
# against `vellmora --headless` and, in the same run, against nginx serving a static file
# of the same size over HTTPS with a self-signed certificate. Prints both rates, their
# ratio and the program's resident memory before and after. Not run by the tests.
#
#   bash bench/http_info_bench.sh            (builds nothing; expects build/bin/vellmora)
#   DURATION=20s CONNECTIONS=64 NGINX_WORKERS=1 bash bench/http_info_bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."
# The reference programs come from the benchmark group of the dependency lists.
bash "$(dirname "$0")/../scripts/setup-deps.sh" bench

BIN=${BUILD_DIR:-build}/bin/vellmora
DURATION=${DURATION:-10s}
CONNECTIONS=${CONNECTIONS:-32}
THREADS=${THREADS:-2}
NGINX_WORKERS=${NGINX_WORKERS:-1}   # one event loop each side by default
for tool in wrk nginx openssl curl python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool (bash scripts/setup-deps.sh bench)"; exit 1; }
done
[ -x "$BIN" ] || { echo "build $BIN first (cmake --build build --target vellmora)"; exit 1; }

WORK=$(mktemp -d)
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'; }
rss_kib() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }
rate() { awk '/^Requests\/sec:/ {print $2}' "$1"; }
wait_for() {  # url
  for _ in $(seq 1 100); do curl -skf -o /dev/null "$1" && return 0; sleep 0.1; done
  echo "no answer from $1"; cat "$WORK"/nginx/logs/error.log 2>/dev/null; exit 1
}

# The program under test.
APP_PORT=$(free_port)
mkdir -p "$WORK/data"
VELLMORA_DATA_DIR="$WORK/data" "$BIN" --headless --port "$APP_PORT" >"$WORK/vellmora.out" 2>&1 &
APP_PID=$!
PIDS+=("$APP_PID")
APP_URL="https://127.0.0.1:$APP_PORT/api/localsend/v2/info"
wait_for "$APP_URL"
curl -sk "$APP_URL" >"$WORK/info.json"

# The reference: nginx with its own config, certificate and a file of the same size.
NGINX_PORT=$(free_port)
mkdir -p "$WORK/nginx/www/api/localsend/v2" "$WORK/nginx/logs" "$WORK/nginx/tmp"
cp "$WORK/info.json" "$WORK/nginx/www/api/localsend/v2/info"
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=Vellmora \
  -keyout "$WORK/nginx/key.pem" -out "$WORK/nginx/cert.pem" 2>/dev/null
cat >"$WORK/nginx/nginx.conf" <<CONF
worker_processes $NGINX_WORKERS;
daemon off;
pid $WORK/nginx/nginx.pid;
error_log $WORK/nginx/logs/error.log warn;
events { worker_connections 1024; }
http {
  access_log off;
  keepalive_requests 100000000;
  keepalive_timeout 120s;
  client_body_temp_path $WORK/nginx/tmp;
  server {
    listen 127.0.0.1:$NGINX_PORT ssl;
    ssl_certificate $WORK/nginx/cert.pem;
    ssl_certificate_key $WORK/nginx/key.pem;
    ssl_protocols TLSv1.2 TLSv1.3;
    root $WORK/nginx/www;
    default_type application/json;
  }
}
CONF
chmod -R a+rX "$WORK"   # nginx workers drop to an unprivileged user
nginx -e "$WORK/nginx/logs/error.log" -p "$WORK/nginx" -c "$WORK/nginx/nginx.conf" &
PIDS+=("$!")
NGINX_URL="https://127.0.0.1:$NGINX_PORT/api/localsend/v2/info"
wait_for "$NGINX_URL"
[ "$(curl -sk "$NGINX_URL" | wc -c)" -eq "$(wc -c <"$WORK/info.json")" ] || { echo "nginx file size differs"; exit 1; }

echo "info answer: $(wc -c <"$WORK/info.json") bytes; wrk -t$THREADS -c$CONNECTIONS -d$DURATION; nginx workers: $NGINX_WORKERS"
RSS_START=$(rss_kib "$APP_PID")
wrk -t"$THREADS" -c"$CONNECTIONS" -d2s "$APP_URL" >/dev/null      # warm-up
wrk -t"$THREADS" -c"$CONNECTIONS" -d2s "$NGINX_URL" >/dev/null
RSS_BEFORE=$(rss_kib "$APP_PID")
wrk -t"$THREADS" -c"$CONNECTIONS" -d"$DURATION" "$APP_URL" | tee "$WORK/app.txt"
wrk -t"$THREADS" -c"$CONNECTIONS" -d"$DURATION" "$NGINX_URL" | tee "$WORK/nginx.txt"
RSS_AFTER=$(rss_kib "$APP_PID")

APP_RATE=$(rate "$WORK/app.txt")
NGINX_RATE=$(rate "$WORK/nginx.txt")
echo
echo "vellmora --headless: $APP_RATE requests/s"
echo "nginx:               $NGINX_RATE requests/s"
awk -v a="$APP_RATE" -v n="$NGINX_RATE" 'BEGIN { printf "ratio vellmora/nginx: %.2f (goal >= 1.0)\n", a / n }'
echo "vellmora RSS: ${RSS_START} KiB at start, ${RSS_BEFORE} KiB after the warm-up, ${RSS_AFTER} KiB after the run"
if grep -q "ERRORE" "$WORK/vellmora.out"; then echo "errors in the program's log:"; grep ERRORE "$WORK/vellmora.out" | head; fi
