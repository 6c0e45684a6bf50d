#!/bin/sh
# Makes the sound test media with Debian's encoders (sox, vorbis-tools, opus-tools). Encoder
# output differs between versions, so the files are committed beside this script and the build
# and the tests only read them; run it again only to change a file, then commit the outputs.
# Serial numbers are fixed so that a run with the same encoders gives the same bytes.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# tone NAME CHANNELS RATE SECONDS: a 16-bit sine of 440 Hz (a fifth higher on the second
# channel, a third channel at 880 Hz) at half scale.
tone() {
  case $2 in
    1) synth="sine 440" ;;
    2) synth="sine 440 sine 660" ;;
    3) synth="sine 440 sine 660 sine 880" ;;
  esac
  # shellcheck disable=SC2086
  sox -n -r "$3" -b 16 -c "$2" "$work/$1.wav" synth "$4" $synth gain -6
}

# opus NAME CHANNELS SECONDS [COMMENT...]
opus() {
  name=$1 channels=$2 seconds=$3
  shift 3
  tone "$name" "$channels" 48000 "$seconds"
  set -- --quiet --serial 1 --bitrate 48 "$@"
  opusenc "$@" "$work/$name.wav" "$out/$name.opus"
}

# vorbis NAME CHANNELS SECONDS [COMMENT...]
vorbis() {
  name=$1 channels=$2 seconds=$3
  shift 3
  tone "$name" "$channels" 44100 "$seconds"
  args=""
  for c in "$@"; do args="$args -c $c"; done
  # shellcheck disable=SC2086
  oggenc --quiet --serial 1 -q 0 $args -o "$out/$name.ogg" "$work/$name.wav"
}

opus tone_mono 1 0.5
opus tone_stereo 2 0.5
opus loops_range 1 0.5 --comment loops=1000-50000
opus loops_list 1 0.5 --comment loops=1-2,300-400
opus loops_capital 1 0.5 --comment Loops=1000-50000
# The decode benchmark's image: ten seconds of stereo.
opus bench_stereo_10s 2 10

# The loop values are the reader's to report; they are kept as given, past the file's end.
vorbis loop_points 2 0.5 LOOPSTART=44100 LOOPLENGTH=882000
vorbis plain_mono 1 0.5
vorbis three_channels 3 0.5
