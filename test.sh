#!/usr/bin/env bash
# Sets up, builds and runs every test; then builds the suites once more with AddressSanitizer
# and UndefinedBehaviorSanitizer in build-asan/ and runs them there.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/scripts/deps.sh"
"$here/scripts/build.sh"
cd "$here/build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" --timeout 600
"$here/scripts/build.sh" --sanitize
cd "$here/build-asan"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Leaks inside system libraries, each with its reason: fuzz/lsan.supp.
export LSAN_OPTIONS="suppressions=$here/fuzz/lsan.supp"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" --timeout 900
