#!/usr/bin/env bash
# Writes cmake/tarn-hot-functions.txt: the functions that common commands run, which the link of
# tarn places side by side (see CMakeLists.txt). A command touches only a few hundred KB of
# tarn's code, but spread over the whole binary that code made nearly all of its 3.7 MB resident:
# the kernel maps a file's pages 64 KB at a time around each fault.
#
#   bench/hot_functions.sh [build-dir]        (default: build)
#
# Runs each command under callgrind against a tarn-sim host in a private network namespace and
# lists the functions of tarn that ran, grouped by the commands that run them. Rerun it after large
# changes; functions that no longer exist are skipped by the linker, new ones are placed
# anywhere, so a stale list costs memory, never correctness.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${TARN_HOT_IN_NETNS:-}" ]; then
  export TARN_HOT_IN_NETNS=1
  exec unshare -n sh -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi

build=${1:-build}
tarn=$(realpath "$build/tarn") sim=$(realpath "$build/tarn-sim")
for t in valgrind curl jq python3; do
  command -v $t >/dev/null || { echo "hot_functions.sh: $t is needed" >&2; exit 1; }
done
work=$(mktemp -d)
export HOME=$work/home NO_COLOR=1
mkdir -p "$HOME/.config/tarn"
sim_pid=
trap '[ -n "$sim_pid" ] && kill $sim_pid 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT

printf 'telemetry: {step_seconds: 1, history_minutes: 60}\n' >"$work/scenario.yaml"
"$sim" --address 127.0.0.240 --port 0 --identity-port 9527 --user admin --password hot \
  --devices 200 --scenario "$work/scenario.yaml" >"$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!
for _ in $(seq 200); do grep -q 'gateway on' "$work/sim.out" 2>/dev/null && break; sleep 0.05; done
url=$(sed -n 's/.*gateway on \(http:[^ ]*\).*/\1/p' "$work/sim.out")
[ -n "$url" ] || { echo "hot_functions.sh: tarn-sim did not start" >&2; exit 1; }
token=$(curl -s -X POST -H 'Content-Type: application/json' \
  -d '{"username":"admin","password":"hot"}' "$url/v1/users/login" | jq -r .data.token.access_token)
{
  # A configuration of the usual size: reading it runs more of the YAML reader than a tiny one.
  printf 'current: h\nprofiles:\n'
  for alias in h g a b c d e f; do
    printf '    %s:\n        host: %s\n        token: %s\n' "$alias" "$url" "$token"
  done
} >"$HOME/.config/tarn/config.yaml"
chmod 600 "$HOME/.config/tarn/config.yaml"
fan=$(curl -s -H "Authorization: $token" "$url/v1/device_management/devices?kind=fan" | jq -r '.data[0].id')

# Most important first: the functions of the first command end up side by side, then those the
# second adds, and so on.
commands=(
  "device ls" "device status" "device telemetry $fan --history -o json" "device ls --profile h,g"
  "--version" "device --help" "auth switch g" "device get $fan" "device get $fan -o json"
  "device ls -o json" "device ls -o yaml" "device telemetry $fan"
  "device telemetry $fan --history --limit 500" "device settings get $fan"
  "device settings get $fan -o yaml" "auth list" "auth switch h"
)
files=()
for i in "${!commands[@]}"; do
  # shellcheck disable=SC2086
  valgrind --tool=callgrind --demangle=no --callgrind-out-file="$work/cg.$i" "$tarn" ${commands[$i]} \
    >/dev/null 2>&1 || true
  files+=("$work/cg.$i")
done

python3 - "$tarn" "${files[@]}" >cmake/tarn-hot-functions.txt <<'PY'
import re, sys
binary, files = sys.argv[1], sys.argv[2:]
users = {}  # symbol -> the commands that ran it
for number, path in enumerate(files):
    names, objects, seen = {}, {}, set()
    current_object = None
    for line in open(path, errors="replace"):
        m = re.match(r"(c?ob|c?fn)=\((\d+)\)(?: (.*))?$", line.rstrip("\n"))
        if not m:
            continue
        kind, ident, name = m.groups()
        table = objects if kind.endswith("ob") else names
        if name is not None:
            table[ident] = name
        if kind == "ob":
            current_object = objects.get(ident)
        elif kind == "fn" and current_object == binary:
            symbol = re.sub(r"'\d+$", "", names.get(ident, ""))  # callgrind's recursion marks
            if re.fullmatch(r"[A-Za-z_.$][\w.$]*", symbol):  # not "(below main)" or 0x...
                seen.add(symbol)
    for symbol in seen:
        users.setdefault(symbol, set()).add(number)
# Functions run by the first command first, within them those run by the second, and so on.
# Every command also runs the start-up and exit code of crt1.o and crtbegin.o, which callgrind
# names "(below main)" and by address.
def key(symbol):
    return tuple(number not in users[symbol] for number in range(len(files))), symbol
for symbol in ["_start", "deregister_tm_clones", "register_tm_clones", "__do_global_dtors_aux",
               "frame_dummy"] + sorted(users, key=key):
    print(symbol)
PY
echo "cmake/tarn-hot-functions.txt: $(wc -l <cmake/tarn-hot-functions.txt) functions" >&2
