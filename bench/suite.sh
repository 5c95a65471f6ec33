#!/usr/bin/env bash
# tarn's performance suite: one table of medians and ratios, every row measured side by side with
# its baseline in the same run (hyperfine), against tarn-sim hosts that the suite starts on
# loopback addresses of a private network namespace.
#
#   bench/suite.sh [build-dir]        (default: build, or $BUILD_DIR)
#
# Rows: start-up of commands that make no request against /bin/true; `device ls` (500 devices)
# against curl and curl | jq | column; `device ls` over 8 hosts against 8 sequential curls;
# `device status` (200 devices) against one curl making the same requests; `device telemetry
# --history --limit 10000 -o json` against curl and curl | jq, once on the simulator's points (four
# metrics each) and once on a fan scripted with 10,000 points of two metrics (percent, fan_rpm);
# peak RSS and minor page faults of each (medians of FAULT_RUNS runs, GNU time); TCP connections
# per host; the CPU of a telemetry watch over a minute of one-second polls.
# Environment: RUNS (hyperfine runs per network command, default 30), STARTUP_RUNS (default 200),
# WATCH_SECONDS (default 60), FAULT_RUNS (default 9), TARN_BENCH_NETNS=0 to stay in the current
# network namespace.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${TARN_BENCH_NETNS:-1}" = 1 ] && [ -z "${TARN_BENCH_IN_NETNS:-}" ]; then
  export TARN_BENCH_IN_NETNS=1
  exec unshare -n sh -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi

build=${1:-${BUILD_DIR:-build}}
tarn=$(realpath "$build/tarn") sim=$(realpath "$build/tarn-sim")
for f in "$tarn" "$sim"; do [ -x "$f" ] || { echo "suite.sh: $f not built" >&2; exit 1; }; done
for t in hyperfine curl jq column strace python3; do
  command -v $t >/dev/null || { echo "suite.sh: $t is needed (scripts/setup)" >&2; exit 1; }
done
RUNS=${RUNS:-30} STARTUP_RUNS=${STARTUP_RUNS:-200} WATCH_SECONDS=${WATCH_SECONDS:-60}
FAULT_RUNS=${FAULT_RUNS:-9}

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

# ---- hosts -----------------------------------------------------------------------------------
# h0..h7: 500 devices each; st: 200 devices; tm: one-second telemetry with three hours of history;
# t2: the same, with its first fan's history scripted below (two metrics a point).
cat >"$work/telemetry.yaml" <<'EOF'
telemetry: {step_seconds: 1, history_minutes: 180}
EOF
declare -A host token
start_host() {  # alias address extra-args...
  local alias=$1 addr=$2; shift 2
  "$sim" --address "$addr" --port 0 --identity-port 9527 --user admin --password bench "$@" \
    >"$work/$alias.out" 2>"$work/$alias.err" &
  pids+=($!)
  for _ in $(seq 200); do grep -q 'gateway on' "$work/$alias.out" 2>/dev/null && break; sleep 0.05; done
  host[$alias]=$(sed -n 's/.*gateway on \(http:[^ ]*\).*/\1/p' "$work/$alias.out")
  [ -n "${host[$alias]}" ] || { echo "suite.sh: tarn-sim $alias did not start" >&2; cat "$work/$alias.err" >&2; exit 1; }
  token[$alias]=$(curl -s -X POST -H 'Content-Type: application/json' \
    -d '{"username":"admin","password":"bench"}' "${host[$alias]}/v1/users/login" |
    jq -r .data.token.access_token)
}
aliases=()
for i in 0 1 2 3 4 5 6 7; do
  start_host "h$i" "127.0.0.$((240 + i))" --devices 500
  aliases+=("h$i")
done
start_host st 127.0.0.250 --devices 200
start_host tm 127.0.0.251 --scenario "$work/telemetry.yaml"
start_host t2 127.0.0.252 --scenario "$work/telemetry.yaml"
aliases+=(st tm t2)
{
  echo "current: h0"
  echo "profiles:"
  for a in "${aliases[@]}"; do
    printf '    %s:\n        host: %s\n        token: %s\n' "$a" "${host[$a]}" "${token[$a]}"
  done
} >"$HOME/.config/tarn/config.yaml"
chmod 600 "$HOME/.config/tarn/config.yaml"

dm() { echo "${host[$1]}/v1/device_management$2"; }
auth() { echo "-H 'Authorization: ${token[$1]}'"; }

# ---- measuring -------------------------------------------------------------------------------
# Each group is one hyperfine run; its first command is the baseline of the others.
rows=$work/rows.tsv
: >"$rows"
group() {  # name shell runs then label=command pairs
  local name=$1 shell=$2 runs=$3; shift 3
  local args=() labels=()
  for pair in "$@"; do labels+=("${pair%%=*}"); args+=(-n "${pair%%=*}" "${pair#*=}"); done
  [ -n "${SUITE_DEBUG:-}" ] && printf "%s\n" "$@" >&2
  hyperfine --shell="$shell" --warmup 3 --runs "$runs" --export-json "$work/g.json" \
    "${args[@]}" >/dev/null 2>"$work/hyperfine.err" || { cat "$work/hyperfine.err" >&2; exit 1; }
  python3 - "$work/g.json" "$name" >>"$rows" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
base = results[0]["median"]
cpu = lambda r: r["user"] + r["system"]  # means; steadier than wall time on a busy machine
for r in results:
    print(f"{sys.argv[2]}\t{r['command']}\t{r['median']*1e3:.2f}\t{r['median']/base:.2f}\t"
          f"{(r['median']-base)*1e3:+.2f}\t{cpu(r)*1e3:.2f}\t{cpu(r)/cpu(results[0]):.2f}")
PY
}
na() { printf '%s\t%s\tn/a (command not built)\t\t\t\t\n' "$1" "$2" >>"$rows"; }
# A command that does not run yet (not implemented, or without the options used here) gives n/a.
built() {
  local out
  out=$("$tarn" "$@" 2>&1 >/dev/null) && return 0
  echo "suite.sh: tarn $*: ${out%%$'\n'*}" >&2
  return 1
}

# The median peak RSS (KB) and minor page faults of FAULT_RUNS runs of a command, as "KB faults".
peak_kb() {
  local kbs=() faults=()
  for _ in $(seq "$FAULT_RUNS"); do
    eval "/usr/bin/time -f '%M %R' -o '$work/time.txt' $1" >/dev/null 2>&1 || true
    read -r kb fault < <(tail -1 "$work/time.txt")
    kbs+=("$kb") faults+=("$fault")
  done
  median() { printf '%s\n' "$@" | sort -n | sed -n "$(( ($# + 1) / 2 ))p"; }
  echo "$(median "${kbs[@]}") $(median "${faults[@]}")"
}
rss=$work/rss.tsv
: >"$rss"
note_rss() { printf '%s\t%s\n' "$1|$2" "$(peak_kb "$3")" >>"$rss"; }  # group label command

# TCP connections that one run opens to each host (connect calls seen by strace).
conns=$work/conns.tsv
: >"$conns"
count_connections() {  # label command host-aliases...
  local label=$1 cmd=$2; shift 2
  strace -f -qq -e trace=connect -o "$work/strace.txt" bash -c "$cmd" >/dev/null 2>&1 || true
  local most=0
  for a in "$@"; do
    local addr=${host[$a]#http://}; addr=${addr%%:*}
    local n; n=$(grep -c "inet_addr(\"$addr\")" "$work/strace.txt" || true)
    [ "$n" -gt "$most" ] && most=$n
  done
  printf '%s\t%s\n' "$label" "$most" >>"$conns"
}

table='["ID","KIND","NAME","STATE","CAPABILITIES"], (.data[] | [.id, .kind, (.name // ""), .state,
  ([.capabilities[]?.name] | join(","))]) | @tsv'

echo "measuring start-up..." >&2
group "start-up" none "$STARTUP_RUNS" "true=/bin/true" "tarn --version=$tarn --version" \
  "tarn device --help=$tarn device --help" "tarn auth switch h0=$tarn auth switch h0"
note_rss "start-up" "tarn --version" "$tarn --version"
note_rss "start-up" "tarn device --help" "$tarn device --help"
note_rss "start-up" "tarn auth switch h0" "$tarn auth switch h0"
note_rss "start-up" "true" /bin/true
# Commands that make no request must not load the HTTP stack.
curl_loads=$work/curl_loads.tsv
: >"$curl_loads"
for args in "--version" "device --help" "auth switch h0"; do
  strace -f -qq -e trace=openat -o "$work/open.txt" "$tarn" $args >/dev/null 2>&1 || true
  if grep -q 'libcurl' "$work/open.txt"; then l=yes; else l=no; fi
  printf 'tarn %s\t%s\n' "$args" "$l" >>"$curl_loads"
done

echo "measuring device ls..." >&2
curl_h0="curl -s $(auth h0) '$(dm h0 /devices)'"
group "device ls, 500 devices" bash "$RUNS" "curl=$curl_h0" "tarn device ls=$tarn device ls" \
  "curl | jq | column=$curl_h0 | jq -r '$table' | column -t -s \$'\\t'"
g="device ls, 500 devices"
note_rss "$g" "tarn device ls" "$tarn device ls"
note_rss "$g" "curl" "$curl_h0"
count_connections "tarn device ls" "$tarn device ls" h0

curls="" jqs="{ " sep=""
for i in 0 1 2 3 4 5 6 7; do
  curls+="${sep}curl -s $(auth h$i) '$(dm h$i /devices)'"
  jqs+="${sep}curl -s $(auth h$i) '$(dm h$i /devices)' | jq -r '$table'"
  sep="; "
done
jqs+="; } | column -t -s \$'\\t'"
all8=$(IFS=,; echo "${aliases[*]:0:8}")
group "device ls, 8 hosts x 500" bash "$RUNS" "8 curls=$curls" \
  "tarn device ls (8 profiles)=$tarn device ls --profile $all8" "8 curls | jq | column=$jqs"
note_rss "device ls, 8 hosts x 500" "tarn device ls (8 profiles)" "$tarn device ls --profile $all8"
count_connections "tarn device ls (8 profiles)" "$tarn device ls --profile $all8" h0 h1 h2 h3 h4 h5 h6 h7

echo "measuring device status..." >&2
if built device status --profile st; then
  # The requests tarn makes: the list, then telemetry and settings of each device that
  # advertises them, one after the other on one connection.
  urls=$(curl -s -H "Authorization: ${token[st]}" "$(dm st /devices)" | jq -r --arg base "$(dm st '')" '
    "\($base)/devices", (.data[] | (.id | @uri) as $id |
      (if any(.capabilities[]?; .name == "telemetry") then "\($base)/devices/\($id)/telemetry" else empty end),
      (if any(.capabilities[]?; .name == "settings") then "\($base)/devices/\($id)/settings" else empty end))')
  printf '%s\n' "$urls" | sed 's/.*/url = "&"/' >"$work/status.curl"
  echo "requests: $(wc -l <"$work/status.curl")" >"$work/status.count"
  curl_st="curl -s $(auth st) -K '$work/status.curl'"
  group "device status, 200 devices" bash "$RUNS" "curl (same requests)=$curl_st" \
    "tarn device status=$tarn device status --profile st"
  note_rss "device status, 200 devices" "tarn device status" "$tarn device status --profile st"
  note_rss "device status, 200 devices" "curl (same requests)" "$curl_st"
  count_connections "tarn device status" "$tarn device status --profile st" st
else
  na "device status, 200 devices" "tarn device status"
fi

echo "measuring telemetry history..." >&2
fan=$(curl -s -H "Authorization: ${token[tm]}" "$(dm tm '/devices?kind=fan')" | jq -r '.data[0].id')
if built device telemetry "$fan" --history --limit 1 --profile tm; then
  curl_tm="curl -s $(auth tm) '$(dm tm "/devices/$fan/telemetry/history?limit=10000")'"
  group "telemetry --history, 10000 points" bash "$RUNS" "curl=$curl_tm" \
    "tarn device telemetry -o json=$tarn device telemetry $fan --history --limit 10000 -o json --profile tm" \
    "curl | jq .=$curl_tm | jq ."
  g="telemetry --history, 10000 points"
  note_rss "$g" "tarn device telemetry -o json" \
    "$tarn device telemetry $fan --history --limit 10000 -o json --profile tm"
  note_rss "$g" "curl" "$curl_tm"
else
  na "telemetry --history, 10000 points" "tarn device telemetry --history -o json"
fi

# The two-metric shape: 10,000 one-second points of percent and fan_rpm, ending now.
fan2=$(curl -s -H "Authorization: ${token[t2]}" "$(dm t2 '/devices?kind=fan')" | jq -r '.data[0].id')
python3 bench/fan_points.py "$work/points.json"
curl -sf -X POST -H 'Content-Type: application/json' --data-binary @"$work/points.json" \
  "${host[t2]}/_sim/devices/$fan2/telemetry" >/dev/null
if built device telemetry "$fan2" --history --limit 1 --profile t2; then
  curl_t2="curl -s $(auth t2) '$(dm t2 "/devices/$fan2/telemetry/history?limit=10000")'"
  g="telemetry --history, 2 metrics"
  group "$g" bash "$RUNS" "curl=$curl_t2" \
    "tarn device telemetry -o json=$tarn device telemetry $fan2 --history --limit 10000 -o json --profile t2" \
    "curl | jq .=$curl_t2 | jq ."
  note_rss "$g" "tarn device telemetry -o json" \
    "$tarn device telemetry $fan2 --history --limit 10000 -o json --profile t2"
  note_rss "$g" "curl" "$curl_t2"
else
  na "telemetry --history, 2 metrics" "tarn device telemetry --history -o json"
fi

# The watch's CPU while it only polls: user+system time between two readings a minute apart.
watch_cpu=""
if built device telemetry "$fan" --history --limit 1 --profile tm; then
  echo "measuring the telemetry watch for ${WATCH_SECONDS}s..." >&2
  "$tarn" device telemetry "$fan" --history --watch --interval 1s --profile tm >/dev/null 2>&1 &
  wpid=$!
  pids+=($wpid)
  sleep 3
  ticks() { awk '{print $14 + $15}' "/proc/$wpid/stat"; }
  if [ -r "/proc/$wpid/stat" ]; then
    t0=$(ticks); sleep "$WATCH_SECONDS"; t1=$(ticks)
    watch_cpu=$(python3 -c "print(f'{($t1-$t0)/$(getconf CLK_TCK)/$WATCH_SECONDS*100:.2f}')")
  fi
  kill "$wpid" 2>/dev/null || true
fi

# ---- the table -------------------------------------------------------------------------------
python3 - "$rows" "$rss" "$conns" "${watch_cpu:+$watch_cpu% of a core}" "$WATCH_SECONDS" \
  "$curl_loads" <<'PY'
import sys
rows = [l.rstrip("\n").split("\t") for l in open(sys.argv[1]) if l.strip()]
rss = dict(l.rstrip("\n").split("\t") for l in open(sys.argv[2]) if l.strip())
conns = dict(l.rstrip("\n").split("\t") for l in open(sys.argv[3]) if l.strip())
watch, seconds = sys.argv[4], sys.argv[5]
print(f"| {'group':<34} | {'command':<30} | {'median ms':>9} | {'ratio':>6} | {'delta ms':>8} "
      f"| {'CPU ms':>7} | {'CPU ratio':>9} | {'peak RSS MB':>11} | {'faults':>6} |")
print(f"|{'-'*36}|{'-'*32}|{'-'*11}|{'-'*8}|{'-'*10}|{'-'*9}|{'-'*11}|{'-'*13}|{'-'*8}|")
for group, command, median, ratio, delta, cpu_ms, cpu_ratio in rows:
    command = command.replace("|", "\\|")  # a Markdown table
    kb, _, faults = rss.get(f"{group}|{command.replace(chr(92), '')}", "").partition(" ")
    mb = f"{int(kb)/1024:.1f}" if kb.isdigit() else ""
    if median.startswith("n/a"):
        print(f"| {group:<34} | {command:<30} | {median} |")
        continue
    print(f"| {group:<34} | {command:<30} | {median:>9} | {ratio:>5}x | {delta:>8} "
          f"| {cpu_ms:>7} | {cpu_ratio:>8}x | {mb:>11} | {faults:>6} |")
print()
for l in open(sys.argv[6]):
    label, loaded = l.rstrip("\n").split("\t")
    print(f"libcurl loaded by {label}: {loaded}")
for label, n in conns.items():
    print(f"TCP connections per host, {label}: {n}")
print(f"telemetry watch, CPU over {seconds} s of 1 s polls: {watch or 'n/a (command not built)'}")
PY
