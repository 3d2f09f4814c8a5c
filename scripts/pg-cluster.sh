#!/usr/bin/env bash
# A throw-away PostgreSQL cluster from Debian's packages, for the tests.
#   scripts/pg-cluster.sh start DIR PORT   makes a cluster in DIR and starts it: a Unix socket in DIR and
#                                          127.0.0.1:PORT, trust for the local user's role only
#   scripts/pg-cluster.sh restart DIR      restarts it (the fault tests)
#   scripts/pg-cluster.sh stop DIR         stops it and removes DIR
# Run as root, the server runs as the system user postgres (the role is then "postgres"); otherwise as
# the calling user, under a role of the same name. Without the PostgreSQL binaries, start fails when
# KX_REQUIRE_PG=1 (CI) and otherwise leaves DIR/unavailable with the reason, so the tests skip.
set -euo pipefail

usage() {
  echo "usage: $0 start DIR PORT | restart DIR | stop DIR" >&2
  exit 2
}
[ $# -ge 2 ] || usage
cmd="$1"
dir="$(realpath -m -- "$2")"
[ -n "$dir" ] && [ "$dir" != "/" ] || usage

bin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)"
if [ "$(id -u)" -eq 0 ]; then
  owner=postgres
  as_owner() { (cd "$dir" && runuser -u postgres -- "$@"); }
else
  owner="$(id -un)"
  as_owner() { (cd "$dir" && "$@"); }
fi

stop_server() {
  if [ -n "$bin" ] && [ -f "$dir/data/postmaster.pid" ]; then
    as_owner "$bin/pg_ctl" -D "$dir/data" -m immediate -w -t 60 stop >/dev/null 2>&1 || true
  fi
}

case "$cmd" in
  start)
    [ $# -eq 3 ] || usage
    port="$3"
    [[ "$port" =~ ^[0-9]+$ ]] && [ "$port" -gt 0 ] && [ "$port" -lt 65536 ] || { echo "bad port: $port" >&2; exit 2; }
    if [ -z "$bin" ] || [ ! -x "$bin/initdb" ] || [ ! -x "$bin/pg_ctl" ]; then
      reason="PostgreSQL binaries not found (/usr/lib/postgresql/*/bin/initdb); scripts/deps.sh installs them"
      if [ "${KX_REQUIRE_PG:-0}" = 1 ]; then
        echo "error: $reason" >&2
        exit 1
      fi
      mkdir -p "$dir"
      echo "$reason" >"$dir/unavailable"
      echo "PostgreSQL variants skipped: $reason"
      exit 0
    fi
    if [ "$owner" = postgres ] && ! id postgres >/dev/null 2>&1; then
      echo "error: running as root needs the system user postgres (from the postgresql package)" >&2
      exit 1
    fi
    stop_server
    rm -rf "$dir"
    mkdir -p "$dir"
    chmod 700 "$dir"
    [ "$owner" = postgres ] && chown postgres: "$dir"
    # Chinese collation by default, as a database of a Chinese firm would have it: the service's own
    # columns sort by their bytes whatever the database's default is, and the tests see that they do.
    if ! as_owner "$bin/initdb" -D "$dir/data" -U "$owner" -E UTF8 --locale=C.UTF-8 --locale-provider=icu \
        --icu-locale=zh-CN --auth=reject >"$dir/initdb.log" 2>&1; then
      rm -rf "$dir/data"
      as_owner "$bin/initdb" -D "$dir/data" -U "$owner" -E UTF8 --locale=C.UTF-8 --auth=reject >"$dir/initdb.log" 2>&1 ||
        { cat "$dir/initdb.log" >&2; exit 1; }
    fi
    as_owner sh -c "cat >'$dir/data/pg_hba.conf'" <<HBA
local all $owner trust
host all $owner 127.0.0.1/32 trust
HBA
    as_owner sh -c "cat >>'$dir/data/postgresql.conf'" <<CONF
listen_addresses = '127.0.0.1'
port = $port
unix_socket_directories = '$dir'
unix_socket_permissions = 0700
max_connections = 300
fsync = off
synchronous_commit = off
full_page_writes = off
max_locks_per_transaction = 256
CONF
    if ! as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start >/dev/null; then
      cat "$dir/server.log" >&2 || true
      exit 1
    fi
    echo "PostgreSQL running: host=$dir port=$port user=$owner dbname=postgres"
    ;;
  restart)
    [ -f "$dir/data/postmaster.pid" ] || { echo "error: no cluster running in $dir" >&2; exit 1; }
    as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -m fast -w -t 60 restart >/dev/null
    ;;
  stop)
    stop_server
    rm -rf "$dir"
    ;;
  *) usage ;;
esac
