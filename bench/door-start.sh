# Sourced by the front door's benchmarks: starts kxservice (demo data), a host shell on it and kxdoor
# in a temporary folder, logs the maker in at the host and the checker in at the door, and removes it
# all on exit. Sets tmp, host, door (their addresses) and the cookie jars $tmp/host.jar, $tmp/door.jar.
#   build: the build tree; pids: an array the caller may add its own processes to.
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
median() { sort -g "$1" | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
