#!/usr/bin/env bash
# dsphost play's keys pressed as a person presses them: the program runs in a terminal
# (a pane of a tmux server of this test's own), the keys are sent to the pane while the
# status line shows the position, and the private sound device's recording shows what
# they did: space pauses and runs again (a silence in the sound), right seeks forwards
# and left backwards (a tone heard less, then again), q quits before the end.
# Usage: play_keys_test.sh BIN_DIR (the folder of dsphost.exe and ExampleGain.dll).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
bin="$1"
wr="$root/scripts/wine-run"
command -v tmux >/dev/null || { echo "tmux is not installed (scripts/deps.sh)" >&2; exit 1; }
command -v python3 >/dev/null || { echo "python3 is not installed" >&2; exit 1; }
dir="$(mktemp -d "${TMPDIR:-/tmp}/play_keys.XXXXXX")"
sock="$dir/tmux.sock"
tm() { tmux -S "$sock" "$@"; }
cleanup() {
  tm kill-server >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap cleanup EXIT
fail() {
  echo "play_keys_test: $*" >&2
  echo "--- pane:" >&2; tm capture-pane -p -t keys 2>/dev/null >&2 || true
  echo "--- stdout:" >&2; cat "$dir/play.out" >&2 2>/dev/null || true
  exit 1
}

# Twelve seconds: 500 Hz for four, 1000 Hz for four, 1500 Hz for four.
python3 - "$dir/tones.wav" <<'EOF'
import math, struct, sys, wave
rate = 44100
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(2); w.setsampwidth(2); w.setframerate(rate)
    frames = bytearray()
    for f in (500.0, 1000.0, 1500.0):
        for n in range(4 * rate):
            s = int(16384 * math.sin(2 * math.pi * f * n / rate))
            frames += struct.pack("<hh", s, s)
    w.writeframes(bytes(frames))
EOF

gain_clsid='{F39B0598-6ABA-4103-8054-5BBF8EDD4A8A}'
win_in="Z:${dir//\//\\}\\tones.wav"
# stdin and stderr (the status line) are the pane's terminal; stdout goes to a file.
tm -f /dev/null new-session -d -s keys -x 160 -y 20 \
  "cd '$bin' && DSP_AUDIO='capture:$dir/capture.wav' DSP_AUDIO_TAIL=0.5 '$wr' ./dsphost.exe play \
   --plugin ExampleGain.dll --clsid '$gain_clsid' --in '$win_in' --timeout 60 \
   >'$dir/play.out'; echo \$? >'$dir/rc'; sleep 600"

# The position the status line shows now, or nothing before it is drawn.
position() {
  tm capture-pane -p -t keys 2>/dev/null |
    sed -n 's/^ *\([0-9][0-9]*\.[0-9][0-9]\) \/ 12\.00 s.*/\1/p' | tail -1
}
# Waits (at most 30 s) until the status line shows a position of at least $1 and at
# most $2 seconds.
wait_position() {
  local p
  for _ in $(seq 300); do
    [ -f "$dir/rc" ] && fail "dsphost ended while waiting for position $1"
    p="$(position)"
    if [ -n "$p" ] && awk -v p="$p" -v lo="$1" -v hi="$2" 'BEGIN { exit !(p >= lo && p <= hi) }'; then
      return 0
    fi
    sleep 0.1
  done
  fail "the status line never showed a position from $1 to $2 s (last: '${p:-none}')"
}
# The pane is a terminal to the program only if keys reach it: the first status line
# proves the program runs; the pause proves the keys are read.
wait_position 1.0 3.0
tm send-keys -t keys Space
sleep 1.5
tm send-keys -t keys Space
wait_position 2.0 3.0
tm send-keys -t keys Right   # 5 s on, to 7 or 8 s: the end of 1000 Hz
wait_position 9.0 10.5
tm send-keys -t keys Left    # 5 s back, to 4 to 5.5 s: 1000 Hz again
wait_position 7.0 7.9     # q before 1500 Hz comes again
tm send-keys -t keys q
for _ in $(seq 150); do
  [ -f "$dir/rc" ] && break
  sleep 0.1
done
[ -f "$dir/rc" ] || fail "dsphost did not end within 15 s of q"
rc="$(cat "$dir/rc")"
[ "$rc" -eq 0 ] || fail "dsphost play exited $rc"
grep -q '^paused at' "$dir/play.out" || fail "space did not pause"
grep -q '^running at' "$dir/play.out" || fail "space did not run again"

# What was heard: the tones in order, in 10 ms blocks whose zero crossings give their
# frequency, and the longest silence inside the sound.
python3 - "$dir/capture.wav" <<'EOF'
import struct, sys, wave
with wave.open(sys.argv[1], "rb") as w:
    rate, data = w.getframerate(), w.readframes(w.getnframes())
left = [v[0] / 32768.0 for v in struct.iter_unpack("<hh", data[: len(data) // 4 * 4])]
block = rate // 100
labels = []  # per block: 500, 1000, 1500, 0 for silence, -1 for anything else
for i in range(0, len(left) - block, block):
    part = left[i : i + block]
    if max(abs(x) for x in part) <= 0.01:
        labels.append(0)
        continue
    hz = sum((a < 0) != (b < 0) for a, b in zip(part, part[1:])) / 2 / (block / rate)
    labels.append(next((f for f in (500, 1000, 1500) if abs(hz - f) < f / 5), -1))
sound = [i for i, f in enumerate(labels) if f != 0]
if not sound:
    sys.exit("nothing was heard")
inside = labels[sound[0] : sound[-1] + 1]
longest = gap = 0
for f in inside:
    gap = gap + 1 if f == 0 else 0
    longest = max(longest, gap)
# Runs of one tone, silence inside a run counted with it; a tone change's straddling
# blocks (under 0.1 s) are no run of their own.
runs = []
for f in inside:
    if f <= 0:
        continue
    if runs and runs[-1][0] == f:
        runs[-1][1] += 1
    else:
        runs.append([f, 1])
runs = [(f, n / 100) for f, n in runs if n >= 10]
merged = []
for f, s in runs:
    if merged and merged[-1][0] == f:
        merged[-1] = (f, merged[-1][1] + s)
    else:
        merged.append((f, s))
print("heard: " + ", ".join("%d Hz %.2f s" % r for r in merged) +
      "; longest silence %.2f s" % (longest / 100))
# Each key is sent when the status line shows a position in its window (polled every
# 0.1 s; the program polls every 50 ms), and a seek loses what the renderer held (about
# 0.3 s): the order of the tones, the pause's silence and q's end are what is certain.
errors = []
if [f for f, _ in merged] != [500, 1000, 1500, 1000]:
    errors.append("tones heard in the order %s, not 500 (paused), right to the end of "
                  "1000, 1500, left back to 1000, q before 1500" % [f for f, _ in merged])
if longest < 90:
    errors.append("no pause heard (space, 1.5 s, space): longest silence %.2f s" % (longest / 100))
if merged and merged[0][0] == 500 and merged[0][1] > 3.5:
    errors.append("500 Hz for %.2f s: right did not seek from 2-3 s" % merged[0][1])
if errors:
    sys.exit("; ".join(errors))
EOF
