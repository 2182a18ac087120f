#!/usr/bin/env bash
# dsphost: runs the SDK's dsphost.exe (beside this script) under Wine, in a Wine prefix of
# the SDK's own that is made on first use: no automatic debugger (a crashing plug-in ends
# the run with its exception code instead of waiting), no runtime messages (WINEDEBUG=-all
# unless WINEDEBUG is set), and the null graphics driver, so pages and dialogs work without
# a display. DSHOWPROXY_DISPLAY=1 keeps $DISPLAY and uses a prefix on Wine's normal driver
# (for dsphost edit on a screen). DSHOWPROXY_WINEPREFIX names another prefix; WINE another
# loader. Paths may be given as Unix paths relative to the current folder or absolute.
set -euo pipefail
here="$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")" && pwd)"
host="$here/dsphost.exe"
[ -f "$host" ] || { echo "dsphost: $host is missing" >&2; exit 127; }

find_first() {
  local p
  for p in "$@"; do
    [ -n "$p" ] && [ -x "$p" ] && { echo "$p"; return 0; }
  done
  return 1
}
# Debian's wine64 puts its loader outside PATH.
wine="$(find_first "${WINE:-}" "$(command -v wine64 || true)" /usr/lib/wine/wine64 \
  "$(command -v wine || true)")" ||
  { echo "dsphost: no Wine loader found: install wine64 (apt-get install wine64), or name it in WINE" >&2; exit 127; }
server="$(find_first "${WINESERVER:-}" "$(command -v wineserver || true)" \
  /usr/lib/wine/wineserver64 /usr/lib/wine/wineserver)" || server=wineserver

data="${XDG_DATA_HOME:-$HOME/.local/share}/dshowproxy"
if [ "${DSHOWPROXY_DISPLAY:-0}" = "1" ] && [ -n "${DISPLAY:-}" ]; then
  export WINEPREFIX="${DSHOWPROXY_WINEPREFIX:-$data/wineprefix-display}"
  graphics=""
else
  export WINEPREFIX="${DSHOWPROXY_WINEPREFIX:-$data/wineprefix}"
  graphics=null
  unset DISPLAY WAYLAND_DISPLAY
fi
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

if [ ! -f "$WINEPREFIX/.dshowproxy-ready" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.dshowproxy-ready" ]; then
      echo "dsphost: making the Wine prefix $WINEPREFIX (once)" >&2
      "$wine" wineboot -i >/dev/null 2>&1 || true
      if [ -n "$graphics" ]; then
        "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d "$graphics" /f >/dev/null 2>&1
      fi
      # An empty debugger: none is started for an unhandled exception.
      "$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
        /v Debugger /d '' /f >/dev/null 2>&1
      # Programs started by wineboot keep the old driver: the next one starts afresh.
      "$server" -k >/dev/null 2>&1 || true
      "$server" -w >/dev/null 2>&1 || true
      touch "$WINEPREFIX/.dshowproxy-ready"
    fi
  ) 9>"$WINEPREFIX.lock"
fi
exec "$wine" "$host" "$@"
