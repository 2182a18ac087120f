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

# Sound: every test program run through wine-run gets a sound server of its own, started
# before it and stopped after it by wine-run (scripts/audio-server), so suites that play
# never hear each other and none is left running.
cd "$root/build"
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
if ctest --output-on-failure -j "$jobs" "$@"; then
  exit 0
fi
# Suites that failed are run once more, alone, so that a failure caused by another suite
# running beside it on the shared machine is told apart from one that repeats. Both runs'
# output stays above; a suite that fails twice fails the run.
failed="$(cat Testing/Temporary/LastTestsFailed.log 2>/dev/null | cut -d: -f2 | tr '\n' ' ')"
echo
echo "== These suites failed with others running beside them; running them once more, alone: $failed"
if ctest --rerun-failed --output-on-failure -j 1 "$@"; then
  echo "== INTERMITTENT: $failed failed beside other suites and passed alone; see the first run's output above."
  exit 0
fi
exit 1
