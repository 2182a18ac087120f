#!/usr/bin/env bash
# dsphost edit --screenshot on a virtual display (scripts/screenshot.sh): a PNG of the
# frame with the gain example's editor page, of the frame's size. Bounded in time.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
out="$dir/gain-page.png"
timeout 480 bash "$root/scripts/screenshot.sh" "$out" --plugin ExampleGain.dll \
  --clsid '{F39B0598-6ABA-4103-8054-5BBF8EDD4A8A}' --page 1
[ -s "$out" ] || { echo "no picture written" >&2; exit 1; }
signature="$(od -An -tx1 -N8 "$out" | tr -d ' \n')"
[ "$signature" = "89504e470d0a1a0a" ] || { echo "not a PNG: $signature" >&2; exit 1; }
# IHDR: width and height, big-endian, at bytes 16 and 20.
read -r -a b <<<"$(od -An -tu1 -j16 -N8 "$out" | tr -s ' \n' ' ')"
width=$(( (b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3] ))
height=$(( (b[4] << 24) | (b[5] << 16) | (b[6] << 8) | b[7] ))
echo "picture ${width}x${height}"
if [ "$width" -lt 300 ] || [ "$height" -lt 150 ] || [ "$width" -gt 1024 ] || [ "$height" -gt 768 ]; then
  echo "the picture is not the frame's size" >&2
  exit 1
fi
