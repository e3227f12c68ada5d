#!/usr/bin/env bash
# Installs the pinned playwright-core of tests/studio into a folder of the build tree
# (npm ci from the lock file), unless the same lock is installed there already.
# Usage: install.sh SOURCE_DIR DEST_DIR
set -euo pipefail
src="$1"
dest="$2"
command -v node >/dev/null || { echo "studio tests: node is missing (scripts/setup.sh installs it)" >&2; exit 1; }
[ -x /usr/bin/chromium ] || { echo "studio tests: /usr/bin/chromium is missing (scripts/setup.sh installs it)" >&2; exit 1; }
mkdir -p "$dest"
if cmp -s "$src/package-lock.json" "$dest/installed-lock.json" && [ -d "$dest/node_modules/playwright-core" ]; then
  echo "studio tests: playwright-core already installed in $dest"
  exit 0
fi
cp "$src/package.json" "$src/package-lock.json" "$dest/"
(cd "$dest" && npm ci --no-audit --no-fund)
cp "$src/package-lock.json" "$dest/installed-lock.json"
