#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under Wine. Ends with ctest's summary.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/build.sh"

# One wineserver for the whole run, started here and stopped here. Wine's own service
# processes are started before ctest with their output on /dev/null: a service started
# by a test would inherit the test's output pipe and keep ctest waiting for it.
wr="$root/scripts/wine-run"
"$wr" --init
"$wr" --server -k >/dev/null 2>&1 || true
"$wr" --server -p
trap '"$wr" --server -k >/dev/null 2>&1 || true' EXIT
"$wr" cmd /c exit </dev/null >/dev/null 2>&1 || true

cd "$root/build"
ctest --output-on-failure -j "$(( $(nproc) < 8 ? $(nproc) : 8 ))" "$@"
