#!/usr/bin/env bash
# vellmora-tool dupes against jdupes, rmlint and fdupes on one generated phone folder
# (about 20,000 files, about 3 GiB), warm cache, in the same run. Prints the best of
# RUNS wall times per program, the ratios, and whether the groups equal jdupes' groups.
# Usage: bench/dupes_bench.sh [BUILD_DIR]   (env: RUNS=3, SCALE=1, BENCH_DIR=a folder to use)
# With a warm cache the search is bound by the kernel copying file content out of the page
# cache (read), then by the walk's metadata calls; profile with
#   perf record -g build/bin/vellmora-tool dupes TREE   and   strace -c -f ...
set -euo pipefail
cd "$(dirname "$0")/.."
# The reference programs come from the benchmark group of the dependency lists.
bash "$(dirname "$0")/../scripts/setup-deps.sh" bench
BUILD_DIR=${1:-build}
TOOL="$BUILD_DIR/bin/vellmora-tool"
RUNS=${RUNS:-3}
SCALE=${SCALE:-1}
for p in jdupes rmlint fdupes python3; do
  command -v "$p" >/dev/null || { echo "missing $p (bash scripts/setup-deps.sh bench)" >&2; exit 1; }
done
[ -x "$TOOL" ] || { echo "missing $TOOL (build the vellmora-tool target)" >&2; exit 1; }

# A BENCH_DIR given is kept, with its tree, for the next run; a temporary one is removed.
if [ -n "${BENCH_DIR:-}" ]; then
  WORK=$BENCH_DIR
else
  WORK=$(mktemp -d "${TMPDIR:-/tmp}/dupes-bench.XXXXXX")
  trap 'rm -rf "$WORK"' EXIT
fi
TREE="$WORK/phone"
OUT="$WORK/out"
mkdir -p "$OUT"
if [ ! -f "$WORK/tree-$SCALE.done" ]; then
  rm -rf "$TREE"
  python3 bench/dupes_tree.py "$TREE" --scale "$SCALE"
  touch "$WORK/tree-$SCALE.done"
fi
# Warm cache: every program reads from memory, so the figures compare the programs.
find "$TREE" -type f -print0 | xargs -0 cat >/dev/null

# best_of NAME OUTFILE COMMAND...: runs the command RUNS times (output to OUTFILE), prints
# the best wall time in seconds.
best_of() {
  local name=$1 outfile=$2 best="" t0 t1 dt
  shift 2
  for _ in $(seq "$RUNS"); do
    t0=$(date +%s.%N)
    (cd "$OUT" && "$@" >"$outfile" 2>"$outfile.err")
    t1=$(date +%s.%N)
    dt=$(python3 -c "print(f'{$t1-$t0:.3f}')")
    if [ -z "$best" ] || python3 -c "import sys; sys.exit(0 if $dt < $best else 1)"; then best=$dt; fi
  done
  echo "$name $best"
}

TOOL_ABS=$(realpath "$TOOL")
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
{
  best_of vellmora "$OUT/vellmora.txt" "$TOOL_ABS" dupes "$TREE"
  best_of jdupes "$OUT/jdupes.txt" jdupes -r "$TREE"
  best_of rmlint "$OUT/rmlint.txt" rmlint -T df -o fdupes "$TREE"
  best_of fdupes "$OUT/fdupes.txt" fdupes -r "$TREE"
} | tee "$OUT/times.txt"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

python3 - "$TREE" "$OUT" <<'PY'
import os, sys
tree, out = sys.argv[1], sys.argv[2]

def blank_separated(path, strip_marks=False):
    groups, cur = set(), []
    for line in open(path, encoding="utf-8").read().split("\n") + [""]:
        if line.strip() == "":
            if len(cur) >= 2:
                groups.add(frozenset(cur))
            cur = []
            continue
        if strip_marks:
            if not (line.startswith("* ") or line.startswith("  ")):
                continue  # the group header and the summary
            line = line[2:]
        else:
            line = os.path.relpath(line, tree)
        cur.append(line)
    return groups

times = dict(l.split() for l in open(os.path.join(out, "times.txt")))
ours = blank_separated(os.path.join(out, "vellmora.txt"), strip_marks=True)
ref = blank_separated(os.path.join(out, "jdupes.txt"))
print(f"groups: vellmora {len(ours)}, jdupes {len(ref)} -> {'EQUAL' if ours == ref else 'DIFFERENT'}")
for other in ("rmlint", "fdupes"):
    print(f"  ({other} found {len(blank_separated(os.path.join(out, other + '.txt')))} groups)")
v = float(times["vellmora"])
for other in ("jdupes", "rmlint", "fdupes"):
    o = float(times[other])
    print(f"vellmora / {other}: {v:.3f} s / {o:.3f} s = {v / o:.2f}x")
print("targets: <= 1.00x jdupes, < 1.00x rmlint and fdupes")
sys.exit(0 if ours == ref else 1)
PY
