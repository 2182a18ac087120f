#!/usr/bin/env bash
# Builds what the DShowProxy SDK holds (the library, its import libraries and the host tool;
# no tests, benchmarks or samples) and installs the SDK into PREFIX: bin/DShowProxy.dll,
# dsphost.exe and the dsphost launcher, the import libraries, include/dshowproxy/, the
# CMake package with its toolchain files, and the template project. Installs whatever
# Debian packages are missing first.
set -euo pipefail
if [ $# -ne 1 ] || [ -z "$1" ]; then
  echo "usage: bash scripts/sdk.sh PREFIX" >&2
  exit 2
fi
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/build.sh" DShowProxy dsphost DShowProxyMsvcImplib
mkdir -p "$1"
prefix="$(cd "$1" && pwd)"
cmake --install "$root/build" --prefix "$prefix"
cat <<TEXT
DShowProxy SDK installed in $prefix. Build a plug-in from the template:
  cp -r "$prefix/share/dshowproxy/templates/plugin" MyPlugIn && cd MyPlugIn
  cmake -S . -B build -G Ninja -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/DShowProxy/mingw-w64-x86_64.cmake" -DCMAKE_PREFIX_PATH="$prefix"
  cmake --build build
  "$prefix/bin/dsphost" list --plugin build/TemplatePlugIn.dll
(clang-msvc-x86_64.cmake in the same folder builds for the Microsoft ABI; see the README.)
TEXT
