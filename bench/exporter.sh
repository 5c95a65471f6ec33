#!/usr/bin/env bash
# tarn exporter against one tarn-sim host of 200 devices: a probe (four requests in flight)
# against the same requests made by curl one after another over one kept-alive connection,
# without and with 20 ms added to every device-management answer (the simulator's delay fault);
# then the exporter's resident memory after 100 and after 1,000 probes, its CPU time per probe,
# and the series a probe exposes per device.
# Run it in a network namespace of its own when others use the loopback addresses:
#   unshare -n sh -c 'ip link set lo up && bench/exporter.sh'
# Usage: bench/exporter.sh [path/to/build]   (default: build, or $BUILD_DIR)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-${BUILD_DIR:-build}}
tarn=$build/tarn sim=$build/tarn-sim
for f in "$tarn" "$sim"; do [ -x "$f" ] || { echo "exporter.sh: $f not built" >&2; exit 1; }; done

work=$(mktemp -d)
export HOME=$work/home
mkdir -p "$HOME/.config/tarn"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cat >"$work/slow.yaml" <<'YAML'
faults: [{route: "GET /v1/device_management/*", delay_ms: 20, count: -1}]
YAML

config="current: fast"$'\n'"profiles:"$'\n'
start_sim() {  # alias address [scenario]
  local alias=$1 addr=$2 extra=()
  [ -n "${3:-}" ] && extra=(--scenario "$3")
  "$sim" --address "$addr" --port 0 --user admin --password secret --devices 200 "${extra[@]}" \
    >"$work/$alias.out" 2>"$work/$alias.err" &
  pids+=($!)
  for _ in $(seq 100); do grep -q gateway "$work/$alias.out" 2>/dev/null && break; sleep 0.05; done
  local host
  host=$(sed -n 's/.*gateway on \(http:[^ ]*\).*/\1/p' "$work/$alias.out")
  [ -n "$host" ] || { echo "exporter.sh: tarn-sim on $addr did not start" >&2; exit 1; }
  local token
  token=$(curl -s -X POST -H 'Content-Type: application/json' \
    -d '{"username":"admin","password":"secret"}' "$host/v1/users/login" |
    jq -r .data.token.access_token)
  config+="    $alias:"$'\n'"        host: $host"$'\n'"        token: $token"$'\n'
  eval "host_$alias=\$host token_$alias=\$token"
}
start_sim fast 127.0.18.80
start_sim slow 127.0.18.81 "$work/slow.yaml"
printf '%s' "$config" >"$HOME/.config/tarn/config.yaml"
chmod 600 "$HOME/.config/tarn/config.yaml"

listen=127.0.18.82:9866
"$tarn" exporter --listen "$listen" --timeout 60s 2>"$work/exporter.err" &
exporter=$!
pids+=($exporter)
for _ in $(seq 100); do grep -q listening "$work/exporter.err" 2>/dev/null && break; sleep 0.05; done

# The requests of one probe as a curl configuration: the device list, each telemetry schema,
# each telemetry-capable device's current telemetry; one curl process, one connection.
curl_config() {  # alias
  local host token
  eval "host=\$host_$1 token=\$token_$1"
  local base=$host/v1/device_management
  {
    echo "header = \"Authorization: $token\""
    echo "url = \"$base/devices\""
    echo "output = /dev/null"
    curl -s -H "Authorization: $token" "$base/devices" | jq -r --arg base "$base" '
      [.data[] | .capabilities[]? | select(.name == "telemetry") | .schema] | unique | .[] |
        "url = \"\($base)/telemetry/schemas/\(.)\"\noutput = /dev/null"' 
    curl -s -H "Authorization: $token" "$base/devices" | jq -r --arg base "$base" '
      .data[] | select(any(.capabilities[]?; .name == "telemetry")) |
        "url = \"\($base)/devices/\(.id | @uri)/telemetry\"\noutput = /dev/null"'
  } >"$work/$1.curl"
  grep -c '^url' "$work/$1.curl"
}
requests_fast=$(curl_config fast)
requests_slow=$(curl_config slow)
echo "requests per probe: $requests_fast"

hyperfine --warmup 2 --runs ${RUNS:-10} --export-json "$work/result.json" \
  -n "curl sequential" "curl -s -K $work/fast.curl" \
  -n "tarn exporter probe" "curl -s -o /dev/null http://$listen/probe?target=fast" \
  -n "curl sequential, 20 ms" "curl -s -K $work/slow.curl" \
  -n "tarn exporter probe, 20 ms" "curl -s -o /dev/null http://$listen/probe?target=slow" \
  >/dev/null
python3 - "$work/result.json" <<'PY'
import json, sys
for r in json.load(open(sys.argv[1]))["results"]:
    print(f"{r['command']:>28}: {r['mean'] * 1000:8.1f} ms ± {r['stddev'] * 1000:.1f}")
PY

rss() { awk '/^VmRSS/ {print $2 " kB"}' "/proc/$exporter/status"; }
hwm() { awk '/^VmHWM/ {print $2 " kB"}' "/proc/$exporter/status"; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$exporter/stat"; }
probe_n() { for _ in $(seq "$1"); do curl -s -o /dev/null "http://$listen/probe?target=fast"; done; }

before=$(cpu_ticks)
probe_n 100
echo "after 100 probes: RSS $(rss), peak $(hwm)"
probe_n 900
after=$(cpu_ticks)
echo "after 1000 probes: RSS $(rss), peak $(hwm)"
ticks=$(getconf CLK_TCK)
python3 -c "print(f'CPU per probe: {($after - $before) / $ticks / 1000 * 1000:.2f} ms')"

series=$(curl -s "http://$listen/metrics" |
  sed -n 's/^tarn_exporter_last_probe_series{target="fast"} //p')
devices=$(curl -s -H "Authorization: $token_fast" "$host_fast/v1/device_management/devices" |
  jq '.data | length')
python3 -c "print(f'series per probe: $series for $devices devices, {$series / $devices:.2f} per device')"
