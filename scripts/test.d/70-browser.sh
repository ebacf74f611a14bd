#!/usr/bin/env bash
# The front end's tests: its pure logic under Node's test runner, then the browser tests, which
# drive Debian's Chromium (playwright-core, no browser download) against the application's test
# server from the dev build. Screenshots are kept in build/dev/e2e/.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
server="$root/build/dev/tests/e2e/vemra_test_server"
[ -x "$server" ] || { echo "browser: $server is not built"; exit 1; }
[ -x /usr/bin/chromium ] || { echo "browser: /usr/bin/chromium is missing (scripts/setup.sh installs it)"; exit 1; }
cd "$root/ui"
node --test test/
cd "$root"
VEMRA_TEST_SERVER="$server" node --test --test-concurrency=1 tests/e2e/
