#!/usr/bin/env bash
# Builds DShowProxy and installs its SDK into PREFIX: bin/DShowProxy.dll and dsphost.exe,
# the import libraries, include/dshowproxy/, the CMake package and the template project.
# Installs whatever Debian packages are missing first.
set -euo pipefail
if [ $# -ne 1 ] || [ -z "$1" ]; then
  echo "usage: bash scripts/sdk.sh PREFIX" >&2
  exit 2
fi
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/build.sh"
mkdir -p "$1"
prefix="$(cd "$1" && pwd)"
cmake --install "$root/build" --prefix "$prefix"
cat <<TEXT
DShowProxy SDK installed in $prefix. Build a plug-in from the template:
  cp -r "$prefix/share/dshowproxy/templates/plugin" MyPlugIn && cd MyPlugIn
  cmake -S . -B build -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/DShowProxy/mingw-w64-x86_64.cmake" -DCMAKE_PREFIX_PATH="$prefix"
  cmake --build build
TEXT
