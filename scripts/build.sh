#!/usr/bin/env bash
# Configures (once) and builds into build/, binaries in build/bin/: everything, or only the
# targets named (bash scripts/build.sh [TARGET...]).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/deps.sh"
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
if [ ! -f "$root/build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$root/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DDSP_WERROR=$werror
fi
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$root/build" -j "$(nproc)" "${targets[@]}"
