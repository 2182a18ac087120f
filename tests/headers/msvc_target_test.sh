#!/usr/bin/env bash
# Compiles MsvcTargetBases.cpp for Microsoft's ABI with clang, freestanding, over the
# MinGW system headers, and fails when the object needs anything from outside but the
# system DLLs' imports, the module's own base address, the pure-call handler every
# abstract interface needs, memset, which compilers call for zeroing in any setting, and
# _fltused, the marker Microsoft's compiler asks for wherever floating point is used (the
# parameter table's values), which a plug-in without a C run time defines itself.
set -euo pipefail
clang="$1" nm="$2" source="$3" include="$4" scratch="$5"
mkdir -p "$scratch"
resource="$("$clang" -print-resource-dir)"
for standard in c++11 c++20; do
  obj="$scratch/bases-$standard.obj"
  "$clang" --target=x86_64-pc-windows-msvc -fgnuc-version=4.2.1 -fms-extensions \
    -ffreestanding -fno-exceptions -fno-rtti -std=$standard -O2 -nostdinc \
    -isystem /usr/x86_64-w64-mingw32/include -isystem "$resource/include" \
    -DUNICODE -D_UNICODE -Wall -Wextra -Wpedantic -Werror -Wno-unused-parameter \
    -I"$include" -c "$source" -o "$obj"
  needed="$("$nm" "$obj" | awk '$1 == "U" { print $2 }' |
    grep -v -x -e '__ImageBase' -e '__imp_GetProcessHeap' -e '__imp_HeapAlloc' \
      -e '__imp_HeapFree' -e '_purecall' -e 'memset' -e '_fltused' || true)"
  if [ -n "$needed" ]; then
    echo "msvc_target_test: FAIL ($standard): the authoring bases need from outside:" >&2
    echo "$needed" >&2
    exit 1
  fi
done
echo "msvc_target_test: PASS"
