#!/usr/bin/env bash
# `tarn device ls` against tarn-sim hosts of 500 devices each, in one hyperfine run with
# `curl -s` of the same URL and with `curl -s | jq` printing a comparable table; once for one
# profile and once for four (four simulators on four loopback addresses). Then peak resident
# memory (GNU time). Targets: tarn within 1.5x of bare curl and faster than curl | jq; peak RSS
# below 16 MB.
# Usage: bench/device_ls.sh [path/to/build]   (default: build, or $BUILD_DIR)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-${BUILD_DIR:-build}}
tarn=$build/tarn sim=$build/tarn-sim
for f in "$tarn" "$sim"; do [ -x "$f" ] || { echo "device_ls.sh: $f not built" >&2; exit 1; }; done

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

addresses=(127.0.0.240 127.0.0.241 127.0.0.242 127.0.0.243)
urls=() tokens=() profiles=()
config="current: h0"$'\n'"profiles:"$'\n'
for i in "${!addresses[@]}"; do
  addr=${addresses[$i]}
  "$sim" --address "$addr" --port 0 --user admin --password secret --devices 500 \
    >"$work/sim$i.out" 2>"$work/sim$i.err" &
  pids+=($!)
  for _ in $(seq 100); do grep -q gateway "$work/sim$i.out" 2>/dev/null && break; sleep 0.05; done
  host=$(sed -n 's/.*gateway on \(http:[^ ]*\).*/\1/p' "$work/sim$i.out")
  [ -n "$host" ] || { echo "device_ls.sh: tarn-sim on $addr did not start" >&2; exit 1; }
  token=$(curl -s -X POST -H 'Content-Type: application/json' \
    -d '{"username":"admin","password":"secret"}' "$host/v1/users/login" |
    jq -r .data.token.access_token)
  urls+=("$host/v1/device_management/devices") tokens+=("$token") profiles+=("h$i")
  config+="    h$i:"$'\n'"        host: $host"$'\n'"        token: $token"$'\n'
done
printf '%s' "$config" >"$HOME/.config/tarn/config.yaml"
chmod 600 "$HOME/.config/tarn/config.yaml"

# The table tarn prints, made by jq and column from the same answer.
table='["ID","KIND","NAME","STATE","CAPABILITIES"], (.data[] | [.id, .kind, (.name // ""), .state,
  ([.capabilities[]?.name] | join(","))]) | @tsv'
curl_one="curl -s -H 'Authorization: ${tokens[0]}' '${urls[0]}'"
curl_all="curl -s -H 'Authorization: ${tokens[0]}' '${urls[0]}'"
jq_all="{ curl -s -H 'Authorization: ${tokens[0]}' '${urls[0]}' | jq -r '$table'"
for i in 1 2 3; do
  curl_all+=" --next -s -H 'Authorization: ${tokens[$i]}' '${urls[$i]}'"
  jq_all+="; curl -s -H 'Authorization: ${tokens[$i]}' '${urls[$i]}' | jq -r '$table'"
done
jq_all+="; } | column -t -s \$'\\t'"
jq_one="curl -s -H 'Authorization: ${tokens[0]}' '${urls[0]}' | jq -r '$table' | column -t -s \$'\\t'"

rows=$("$tarn" device ls | wc -l)
[ "$rows" -gt 500 ] || { echo "device_ls.sh: expected 500 devices, got $((rows - 1))" >&2; exit 1; }

run() {  # label, then the commands
  local label=$1; shift
  hyperfine --shell=bash --warmup 5 --runs ${RUNS:-50} --export-json "$work/$label.json" \
    -n "tarn device ls" -n "curl -s" -n "curl -s | jq" "$@" >/dev/null
  python3 - "$work/$label.json" "$label" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
curl = results[1]["median"]
print(f"{sys.argv[2]}")
print(f"  {'command':<18}{'median ms':>10}{'mean ms':>10}{'stddev':>9}{'vs curl':>9}")
for r in results:
    print(f"  {r['command']:<18}{r['median']*1e3:>10.2f}{r['mean']*1e3:>10.2f}"
          f"{r['stddev']*1e3:>9.2f}{r['median']/curl:>8.2f}x")
PY
}

run "1 profile, 500 devices" "$tarn device ls" "$curl_one" "$jq_one"
run "4 profiles, 4 x 500 devices" "$tarn device ls --profile h0,h1,h2,h3" "$curl_all" "$jq_all"

echo
printf '%-40s%10s\n' "command" "peak KB"
for args in "device ls" "device ls --profile h0,h1,h2,h3" "device ls -o json"; do
  kb=$( { /usr/bin/time -f %M "$tarn" $args >/dev/null; } 2>&1 | tail -1)
  printf '%-40s%10s\n' "tarn $args" "$kb"
done
