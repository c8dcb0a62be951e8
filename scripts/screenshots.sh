#!/usr/bin/env bash
# Renders the windows into docs/screenshots (needs a build; uses Xvfb when present).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
if command -v xvfb-run >/dev/null; then
  xvfb-run -a build/bin/screenshots docs/screenshots
else
  QT_QPA_PLATFORM=offscreen build/bin/screenshots docs/screenshots
fi
