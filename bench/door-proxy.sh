#!/usr/bin/env bash
# The front door's cost per call: the same snapshot call N times to a host shell directly and through
# kxdoor to the host it started for the same kind of session, interleaved in rounds, both hosts on one
# kxservice. Loopback only; bounded by N. Prints the medians and their ratio.
#   bench/door-proxy.sh [BUILD_DIR] [N]     (BUILD_DIR: build/release by default, N: 300)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/release}"
n="${2:-300}"
. "$root/bench/door-start.sh"
# One curl per round of 10 calls on a kept-alive connection; the time of each call from curl itself.
round() {
  local url="$1" jar="$2" args=()
  for _ in $(seq 1 10); do args+=(-o /dev/null -w '%{time_total}\n' -b "$jar" "${url}api/snapshot"); done
  curl -sf "${args[@]}"
}
: >"$tmp/t-direct"; : >"$tmp/t-door"
for _ in $(seq 1 $((n / 10))); do
  round "$host" "$tmp/host.jar" >>"$tmp/t-direct"
  round "$door" "$tmp/door.jar" >>"$tmp/t-door"
done
d="$(median "$tmp/t-direct")"; p="$(median "$tmp/t-door")"
awk -v d="$d" -v p="$p" -v n="$n" 'BEGIN {printf "snapshot, %d calls each: direct %.0f us, through the door %.0f us, ratio %.2fx\n", n, d*1e6, p*1e6, p/d}'
