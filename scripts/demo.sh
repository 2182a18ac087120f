#!/usr/bin/env bash
# The main job: builds everything, writes a test tone, runs it through the sample gain,
# synth, converter and block processor plug-ins with dsphost, and shows formats, frames,
# load, file sizes, levels and THD+N; then plays the tone live through the gain and the
# converter on the platform's audio renderer, on a private silent device whose output is
# recorded, and measures the recordings. Everything it writes stays in build/demo.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/build.sh"

wr="$root/scripts/wine-run"
bin="$root/build/bin"
gain_clsid='{F39B0598-6ABA-4103-8054-5BBF8EDD4A8A}'
synth_clsid='{225FAC00-FBFD-478B-BF04-DCEB1BA25799}'
converter_clsid='{153A0AC6-C598-4AEA-A5C1-4C1515EE1A35}'
block_clsid='{04568E0F-7F82-40E8-AE1B-921C9C5E6ACD}'

"$wr" --init
# Wine's service processes start here with their output on /dev/null: one started by a
# later command would inherit its output pipe and keep a reader of this script waiting.
"$wr" cmd /c exit </dev/null >/dev/null 2>&1 || true

work="$root/build/demo"
rm -rf "$work"
mkdir -p "$work"
# The Windows name of a file here: Wine maps the Unix root to drive Z:.
win() { local p="$1"; printf 'Z:%s' "${p//\//\\}"; }
dsphost() { timeout 300 "$wr" "$bin/dsphost.exe" "$@"; }
step() { printf '\n== %s\n' "$*"; }

step "A two-second stereo test tone (1 kHz at -6 dBFS, 16-bit, 44.1 kHz)"
dsphost tone --out "$(win "$work/tone.wav")" --seconds 2 --rate 44100 --channels 2 \
  --frequency 1000 --level-db -6

step "Through the gain plug-in at -6 dB, its state saved"
dsphost process --plugin "$(win "$bin/ExampleGain.dll")" --clsid "$gain_clsid" \
  --in "$(win "$work/tone.wav")" --out "$(win "$work/gain.wav")" --set Gain=-6 \
  --save-state "$(win "$work/gain.state")"

step "The saved state loaded into a new gain filter"
dsphost process --plugin "$(win "$bin/ExampleGain.dll")" --clsid "$gain_clsid" \
  --in "$(win "$work/tone.wav")" --out "$(win "$work/gain-again.wav")" \
  --load-state "$(win "$work/gain.state")" --quiet
if cmp -s "$work/gain.wav" "$work/gain-again.wav"; then
  echo "the output is identical to the first gain run's"
else
  echo "the output differs from the first gain run's" >&2
  exit 1
fi

step "Through the sine synth plug-in (adds 440 Hz at -12 dBFS to its input)"
dsphost process --plugin "$(win "$bin/ExampleSynth.dll")" --clsid "$synth_clsid" \
  --in "$(win "$work/tone.wav")" --out "$(win "$work/synth.wav")"

step "Through the converter (buffer-to-buffer): 44.1 kHz 16-bit stereo to 48 kHz float mono"
dsphost process --plugin "$(win "$bin/ExampleConverter.dll")" --clsid "$converter_clsid" \
  --in "$(win "$work/tone.wav")" --out "$(win "$work/converted.wav")" --format 48000:1:float \
  --quiet

step "And back to 44.1 kHz (float mono), for the round trip's level and THD+N"
dsphost process --plugin "$(win "$bin/ExampleConverter.dll")" --clsid "$converter_clsid" \
  --in "$(win "$work/converted.wav")" --out "$(win "$work/round-trip.wav")" \
  --format 44100:1:float --quiet

step "Through the block processor (asynchronous: half the rate, 1024-frame blocks from its own thread)"
dsphost process --plugin "$(win "$bin/ExampleBlockProcessor.dll")" --clsid "$block_clsid" \
  --in "$(win "$work/tone.wav")" --out "$(win "$work/blocks.wav")" --quiet

step "Files"
for f in tone.wav gain.wav synth.wav gain.state converted.wav round-trip.wav blocks.wav; do
  printf '%-15s %8d bytes\n' "$f" "$(stat -c %s "$work/$f")"
done

step "Levels"
dsphost stats --in "$(win "$work/tone.wav")"
dsphost stats --in "$(win "$work/gain.wav")" --reference "$(win "$work/tone.wav")"
dsphost stats --in "$(win "$work/synth.wav")" --reference "$(win "$work/tone.wav")"

step "Levels and THD+N of the 1 kHz tone, converted and through the block processor"
dsphost stats --in "$(win "$work/tone.wav")" --fundamental 1000
dsphost stats --in "$(win "$work/converted.wav")" --reference "$(win "$work/tone.wav")" \
  --fundamental 1000
dsphost stats --in "$(win "$work/round-trip.wav")" --reference "$(win "$work/tone.wav")" \
  --fundamental 1000
dsphost stats --in "$(win "$work/blocks.wav")" --reference "$(win "$work/tone.wav")" \
  --fundamental 1000

step "Heard live: the tone through the gain at -6 dB, then through the converter, on the platform's audio renderer (recorded from a headless device)"
DSP_AUDIO="capture:$work/live-gain.wav" dsphost play --plugin "$(win "$bin/ExampleGain.dll")" \
  --clsid "$gain_clsid" --in "$(win "$work/tone.wav")" --set Gain=-6 --quiet
DSP_AUDIO="capture:$work/live-converter.wav" dsphost play \
  --plugin "$(win "$bin/ExampleConverter.dll")" --clsid "$converter_clsid" \
  --in "$(win "$work/tone.wav")" --quiet

step "What the recordings hold (silence before and after the tone included; the tone's peak is -12 dBFS through the gain, -6 dBFS through the converter)"
dsphost stats --in "$(win "$work/live-gain.wav")"
dsphost stats --in "$(win "$work/live-converter.wav")"

printf '\nDone. Everything written is in %s\n' "$work"
