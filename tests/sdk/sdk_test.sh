#!/usr/bin/env bash
# Installs the SDK from a build tree into a scratch prefix, builds the template plug-in
# out of the tree against it and runs it through the installed host tool (--stage build);
# then registers it and runs it through COM (--stage register). Every step is bounded in
# time; the first failure ends the test with its reason.
set -euo pipefail
clang="" lld="" dlltool="" stage=build public=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2" ;; --source) source="$2" ;; --scratch) scratch="$2" ;;
    --cmake) cmake="$2" ;; --cxx) cxx="$2" ;; --clang) clang="$2" ;; --lld-link) lld="$2" ;;
    --dlltool) dlltool="$2" ;; --stage) stage="$2" ;; --public) public="$2" ;;
    *) echo "sdk_test: unknown argument $1" >&2; exit 2 ;;
  esac
  shift 2
done
fail() { echo "sdk_test: FAIL: $*" >&2; exit 1; }
step() { echo "sdk_test: $*"; }
wine_run() { timeout 120 "$source/scripts/wine-run" "$@"; }
winpath() { echo "Z:$1"; }
# has FILE TEXT: FILE holds TEXT, with CMake's line wrapping undone.
has() { tr -s ' \n' '  ' <"$1" | grep -qF -- "$2"; }
prefix="$scratch/prefix"
host="$prefix/bin/dsphost.exe"
dll="$scratch/plugin/build/TemplatePlugIn.dll"

# --stage register: the template built by the build stage, registered in the shared
# prefix (a separate test, so that only this part holds the registry lock).
if [ "$stage" = "register" ]; then
  [ -f "$dll" ] && [ -f "$scratch/in.wav" ] || fail "the build stage left no template plug-in"
  step "register the template plug-in, find it, run it through COM by name, unregister it"
  # A failure after registering takes the template's keys out of the prefix again.
  trap 'wine_run "$host" unregister "$(winpath "$dll")" >/dev/null 2>&1 || true' EXIT
  tclsid='{AE62629D-5675-4EC7-BA37-58B2B3E3A7DE}'
  wine_run "$host" register "$(winpath "$dll")" >"$scratch/register.log" 2>&1 ||
    fail "dsphost register (exit $?): $(cat "$scratch/register.log")"
  grep -q "registered $tclsid Template Attenuator (in-place): class key, TarnwickPlugIns key, filter mapper" \
    "$scratch/register.log" || fail "register: $(cat "$scratch/register.log")"
  wine_run "$host" list >"$scratch/list.log" 2>&1 || fail "dsphost list: $(cat "$scratch/list.log")"
  grep -q "$tclsid \"Template Attenuator\" (TarnwickPlugIns)" "$scratch/list.log" ||
    fail "list does not show the template: $(cat "$scratch/list.log")"
  wine_run "$host" process --name "Template Attenuator" --in "$(winpath "$scratch/in.wav")" \
    --out "$(winpath "$scratch/out-com.wav")" --quiet --timeout 60 >"$scratch/process-com.log" 2>&1 ||
    fail "dsphost process --name (exit $?): $(cat "$scratch/process-com.log")"
  grep -q "processed 44100 frames" "$scratch/process-com.log" || fail "$(cat "$scratch/process-com.log")"
  step "a registered class whose DShowProxy.dll is not beside it: the message names it and the fix"
  mv "$scratch/plugin/build/DShowProxy.dll" "$scratch/DShowProxy.dll.aside"
  set +e
  wine_run "$host" info --name "Template Attenuator" >"$scratch/info-missing.log" 2>&1
  code=$?
  set -e
  mv "$scratch/DShowProxy.dll.aside" "$scratch/plugin/build/DShowProxy.dll"
  [ "$code" -eq 5 ] || fail "info without DShowProxy.dll beside the plug-in: exit $code, not 5: $(cat "$scratch/info-missing.log")"
  grep -q "needs DShowProxy.dll, which is neither beside it nor on the DLL search path. Copy DShowProxy.dll into the plug-in's folder" \
    "$scratch/info-missing.log" || fail "info without DShowProxy.dll: $(cat "$scratch/info-missing.log")"
  wine_run "$host" unregister "$(winpath "$dll")" >"$scratch/unregister.log" 2>&1 ||
    fail "dsphost unregister (exit $?): $(cat "$scratch/unregister.log")"
  trap - EXIT
  step "PASS"
  exit 0
fi

rm -rf "$scratch"
mkdir -p "$scratch"

step "install into $prefix"
"$cmake" --install "$build" --prefix "$prefix" >"$scratch/install.log" || fail "cmake --install"
for f in bin/DShowProxy.dll bin/dsphost.exe bin/dsphost lib/libDShowProxy.dll.a lib/DShowProxy.lib \
         lib/cmake/DShowProxy/DShowProxyConfig.cmake \
         lib/cmake/DShowProxy/DShowProxyConfigVersion.cmake \
         lib/cmake/DShowProxy/DShowProxyPlugin.cmake \
         lib/cmake/DShowProxy/mingw-w64-x86_64.cmake \
         lib/cmake/DShowProxy/clang-msvc-x86_64.cmake \
         share/dshowproxy/templates/plugin/CMakeLists.txt; do
  [ -f "$prefix/$f" ] || fail "the SDK lacks $f"
done

step "the fence: public headers compile alone; internals are out of reach"
inc="$prefix/include/dshowproxy"
for h in "$inc"/*.h; do
  printf '#include "%s"\n' "$(basename "$h")" >"$scratch/alone.cpp"
  "$cxx" -std=c++17 -Wall -Wextra -Wpedantic -Werror -I"$inc" -c "$scratch/alone.cpp" \
    -o "$scratch/alone.o" 2>"$scratch/alone.log" || fail "$(basename "$h") does not compile alone: $(head -3 "$scratch/alone.log")"
done
# On the Microsoft ABI too, as the SDK's toolchain compiles them, under every standard a
# plug-in may use.
if [ -n "$clang" ]; then
  for h in "$inc"/*.h; do
    for std in 11 14 17 20; do
      printf '#include "%s"\n' "$(basename "$h")" >"$scratch/alone-ms.cpp"
      "$clang" --target=x86_64-pc-windows-msvc -fgnuc-version=4.2.1 -fms-extensions -fno-exceptions \
        -fno-rtti -std=c++$std -Wall -Wextra -Werror -isystem "$prefix/lib/cmake/DShowProxy/plugin/include" \
        -isystem /usr/x86_64-w64-mingw32/include -I"$inc" -c "$scratch/alone-ms.cpp" \
        -o "$scratch/alone-ms.obj" 2>"$scratch/alone-ms.log" ||
        fail "$(basename "$h") does not compile alone for the Microsoft ABI under C++$std: $(head -3 "$scratch/alone-ms.log")"
    done
  done
fi
# The public folder holds the public set (--public, space-separated names) and nothing else.
[ -n "$public" ] || fail "no public header set given (--public)"
for name in $public; do
  [ -f "$inc/$name" ] || fail "the SDK lacks the public header $name"
done
for h in "$inc"/*; do
  case " $public " in *" $(basename "$h") "*) ;; *) fail "$(basename "$h") is in the public folder but not in the public set" ;; esac
done
for internal in FactoryRegistry.h FilterSetup.h streams.h transformfilter.h transformoutputpin.h; do
  [ ! -e "$inc/$internal" ] || fail "the internal header $internal is in the public folder"
done
printf '#include "ActiveMovieManager.h"\n#include "FactoryRegistry.h"\n' >"$scratch/internal.cpp"
if "$cxx" -std=c++17 -I"$inc" -c "$scratch/internal.cpp" -o "$scratch/internal.o" 2>/dev/null; then
  fail "a plug-in reaches FactoryRegistry.h through the SDK's include folder"
fi

step "the package's version checks: a newer version asked for, a header of another version"
mkdir -p "$scratch/newer"
printf 'cmake_minimum_required(VERSION 3.20)\nproject(Newer LANGUAGES CXX)\nfind_package(DShowProxy %s CONFIG REQUIRED)\n' \
  99.0 >"$scratch/newer/CMakeLists.txt"
if timeout 120 "$cmake" -S "$scratch/newer" -B "$scratch/newer/build" \
     -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/DShowProxy/mingw-w64-x86_64.cmake" \
     -DCMAKE_PREFIX_PATH="$prefix" >"$scratch/newer.log" 2>&1; then
  fail "find_package(DShowProxy 99.0) succeeded against the installed SDK"
fi
installed="$(sed -n 's/^#define DSHOWPROXY_VERSION_MAJOR \([0-9]*\)$/\1/p' "$inc/ActiveMovieManager.h")"
installed="$installed.$(sed -n 's/^#define DSHOWPROXY_VERSION_MINOR \([0-9]*\)$/\1/p' "$inc/ActiveMovieManager.h")"
# CMake wraps messages: the checks read them with white space folded.
folded() { tr -s ' \n' '  ' <"$1"; }
folded "$scratch/newer.log" | grep -q "99\.0" && folded "$scratch/newer.log" | grep -q "version: $installed" ||
  fail "asking for a newer version does not name both versions: $(cat "$scratch/newer.log")"
cp -r "$prefix" "$scratch/mixed"
sed -i 's/^#define DSHOWPROXY_VERSION_MINOR .*/#define DSHOWPROXY_VERSION_MINOR 999/' \
  "$scratch/mixed/include/dshowproxy/ActiveMovieManager.h"
sed -i 's/^find_package(DShowProxy 99.0/find_package(DShowProxy/' "$scratch/newer/CMakeLists.txt"
if timeout 120 "$cmake" -S "$scratch/newer" -B "$scratch/newer/build-mixed" \
     -DCMAKE_TOOLCHAIN_FILE="$scratch/mixed/lib/cmake/DShowProxy/mingw-w64-x86_64.cmake" \
     -DCMAKE_PREFIX_PATH="$scratch/mixed" >"$scratch/mixed.log" 2>&1; then
  fail "a header of another version than its package was accepted"
fi
folded "$scratch/mixed.log" | grep -q "declares version '0.999': the SDK is mixed from two installs; install it again" ||
  fail "a header of another version is not named as such: $(cat "$scratch/mixed.log")"

# A configuration for the build machine itself is told to use a Windows compiler, in one
# message without list separators.
if timeout 120 "$cmake" -S "$scratch/newer" -B "$scratch/newer/build-host" \
     -DCMAKE_PREFIX_PATH="$prefix" >"$scratch/host.log" 2>&1; then
  fail "the SDK was accepted for a build that makes no Windows DLLs"
fi
folded "$scratch/host.log" | grep -q "plug-ins are Windows DLLs, and this project is configured for .*: configure it with one of the SDK's toolchain files, -DCMAKE_TOOLCHAIN_FILE=" ||
  fail "a configuration for the build machine is not told what to do: $(cat "$scratch/host.log")"
step "a project configured without a Windows toolchain: one clear message naming both toolchain files"
mkdir -p "$scratch/nowin"
printf 'cmake_minimum_required(VERSION 3.20)\nproject(NoWin LANGUAGES NONE)\nfind_package(DShowProxy CONFIG REQUIRED)\n' \
  >"$scratch/nowin/CMakeLists.txt"
if timeout 120 "$cmake" -S "$scratch/nowin" -B "$scratch/nowin/build" -DCMAKE_PREFIX_PATH="$prefix" \
  >"$scratch/nowin.log" 2>&1; then
  fail "a project for $(uname -s) found the SDK"
fi
has "$scratch/nowin.log" "DShowProxy plug-ins are Windows DLLs, and this project is configured for" &&
  has "$scratch/nowin.log" "clang-msvc-x86_64.cmake (clang's Microsoft target with lld-link)" ||
  fail "configured without a toolchain: $(cat "$scratch/nowin.log")"
has "$scratch/nowin.log" "DLLs;" && fail "the message has a stray ';': $(cat "$scratch/nowin.log")"
step "the Microsoft-ABI toolchain without its compiler: the message says what to install"
if timeout 120 "$cmake" -S "$prefix/share/dshowproxy/templates/plugin" -B "$scratch/noclang" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/DShowProxy/clang-msvc-x86_64.cmake" \
  -DDSHOWPROXY_CLANG="$scratch/no-such-clang++" -DCMAKE_PREFIX_PATH="$prefix" >"$scratch/noclang.log" 2>&1; then
  fail "the Microsoft-ABI toolchain configured without clang"
fi
has "$scratch/noclang.log" "no clang++ found" && has "$scratch/noclang.log" "apt-get install clang lld" ||
  fail "the Microsoft-ABI toolchain without clang: $(cat "$scratch/noclang.log")"

step "configure and build the template out of the tree"
cp -r "$prefix/share/dshowproxy/templates/plugin" "$scratch/plugin"
(cd "$scratch/plugin" &&
  timeout 240 "$cmake" -S . -B build -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/DShowProxy/mingw-w64-x86_64.cmake" \
    -DCMAKE_PREFIX_PATH="$prefix" >"$scratch/configure.log" 2>&1 &&
  timeout 240 "$cmake" --build build >"$scratch/build.log" 2>&1) ||
  fail "template build: $(tail -20 "$scratch/configure.log" "$scratch/build.log" 2>/dev/null)"
[ -f "$dll" ] || fail "the template build made no TemplatePlugIn.dll"
[ -f "$scratch/plugin/build/DShowProxy.dll" ] || fail "DShowProxy.dll was not placed beside the plug-in"
grep -qx "CMAKE_BUILD_TYPE:STRING=Release" "$scratch/plugin/build/CMakeCache.txt" ||
  fail "the template's build is not optimised by default: $(grep CMAKE_BUILD_TYPE "$scratch/plugin/build/CMakeCache.txt")"
grep -qx "DShowProxy_DIR:PATH=$prefix/lib/cmake/DShowProxy" "$scratch/plugin/build/CMakeCache.txt" ||
  fail "find_package found another DShowProxy: $(grep DShowProxy_DIR "$scratch/plugin/build/CMakeCache.txt")"
grep -q -e "$source/manager" -e "$source/baseclasses" -e "$source/cmake" "$scratch/plugin/build/build.ninja" &&
  fail "the out-of-tree build uses files of the source tree"

step "run the template plug-in through the installed dsphost"
wine_run "$host" tone --out "$(winpath "$scratch/in.wav")" --seconds 1 >"$scratch/tone.log" 2>&1 ||
  fail "dsphost tone: $(cat "$scratch/tone.log")"
wine_run "$host" process --plugin "$(winpath "$dll")" \
  --clsid '{AE62629D-5675-4EC7-BA37-58B2B3E3A7DE}' --in "$(winpath "$scratch/in.wav")" \
  --out "$(winpath "$scratch/out.wav")" --quiet --timeout 60 >"$scratch/process.log" 2>&1 ||
  fail "dsphost process (exit $?): $(cat "$scratch/process.log")"
grep -q "processed 44100 frames" "$scratch/process.log" || fail "process: $(cat "$scratch/process.log")"
wine_run "$host" stats --in "$(winpath "$scratch/out.wav")" \
  --reference "$(winpath "$scratch/in.wav")" >"$scratch/stats.log" 2>&1 ||
  fail "dsphost stats (exit $?): $(cat "$scratch/stats.log")"
# The template halves every sample: 6.02 dB down.
grep -q "peak -6.02 dB, RMS -6.02 dB" "$scratch/stats.log" ||
  fail "the template's output is not 6 dB down: $(cat "$scratch/stats.log")"
# A float file reaches the plug-in as WAVE_FORMAT_EXTENSIBLE through the platform's parser.
wine_run "$host" tone --out "$(winpath "$scratch/in-float.wav")" --seconds 1 --format float32 \
  >"$scratch/tone-float.log" 2>&1 || fail "dsphost tone --format float32: $(cat "$scratch/tone-float.log")"
wine_run "$host" process --plugin "$(winpath "$dll")" \
  --clsid '{AE62629D-5675-4EC7-BA37-58B2B3E3A7DE}' --in "$(winpath "$scratch/in-float.wav")" \
  --out "$(winpath "$scratch/out-float.wav")" --quiet --timeout 60 >"$scratch/process-float.log" 2>&1 ||
  fail "dsphost process of a float file (exit $?): $(cat "$scratch/process-float.log")"
wine_run "$host" stats --in "$(winpath "$scratch/out-float.wav")" \
  --reference "$(winpath "$scratch/in-float.wav")" >"$scratch/stats-float.log" 2>&1 ||
  fail "dsphost stats (exit $?): $(cat "$scratch/stats-float.log")"
grep -q "32-bit float" "$scratch/stats-float.log" && grep -q "peak -6.02 dB, RMS -6.02 dB" "$scratch/stats-float.log" ||
  fail "the template's float output is not 6 dB down: $(cat "$scratch/stats-float.log")"

step "the SDK's launcher runs dsphost under Wine in a prefix of its own, quietly"
launcher_prefix="$scratch/launcher-prefix"
DSHOWPROXY_WINEPREFIX="$launcher_prefix" timeout 180 "$prefix/bin/dsphost" list --plugin \
  "$dll" >"$scratch/launcher.log" 2>"$scratch/launcher.err" ||
  fail "bin/dsphost list --plugin (exit $?): $(cat "$scratch/launcher.log" "$scratch/launcher.err")"
# The launcher prefix's own server ends by itself once idle; wait for it (wine-run takes
# the prefix from DSP_WINEPREFIX).
DSP_WINEPREFIX="$launcher_prefix" timeout 60 "$source/scripts/wine-run" --server -w >/dev/null 2>&1 || true
grep -q "Template Attenuator" "$scratch/launcher.log" || fail "bin/dsphost: $(cat "$scratch/launcher.log")"
grep -v "making the Wine prefix" "$scratch/launcher.err" | grep -q . &&
  fail "bin/dsphost is not quiet: $(cat "$scratch/launcher.err")"
[ -f "$launcher_prefix/.dshowproxy-ready" ] || fail "bin/dsphost made no prefix of its own"

if [ -n "$clang" ] && [ -n "$lld" ]; then
  step "the template on the Microsoft ABI: clang's Microsoft target and lld-link through the package"
  cp -r "$prefix/share/dshowproxy/templates/plugin" "$scratch/plugin-msvc"
  (cd "$scratch/plugin-msvc" &&
    timeout 240 "$cmake" -S . -B build -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/DShowProxy/clang-msvc-x86_64.cmake" \
      -DCMAKE_PREFIX_PATH="$prefix" >"$scratch/configure-msvc.log" 2>&1 &&
    timeout 240 "$cmake" --build build >"$scratch/build-msvc.log" 2>&1) ||
    fail "Microsoft-ABI template build: $(tail -20 "$scratch/configure-msvc.log" "$scratch/build-msvc.log" 2>/dev/null)"
  msdll="$scratch/plugin-msvc/build/TemplatePlugIn.dll"
  [ -f "$msdll" ] && [ -f "$scratch/plugin-msvc/build/DShowProxy.dll" ] ||
    fail "the Microsoft-ABI build left no TemplatePlugIn.dll with DShowProxy.dll beside it"
  grep -qx "CMAKE_BUILD_TYPE:STRING=Release" "$scratch/plugin-msvc/build/CMakeCache.txt" ||
    fail "the Microsoft-ABI build is not optimised by default"
  wine_run "$host" process --plugin "$(winpath "$msdll")" \
    --clsid '{AE62629D-5675-4EC7-BA37-58B2B3E3A7DE}' --in "$(winpath "$scratch/in.wav")" \
    --out "$(winpath "$scratch/out-msvc.wav")" --quiet --timeout 60 >"$scratch/process-msvc.log" 2>&1 ||
    fail "dsphost process on the Microsoft-ABI template (exit $?): $(cat "$scratch/process-msvc.log")"
  grep -q "processed 44100 frames" "$scratch/process-msvc.log" || fail "$(cat "$scratch/process-msvc.log")"
  wine_run "$host" validate --plugin "$(winpath "$msdll")" \
    --clsid '{AE62629D-5675-4EC7-BA37-58B2B3E3A7DE}' --strictness 10 >"$scratch/validate-msvc.log" 2>&1 ||
    fail "dsphost validate on the Microsoft-ABI template (exit $?): $(cat "$scratch/validate-msvc.log")"
fi

# The guides' plug-ins (docs/examples), as an author builds them from the pages: out of
# the tree against the installed SDK with each toolchain, then run and validated at
# strictness 10. The validations run side by side.
toolchains="mingw-w64-x86_64"
[ -n "$clang" ] && [ -n "$lld" ] && toolchains="$toolchains clang-msvc-x86_64"
# folder:target:class:output frames for the 1 s tone (the echo adds its 250 ms tail)
guides="dcblocker:DcBlocker:{09CFF23B-65B7-4A0F-A7FB-0BF062578CD3}:44100
downmix:Downmix:{525BA135-3C9A-413A-B6C3-8E4AC8DF6E71}:44100
echo:Echo:{461D7557-CC4E-45A3-B8E3-A07060B1E0EB}:55125"
pids=()
for toolchain in $toolchains; do
  for guide in $guides; do
    IFS=: read -r folder target clsid frames <<<"$guide"
    work="$scratch/guides/$toolchain/$folder"
    step "the guide's $target built with $toolchain"
    mkdir -p "$(dirname "$work")"
    cp -r "$source/docs/examples/$folder" "$work"
    (cd "$work" &&
      timeout 240 "$cmake" -S . -B build -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/DShowProxy/$toolchain.cmake" \
        -DCMAKE_PREFIX_PATH="$prefix" >configure.log 2>&1 &&
      timeout 240 "$cmake" --build build >build.log 2>&1) ||
      fail "$target with $toolchain: $(tail -20 "$work/configure.log" "$work/build.log" 2>/dev/null)"
    [ -f "$work/build/$target.dll" ] && [ -f "$work/build/DShowProxy.dll" ] ||
      fail "$target with $toolchain: no $target.dll with DShowProxy.dll beside it"
    wine_run "$host" process --plugin "$(winpath "$work/build/$target.dll")" --clsid "$clsid" \
      --in "$(winpath "$scratch/in.wav")" --out "$(winpath "$work/out.wav")" --quiet \
      --timeout 60 >"$work/process.log" 2>&1 ||
      fail "dsphost process on $target ($toolchain, exit $?): $(cat "$work/process.log")"
    grep -q "processed $frames frames" "$work/process.log" ||
      fail "$target ($toolchain) did not make $frames frames: $(cat "$work/process.log")"
    (wine_run "$host" validate --plugin "$(winpath "$work/build/$target.dll")" --clsid "$clsid" \
      --strictness 10 >"$work/validate.log" 2>&1; echo $? >"$work/validate.rc") &
    pids+=($!)
  done
done
wait "${pids[@]}"
for toolchain in $toolchains; do
  for guide in $guides; do
    IFS=: read -r folder target clsid frames <<<"$guide"
    work="$scratch/guides/$toolchain/$folder"
    [ "$(cat "$work/validate.rc")" = 0 ] ||
      fail "dsphost validate --strictness 10 on $target ($toolchain): $(grep -v '^PASS' "$work/validate.log")"
  done
done
# The downmix makes mono of the stereo tone at the tone's level; the echo adds 250 ms.
wine_run "$host" stats --in "$(winpath "$scratch/guides/mingw-w64-x86_64/downmix/out.wav")" \
  >"$scratch/guides/downmix-stats.log" 2>&1 || fail "stats of the downmix: $(cat "$scratch/guides/downmix-stats.log")"
grep -q "1 channel" "$scratch/guides/downmix-stats.log" ||
  fail "the downmix's output is not mono: $(cat "$scratch/guides/downmix-stats.log")"

if [ -n "$clang" ] && [ -n "$lld" ] && [ -n "$dlltool" ]; then
  # The Microsoft-ABI test plug-ins of the manager suite, in-place and asynchronous (the
  # latter binds to CAsyncOutput's decorated names), linked against the shipped .lib.
  ms="$scratch/msvc"
  mkdir -p "$ms"
  cp "$prefix/bin/DShowProxy.dll" "$ms/"
  timeout 60 "$dlltool" -m i386:x86-64 -d "$source/tests/manager/msvc/Kernel32Msvc.def" \
    -l "$ms/kernel32.lib" || fail "llvm-dlltool cannot make kernel32.lib"
  for plugin in MsvcPlugIn:MsvcPlugInEntry MsvcAsyncPlugIn:MsvcAsyncPlugInEntry; do
    name="${plugin%%:*}"
    entry="${plugin##*:}"
    [ -f "$source/tests/manager/msvc/$name.cpp" ] || continue
    step "a Microsoft-ABI plug-in ($name) linked against the installed DShowProxy.lib"
    timeout 120 "$clang" --target=x86_64-pc-windows-msvc -fms-extensions -std=c++20 -O2 \
      -nostdinc -ffreestanding -fno-exceptions -fno-rtti -fno-stack-protector \
      -c "$source/tests/manager/msvc/$name.cpp" -o "$ms/$name.obj" ||
      fail "clang cannot compile $name"
    timeout 120 "$lld" /dll /nodefaultlib /entry:"$entry" /out:"$ms/$name.dll" \
      "$ms/$name.obj" "$prefix/lib/DShowProxy.lib" "$ms/kernel32.lib" >"$ms/link.log" 2>&1 ||
      fail "lld-link of $name against the installed DShowProxy.lib: $(cat "$ms/link.log")"
    wine_run "$host" list --plugin "$(winpath "$ms/$name.dll")" >"$ms/list.log" 2>&1 ||
      fail "dsphost list --plugin $name: $(cat "$ms/list.log")"
    clsid="$(head -c 38 "$ms/list.log")"
    wine_run "$host" process --plugin "$(winpath "$ms/$name.dll")" --clsid "$clsid" \
      --in "$(winpath "$scratch/in.wav")" --out "$(winpath "$ms/$name.wav")" --quiet \
      --timeout 60 >"$ms/process.log" 2>&1 ||
      fail "dsphost process on $name: $(cat "$ms/process.log")"
    grep -q "processed 44100 frames" "$ms/process.log" || fail "$name: $(cat "$ms/process.log")"
  done
fi
step "PASS"
