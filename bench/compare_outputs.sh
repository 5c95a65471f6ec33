#!/usr/bin/env bash
# Byte-for-byte comparison of two tarn binaries' output over a tarn-sim host's whole device set:
# `device ls`, and for every device `device get`, `device telemetry` and `device telemetry
# --history` (the simulator's points, and a fan scripted with 10,000 points of two metrics),
# each as table, json and yaml, for one profile and for two (merged and --per-profile). Both
# binaries run against the same hosts, one right after the other; a pair that differs is run
# once more (a new live sample may have arrived between the two runs) before it counts.
#
#   bench/compare_outputs.sh OLD_TARN [NEW_TARN]    (NEW_TARN default: build/tarn)
#
# Outputs (stdout, stderr, exit status) are kept in $KEEP when it is set. Exit status 1 when
# any pair differs. Runs in a private network namespace unless TARN_BENCH_NETNS=0.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${TARN_BENCH_NETNS:-1}" = 1 ] && [ -z "${TARN_BENCH_IN_NETNS:-}" ]; then
  export TARN_BENCH_IN_NETNS=1
  exec unshare -n sh -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi
[ $# -ge 1 ] || { echo "usage: bench/compare_outputs.sh OLD_TARN [NEW_TARN]" >&2; exit 2; }
old=$(realpath "$1") new=$(realpath "${2:-build/tarn}") sim=$(realpath "${SIM:-build/tarn-sim}")
for f in "$old" "$new" "$sim"; do [ -x "$f" ] || { echo "compare_outputs.sh: $f missing" >&2; exit 1; }; done

work=$(mktemp -d)
keep=${KEEP:-$work/out}
mkdir -p "$keep"
export HOME=$work/home NO_COLOR=1 TZ=UTC
mkdir -p "$HOME/.config/tarn"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# One-minute samples: the live history moves at most once between two runs of a pair.
printf 'telemetry: {step_seconds: 60, history_minutes: 1440}\n' >"$work/scenario.yaml"
declare -A host token
start_host() {  # alias address
  "$sim" --address "$2" --port 0 --identity-port 9527 --user admin --password cmp \
    --scenario "$work/scenario.yaml" --seed 11 >"$work/$1.out" 2>"$work/$1.err" &
  pids+=($!)
  for _ in $(seq 200); do grep -q 'gateway on' "$work/$1.out" 2>/dev/null && break; sleep 0.05; done
  host[$1]=$(sed -n 's/.*gateway on \(http:[^ ]*\).*/\1/p' "$work/$1.out")
  [ -n "${host[$1]}" ] || { echo "compare_outputs.sh: tarn-sim $1 did not start" >&2; exit 1; }
  token[$1]=$(curl -s -X POST -H 'Content-Type: application/json' \
    -d '{"username":"admin","password":"cmp"}' "${host[$1]}/v1/users/login" |
    jq -r .data.token.access_token)
}
start_host a 127.0.0.230
start_host b 127.0.0.231
{
  echo "current: a"
  echo "profiles:"
  for p in a b; do printf '    %s:\n        host: %s\n        token: %s\n' "$p" "${host[$p]}" "${token[$p]}"; done
} >"$HOME/.config/tarn/config.yaml"
chmod 600 "$HOME/.config/tarn/config.yaml"

# The two-metric shape: 10,000 one-second points of percent and fan_rpm on the first fan of b.
fan=$(curl -s -H "Authorization: ${token[b]}" "${host[b]}/v1/device_management/devices?kind=fan" |
  jq -r '.data[0].id')
python3 bench/fan_points.py "$work/points.json"
curl -sf -X POST -H 'Content-Type: application/json' --data-binary @"$work/points.json" \
  "${host[b]}/_sim/devices/$fan/telemetry" >/dev/null

ids=$("$new" device ls -o json --profile a | jq -r '.[].id')
commands=("device ls" "device ls --kind fan" "device telemetry $fan --history --limit 10000")
for id in $ids; do
  commands+=("device get $id" "device telemetry $id" "device telemetry $id --history --limit 10000")
done

run() {  # binary label args...
  local bin=$1 label=$2; shift 2
  local rc=0
  "$bin" "$@" >"$keep/$label.out" 2>"$keep/$label.err" || rc=$?
  echo "$rc" >"$keep/$label.rc"
}
same() { cmp -s "$keep/$1.out" "$keep/$2.out" && cmp -s "$keep/$1.err" "$keep/$2.err" &&
  cmp -s "$keep/$1.rc" "$keep/$2.rc"; }

pairs=0 differ=0 n=0
for command in "${commands[@]}"; do
  for format in table json yaml; do
    for profiles in "--profile b" "--profile a,b" "--profile a,b --per-profile"; do
      n=$((n + 1))
      read -r -a args <<<"$command -o $format $profiles"
      for attempt in 1 2; do
        run "$old" "$n.old" "${args[@]}"
        run "$new" "$n.new" "${args[@]}"
        same "$n.old" "$n.new" && break
      done
      printf 'tarn %s\n' "${args[*]}" >"$keep/$n.cmd"
      pairs=$((pairs + 1))
      if ! same "$n.old" "$n.new"; then
        differ=$((differ + 1))
        echo "differs: tarn ${args[*]} (outputs $n.old.* and $n.new.* in $keep)" >&2
      fi
    done
  done
done
echo "compare_outputs.sh: $pairs commands, $differ differ ($(du -sh "$keep" | cut -f1) of output)"
[ "$differ" -eq 0 ]
