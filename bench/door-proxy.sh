#!/usr/bin/env bash
# The front door's cost per call: the same snapshot call N times to a host shell directly and through
# kxdoor to the host it started for the same kind of session, interleaved in rounds, both hosts on one
# kxservice. Loopback only; bounded by N. Prints the medians and their ratio.
#   bench/door-proxy.sh [BUILD_DIR] [N]     (BUILD_DIR: build/release by default, N: 300)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/release}"
n="${2:-300}"
tmp="$(mktemp -d)"
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$tmp"' EXIT
export ASAN_OPTIONS=detect_leaks=0 KXSERVICE_PASSWORD=bench-pass
wait_for() { for _ in $(seq 1 600); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done; cat "$1" >&2; exit 1; }
"$build/service/server/kxservice" --port 0 --store "$tmp/service.db" --demo >"$tmp/service.out" 2>&1 & pids+=($!)
wait_for "$tmp/service.out" "业务服务: http"
sport="$(grep -o '业务服务: http://[^ ]*' "$tmp/service.out" | sed 's/.*:\([0-9]*\)\/.*/\1/')"
mkdir -p "$tmp/host"
printf '[Service]\nAddress=127.0.0.1\nPort=%s\n' "$sport" >"$tmp/host/kxhost.ini"
"$build/shell/kxhost" --data "$tmp/host" --port 0 >"$tmp/host.out" 2>&1 & pids+=($!)
"$build/shell/kxdoor" --data "$tmp/door" --port 0 --service-port "$sport" --web-root "$root/web" >"$tmp/door.out" 2>&1 & pids+=($!)
wait_for "$tmp/host.out" "请在浏览器中打开"
wait_for "$tmp/door.out" "请在浏览器中打开"
host="$(grep -o 'http://127[^ ]*' "$tmp/host.out" | head -1)"
door="$(grep -o '请在浏览器中打开 http://[^ ]*' "$tmp/door.out" | sed 's/.* //')"
login() { curl -sf -c "$2" -H 'Content-Type: application/json' -d "{\"code\":\"$3\",\"password\":\"bench-pass\"}" "${1}api/login" >/dev/null; }
login "$host" "$tmp/host.jar" maker
login "$door" "$tmp/door.jar" checker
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
median() { sort -g "$1" | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
d="$(median "$tmp/t-direct")"; p="$(median "$tmp/t-door")"
awk -v d="$d" -v p="$p" -v n="$n" 'BEGIN {printf "snapshot, %d calls each: direct %.0f us, through the door %.0f us, ratio %.2fx\n", n, d*1e6, p*1e6, p/d}'
