#!/usr/bin/env bash
# Start-up cost of tarn: wall time of `tarn --version` and `tarn --help` against /bin/true
# (hyperfine), and peak resident memory (GNU time). Targets: --version within 3 ms of
# /bin/true (median), peak RSS below 8 MB.
# Usage: bench/startup.sh [path/to/tarn]   (default: build/tarn, or $BUILD_DIR/tarn)
set -euo pipefail
cd "$(dirname "$0")/.."
tarn=${1:-${BUILD_DIR:-build}/tarn}
[ -x "$tarn" ] || { echo "startup.sh: $tarn not built" >&2; exit 1; }
export HOME=$(mktemp -d) NO_COLOR=1
trap 'rm -rf "$HOME"' EXIT

hyperfine --shell=none --warmup 20 --runs ${RUNS:-300} --export-json "$HOME/startup.json" \
  "/bin/true" "$tarn --version" "$tarn --help" >/dev/null

python3 - "$HOME/startup.json" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
base = results[0]["median"]
print(f"{'command':<28}{'median ms':>10}{'mean ms':>10}{'stddev':>9}{'vs true':>10}")
for r in results:
    print(f"{r['command'].split('/')[-1]:<28}{r['median']*1e3:>10.2f}{r['mean']*1e3:>10.2f}"
          f"{r['stddev']*1e3:>9.2f}{(r['median']-base)*1e3:>+10.2f}")
PY

echo
printf '%-28s%10s\n' "command" "peak KB"
for args in "--version" "--help"; do
  kb=$( { /usr/bin/time -f %M "$tarn" $args >/dev/null; } 2>&1 | tail -1)
  printf '%-28s%10s\n' "tarn $args" "$kb"
done
kb=$( { /usr/bin/time -f %M /bin/true; } 2>&1 | tail -1)
printf '%-28s%10s\n' "true" "$kb"

# CPU time per start (less disturbed than wall time when other jobs share the machine).
if command -v perf >/dev/null 2>&1; then
  echo
  printf '%-28s%10s\n' "command" "cpu ms"
  for cmd in "/bin/true" "$tarn --version" "$tarn --help"; do
    ms=$(perf stat -x, -r 100 -e task-clock $cmd 2>&1 >/dev/null | awk -F, '/task-clock/ {print $1}')
    label=$(basename "${cmd%% *}"); [ "$cmd" = "${cmd#* }" ] || label="$label ${cmd#* }"
    printf '%-28s%10.2f\n' "$label" "$ms"
  done
fi
