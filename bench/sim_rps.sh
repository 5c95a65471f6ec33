#!/usr/bin/env bash
# Requests per second that tarn-sim answers for GET /v1/device_management/devices on a host
# of 500 devices, over loopback. Uses wrk when installed, otherwise a curl loop (slower, and
# a measure of curl as much as of the simulator).
#
#   bench/sim_rps.sh [build-dir]    (environment: DEVICES=500 DURATION=10s CONNECTIONS=8 THREADS=2)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
devices=${DEVICES:-500}
duration=${DURATION:-10s}
connections=${CONNECTIONS:-8}
threads=${THREADS:-2}
address=127.0.0.250
password=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')

out=$(mktemp)
"$build_dir/tarn-sim" --address "$address" --port 0 --identity-port 0 --devices "$devices" \
  --user bench --password "$password" >"$out" &
sim=$!
trap 'kill -TERM $sim 2>/dev/null; wait $sim 2>/dev/null; rm -f "$out"' EXIT
for _ in $(seq 100); do grep -q gateway "$out" && break; sleep 0.05; done
port=$(sed -n 's/.*gateway on http:\/\/[^:]*:\([0-9]*\).*/\1/p' "$out")
base="http://$address:$port"
token=$(curl -sf -X POST "$base/v1/users/login" -H 'Content-Type: application/json' \
  -d "{\"username\":\"bench\",\"password\":\"$password\"}" | jq -r .data.token.access_token)
url="$base/v1/device_management/devices"
bytes=$(curl -sf "$url" -H "Authorization: $token" | wc -c)
count=$(curl -sf "$url" -H "Authorization: $token" | jq '.data | length')
echo "tarn-sim: $count devices, $bytes bytes per answer"

if command -v wrk >/dev/null; then
  wrk -t"$threads" -c"$connections" -d"$duration" -H "Authorization: $token" "$url"
else
  n=2000
  start=$(date +%s.%N)
  for _ in $(seq $n); do curl -sf -o /dev/null "$url" -H "Authorization: $token"; done
  end=$(date +%s.%N)
  echo "curl loop: $(echo "$n / ($end - $start)" | bc -l | cut -d. -f1) requests/s (one connection per request)"
fi
