#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, where missing,
# with apt-get (as root, or through sudo) from the network.
# With "fuzz" also clang and its libFuzzer and sanitizer runtimes, for scripts/fuzz.sh;
# with "demo" only what the library, the simulated boards and the demo need.
set -euo pipefail
# minimodem decodes the FSK the library sends (Bell 202, V.23, 300 baud, caller ID) and makes the FSK
# the reception tests receive (an independent oracle in the tests).
# The codec-conversion module is built on libgsm, libmp3lame, libmpg123 and bcg729; sox (with its
# format handlers), soxi, ffprobe/ffmpeg, lame and mpg123 are the tests' independent media oracles.
# The simulated board's DSP (DTMF, MF, tones, FSK and the tone reports) is spandsp's; multimon-ng decodes the
# DTMF digits the tests find on the line, the stations' caller ID, and checks the CCIR tones the tone tests play.
# tshark decodes the MTP3 routing labels of the SS7 tests' MSUs and the LAPD frames of the ISDN links;
# libpri plays the ISDN links' independent far end; espeak-ng speaks the greetings and words the
# answering-machine and barge-in tests play into the simulated line.
# The speech-recognition module is built on pocketsphinx (with its US English model) and libsamplerate;
# flite speaks the words the recognition tests recognise.
# The SIP stack module is built on sofia-sip's user agent (libsofia-sip-ua-dev); SIPp (sip-tester) plays the
# registrar and the far ends of the SIP tests, stund (stun-server) their STUN server, baresip (baresip-core)
# a second user agent that calls with real audio.
# libtiff-tools (tiffinfo, tiffdump, tiffcp, tiffcmp, fax2tiff, ppm2tiff ...) make and judge the fax tests'
# TIFF files (and raw2tiff, tiffdither, tiffset and tiffcp make the demo's fax), and libtiff-dev lets them write pages libtiff's tools cannot (the library itself uses no libtiff).
packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev python3 minimodem
  libgsm1-dev libmp3lame-dev libmpg123-dev libbcg729-dev sox libsox-fmt-all ffmpeg lame mpg123
  libspandsp-dev multimon-ng tshark libpri-dev espeak-ng libpocketsphinx-dev pocketsphinx-en-us libsamplerate0-dev
  flite libtiff-tools libtiff-dev libsofia-sip-ua-dev sip-tester stun-server baresip-core)
if [ "${1:-}" = "fuzz" ]; then packages+=(clang libclang-rt-14-dev); fi
# The demo: the compiler and build tools, the codec module's coders, the
# simulated board's DSP (spandsp), sox, which makes the demo's prompt, and
# libtiff-tools, which make the fax it sends;
# the configure step also wants the recognition and SIP stack modules' libraries.
if [ "${1:-}" = "demo" ]; then
  packages=(cmake ninja-build g++ pkg-config libgsm1-dev libmp3lame-dev libmpg123-dev libbcg729-dev
    libspandsp-dev sox libtiff-tools libpocketsphinx-dev libsamplerate0-dev libsofia-sip-ua-dev)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  # sudo drops the environment; env passes the setting through it.
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi
