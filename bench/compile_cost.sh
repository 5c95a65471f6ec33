#!/usr/bin/env bash
# Measures what a from-scratch build costs, translation unit by translation unit: configures a
# fresh build directory with a compiler and linker launcher that records the user+system CPU
# seconds and the peak memory of every compile and link, builds the given targets (all when none
# are given), and prints the steps sorted by CPU time with totals per target directory.
# CPU time is what to compare on a shared machine: wall-clock time depends on who else is busy.
#   bench/compile_cost.sh [-B dir] [-j N] [-D...]... [target...]
# ccache is kept out (CCACHE_DISABLE=1) so that a warm cache does not flatter the figures.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=build-cost
jobs=2
cmake_args=()
targets=()
while [ $# -gt 0 ]; do
  case $1 in
    -B) build_dir=$2; shift 2 ;;
    -j) jobs=$2; shift 2 ;;
    -D*) cmake_args+=("$1"); shift ;;
    *) targets+=("$1"); shift ;;
  esac
done

rm -rf "$build_dir"
mkdir -p "$build_dir"
log=$PWD/$build_dir/compile_cost.log
launcher=$PWD/$build_dir/time_launcher
cat >"$launcher" <<LAUNCHER
#!/bin/sh
# Runs one compile or link under /usr/bin/time and appends "cpu_seconds max_rss_kb output" to the log.
out=unknown
prev=
for a in "\$@"; do [ "\$prev" = -o ] && out=\$a; prev=\$a; done
t=\$(mktemp)
/usr/bin/time -f '%U %S %M' -o "\$t" "\$@"
rc=\$?
awk -v o="\$out" '{ printf "%.2f %d %s\n", \$1 + \$2, \$3, o }' "\$t" >>"$log"
rm -f "\$t"
exit \$rc
LAUNCHER
chmod +x "$launcher"

export CCACHE_DISABLE=1
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher" \
  -DCMAKE_CXX_LINKER_LAUNCHER="$launcher" "${cmake_args[@]}" >/dev/null
start=$(date +%s)
if [ ${#targets[@]} -gt 0 ]; then
  cmake --build "$build_dir" -j"$jobs" --target "${targets[@]}" >/dev/null
else
  cmake --build "$build_dir" -j"$jobs" >/dev/null
fi
wall=$(($(date +%s) - start))

# awk reads the whole list (no head): under pipefail, a reader that stops early would end the
# script before the totals.
sort -rn "$log" | awk -v top="${TOP:-25}" 'NR <= top { printf "%8.2f s %6d MB  %s\n", $1, $2 / 1024, $3 }'
echo
awk '{
  dir = "links"
  if (match($3, /[^\/]+\.dir\//)) dir = substr($3, RSTART, RLENGTH - 5) " compiles"
  sum[dir] += $1; cnt[dir]++; total += $1; steps++
} END {
  for (d in sum) printf "%8.1f s  %3d steps  %s\n", sum[d], cnt[d], d
  printf "%8.1f s  %3d steps  total CPU (wall %s s with -j'"$jobs"' on a shared machine)\n", total, steps, "'"$wall"'"
}' "$log" | sort -rn
