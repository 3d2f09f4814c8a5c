#!/usr/bin/env bash
# Configuring an unchanged tree again must not rewrite any generated file: each rewrite makes the next
# build recompile and relink whatever depends on it (scripts/run.sh configures on every start).
set -euo pipefail
src="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cmake -S "$src" -B "$work/b" -G Ninja -DKX_TESTS=OFF >/dev/null
list() {
  find "$work/b" -type f -not -name 'CMakeCache.txt' -not -name 'compile_commands.json' -not -path '*/CMakeFiles/*' \
    -not -name '*.ninja' -not -name 'cmake_install.cmake' -not -name '.ninja_*' \
    -printf '%p %T@\n' | sort
}
before="$(list)"
sleep 1
cmake -S "$src" -B "$work/b" >/dev/null
after="$(list)"
if [ "$before" != "$after" ]; then
  echo "configuring again rewrote:"
  diff <(echo "$before") <(echo "$after") | grep '^>' | cut -d' ' -f2
  exit 1
fi
echo "no generated file rewritten ($(echo "$before" | wc -l) files)"
