#!/usr/bin/env bash
# Sets up, builds and starts Shrinkwell. Arguments go to the program, e.g.
#   ./run.sh /Ini=work.ini /Auto=1 ~/photos/a.jpg
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/scripts/deps.sh"
"$here/scripts/build.sh"
exec "$here/build/bin/shrinkwell" "$@"
