#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing. Sound:
# the private null-sink server and its recorder (pulseaudio, pulseaudio-utils), whose
# client library is also what Wine's pulse driver loads.
set -euo pipefail
packages=(cmake ninja-build g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev wine64
          googletest gstreamer1.0-plugins-base gstreamer1.0-plugins-good
          clang lld llvm xvfb clang-format doxygen
          # A private sound server with a null sink, and the client library Wine's audio
          # driver loads, for playback through the platform's audio renderer
          pulseaudio pulseaudio-utils libpulse0
          # A terminal of its own for the test that presses dsphost play's keys
          tmux
          # WAV files nobody here made, for the reader's tests: /usr/share/sounds/alsa/*.wav and
          # /usr/lib/python3.11/test/audiodata/*.wav
          alsa-utils libpython3.11-testsuite
          # The native peer of bench/process_bench
          sox)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
