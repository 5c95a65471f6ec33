#!/usr/bin/env bash
# tarn against curl on a fast host: the answers of a tarn-sim host (a device list of 500
# devices, the simulator's four-metric history of 10,000 points and a fan's scripted two-metric
# history) are fetched once, then served from files by bench/canned_host.py, and each tarn
# command runs in turn with the curl of the same request (bench/interleaved.py: medians of CPU
# and wall time, page faults; peak RSS from GNU time, the largest of three runs). There the wall time is about the fetch plus what each
# program does with the answer, which is where tarn's own cost shows.
#
#   bench/fast_host.sh [build-dir] [other-tarn...]   (default: build; RUNS, default 41)
#
# Every other tarn given runs the same commands, beside build-dir's (to compare builds).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${TARN_BENCH_IN_NETNS:-}" ]; then
  export TARN_BENCH_IN_NETNS=1
  exec unshare -n sh -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi

build=${1:-build}
shift || true
tarn=$(realpath "$build/tarn") sim=$(realpath "$build/tarn-sim")
others=()
for t in "$@"; do others+=("$(realpath "$t")"); done
for f in "$tarn" "$sim" "${others[@]}"; do [ -x "$f" ] || { echo "fast_host.sh: $f not built" >&2; exit 1; }; done
RUNS=${RUNS:-41}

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

printf 'telemetry: {step_seconds: 1, history_minutes: 180}\n' >"$work/telemetry.yaml"
"$sim" --address 127.0.0.2 --port 0 --identity-port 9527 --user admin --password bench \
  --devices 500 --scenario "$work/telemetry.yaml" >"$work/sim.out" 2>"$work/sim.err" &
pids+=($!)
for _ in $(seq 200); do grep -q 'gateway on' "$work/sim.out" 2>/dev/null && break; sleep 0.05; done
sim_host=$(sed -n 's/.*gateway on \(http:[^ ]*\).*/\1/p' "$work/sim.out")
[ -n "$sim_host" ] || { echo "fast_host.sh: tarn-sim did not start" >&2; cat "$work/sim.err" >&2; exit 1; }
token=$(curl -s -X POST -H 'Content-Type: application/json' \
  -d '{"username":"admin","password":"bench"}' "$sim_host/v1/users/login" |
  jq -r .data.token.access_token)
dm=/v1/device_management
get() { curl -sf -H "Authorization: $token" "$sim_host$dm$1"; }
fans=$(get '/devices?kind=fan' | jq -r '.data[].id')
fan2=$(sed -n 1p <<<"$fans") fan4=$(sed -n 2p <<<"$fans")

# The two-metric shape: 10,000 one-second points of percent and fan_rpm, ending now.
python3 bench/fan_points.py "$work/points.json"
curl -sf -X POST -H 'Content-Type: application/json' --data-binary @"$work/points.json" \
  "$sim_host/_sim/devices/$fan2/telemetry" >/dev/null
get /devices >"$work/ls.json"
get "/devices/$fan2/telemetry/history?limit=10000" >"$work/h2.json"
get "/devices/$fan4/telemetry/history?limit=10000" >"$work/h4.json"

python3 bench/canned_host.py 127.0.0.3 8080 "$dm/devices=$work/ls.json" \
  "$dm/devices/$fan2/telemetry/history=$work/h2.json" \
  "$dm/devices/$fan4/telemetry/history=$work/h4.json" >"$work/canned.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q listening "$work/canned.out" 2>/dev/null && break; sleep 0.05; done
host=http://127.0.0.3:8080
printf 'current: f\nprofiles:\n    f:\n        host: %s\n        token: %s\n' "$host" "$token" \
  >"$HOME/.config/tarn/config.yaml"
chmod 600 "$HOME/.config/tarn/config.yaml"

row() {  # title curl-path tarn-args...
  local title=$1 path=$2; shift 2
  local commands=("curl -s -H 'Authorization: $token' '$host$dm$path'" "$tarn $*")
  for t in "${others[@]}"; do commands+=("$t $*"); done
  echo "$title:"
  python3 bench/interleaved.py -n "$RUNS" "${commands[@]}" | sed "s|'Authorization: $token'|(token)|"
  for c in "${commands[@]}"; do
    local peak=0
    for _ in 1 2 3; do
      m=$(bash -c "/usr/bin/time -f %M $c" 2>&1 >/dev/null | tail -1)
      [ "$m" -gt "$peak" ] && peak=$m
    done
    printf '  peak RSS %5.1f MB  %s\n' "$(echo "$peak / 1024" | bc -l)" "${c:0:60}" | sed "s|'Authorization: $token'|(token)|"
  done
}
echo "load $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores, $RUNS runs each"
row "device ls, 500 devices" /devices device ls
row "telemetry --history, 10000 points of two metrics" "/devices/$fan2/telemetry/history?limit=10000" \
  device telemetry "$fan2" --history --limit 10000 -o json
row "telemetry --history, 10000 points of four metrics" "/devices/$fan4/telemetry/history?limit=10000" \
  device telemetry "$fan4" --history --limit 10000 -o json
