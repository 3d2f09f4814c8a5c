#!/usr/bin/env bash
# The front door under slow clients: the same snapshot call through kxdoor, each on a connection of
# its own, with no slow clients and with each set of slow clients below (bench/slow-clients.py: a
# request's headers trickled a line a second, connecting again when cut), in interleaved rounds of
# 10 calls. Loopback only; bounded by ROUNDS. Prints each set's median and 95th percentile and their
# ratios to the calls without slow clients. KX_BENCH_CALL_SECONDS (60) bounds each call.
#   bench/door-slow.sh [BUILD_DIR] [ROUNDS]     (BUILD_DIR: build/release by default, ROUNDS: 10)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/release}"
rounds="${2:-10}"
. "$root/bench/door-start.sh"
dport="$(echo "$door" | sed 's/.*:\([0-9]*\)\/.*/\1/')"
# name:connections:addresses
sets=("none:0:1" "one-address:200:1" "48-addresses:48:48" "100-addresses:100:100")
round() {
  local args=()
  for _ in $(seq 1 10); do
    args+=(-o /dev/null -w '%{time_total} %{http_code}\n' -H 'Connection: close' -b "$tmp/door.jar" "${door}api/snapshot")
  done
  curl -s --max-time "${KX_BENCH_CALL_SECONDS:-60}" "${args[@]}" || true
}
for s in "${sets[@]}"; do : >"$tmp/t-${s%%:*}"; done
for _ in $(seq 1 "$rounds"); do
  for s in "${sets[@]}"; do
    IFS=: read -r name count addresses <<<"$s"
    slow=""
    if [ "$count" -gt 0 ]; then
      python3 "$root/bench/slow-clients.py" "$dport" "$count" "$addresses" >"$tmp/slow.out" 2>&1 &
      slow=$!
      wait_for "$tmp/slow.out" ready
      sleep 1
    fi
    round >>"$tmp/t-$name"
    if [ -n "$slow" ]; then kill "$slow"; wait "$slow" 2>/dev/null || true; sleep 0.5; fi
  done
done
p95() { sort -g "$1" | awk '{a[NR]=$1} END {print a[int(NR*0.95+0.999)]}'; }
base="$(median "$tmp/t-none")"; base95="$(p95 "$tmp/t-none")"
for s in "${sets[@]}"; do
  name="${s%%:*}"; IFS=: read -r _ count addresses <<<"$s"
  m="$(median "$tmp/t-$name")"; q="$(p95 "$tmp/t-$name")"
  awk -v n="$name" -v c="$count" -v m="$m" -v q="$q" -v b="$base" -v b95="$base95" -v k="$(wc -l <"$tmp/t-$name")" \
    -v bad="$(awk '$2 != 200' "$tmp/t-$name" | wc -l)" \
    'BEGIN {printf "%-14s %3d slow connections: %d calls (%d not answered 200), median %.0f us (%.2fx), p95 %.0f us (%.2fx)\n", n, c, k, bad, m*1e6, m/b, q*1e6, q/b95}'
done
grep -c "503 connection" "$tmp/door/kxdoor.log" 2>/dev/null | sed 's/^/refused connections in the log: /' || true
