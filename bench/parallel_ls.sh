#!/usr/bin/env bash
# `tarn device ls --profile all` over eight tarn-sim hosts whose device-management answers each
# take 50 ms longer (the simulator's delay fault), asked one after the other and with --parallel 8,
# in one hyperfine run. The two outputs are checked to be byte for byte the same first. Expected:
# about 8 x 50 ms sequentially against a little over 50 ms in parallel. HOSTS (at most 100),
# DELAY_MS and PARALLEL change the fleet, e.g. HOSTS=50 DELAY_MS=20 PARALLEL=16.
# Run it in a network namespace of its own when others use the loopback addresses:
#   unshare -n sh -c 'ip link set lo up && bench/parallel_ls.sh'
# Usage: bench/parallel_ls.sh [path/to/build]   (default: build, or $BUILD_DIR)
set -euo pipefail
cd "$(dirname "$0")/.."
hosts=${HOSTS:-8} delay_ms=${DELAY_MS:-50} parallel=${PARALLEL:-$hosts}
build=${1:-${BUILD_DIR:-build}}
tarn=$build/tarn sim=$build/tarn-sim
for f in "$tarn" "$sim"; do [ -x "$f" ] || { echo "parallel_ls.sh: $f not built" >&2; exit 1; }; done

work=$(mktemp -d)
export HOME=$work/home NO_COLOR=1
mkdir -p "$HOME/.config/tarn"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cat >"$work/slow.yaml" <<'YAML'
faults: [{route: "GET /v1/device_management/*", delay_ms: DELAY, count: -1}]
YAML
sed -i "s/DELAY/$delay_ms/" "$work/slow.yaml"

config="current: h0"$'\n'"profiles:"$'\n'
profiles=()
for i in $(seq 0 $((hosts - 1))); do
  addr=127.0.18.$((60 + i))
  "$sim" --address "$addr" --port 0 --user admin --password secret --scenario "$work/slow.yaml" \
    >"$work/sim$i.out" 2>"$work/sim$i.err" &
  pids+=($!)
  for _ in $(seq 100); do grep -q gateway "$work/sim$i.out" 2>/dev/null && break; sleep 0.05; done
  host=$(sed -n 's/.*gateway on \(http:[^ ]*\).*/\1/p' "$work/sim$i.out")
  [ -n "$host" ] || { echo "parallel_ls.sh: tarn-sim on $addr did not start" >&2; exit 1; }
  token=$(curl -s -X POST -H 'Content-Type: application/json' \
    -d '{"username":"admin","password":"secret"}' "$host/v1/users/login" |
    jq -r .data.token.access_token)
  config+="    h$i:"$'\n'"        host: $host"$'\n'"        token: $token"$'\n'
  profiles+=("h$i")
done
printf '%s' "$config" >"$HOME/.config/tarn/config.yaml"
chmod 600 "$HOME/.config/tarn/config.yaml"
list=all

"$tarn" device ls --profile "$list" >"$work/sequential.txt"
"$tarn" device ls --profile "$list" --parallel $parallel >"$work/parallel.txt"
cmp -s "$work/sequential.txt" "$work/parallel.txt" ||
  { echo "parallel_ls.sh: --parallel changed the output" >&2; exit 1; }

hyperfine --warmup 2 --runs ${RUNS:-20} --export-json "$work/result.json" \
  -n "sequential" "$tarn device ls --profile $list" \
  -n "parallel $parallel" "$tarn device ls --profile $list --parallel $parallel" >/dev/null
python3 - "$work/result.json" "$hosts" "$delay_ms" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
base = results[0]["median"]
print(f"device ls --profile all, {sys.argv[2]} hosts, {sys.argv[3]} ms added per answer")
print(f"  {'command':<16}{'median ms':>10}{'mean ms':>10}{'stddev':>9}{'speed-up':>10}")
for r in results:
    print(f"  {r['command']:<16}{r['median']*1e3:>10.1f}{r['mean']*1e3:>10.1f}"
          f"{r['stddev']*1e3:>9.1f}{base/r['median']:>9.1f}x")
PY
