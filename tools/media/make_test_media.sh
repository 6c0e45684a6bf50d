#!/bin/sh
# Makes the sound and movie test media with Debian's encoders (sox, vorbis-tools, opus-tools,
# ffmpeg with libvpx-vp9 and libopus, mkvpropedit of mkvtoolnix). Encoder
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
# The stream fill benchmark's music: ten seconds of stereo.
vorbis bench_stereo_10s 2 10

# movie NAME VIDEO_SECONDS AUDIO_SECONDS ORDER: 64 x 36 VP9 at 30 pictures a second with a
# stereo Opus track (AUDIO_SECONDS 0: none); ORDER "audio" puts the sound track first.
movie() {
  name=$1 vs=$2 as=$3 order=$4
  set -- -v error -y -fflags +bitexact -f lavfi -i "testsrc=size=64x36:rate=30:duration=$vs"
  if [ "$as" != 0 ]; then
    set -- "$@" -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$as" -ac 2
    if [ "$order" = audio ]; then set -- "$@" -map 1:a -map 0:v; else set -- "$@" -map 0:v -map 1:a; fi
    set -- "$@" -c:a libopus -b:a 32k
  fi
  ffmpeg "$@" -c:v libvpx-vp9 -b:v 50k -deadline realtime -cpu-used 8 -g 30 -pix_fmt yuv420p \
    -flags +bitexact -f webm "$out/$name.webm" </dev/null
}

movie movie_av 2 2 video
movie movie_video_only 2 0 video
movie movie_audio_first 2 2 audio
movie movie_short_audio 3 2.5 video
# The same stereo movie declaring a sound bit depth of 32, and declaring none (ffmpeg writes 16).
cp "$out/movie_av.webm" "$out/movie_depth32.webm"
mkvpropedit --quiet "$out/movie_depth32.webm" --edit track:a1 --set bit-depth=32
cp "$out/movie_av.webm" "$out/movie_no_depth.webm"
mkvpropedit --quiet "$out/movie_no_depth.webm" --edit track:a1 --delete bit-depth
# Cut inside the track list: the header reads, the segment does not.
head -c 300 "$out/movie_av.webm" >"$out/movie_truncated.webm"
