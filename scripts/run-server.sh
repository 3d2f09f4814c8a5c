#!/usr/bin/env bash
# One business service server (kxservice) and two host shells against it, each shell a process with a
# data folder and web port of its own: the maker works in one browser tab, the checker in the other.
# Stop all three with Ctrl+C.
#   scripts/run-server.sh          the server on an SQLite database in the data folder
#   scripts/run-server.sh --pg     the server on a throw-away PostgreSQL cluster (scripts/pg-cluster.sh)
#   scripts/run-server.sh --door   instead of the two shells, the front door kxdoor on port 8080: every
#                                  operator logs in there and gets a host process of his own
# Data folder: $KXSERVER_DATA, else $XDG_DATA_HOME/kxserver, else ~/.local/share/kxserver. Ports:
# $KXSERVICE_PORT (7070) for the server, 8081 and 8082 for the shells, $KXSERVER_PG_PORT (55432) for
# the cluster. The demo operators' password:
# $KXSERVICE_PASSWORD, else one made up and shown once when the demo data is first seeded.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
pg=0
door=0
for arg in "$@"; do
  case "$arg" in
    --pg) pg=1 ;;
    --door) door=1 ;;
    *) echo "run-server.sh: unknown argument $arg (only --pg and --door)" >&2; exit 2 ;;
  esac
done
scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKX_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)"

data="${KXSERVER_DATA:-${XDG_DATA_HOME:-$HOME/.local/share}/kxserver}"
mkdir -p "$data/service" "$data/shell1" "$data/shell2"
chmod 700 "$data"
port="${KXSERVICE_PORT:-7070}"
store="$data/service/kxservice.db"

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT INT TERM

if [ "$pg" = 1 ]; then
  if [ ! -x scripts/pg-cluster.sh ]; then
    echo "run-server.sh: --pg needs scripts/pg-cluster.sh (the PostgreSQL store is not there yet)" >&2
    exit 2
  fi
  # The cluster lives until this script ends; it names its socket folder, port, role and database.
  started="$(scripts/pg-cluster.sh start "$data/pg" "${KXSERVER_PG_PORT:-55432}" | tail -n 1)"
  if [ -f "$data/pg/unavailable" ]; then
    echo "run-server.sh: $(cat "$data/pg/unavailable")" >&2
    exit 1
  fi
  trap 'cleanup; scripts/pg-cluster.sh stop "$data/pg"' EXIT INT TERM
  store="pg:${started#PostgreSQL running: }"
fi

out="$data/service/kxservice.out"
build/release/service/server/kxservice --store "$store" --port "$port" --demo \
  --log "$data/service/kxservice.log" >"$out" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do
  grep -q "业务服务:" "$out" 2>/dev/null && break
  kill -0 "${pids[0]}" 2>/dev/null || { cat "$out" >&2; exit 1; }
  sleep 0.1
done
cat "$out"

if [ "$door" = 1 ]; then
  mkdir -p "$data/door"
  build/release/shell/kxdoor --data "$data/door" --port "${KXDOOR_PORT:-8080}" --service-port "$port" \
    > >(sed -u "s/^/[door] /") 2>&1 &
  pids+=($!)
  wait
  exit 0
fi

for i in 1 2; do
  ini="$data/shell$i/kxhost.ini"
  [ -f "$ini" ] || printf '[Service]\nAddress=127.0.0.1\nPort=%s\n' "$port" >"$ini"
  build/release/shell/kxhost --data "$data/shell$i" --port "808$i" > >(sed -u "s/^/[shell$i] /") 2>&1 &
  pids+=($!)
done
wait
