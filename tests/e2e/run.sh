#!/usr/bin/env bash
# Browser tests of the web front end: headless Debian Chromium driven by playwright-core, against the
# demo server of the sanitizer test build (build/test). Builds nothing; screenshots land in
# build/e2e-artifacts/.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
"$root/scripts/deps.sh"
export KXWEB_DEMO="${KXWEB_DEMO:-$root/build/test/shell/web/kxweb_demo}"
if [ ! -x "$KXWEB_DEMO" ]; then
  echo "run.sh: $KXWEB_DEMO is missing; build the test tree first (scripts/test.sh)" >&2
  exit 1
fi
cd "$here"
[ -d node_modules/playwright-core ] || npm ci --no-audit --no-fund
export KX_E2E_ARTIFACTS="${KX_E2E_ARTIFACTS:-$root/build/e2e-artifacts}"
mkdir -p "$KX_E2E_ARTIFACTS"
exec node --test --test-concurrency=1 screens.test.mjs listframe.test.mjs accrual.test.mjs sessions.test.mjs files.test.mjs formula.test.mjs tdformula.test.mjs entry.test.mjs admin.test.mjs operators.test.mjs browser.test.mjs todo.test.mjs history.test.mjs workday.test.mjs desktop.test.mjs service.test.mjs killedsave.test.mjs linkcut.test.mjs door.test.mjs allscreens.test.mjs redraw.test.mjs
