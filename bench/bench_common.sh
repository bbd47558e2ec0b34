# Helpers the backup benchmarks share; sourced, not run.
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
now() { date +%s.%N; }
elapsed() { python3 -c "print(f'{$2 - $1:.2f}')"; }
# The pairing link a headless PC printed to OUTPUT_FILE, with ADDRESS as the PC's address.
#   pairing_link OUTPUT_FILE ADDRESS
pairing_link() {
  local link
  link=$(grep -o 'vellmoraplus://[^ ]*' "$1" | head -1)
  python3 -c 'import sys,re; print(re.sub(r"([?&]i=)[^&]*", r"\g<1>" + sys.argv[2], sys.argv[1]))' "$link" "$2"
}
