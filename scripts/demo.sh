#!/usr/bin/env bash
# The main job: builds, then shows the platform runtime our filters run on.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/build.sh"
"$root/scripts/wine-run" "$root/build/bin/runtime_test.exe" --gtest_brief=0
