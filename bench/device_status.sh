#!/usr/bin/env bash
# `tarn device status` (every device) against a tarn-sim host of 200 devices, in one hyperfine
# run with `curl -s` fetching the same URLs (the device list, then each device's telemetry and
# settings where it advertises them) in one invocation, which reuses its connection. Then the
# TCP connections each opens (connect() calls seen by strace). Targets: one connection per host;
# tarn within a small factor of bare curl, which neither decodes nor formats anything.
# Usage: bench/device_status.sh [path/to/build]   (default: build, or $BUILD_DIR)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-${BUILD_DIR:-build}}
tarn=$build/tarn sim=$build/tarn-sim
for f in "$tarn" "$sim"; do [ -x "$f" ] || { echo "device_status.sh: $f not built" >&2; exit 1; }; done

work=$(mktemp -d)
export HOME=$work/home NO_COLOR=1
mkdir -p "$HOME/.config/tarn"
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

addr=127.0.0.244
"$sim" --address "$addr" --port 0 --user admin --password secret --devices 200 \
  >"$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!
for _ in $(seq 100); do grep -q gateway "$work/sim.out" 2>/dev/null && break; sleep 0.05; done
host=$(sed -n 's/.*gateway on \(http:[^ ]*\).*/\1/p' "$work/sim.out")
[ -n "$host" ] || { echo "device_status.sh: tarn-sim on $addr did not start" >&2; exit 1; }
token=$(curl -s -X POST -H 'Content-Type: application/json' \
  -d '{"username":"admin","password":"secret"}' "$host/v1/users/login" |
  jq -r .data.token.access_token)
printf 'current: h0\nprofiles:\n    h0:\n        host: %s\n        token: %s\n' "$host" "$token" \
  >"$HOME/.config/tarn/config.yaml"
chmod 600 "$HOME/.config/tarn/config.yaml"

# The requests status makes, written out for curl.
base=$host/v1/device_management
curl -s -H "Authorization: $token" "$base/devices" >"$work/devices.json"
devices=$(jq '.data | length' "$work/devices.json")
[ "$devices" -ge 200 ] || { echo "device_status.sh: expected 200 devices, got $devices" >&2; exit 1; }
{
  echo "url = \"$base/devices\""
  jq -r --arg base "$base" '.data[] | .id as $id | .capabilities[]?.name |
    select(. == "telemetry" or . == "settings") | "url = \"\($base)/devices/\($id)/\(.)\""' \
    "$work/devices.json"
} >"$work/urls.curlrc"
requests=$(wc -l <"$work/urls.curlrc")
curl_all="curl -s -H 'Authorization: $token' -K '$work/urls.curlrc'"

blocks=$("$tarn" device status | grep -c '^ID:')
[ "$blocks" -eq "$devices" ] || { echo "device_status.sh: $blocks blocks for $devices devices" >&2; exit 1; }

echo "device status: $devices devices, $requests requests"
hyperfine --shell=bash --warmup 3 --runs "${RUNS:-20}" --export-json "$work/status.json" \
  -n "tarn device status" -n "curl -s (same URLs)" "$tarn device status" "$curl_all" >/dev/null
python3 - "$work/status.json" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
curl = results[1]["median"]
# CPU time (user + system) says more than wall time on a loaded machine.
print(f"  {'command':<22}{'median ms':>10}{'mean ms':>10}{'stddev':>9}{'vs curl':>9}{'cpu ms':>9}")
for r in results:
    print(f"  {r['command']:<22}{r['median']*1e3:>10.2f}{r['mean']*1e3:>10.2f}"
          f"{r['stddev']*1e3:>9.2f}{r['median']/curl:>8.2f}x{(r['user']+r['system'])*1e3:>9.2f}")
PY

connections() {  # the command's TCP connect() calls to the host
  strace -f -qq -e trace=connect -o "$work/trace" "$@" >/dev/null 2>&1 || true
  grep -c "sin_addr=inet_addr(\"$addr\")" "$work/trace" || true
}
echo
printf '  %-22s%12s\n' "command" "connections"
printf '  %-22s%12s\n' "tarn device status" "$(connections "$tarn" device status)"
printf '  %-22s%12s\n' "curl -s (same URLs)" \
  "$(connections curl -s -H "Authorization: $token" -K "$work/urls.curlrc")"
