#!/usr/bin/env bash
# dsphost list with a plug-in registered, its stderr read as the shell sees it: the
# platform's audio driver writes its complaints to the process's own stderr, below the
# handles a Windows parent can capture, so only a test from outside Wine sees them.
# Usage: list_stderr_test.sh BIN_DIR (the folder of dsphost.exe and hostcmd_plugin.dll).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
bin="$1"
wr="$root/scripts/wine-run"
dir="$(mktemp -d)"
cd "$bin"
cleanup() {
  "$wr" ./dsphost.exe unregister hostcmd_plugin.dll >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap cleanup EXIT

"$wr" ./dsphost.exe register hostcmd_plugin.dll >"$dir/register.out" 2>&1 ||
  { cat "$dir/register.out"; echo "register failed" >&2; exit 1; }
rc=0
"$wr" ./dsphost.exe list >"$dir/list.out" 2>"$dir/list.err" </dev/null || rc=$?
[ "$rc" -eq 0 ] || { cat "$dir/list.out" "$dir/list.err"; echo "list exited $rc" >&2; exit 1; }
grep -q '"Host Command Filter" (TarnwickPlugIns)' "$dir/list.out" ||
  { cat "$dir/list.out"; echo "list does not show the registered plug-in" >&2; exit 1; }
if [ -s "$dir/list.err" ]; then
  echo "list wrote to stderr:" >&2
  cat "$dir/list.err" >&2
  exit 1
fi
echo "list: $(grep -c '^{' "$dir/list.out") registered plug-ins shown, stderr empty"
