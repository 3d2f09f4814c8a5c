#!/usr/bin/env bash
# The main job: builds the host shell (optimised) if needed and starts it on its embedded database.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKX_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)"
if [ ! -x build/release/shell/kxhost ]; then
  echo "The host shell is not built yet: only the platform libraries exist so far (run scripts/test.sh)."
  exit 0
fi
exec build/release/shell/kxhost "$@"
