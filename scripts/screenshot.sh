#!/usr/bin/env bash
# Pictures of a plug-in's property pages: dsphost edit --screenshot on a virtual display.
#   scripts/screenshot.sh OUT.png --plugin PLUGIN.dll --clsid {CLSID} [--page N] ...
# The frame is shown by Wine's normal graphics driver on an Xvfb display, in a prefix of
# its own (build/wineprefix-display); the tests' prefix keeps its null driver. Plug-in
# paths are taken relative to build/bin. Every step is bounded in time.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
[ $# -ge 3 ] || { echo "usage: screenshot.sh OUT.png --plugin DLL --clsid {CLSID} [dsphost edit options]" >&2; exit 2; }
out="$(realpath -m "$1")"; shift
for p in xvfb; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || {
    echo "screenshot.sh: install Debian's xvfb first (apt-get install xvfb)" >&2; exit 2; }
done

wine_bin=""
for w in "${WINE:-}" "$(command -v wine64 || true)" /usr/lib/wine/wine64 "$(command -v wine || true)"; do
  [ -n "$w" ] && [ -x "$w" ] && { wine_bin="$w"; break; }
done
server_bin=""
for s in "${WINESERVER:-}" "$(command -v wineserver || true)" /usr/lib/wine/wineserver64 /usr/lib/wine/wineserver; do
  [ -n "$s" ] && [ -x "$s" ] && { server_bin="$s"; break; }
done
[ -n "$wine_bin" ] && [ -n "$server_bin" ] || { echo "screenshot.sh: no Wine found" >&2; exit 127; }

export WINEPREFIX="$root/build/wineprefix-display"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

display=""
for n in $(seq 90 140); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
done
[ -n "$display" ] || { echo "screenshot.sh: no free X display number" >&2; exit 1; }
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
cleanup() {
  timeout 30 "$server_bin" -k >/dev/null 2>&1 || true
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
export DISPLAY="$display"
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done

if [ ! -f "$WINEPREFIX/.dsp-display-ready" ]; then
  timeout 180 "$wine_bin" wineboot -i >/dev/null 2>&1 || true
  timeout 60 "$server_bin" -w >/dev/null 2>&1 || true
  touch "$WINEPREFIX/.dsp-display-ready"
fi
# This prefix draws through X, whatever a copied setting says.
timeout 60 "$wine_bin" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d x11 /f >/dev/null 2>&1

shot="dsp-screenshot-$$.png"
cd "$root/build/bin"
rc=0
timeout 150 "$wine_bin" ./dsphost.exe edit "$@" --screenshot "$shot" </dev/null || rc=$?
if [ "$rc" -eq 0 ] && [ -f "$shot" ]; then
  mkdir -p "$(dirname "$out")"
  mv "$shot" "$out"
  echo "wrote $out"
else
  rm -f "$shot"
  echo "screenshot.sh: dsphost edit failed (exit $rc)" >&2
  exit "${rc:-1}"
fi
